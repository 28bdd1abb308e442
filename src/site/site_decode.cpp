/*
 * Turns a device's stored memory, key rows and console settings into named areas of text items,
 * and writes the result as JSON. DecodeDevice picks the readers by device type; they append their
 * areas to one DecodedDevice, and an area carries the byte ranges it accounts for. The readers for
 * Z90, GSM and zone devices use fixed offsets without checking the length, so the size tests in
 * DecodeDevice have to come first. DeviceJson builds on the decoded result and, for Z7100 and
 * Z7200, adds the raw bytes, which ZoneMemoryFromJson reads back into a device of the same type.
 */
#include "site/site_decode.h"

#include <algorithm>
#include <map>
#include <span>

#include "automation/automation_report.h"
#include "automation/interval_timers.h"
#include "automation/reaction_codec.h"
#include "automation/timers.h"
#include "console/console_settings.h"
#include "engine/item_prefix.h"
#include "gsm/device_text.h"
#include "gsm/gsm_memory.h"
#include "gsm/gsm_numbers.h"
#include "gsm/gsm_task.h"
#include "gsm/sms_text.h"
#include "gsm/task_binding.h"
#include "link/bus_vocabulary.h"
#include "tree/tree_icons.h"
#include "tree/tree_names.h"

namespace tvm::site {

namespace {

using json = nlohmann::ordered_json;

std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// The number of a sensor or a device as the tree shows it, without the leading blank.
std::string Number(uint8_t n) { return Trimmed(ItemPrefix(n)); }

// feminine picks the endings of the added and removed words so that they agree with the area's
// name. covers holds half-open byte ranges, first included and last not; it is empty for an area
// that does not come from the memory bytes.
DecodedArea Area(std::string name, bool feminine, std::vector<ByteRange> covers) {
  DecodedArea a;
  a.name = std::move(name);
  a.added = feminine ? "добавлена" : "добавлен";
  a.removed = feminine ? "удалена" : "удалён";
  a.covers = std::move(covers);
  return a;
}

// The field has an empty name, which DeviceJson takes as the sign to write a plain value instead
// of an object of fields.
void One(DecodedArea& area, std::string item, std::string value) {
  area.items.push_back({std::move(item), {{"", std::move(value)}}});
}

// Item names are unique within an area: a second item of the same name gets " (2)".
void MakeNamesUnique(DecodedArea& area) {
  std::map<std::string, int> seen;
  for (DecodedItem& item : area.items) {
    // The count is taken under the original name, before the suffix is added, so a third item of
    // one name gets " (3)".
    const int n = ++seen[item.name];
    if (n > 1) item.name += " (" + std::to_string(n) + ")";
  }
}

std::string OnOff(uint8_t b) { return b != 0 ? "включено" : "выключено"; }

// ---- Z90 ------------------------------------------------------------------------------------

void Z90Sensors(const std::vector<uint8_t>& m, DecodedDevice& out) {
  // Three tables run in parallel by sensor number: one type byte at n, four bytes at 67 + 4n and
  // six at 256 + 6n. Sensor 5 has its type at 5 and its parameters at 87..90 and 286..291.
  DecodedArea area = Area("Датчики", false, {{0, 32}, {67, 195}, {256, 448}});
  for (int n = 0; n < 32; ++n) {
    const uint8_t type = m[static_cast<size_t>(n)];
    if (type == 0 || type == 0xFF) continue;
    const std::span<const uint8_t> four(m.data() + 67 + 4 * n, 4);
    const std::span<const uint8_t> six(m.data() + 256 + 6 * n, 6);
    area.items.push_back({"датчик " + Number(static_cast<uint8_t>(n)),
                          {{"тип", std::string(Z90SensorTypeName(type))},
                           {"параметры", HexBytes(four) + " " + HexBytes(six)}}});
  }
  out.areas.push_back(std::move(area));
}

void Z90Controller(const std::vector<uint8_t>& m, DecodedDevice& out) {
  // The items below account for these ranges byte by byte: 59..66, 195 and 235..255. An item added
  // or removed here needs its range changed too.
  DecodedArea area = Area("Параметры контроллера", false, {{59, 67}, {195, 196}, {235, 256}});
  auto at = [&](int a) { return m[static_cast<size_t>(a)]; };
  auto number = [&](int a) { return std::to_string(at(a)); };
  One(area, "Опрос GSM модуля", OnOff(at(59)));
  One(area, "Отправка SMS", OnOff(at(60)));
  One(area, "Адрес GSM модуля", number(61));
  One(area, "Время открытой двери", number(62));
  One(area, "Состояние охраны", HexBytes(std::span<const uint8_t>(m.data() + 63, 4)));
  One(area, "Параметры замка", number(195));
  // Only 2 and 0 have words; another value is shown as its number so that it does not get lost.
  One(area, "Шлейф", at(235) == 2 ? "разрешён" : at(235) == 0 ? "не разрешён" : number(235));
  One(area, "Задержка тревоги датчика", number(236));
  One(area, "Задержка тревоги по датчикам", HexBytes(std::span<const uint8_t>(m.data() + 237, 4)));
  One(area, "Время замка", number(241));
  One(area, "Длительность тревоги", number(242));
  One(area, "Время прохода", number(243));
  One(area, "Задержка постановки на охрану", number(244));
  One(area, "Время принудительной постановки", number(245));
  One(area, "Время принудительного снятия", number(246));
  // Three bytes, lowest first: 0x34, 0x12, 0x01 give 0x011234, shown as 70196.
  One(area, "Начало кольца событий", std::to_string(at(247) | at(248) << 8 | at(249) << 16));
  One(area, "Байты 250..251", HexBytes(std::span<const uint8_t>(m.data() + 250, 2)));
  One(area, "Версия", number(252));
  One(area, "Адрес", number(253));
  One(area, "Тип", number(254));
  One(area, "Размер памяти", number(255));
  out.areas.push_back(std::move(area));
}

// Bit d selects WeekdayNames[d], so mask 5 joins names 0 and 2 with a comma. A mask with none of
// the kWeekdays low bits set gives the text for no days.
std::string WeekdaysText(uint8_t mask) {
  std::string text;
  for (int d = 0; d < kWeekdays; ++d)
    if (mask & (1 << d)) text += (text.empty() ? "" : ", ") + std::string(WeekdayNames[d]);
  return text.empty() ? "без дней" : text;
}

void Z90Timers(const std::vector<uint8_t>& m, int year, DecodedDevice& out) {
  DecodedArea area = Area("Таймеры", false, {{kTimerTableAt, kTimerTableEnd}});
  const std::vector<TimerValue> timers =
      DecodeTimerTable(std::span<const uint8_t, kTimerCount * kTimerSlotSize>(
          m.data() + kTimerTableAt, kTimerCount * kTimerSlotSize));
  for (size_t i = 0; i < timers.size(); ++i) {
    const TimerValue v = timers[i];
    std::string value =
        v.IsDate()
            ? DateText(v.day(), v.month(), v.ShownYear(year)) + " " + TimeText(v.hour(), v.minute())
            : WeekdaysText(v.weekdays()) + " " + TimeText(v.hour(), v.minute());
    One(area, "Таймер" + std::to_string(i + 1), std::move(value));
  }
  out.areas.push_back(std::move(area));

  DecodedArea intervals =
      Area("Интервальные таймеры", false, {{kIntervalTableAt, kIntervalTableEnd}});
  for (int i = 0; i < kIntervalTimerCount; ++i) {
    const IntervalTimerRecord r = DecodeIntervalSlot(std::span<const uint8_t, kIntervalSlotSize>(
        m.data() + kIntervalTableAt + kIntervalSlotSize * i, kIntervalSlotSize));
    // Unused slots are passed over but still counted: with slot 0 empty, the timer in slot 1 keeps
    // the number 2.
    if (!r.HoldsTimer()) continue;
    DecodedItem item{"Интервальный таймер" + std::to_string(i + 1),
                     {{"интервал", std::to_string(r.interval) + " сек."}}};
    if (r.HasExtra()) {
      item.fields.push_back({"время", TimeText(r.hour, r.minute)});
      item.fields.push_back({"число событий", std::to_string(r.count)});
      item.fields.push_back({"дни", WeekdaysText(static_cast<uint8_t>(r.dayMask))});
    }
    intervals.items.push_back(std::move(item));
  }
  out.areas.push_back(std::move(intervals));
}

void Z90Reactions(const std::vector<uint8_t>& m, DecodedDevice& out) {
  DecodedArea area = Area("Реакции", true, {{kReactionLengthAt, kReactionProgramEnd}});
  // The reaction functions take a fixed-size image, so the first kParamImageSize bytes are copied;
  // m must hold at least that many. The sensor types at its start are needed to label the sensors
  // in conditions and actions.
  std::array<uint8_t, kParamImageSize> image{};
  std::copy(m.begin(), m.begin() + kParamImageSize, image.begin());
  const SensorTypeList types(image.data(), kSensorNumbers);
  const ReactionTable table = DecodeReactions(image, ReadReactionIndexInfo(image), types);
  for (int i = 0; i < table.count; ++i) {
    const ReactionRecord& r = table.records[static_cast<size_t>(i)];
    DecodedItem item{"реакция «" + ReactionLabel(r, types) + "»", {}};
    if (r.ConditionCount() > 0) {
      item.fields.push_back({"объединять", r.combine == kCombineAnd ? "по «И»" : "по «ИЛИ»"});
      std::string conditions;
      for (int k = 0; k < r.ConditionCount(); ++k) {
        const ReactionCondition& c = r.conditions[static_cast<size_t>(k)];
        conditions += (k ? "; " : "") + ReactionSensorLabel(c.sensor, types) + " — " +
                      std::string(StateText(c.state));
      }
      item.fields.push_back({"условия", Trimmed(conditions)});
    }
    std::string actions;
    for (int k = 0; k < r.ActionCount(); ++k) {
      const ActionRowTexts row = ActionRow(r.actions[static_cast<size_t>(k)], types);
      // The first action has no separator before it; time and delay are appended only when
      // ActionRow gives them a text.
      actions += (k ? "; " : "") + Trimmed(row.executor) + " — " + row.command;
      if (!row.time.empty()) actions += ", время " + row.time;
      if (!row.delay.empty()) actions += ", задержка " + row.delay;
    }
    item.fields.push_back({"действия", actions});
    area.items.push_back(std::move(item));
  }
  MakeNamesUnique(area);
  out.areas.push_back(std::move(area));
}

void Z90Bindings(const std::vector<uint8_t>& m, DecodedDevice& out) {
  DecodedArea area =
      Area("Привязки задач GSM", true,
           {{gsm::kBindingStart, gsm::kBindingStart + gsm::kBindingCount * gsm::kBindingSize}});
  gsm::BindingImage image{};
  std::copy_n(m.begin() + gsm::kBindingStart, image.size(), image.begin());
  const gsm::BindingWorkTable table = gsm::PackBindings(image);
  for (int k = 0; k < gsm::BindingRowCount(table); ++k) {
    const gsm::BindingEntry& e = table[static_cast<size_t>(k)];
    area.items.push_back({"событие «" + gsm::BindingEventText(e, m.data()) + "»",
                          {{"задача", std::to_string(e.task)}}});
  }
  MakeNamesUnique(area);
  out.areas.push_back(std::move(area));
  DecodedArea schedules = Area("Расписания зон доступа", false, {{448, 496}});
  // Eight schedules of six bytes fill 448..495: schedule 3 takes 460..465. They are shown as raw
  // hex.
  for (int s = 0; s < 8; ++s)
    One(schedules, "расписание " + std::to_string(s + 1),
        HexBytes(std::span<const uint8_t>(m.data() + 448 + 6 * s, 6)));
  out.areas.push_back(std::move(schedules));
}

// Keys come from rows, not from memory, so both areas have no byte ranges. Empty date and pass
// columns mean no limit and are shown in words. While the key items are built, perLevel counts the
// keys for the second area.
void Z90Keys(const std::vector<KeyRow>& rows, DecodedDevice& out) {
  DecodedArea area = Area("Ключи", false, {});
  std::map<std::string, int> perLevel;
  for (const KeyRow& row : rows) {
    const auto& c = row.columns;
    area.items.push_back(
        {"ключ " + c[kColumnKey],
         {{"уровень доступа", c[kColumnLevel]},
          {"срок действия", c[kColumnDateRange].empty() ? "без срока" : c[kColumnDateRange]},
          {"число проходов", c[kColumnPasses].empty() ? "без ограничения" : c[kColumnPasses]},
          {"длительное открытие", c[kColumnLong] == "1" ? "разрешено" : "нет"}}});
    ++perLevel[c[kColumnLevel]];
  }
  MakeNamesUnique(area);
  out.areas.push_back(std::move(area));
  DecodedArea groups = Area("Группы ключей", true, {});
  groups.summary = true;
  // Known levels go first, in the order of AccessLevelTexts and only if a key uses them.
  for (const AccessLevel& level : AccessLevelTexts()) {
    const auto it = perLevel.find(std::string(level.text));
    if (it != perLevel.end())
      groups.items.push_back(
          {"группа «" + std::string(level.text) + "»", {{"ключей", std::to_string(it->second)}}});
  }
  // Then come the levels AccessLevelIndex does not know, in the map's sorted order, so that their
  // keys are still counted.
  for (const auto& [text, count] : perLevel)
    if (AccessLevelIndex(text) < 0)
      groups.items.push_back({"группа «" + text + "»", {{"ключей", std::to_string(count)}}});
  out.areas.push_back(std::move(groups));
}

// ---- GSM module -----------------------------------------------------------------------------

std::string DeviceWords(const std::string& bytes) { return gsm::Utf8FromDevice(bytes); }

void GsmAreas(const std::vector<uint8_t>& m, DecodedDevice& out) {
  using namespace gsm;
  DecodedArea settings = Area("Настройки", true, {{0, 14}, {249, 256}});
  One(settings, "Номер центра обработки SMS сообщений", DeviceWords(NumberText(m.data())));
  One(settings, "Интервал проверки статуса соединения",
      std::to_string(m[kStatusCheckInterval.start]) + " секунд");
  One(settings, "Фильтрация по «белому» списку",
      m[kWhiteListEnable.start] != 0 ? "включена" : "выключена");
  One(settings, "Байты 251..255", HexBytes(std::span<const uint8_t>(m.data() + 251, 5)));
  out.areas.push_back(std::move(settings));

  DecodedArea phones = Area("Телефоны", false, {{kPhoneBook.start, kPhoneBook.end()}});
  for (const PhoneEntry& e : PhonesInUse(std::span<const uint8_t>(m.data(), kParamWindowSize)))
    One(phones, "телефон " + std::to_string(e.index), DeviceWords(e.number));
  out.areas.push_back(std::move(phones));

  DecodedArea texts = Area("Тексты SMS", false, {{kSmsTexts.start, kSmsTexts.end()}});
  for (int i = 0; i < kTextCount; ++i) {
    SmsTextRecord record{};
    std::copy_n(m.begin() + TextAt(i), kTextRecordSize, record.begin());
    // Slots not in use are skipped, but i keeps counting, so a text is named by its slot and not
    // by its place in the list.
    if (record[0] != kSlotInUse) continue;
    One(texts, "текст SMS " + std::to_string(i), DeviceWords(DecodeSmsText(record)));
  }
  out.areas.push_back(std::move(texts));

  DecodedArea tasks =
      Area("Задачи", true,
           {{kGsmTasks.start, kGsmTasks.end()}, {kGsmTaskLabels.start, kGsmTaskLabels.end()}});
  // Tasks and their labels lie in two separate regions, hence the two ranges; RowsOf joins them
  // into one row for each task.
  TaskImage taskImage{};
  LabelImage labels{};
  std::copy_n(m.begin() + kGsmTasks.start, taskImage.size(), taskImage.begin());
  std::copy_n(m.begin() + kGsmTaskLabels.start, labels.size(), labels.begin());
  const TaskEditRows rows = RowsOf(taskImage, labels);
  for (int i = 0; i < kTaskCount; ++i) {
    const TaskEditRow& row = rows[static_cast<size_t>(i)];
    if (!row.Defined()) continue;
    std::string pairs;
    for (int k = 0; k < row.PairCount(); ++k) {
      const uint8_t p = row.phone[static_cast<size_t>(k)];
      const uint8_t t = row.text[static_cast<size_t>(k)];
      // By their numbers: a phone's or a text's own change is named in its own area.
      pairs += (k ? "; " : "") + std::string("телефон ") + std::to_string(p) + " → текст SMS " +
               std::to_string(t);
    }
    // The item name and the purpose follow from the slot i, while row.id is shown as a field of
    // its own.
    tasks.items.push_back({"задача " + std::to_string(i),
                           {{"номер", std::to_string(row.id)},
                            {"метка", std::to_string(row.label)},
                            {"назначение", std::string(TaskPurposeTexts[static_cast<size_t>(i)])},
                            {"пары", pairs}}});
  }
  out.areas.push_back(std::move(tasks));

  DecodedArea white = Area("Белый список", false, {{kWhiteList.start, kWhiteList.end()}});
  for (int i = 0; i < kWhiteListCount; ++i)
    if (NumberInUse(m.data() + WhiteListAt(i)))
      One(white, "номер " + std::to_string(i), DeviceWords(NumberText(m.data() + WhiteListAt(i))));
  out.areas.push_back(std::move(white));
}

// ---- PU70 -----------------------------------------------------------------------------------

void Pu70Areas(const SiteDevice& d, DecodedDevice& out) {
  // These come from consoleSettings and not from memory, so the area has no byte range; the group
  // names below claim the whole memory.
  DecodedArea settings = Area("Параметры пульта", false, {});
  const ConsoleSettings s = ConsoleSettings::FromBytes(d.consoleSettings);
  for (const ConsoleSwitch& sw : kConsoleSwitches)
    One(settings, std::string(sw.text), s.Switch(sw) ? "да" : "нет");
  One(settings, std::string(kConsoleMinutesText), std::to_string(s.minutes));
  out.areas.push_back(std::move(settings));
  DecodedArea groups = Area("Названия групп", false, {{0, static_cast<int32_t>(d.memory.size())}});
  for (const GroupNameRecord& r : DecodeGroupNames(d.memory))
    One(groups,
        "контроллер " + std::to_string(r.controller) + ", группа " + std::to_string(r.group),
        r.name);
  MakeNamesUnique(groups);
  out.areas.push_back(std::move(groups));
}

// ---- Z7100, Z7200 ---------------------------------------------------------------------------

void ZoneAreas(const SiteDevice& d, DecodedDevice& out) {
  const bool z7200 = d.type == kTypeZ7200;
  const int32_t start = z7200 ? kZ7200ZoneStart : kZ7100ZoneStart;
  // Three tables lie back to back from start: 64 sensor types, 64 group numbers by sensor, 32
  // group types by group. That makes start + 128 the first group type byte and start + 160 the
  // end.
  const uint8_t* types = d.memory.data() + start;  // 64
  const uint8_t* sensorGroups = types + 64;        // 64
  const uint8_t* groupTypes = sensorGroups + 64;   // 32
  DecodedArea groups = Area("Группы", true, {{start + 128, start + 160}});
  for (int g = 0; g < 32; ++g) {
    const uint8_t k = ZoneGroupTypeCode(d.type, groupTypes[g]);
    if (!ZoneGroupExists(d.type, k)) continue;
    // Group 0, when it exists, shows the common name instead of its type.
    One(groups, "группа " + std::to_string(g),
        g == 0 ? std::string(kCommonGroupName)
               : std::string(z7200 ? Z7200GroupTypeName(k) : Z7100GroupTypeName(k)));
  }
  out.areas.push_back(std::move(groups));
  DecodedArea sensors = Area("Датчики", false, {{start, start + 128}});
  for (int j = 0; j < 64; ++j) {
    // The type is in the low six bits on Z7200 and the low three on Z7100: 0x4A reads as 0x0A or
    // 0x02. A byte such as 0x40, with none of these bits set, counts as no sensor.
    const uint8_t t = types[j] & (z7200 ? 0x3F : 0x07);
    if (t == 0) continue;
    // There are 32 groups, so a number of 32 or more puts the sensor among the free ones.
    const uint8_t g = sensorGroups[j];
    sensors.items.push_back(
        {"датчик " + Number(static_cast<uint8_t>(j)),
         {{"тип", std::string(z7200 ? Z7200SensorTypeName(t) : Z7100SensorTypeName(t))},
          {"группа", g < 32 ? std::to_string(g) : std::string(kFreeSensorsName)}}});
  }
  out.areas.push_back(std::move(sensors));
}

}  // namespace

std::string DeviceLabel(uint8_t address, uint8_t type) {
  return Number(address) + " " + Trimmed(DeviceRootName(type));
}

// The label and the space are set before the size tests, so a device whose memory is too short
// still comes back with them but without areas. For Z90 this leaves out the keys as well. A type
// with no case here gets its address, type and label only.
DecodedDevice DecodeDevice(const SiteDevice& d, int currentYear) {
  DecodedDevice out;
  out.address = d.address;
  out.type = d.type;
  out.label = DeviceLabel(d.address, d.type);
  switch (d.type) {
    case kTypeZ90:
      out.space = "ParamMemory";
      if (d.memory.size() < static_cast<size_t>(kZ90MemorySize)) break;
      Z90Sensors(d.memory, out);
      Z90Controller(d.memory, out);
      Z90Timers(d.memory, currentYear, out);
      Z90Reactions(d.memory, out);
      Z90Bindings(d.memory, out);
      Z90Keys(d.keys, out);
      break;
    case kTypeGsm:
      out.space = "ExtMemory";
      if (d.memory.size() >= static_cast<size_t>(kGsmMemorySize)) GsmAreas(d.memory, out);
      break;
    case kTypePu70:
      out.space = "ExtMemory";
      Pu70Areas(d, out);
      break;
    case kTypeZ7100:
    case kTypeZ7200:
      out.space = "ParamMemory";
      if (d.memory.size() >=
          static_cast<size_t>(d.type == kTypeZ7200 ? kZ7200MemorySize : kZ7100MemorySize))
        ZoneAreas(d, out);
      break;
    default:
      break;
  }
  return out;
}

// json is nlohmann's ordered type, so keys come out in the order they are set here. The decoded
// areas are for reading; for zone devices param_memory adds the bytes that ZoneMemoryFromJson
// needs.
json DeviceJson(const SiteDevice& device, int currentYear) {
  const DecodedDevice decoded = DecodeDevice(device, currentYear);
  json doc;
  doc["address"] = device.address;
  doc["type"] = std::string(SiteTypeName(device.type));
  doc["label"] = decoded.label;
  json areas = json::array();
  for (const DecodedArea& a : decoded.areas) {
    json items = json::array();
    for (const DecodedItem& item : a.items) {
      json entry;
      entry["item"] = item.name;
      // An item made by One becomes "value"; the others get an object of their named fields.
      if (item.fields.size() == 1 && item.fields[0].name.empty()) {
        entry["value"] = item.fields[0].value;
      } else {
        json fields;
        for (const DecodedField& f : item.fields) fields[f.name] = f.value;
        entry["fields"] = fields;
      }
      items.push_back(entry);
    }
    areas.push_back({{"area", a.name}, {"items", items}});
  }
  doc["areas"] = areas;
  if (device.type == kTypeZ7100 || device.type == kTypeZ7200) {
    // Bytes from start to the end of the memory, two upper-case digits each: 0x3A becomes "3A".
    // start is written along so that the reader can check it.
    const int32_t start = device.type == kTypeZ7200 ? kZ7200ZoneStart : kZ7100ZoneStart;
    std::string hex;
    for (size_t a = static_cast<size_t>(start); a < device.memory.size(); ++a) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      hex += kHex[device.memory[a] >> 4];
      hex += kHex[device.memory[a] & 15];
    }
    doc["param_memory"] = {{"start", start}, {"bytes", hex}};
  }
  return doc;
}

