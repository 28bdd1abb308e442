/*
 * Each report runs in two stages: fetch from the controller, then format what was fetched.
 * TimersReport refreshes the session's ParamImage and hands it to TimersJson or TimersText;
 * ReactionsReport refreshes the sensor types, queues a read of the program and waits for it to be
 * decoded before formatting the Reactions table. The formatters use neither engine nor clock, so
 * tests can call them on an image filled by hand. JSON keeps the same keys for each record, with
 * null where a value does not apply, while the text leaves such parts out. A failed read returns
 * kNoAnswer before any formatting.
 */
#include "automation/automation_report.h"

#include "automation/interval_timers.h"
#include "automation/timers.h"
#include "config/time_codes.h"
#include "engine/engine.h"

namespace tvm {

namespace {

using json = nlohmann::ordered_json;

constexpr char kNoAnswer[] = "Контроллер не ответил на чтение";

// The days of a mask (bit 0 Monday .. bit 6 Sunday) as 1..7 and as names.
json WeekdayNumbers(int mask) {
  // Starts as an explicit array so that an empty mask gives [] and not null. 0x1F gives
  // [1,2,3,4,5].
  json days = json::array();
  for (int d = 0; d < kWeekdays; ++d)
    if (mask >> d & 1) days.push_back(d + 1);
  return days;
}
// An empty mask gives an empty string, so callers test the mask first to avoid printing a line of
// bare indentation.
std::string WeekdayList(int mask) {
  std::string out;
  for (int d = 0; d < kWeekdays; ++d) {
    if (!(mask >> d & 1)) continue;
    if (!out.empty()) out += ", ";
    out += WeekdayNames[d];
  }
  return out;
}

// The interval timers as the dialog lists them: the slots that hold a timer, in slot order.
struct ListedInterval {
  // Kept beside the record because free slots are skipped: the position in the list may differ
  // from the slot, and both the label and the byte offset need the slot.
  int slot;
  IntervalTimerRecord record;
};
std::vector<ListedInterval> ListIntervals(std::span<const uint8_t, kParamImageSize> image) {
  std::vector<ListedInterval> out;
  for (int slot = 0; slot < kIntervalTimerCount; ++slot) {
    // A run-time offset makes subspan lose the fixed length; first<> restores it in the type.
    const auto bytes =
        image.subspan(kIntervalTableAt + kIntervalSlotSize * slot).first<kIntervalSlotSize>();
    const IntervalTimerRecord r = DecodeIntervalSlot(bytes);
    if (r.HoldsTimer()) out.push_back({slot, r});
  }
  return out;
}

std::span<const uint8_t> SlotBytes(std::span<const uint8_t, kParamImageSize> image, int at, int n) {
  return image.subspan(static_cast<size_t>(at), static_cast<size_t>(n));
}

// dump throws on a string that is not valid UTF-8, so the labels put into the document must be
// UTF-8.
std::string Finish(const json& document) { return document.dump(2) + "\n"; }

}  // namespace

std::string HexBytes(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    // The blank goes before each byte but the first, so nothing trails and an empty span gives an
    // empty string.
    if (!out.empty()) out += ' ';
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

// ---- Timers -----------------------------------------------------------------------------------

nlohmann::ordered_json TimersJson(uint8_t address, std::span<const uint8_t, kParamImageSize> image,
                                  int currentYear) {
  json doc;
  doc["address"] = address;
  json timers = json::array();
  // The index into values serves below as slot number and as byte offset, so the decoded timers
  // must be a run without gaps from slot 0.
  const std::vector<TimerValue> values =
      DecodeTimerTable(image.subspan(kTimerTableAt).first<kTimerCount * kTimerSlotSize>());
  for (size_t i = 0; i < values.size(); ++i) {
    const TimerValue v = values[i];
    const int at = kTimerTableAt + kTimerSlotSize * static_cast<int>(i);
    json t;
    t["slot"] = i;
    t["bytes"] = HexBytes(SlotBytes(image, at, kTimerSlotSize));
    // The timer itself offers only a year digit, hence currentYear goes to the label too.
    t["label"] = TimerLabel(static_cast<int>(i), v, currentYear);
    t["kind"] = v.IsDate() ? "date" : "weekdays";
    t["minute"] = v.minute();
    t["hour"] = v.hour();
    t["day"] = v.IsDate() ? json(v.day()) : json(nullptr);
    t["month"] = v.IsDate() ? json(v.month()) : json(nullptr);
    t["year_digit"] = v.IsDate() ? json(v.yearDigit()) : json(nullptr);
    // null marks a date timer; a weekday timer with no day chosen gives [] instead.
    t["weekdays"] = v.IsDate() ? json(nullptr) : WeekdayNumbers(v.weekdays());
    timers.push_back(t);
  }
  doc["timers"] = timers;

  json intervals = json::array();
  const std::vector<ListedInterval> listed = ListIntervals(image);
  for (size_t i = 0; i < listed.size(); ++i) {
    const IntervalTimerRecord& r = listed[i].record;
    json t;
    t["slot"] = listed[i].slot;
    t["bytes"] = HexBytes(
        SlotBytes(image, kIntervalTableAt + kIntervalSlotSize * listed[i].slot, kIntervalSlotSize));
    t["label"] = IntervalTimerLabel(listed[i].slot, r);
    t["form"] = r.HasExtra() ? "extra" : "simple";
    t["interval"] = r.interval;
    // These four keys are null in the simple form, so a reader can tell "does not apply" from a
    // real 0.
    t["hour"] = r.HasExtra() ? json(r.hour) : json(nullptr);
    t["minute"] = r.HasExtra() ? json(r.minute) : json(nullptr);
    t["count"] = r.HasExtra() ? json(r.count) : json(nullptr);
    t["weekdays"] = r.HasExtra() ? WeekdayNumbers(r.dayMask) : json(nullptr);
    intervals.push_back(t);
  }
  doc["interval_timers"] = intervals;
  return doc;
}

std::string TimersText(uint8_t address, std::span<const uint8_t, kParamImageSize> image,
                       int currentYear) {
  (void)address;
  std::string out = "Таймеры:\n";
  const std::vector<TimerValue> values =
      DecodeTimerTable(image.subspan(kTimerTableAt).first<kTimerCount * kTimerSlotSize>());
  for (size_t i = 0; i < values.size(); ++i) {
    const TimerValue v = values[i];
    const int at = kTimerTableAt + kTimerSlotSize * static_cast<int>(i);
    out += TimerLabel(static_cast<int>(i), v, currentYear) + " [" +
           HexBytes(SlotBytes(image, at, kTimerSlotSize)) + "]\n";
    if (!v.IsDate() && v.weekdays() != 0) out += "  " + WeekdayList(v.weekdays()) + "\n";
  }
  out += "Интервальные таймеры:\n";
  const std::vector<ListedInterval> listed = ListIntervals(image);
  for (size_t i = 0; i < listed.size(); ++i) {
    const IntervalTimerRecord& r = listed[i].record;
    out += IntervalTimerLabel(listed[i].slot, r) + " [" +
           HexBytes(SlotBytes(image, kIntervalTableAt + kIntervalSlotSize * listed[i].slot,
                              kIntervalSlotSize)) +
           "]\n";
    // A simple timer ends with its label line: count and days belong to the extra form only.
    if (!r.HasExtra()) continue;
    // Bit 7 is no weekday. Without the & 0x7F, a mask of 0x80 would pass the test and print an
    // indented line with no names.
    if ((r.dayMask & 0x7F) != 0) out += "  " + WeekdayList(r.dayMask) + "\n";
    out += "  Количество событий: " + std::to_string(r.count) + "\n";
  }
  return out;
}

ReportOutput TimersReport(const ReportContext& c) {
  ReportOutput out;
  // One read spans both tables, and it has to come first because the formatters see only what the
  // ParamImage holds.
  if (!ReadParam(c, kTimerTableAt, kIntervalTableEnd)) {
    out.error = kNoAnswer;
    return out;
  }
  const auto& image = c.engine.session().images.paramImage;
  const int year = c.engine.clock().LocalNow().year;
  out.text =
      c.json ? Finish(TimersJson(c.address, image, year)) : TimersText(c.address, image, year);
  out.ok = true;
  return out;
}

// ---- Reactions --------------------------------------------------------------------------------

nlohmann::ordered_json ReactionsJson(uint8_t address, const ReactionTable& table,
                                     const StoredCommands& stored, SensorTypeList types) {
  json doc;
  doc["address"] = address;
  doc["data_length"] = table.dataLength;
  json reactions = json::array();
  for (int i = 0; i < table.count; ++i) {
    // Record i and its actions k also index `stored`, so table and stored commands must come from
    // the same reading.
    const ReactionRecord& r = table.records[i];
    json x;
    x["label"] = ReactionLabel(r, types);
    x["event"] = r.event;
    x["event_text"] = ReactionEventText(r.event);
    x["source"] = r.source == kAnySource ? json(nullptr) : json(r.source);
    x["source_text"] =
        r.source == kAnySource ? std::string("Все датчики") : ReactionSensorLabel(r.source, types);
    // Written even for a reaction without conditions, and any value other than kCombineAnd reads
    // as "or". The text report drops the line when there are no conditions.
    x["combine"] = r.combine == kCombineAnd ? "and" : "or";
    json conditions = json::array();
    for (int k = 0; k < r.ConditionCount(); ++k) {
      const ReactionCondition& cond = r.conditions[k];
      // Each inner pair starts with a string, which makes nlohmann build one object here and not
      // an array of arrays.
      conditions.push_back({{"sensor", cond.sensor},
                            {"sensor_text", ReactionSensorLabel(cond.sensor, types)},
                            {"state", cond.state},
                            {"state_text", std::string(StateText(cond.state))}});
    }
    x["conditions"] = conditions;
    json actions = json::array();
    for (int k = 0; k < r.ActionCount(); ++k) {
      const ReactionAction& a = r.actions[k];
      // Commands above kCmdToggle have no time, so whatever the time byte holds is replaced by
      // kNoTimeCode, in `time` and `time_text` alike to keep them in agreement. The delay is
      // passed on as it is.
      actions.push_back(
          {{"executor", a.executor},
           {"executor_text", ReactionSensorLabel(a.executor, types)},
           {"command", stored[i][k]},
           {"program_command", a.command},
           {"command_text", std::string(CommandText(a, types))},
           {"time", a.command > kCmdToggle ? kNoTimeCode : a.time},
           {"time_text", FormatTimeCode(a.command > kCmdToggle ? kNoTimeCode : a.time)},
           {"delay", a.delay}});
    }
    x["actions"] = actions;
    reactions.push_back(x);
  }
  doc["reactions"] = reactions;
  return doc;
}

std::string ReactionsText(uint8_t address, const ReactionTable& table, SensorTypeList types) {
  (void)address;
  std::string out = "Реакции: " + std::to_string(table.count) + "\n";
  for (int i = 0; i < table.count; ++i) {
    const ReactionRecord& r = table.records[i];
    out += ReactionLabel(r, types) + "\n";
    if (r.ConditionCount() > 0)
      out += r.combine == kCombineAnd ? "  Объединять по \"И\"\n" : "  Объединять по \"ИЛИ\"\n";
    for (int k = 0; k < r.ConditionCount(); ++k) {
      const ReactionCondition& cond = r.conditions[k];
      out += "  Датчик " + ReactionSensorLabel(cond.sensor, types) + ", Состояние " +
             std::string(StateText(cond.state)) + "\n";
    }
    for (int k = 0; k < r.ActionCount(); ++k) {
      // ActionRow leaves a cell empty when there is nothing to show, and the empty time or delay
      // is then left out with its caption.
      const ActionRowTexts row = ActionRow(r.actions[k], types);
      out += "  Исполнитель " + row.executor + ", Команда " + row.command;
      if (!row.time.empty()) out += ", Время " + row.time;
      if (!row.delay.empty()) out += ", Задержка " + row.delay;
      out += "\n";
    }
  }
  return out;
}

ReportOutput ReactionsReport(const ReportContext& c, Reactions& reactions) {
  ReportOutput out;
  // The executors' types decide the commands' meaning: the controller's own SensorTypes first.
  if (!ReadParam(c, 0, kSensorNumbers)) {
    out.error = kNoAnswer;
    return out;
  }
  // Taken before Read, since success is recognised by this counter rising; a count taken later
  // could already include the new decode and the report would wrongly fail.
  const int before = reactions.decodedReadings();
  if (!reactions.Read(c.address)) {
    out.error = kNoAnswer;
    return out;
  }
  const JobQueue& jobs = c.engine.session().jobs;
  // Read only starts the work; the wait ends on a decode, on an empty queue or at limitMs. The
  // queue test stops a read that came to nothing from using up the whole limit.
  c.runUntil([&] { return reactions.decodedReadings() > before || jobs.Empty(); }, c.limitMs);
  // The counter alone decides, whichever condition ended the wait. An unchanged count means the
  // table may still hold an earlier reading, which must not be reported as this one.
  if (reactions.decodedReadings() == before) {
    out.error = kNoAnswer;
    return out;
  }
  out.text = c.json ? Finish(ReactionsJson(c.address, reactions.table(), reactions.storedCommands(),
                                           reactions.sensorTypes()))
                    : ReactionsText(c.address, reactions.table(), reactions.sensorTypes());
  out.ok = true;
  return out;
}

}  // namespace tvm