// Reads only param_memory; the decoded areas in the JSON are ignored, so editing their texts
// changes nothing. device.type must be set beforehand, since it decides start and size. Failures
// give false with the reason in problem, and the checks of structure and length come before
// device.memory is touched.
bool ZoneMemoryFromJson(const std::string& text, SiteDevice& device, std::string& problem) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    problem = std::string("не JSON: ") + e.what();
    return false;
  }
  const int32_t start = device.type == kTypeZ7200 ? kZ7200ZoneStart : kZ7100ZoneStart;
  const int32_t size = device.type == kTypeZ7200 ? kZ7200MemorySize : kZ7100MemorySize;
  // The order matters: is_object and contains are asked before the inner keys are used, because
  // indexing a JSON string or number by a key throws.
  if (!doc.is_object() || !doc.contains("param_memory") || !doc["param_memory"].is_object() ||
      !doc["param_memory"].contains("start") || !doc["param_memory"].contains("bytes") ||
      !doc["param_memory"]["bytes"].is_string() || doc["param_memory"]["start"] != start) {
    problem = "нет байтов памяти (param_memory с start " + std::to_string(start) + ")";
    return false;
  }
  const std::string hex = doc["param_memory"]["bytes"].get<std::string>();
  // Two digits for a byte, and exactly the bytes from start to the end of this type's memory; a
  // shorter or longer string is refused.
  if (hex.size() != static_cast<size_t>(2 * (size - start))) {
    problem = "в param_memory должно быть " + std::to_string(size - start) + " байтов";
    return false;
  }
  // Bytes below start are not in the JSON and become 0.
  device.memory.assign(static_cast<size_t>(size), 0);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int value = 0;
    for (char c : {hex[i], hex[i + 1]}) {
      // Only upper-case letters count as digits, as DeviceJson writes them: "3A" gives 3 * 16 + 10
      // = 58, while "3a" is refused.
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) {
        problem = "в param_memory не шестнадцатеричная цифра";
        return false;
      }
      value = value * 16 + digit;
    }
    device.memory[static_cast<size_t>(start) + i / 2] = static_cast<uint8_t>(value);
  }
  return true;
}

}  // namespace tvm::site
