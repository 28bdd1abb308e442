/*
 * Turns the JSON text of a scene into checked settings and builds simulated devices from them on a
 * virtual bus. ParseScene runs the JSON library's parser, then ParseSceneJson descends through
 * bus, devices, memory, events and activity; a broken rule throws SceneError with the JSON path of
 * the value, and ParseScene turns it into the result's error text. ParseDevice tries memory and
 * events on a scratch model, which is then dropped, so PopulateBus must build the real models
 * again from the stored SceneDevice values. Activity lives on after PopulateBus returns, as
 * self-renewing callbacks in the bus's scheduler that hold references to the scheduler and the
 * model.
 */
#include "sim/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/file_io.h"
#include "base/messages.h"
#include "sim/models/z90_model.h"

namespace tvm::sim {

namespace {

using nlohmann::json;

// The first error found, with its place.
struct SceneError {
  std::string text;
};

// The root of the scene has the place "" ("сцена"); every other place is a JSON path.
[[noreturn]] void Fail(const std::string& place, const std::string& what) {
  throw SceneError{(place.empty() ? std::string("сцена") : QuoteName(place)) + ": " + what};
}

std::string Quoted(std::string_view s) { return QuoteName(s); }

// Makes a misspelt key an error instead of a silently ignored setting. Callers run Object first,
// because items() also walks arrays and plain values. A key newly read by a parser must be added
// to its list here too, or scenes using it are refused.
void CheckKeys(const json& object, const std::string& place,
               std::initializer_list<std::string_view> allowed) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
      Fail(place, "неизвестный ключ " + Quoted(key));
  }
}

const json& Object(const json& value, const std::string& place) {
  if (!value.is_object()) Fail(place, "нужен объект");
  return value;
}

int64_t Integer(const json& value, const std::string& place, int64_t min, int64_t max) {
  // A number written with a fraction or exponent is refused even when its value is whole: 9
  // passes, 9.0 does not.
  if (!value.is_number_integer()) Fail(place, "нужно целое число");
  // Tested before the signed conversion, which would wrap a value above the int64_t range:
  // 18446744073709551615 would become -1 and be reported as such. The cast of max relies on
  // callers passing a max that is not negative.
  if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(max))
    Fail(place,
         value.dump() + " вне диапазона " + std::to_string(min) + ".." + std::to_string(max));
  const int64_t v = value.get<int64_t>();
  if (v < min || v > max)
    Fail(place,
         std::to_string(v) + " вне диапазона " + std::to_string(min) + ".." + std::to_string(max));
  return v;
}

double Number(const json& value, const std::string& place, double min, double max) {
  if (!value.is_number()) Fail(place, "нужно число");
  const double v = value.get<double>();
  // Written as a negated "inside" test so that a NaN, for which both comparisons are false, is
  // refused as well.
  if (!(v >= min && v <= max)) {
    std::ostringstream s;
    s << value.dump() << " вне диапазона " << min << ".." << max;
    Fail(place, s.str());
  }
  return v;
}

bool Boolean(const json& value, const std::string& place) {
  if (!value.is_boolean()) Fail(place, "нужно «true» или «false»");
  return value.get<bool>();
}

BusConditions ParseBus(const json& value) {
  const std::string place = "bus";
  Object(value, place);
  CheckKeys(value, place, {"echo", "latency_ms", "loss", "damage", "seed"});
  // Keys that are absent leave the defaults of BusConditions in place.
  BusConditions c;
  if (value.contains("echo")) c.echo = Boolean(value["echo"], place + ".echo");
  // Milliseconds may be fractional: 0.5 becomes 500 microseconds. The limit of 60000 ms gives
  // 60,000,000, which still fits an int.
  if (value.contains("latency_ms"))
    c.latencyUs = static_cast<int>(
        std::lround(Number(value["latency_ms"], place + ".latency_ms", 0, 60000) * 1000));
  if (value.contains("loss")) c.lossRate = Number(value["loss"], place + ".loss", 0, 1);
  if (value.contains("damage")) c.damageRate = Number(value["damage"], place + ".damage", 0, 1);
  if (value.contains("seed"))
    c.seed = static_cast<uint32_t>(
        Integer(value["seed"], place + ".seed", 0, std::numeric_limits<uint32_t>::max()));
  return c;
}

uint8_t ParseType(const json& value, const std::string& place) {
  if (!value.is_string()) Fail(place, "нужно имя типа устройства");
  const uint8_t type = ModelTypeFromName(value.get<std::string>());
  // Zero is the lookup's answer for an unknown name, so it can never be a device type here.
  if (type == 0)
    Fail(place,
         Quoted(value.get<std::string>()) + " — не тип устройства (Z90, Z7100, Z7200, GSM, PU70)");
  return type;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex byte pairs separated by blanks.
void ParseHex(const std::string& text, const std::string& place, std::vector<uint8_t>& out) {
  std::istringstream in(text);
  std::string token;
  bool any = false;
  while (in >> token) {
    any = true;
    // A token of any length but two gets -1 for both digits and so fails the test below: "9" and
    // "0902" are refused, "09 02" gives two bytes.
    const int hi = token.size() == 2 ? HexDigit(token[0]) : -1;
    const int lo = token.size() == 2 ? HexDigit(token[1]) : -1;
    if (hi < 0 || lo < 0) Fail(place, Quoted(token) + " — не шестнадцатеричный байт");
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  // A blank string is an error, so whatever ParseBytes returns holds at least one byte.
  if (!any) Fail(place, "байты не заданы");
}

std::vector<uint8_t> ParseBytes(const json& value, const std::string& place) {
  std::vector<uint8_t> bytes;
  if (value.is_string()) {
    ParseHex(value.get<std::string>(), place, bytes);
  } else if (value.is_array() && !value.empty()) {
    // The strings of a list are joined into one run of bytes: ["01 02", "03"] gives 01 02 03. Each
    // string is parsed under its own index, so an error points at the right element.
    for (size_t i = 0; i < value.size(); ++i) {
      const std::string at = place + "[" + std::to_string(i) + "]";
      if (!value[i].is_string()) Fail(at, "нужна строка шестнадцатеричных байтов");
      ParseHex(value[i].get<std::string>(), at, bytes);
    }
  } else {
    Fail(place, "нужна строка шестнадцатеричных байтов или список таких строк");
  }
  return bytes;
}

struct SpaceName {
  std::string_view name;
  Space space;
};
// Shared by ParseMemory and ParseCorruptWrite. ParseMemory walks this table, so blocks are stored
// in the order of the table and not of the JSON. Its CheckKeys list repeats these names and must
// be extended together with them.
constexpr SpaceName kSpaces[] = {
    {"state", Space::kState}, {"param", Space::kParam}, {"ext", Space::kExt}, {"reg", Space::kReg}};

// Reads one memory space, an object whose keys are decimal start addresses and whose values are
// bytes. Blocks are collected locally first, so that the overlap test compares only blocks of this
// space, and are appended to `out` once all of them pass.
void ParseSpace(const json& value, const std::string& place, Space space, uint32_t size,
                std::vector<SceneMemory>& out) {
  Object(value, place);
  std::vector<SceneMemory> blocks;
  for (const auto& [key, bytes] : value.items()) {
    // At most nine digits, so the largest key, 999999999, fits uint32_t and neither stoul nor the
    // cast can overflow. Leading zeros are accepted; "10" and "010" are different JSON keys for
    // one address, and the overlap test below catches such a pair.
    const bool decimal =
        !key.empty() && key.size() <= 9 &&
        std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!decimal) Fail(place, "ключ " + Quoted(key) + " — не десятичный адрес");
    const std::string at = place + "[\"" + key + "\"]";
    const uint32_t first = static_cast<uint32_t>(std::stoul(key));
    if (first >= size)
      Fail(at, "адрес " + key + " за концом области (" + std::to_string(size) + " байт)");
    SceneMemory block{space, first, ParseBytes(bytes, at)};
    // The end is exclusive: in a space of 256 bytes, two bytes at 254 end at 256 and pass, three
    // are refused.
    if (first + block.bytes.size() > size)
      Fail(at, std::to_string(block.bytes.size()) + " байт с адреса " + key +
                   " выходят за конец области (" + std::to_string(size) + " байт)");
    blocks.push_back(std::move(block));
  }
  // JSON keys come in text order, where "10" precedes "9". Once sorted by number, comparing
  // neighbours is enough to find any overlap.
  std::sort(blocks.begin(), blocks.end(),
            [](const SceneMemory& a, const SceneMemory& b) { return a.first < b.first; });
  for (size_t i = 1; i < blocks.size(); ++i) {
    const SceneMemory& prev = blocks[i - 1];
    // Touching blocks are allowed: three bytes at 300 end at 303, so a block at 303 passes and one
    // at 302 is refused.
    if (prev.first + prev.bytes.size() > blocks[i].first)
      Fail(place + "[\"" + std::to_string(blocks[i].first) + "\"]",
           "перекрывает байты с адреса " + std::to_string(prev.first));
  }
  for (auto& b : blocks) out.push_back(std::move(b));
}

void ParseMemory(const json& value, const std::string& place, const SimModel& model,
                 std::vector<SceneMemory>& out) {
  Object(value, place);
  CheckKeys(value, place, {"state", "param", "ext", "reg"});
  for (const auto& s : kSpaces) {
    const std::string key(s.name);
    if (value.contains(key))
      ParseSpace(value[key], place + "." + key, s.space, model.SpaceSize(s.space), out);
  }
}

// "DD.MM.YY HH:MM" or "DD.MM.YY HH:MM:SS", as the event viewer shows a time.
DeviceTime ParseTime(const json& value, const std::string& place) {
  if (!value.is_string()) Fail(place, "нужно время «ДД.ММ.ГГ ЧЧ:ММ:СС»");
  const std::string text = value.get<std::string>();
  DeviceTime t;
  char tail = 0;
  // The return value tells how far the text matched: 5 without seconds, 6 with them, and 7 when
  // the final %c finds something after the seconds, which is refused. Each %2d takes at most two
  // digits, so "01.02.2024 10:30" reads year 20 and hour 24, stops at the missing colon with 4
  // fields, and is refused.
  const int fields = std::sscanf(text.c_str(), "%2d.%2d.%2d %2d:%2d:%2d%c", &t.day, &t.month,
                                 &t.year, &t.hour, &t.minute, &t.second, &tail);
  if (fields == 5) t.second = 0;
  const bool ok = (fields == 5 || fields == 6) && t.day >= 1 && t.day <= 31 && t.month >= 1 &&
                  t.month <= 12 && t.year >= 0 && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
                  t.minute <= 59 && t.second >= 0 && t.second <= 59;
  if (!ok) Fail(place, Quoted(text) + " — не время «ДД.ММ.ГГ ЧЧ:ММ:СС»");
  return t;
}

uint32_t ParseKeyCode(const json& value, const std::string& place) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // JSON has no hexadecimal numbers, hence the string form. Ten characters are "0x" and eight
    // digits, the most that fits 32 bits, so stoul's result loses nothing in the cast: "0x1A"
    // gives 26.
    const bool hex =
        text.size() > 2 && text.size() <= 10 && text[0] == '0' &&
        (text[1] == 'x' || text[1] == 'X') &&
        std::all_of(text.begin() + 2, text.end(), [](char c) { return HexDigit(c) >= 0; });
    if (!hex) Fail(place, Quoted(text) + " — не код ключа (число или «0x...»)");
    return static_cast<uint32_t>(std::stoul(text.substr(2), nullptr, 16));
  }
  return static_cast<uint32_t>(Integer(value, place, 0, std::numeric_limits<uint32_t>::max()));
}

// Builds one event record, in either of two shapes: with a key code, or with a source and a number
// that default to 0. An event without "time" gets `clock`. The key "when" is merely let through
// here; ParseDevice interprets it.
EventBytes ParseEvent(const json& value, const std::string& place, const DeviceTime& clock) {
  Object(value, place);
  CheckKeys(value, place, {"code", "source", "number", "key", "time", "when"});
  if (!value.contains("code")) Fail(place, "нет ключа «code»");
  const auto code = static_cast<uint8_t>(Integer(value["code"], place + ".code", 0, 255));
  const DeviceTime time =
      value.contains("time") ? ParseTime(value["time"], place + ".time") : clock;
  if (value.contains("key")) {
    if (value.contains("source") || value.contains("number"))
      Fail(place, "у события ключа есть «key» и нет «source» и «number»");
    return MakeKeyEvent(code, ParseKeyCode(value["key"], place + ".key"), time);
  }
  const auto source =
      value.contains("source")
          ? static_cast<uint8_t>(Integer(value["source"], place + ".source", 0, 255))
          : uint8_t{0};
  const auto number =
      value.contains("number")
          ? static_cast<uint16_t>(Integer(value["number"], place + ".number", 0, 65535))
          : uint16_t{0};
  return MakeEvent(code, source, number, time);
}

// {"space": "param", "address": 300, "xor": 1}: the byte a bus write stores wrong.
SimDevice::CorruptWrite ParseCorruptWrite(const json& value, const std::string& place,
                                          const SimModel& model) {
  Object(value, place);
  CheckKeys(value, place, {"space", "address", "xor"});
  for (const char* key : {"space", "address"})
    if (!value.contains(key)) Fail(place, "нет ключа " + Quoted(key));
  SimDevice::CorruptWrite c;
  const json& space = value["space"];
  // A value that is not a string matches no entry, so it ends in the same error as an unknown
  // name.
  const auto named = std::find_if(std::begin(kSpaces), std::end(kSpaces), [&](const SpaceName& s) {
    return space.is_string() && space.get<std::string>() == s.name;
  });
  if (named == std::end(kSpaces))
    Fail(place + ".space", "нужна область «state», «param», «ext» или «reg»");
  c.space = named->space;
  const uint32_t size = model.SpaceSize(c.space);
  c.address = static_cast<uint32_t>(Integer(value["address"], place + ".address", 0, size - 1));
  // Zero is outside the range because XOR with 0 would leave the byte as it was. Without the key
  // the default of CorruptWrite stays.
  if (value.contains("xor"))
    c.flip = static_cast<uint8_t>(Integer(value["xor"], place + ".xor", 1, 255));
  return c;
}

// Repeats on a fresh model what ParseDevice tried on its scratch one, memory before events. The
// result of PushEvent is not looked at here, since ParseDevice has already refused a record the
// ring cannot take.
std::unique_ptr<SimModel> BuildModel(const SceneDevice& d) {
  auto model = MakeModel(d.type, d.address);
  if (d.corruptWrite) model->set_corrupt_write(*d.corruptWrite);
  model->set_status_byte(d.status);
  model->set_log_commands(d.logCommands);
  for (const auto& m : d.memory) model->Load(m.space, m.first, m.bytes);
  for (const auto& e : d.events) model->PushEvent(e);
  // Key dialog events exist only in the Z90 model, and ParseDevice accepts them for no other type,
  // so the cast skips nothing that a parsed scene contains.
  if (auto* z90 = dynamic_cast<Z90Model*>(model.get()))
    for (const auto& e : d.keyDialogEvents) z90->PresentWhenKeyDialogOpens(e);
  return model;
}

// Reads an event that recurs while the bus runs. It has no "time" key, since StartActivity stamps
// each record with the device's running clock.
SceneActivity ParseActivity(const json& value, const std::string& place) {
  Object(value, place);
  CheckKeys(value, place, {"code", "source", "number", "key", "period", "start"});
  for (const char* key : {"code", "period"})
    if (!value.contains(key)) Fail(place, "нет ключа " + Quoted(key));
  SceneActivity a;
  a.code = static_cast<uint8_t>(Integer(value["code"], place + ".code", 0, 255));
  if (value.contains("key")) {
    if (value.contains("source") || value.contains("number"))
      Fail(place, "у события ключа есть «key» и нет «source» и «number»");
    a.key = ParseKeyCode(value["key"], place + ".key");
  }
  if (value.contains("source"))
    a.source = static_cast<uint8_t>(Integer(value["source"], place + ".source", 0, 255));
  if (value.contains("number"))
    a.number = static_cast<uint16_t>(Integer(value["number"], place + ".number", 0, 65535));
  // Seconds become whole microseconds: 0.1 gives 100000. The lower limit matters to RepeatFrom:
  // with a period of 0 it would keep scheduling itself for the same moment.
  a.periodUs = std::llround(Number(value["period"], place + ".period", 0.1, 86400) * 1e6);
  // Without "start" the first event comes after one full period; an explicit 0 makes it due at
  // once.
  a.startUs = value.contains("start")
                  ? std::llround(Number(value["start"], place + ".start", 0, 86400) * 1e6)
                  : a.periodUs;
  return a;
}

SceneDevice ParseDevice(const json& value, const std::string& place) {
  Object(value, place);
  CheckKeys(value, place,
            {"type", "address", "status", "silent_after", "log_commands", "loss", "damage",
             "memory", "events", "activity", "corrupt_write", "description"});
  for (const char* key : {"type", "address"})
    if (!value.contains(key)) Fail(place, "нет ключа " + Quoted(key));
  SceneDevice d;
  d.type = ParseType(value["type"], place + ".type");
  d.address = static_cast<uint8_t>(Integer(value["address"], place + ".address", 1, 255));
  if (value.contains("status"))
    d.status = static_cast<uint8_t>(Integer(value["status"], place + ".status", 0, 255));
  if (value.contains("silent_after"))
    d.silentAfter = static_cast<int>(Integer(value["silent_after"], place + ".silent_after", 0,
                                             std::numeric_limits<int>::max()));
  if (value.contains("log_commands"))
    d.logCommands = Boolean(value["log_commands"], place + ".log_commands");
  if (value.contains("loss")) d.lossRate = Number(value["loss"], place + ".loss", 0, 1);
  if (value.contains("damage")) d.damageRate = Number(value["damage"], place + ".damage", 0, 1);
  // Only the type of the description is checked; the text itself is not stored.
  if (value.contains("description") && !value["description"].is_string())
    Fail(place + ".description", "нужна строка");

  // The model, to check the memory and events against the device's own spaces and ring.
  auto model = MakeModel(d.type, d.address);
  // Memory is loaded before the identity bytes and events are checked, so those checks see the
  // device as the scene describes it.
  if (value.contains("memory")) ParseMemory(value["memory"], place + ".memory", *model, d.memory);
  for (const auto& m : d.memory) model->Load(m.space, m.first, m.bytes);
  const auto& param = model->memory(Space::kParam);
  // The scene may write bytes 253 and 254 of the parameters, but only with the values already
  // given by "address" and "type". For a device at address 9, "253": "09" passes and "253": "0A"
  // is refused.
  if (param[kAddressByte] != d.address)
    Fail(place + ".memory",
         "байт адреса (253) должен быть адресом устройства " + std::to_string(d.address));
  if (param[kTypeByte] != d.type)
    Fail(place + ".memory",
         "байт типа (254) должен быть типом устройства " + std::to_string(d.type));
  if (value.contains("events")) {
    const json& events = value["events"];
    const std::string at = place + ".events";
    if (!events.is_array()) Fail(at, "нужен список событий");
    // An empty list is accepted even for a type without an event ring; the same holds for
    // "activity" below.
    if (!model->HasEventRing() && !events.empty())
      Fail(at, "у " + std::string(ModelTypeName(d.type)) + " нет кольца событий");
    for (size_t i = 0; i < events.size(); ++i) {
      const std::string ep = at + "[" + std::to_string(i) + "]";
      // The default time is the scratch model's clock, read after the scene's memory has been
      // loaded.
      const EventBytes record = ParseEvent(events[i], ep, model->Clock());
      if (events[i].contains("when")) {
        const json& when = events[i]["when"];
        if (!when.is_string() || when.get<std::string>() != "key_dialog")
          Fail(ep + ".when", "нужно «key_dialog»");
        if (d.type != ModelTypeFromName("Z90")) Fail(ep + ".when", "окно ключей есть только у Z90");
        // Kept apart from the ring's events and not pushed: BuildModel hands these to the model to
        // present when the key dialog opens.
        d.keyDialogEvents.push_back(record);
        continue;
      }
      d.events.push_back(record);
      // Pushing to the scratch model is the actual test that its ring can take a record; the real
      // model gets the same records later in BuildModel.
      if (!model->PushEvent(d.events.back())) Fail(ep, "кольцо событий не вмещает ни одной записи");
    }
  }
  if (value.contains("corrupt_write"))
    d.corruptWrite = ParseCorruptWrite(value["corrupt_write"], place + ".corrupt_write", *model);
  if (value.contains("activity")) {
    const json& activity = value["activity"];
    const std::string at = place + ".activity";
    if (!activity.is_array()) Fail(at, "нужен список событий");
    if (!model->HasEventRing() && !activity.empty())
      Fail(at, "у " + std::string(ModelTypeName(d.type)) + " нет кольца событий");
    for (size_t i = 0; i < activity.size(); ++i)
      d.activity.push_back(ParseActivity(activity[i], at + "[" + std::to_string(i) + "]"));
  }
  return d;
}

Scene ParseSceneJson(const json& root) {
  Object(root, "");
  CheckKeys(root, "", {"bus", "devices", "description"});
  Scene scene;
  if (root.contains("bus")) scene.bus = ParseBus(root["bus"]);
  // The list itself is required but may be empty, which gives a bus without devices.
  if (!root.contains("devices")) Fail("", "нет ключа «devices»");
  const json& devices = root["devices"];
  if (!devices.is_array()) Fail("devices", "нужен список устройств");
  for (size_t i = 0; i < devices.size(); ++i) {
    const std::string place = "devices[" + std::to_string(i) + "]";
    SceneDevice d = ParseDevice(devices[i], place);
    // Addresses must be unique because they identify a device on the bus: PopulateBus passes just
    // the address to SetReplyFaults. As addresses run from 1 to 255, this pairwise search stays
    // small.
    for (size_t j = 0; j < scene.devices.size(); ++j) {
      if (scene.devices[j].address == d.address)
        Fail(place + ".address", "адрес " + std::to_string(d.address) +
                                     " уже занят устройством devices[" + std::to_string(j) + "]");
    }
    scene.devices.push_back(std::move(d));
  }
  return scene;
}

// Line and column (from 1) of a byte offset, for syntax errors.
std::string TextPlace(std::string_view text, size_t byte) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "строка " + std::to_string(line) + ", столбец " + std::to_string(column);
}

}  // namespace

SceneResult ParseScene(std::string_view text) {
  SceneResult result;
  json root;
  try {
    root = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    // The place is ours; of the library's message only the text it last read is kept.
    const std::string what = e.what();
    const size_t read = what.find("last read: '");
    std::string token;
    if (read != std::string::npos) {
      // 12 is the length of the marker searched for above. The token runs to the next quote, or to
      // the end of the message if there is none; without the marker it stays empty and is left out
      // of the error.
      const size_t from = read + 12;
      token = what.substr(from, what.find("'", from) - from);
    }
    // The library counts bytes from 1 and TextPlace from 0. The test for 0 keeps the unsigned
    // subtraction from wrapping to a huge offset.
    result.error = TextPlace(text, e.byte > 0 ? e.byte - 1 : 0) + ": ошибка синтаксиса JSON" +
                   (token.empty() ? std::string() : ", прочитано " + QuoteName(token));
    return result;
  }
  try {
    // If anything below throws, the assignment does not happen, so a result with an error holds no
    // scene.
    result.scene = ParseSceneJson(root);
  } catch (const SceneError& e) {
    result.error = e.text;
  }
  return result;
}

SceneResult LoadScene(const std::string& path) {
  // Opened without waiting (a pipe given as the scene does not hang the open) and read up to a
  // limit far above any bus's scene, so that an endless file cannot exhaust the memory.
  const WholeFile file = ReadRegularFile(path, kSceneMaxBytes);
  if (file.error != 0)
    return SceneResult{std::nullopt, "Не могу прочитать сцену " + QuoteName(path) + ": " +
                                         FileErrorText(file.error)};
  const std::string& text = file.bytes;
  SceneResult result = ParseScene(text);
  if (!result) result.error = QuoteName(path) + ": " + result.error;
  return result;
}

namespace {

// An action that runs every `periodUs` from `atUs` on, for as long as the scheduler runs.
struct Repeater {
  // A reference, so the scheduler must outlive the callbacks; they themselves keep the Repeater
  // alive through its shared_ptr.
  VirtualScheduler& scheduler;
  int64_t periodUs;
  std::function<void()> action;
};

// Schedules one run, which in turn schedules the next. The next time is counted from the planned
// moment and not from the current one, so delays do not add up: from 2 s with a period of 5 s the
// runs are due at 2, 7 and 12 s. Nothing here ends the chain.
void RepeatFrom(const std::shared_ptr<Repeater>& r, int64_t atUs) {
  r->scheduler.At(atUs, [r, atUs] {
    r->action();
    RepeatFrom(r, atUs + r->periodUs);
  });
}

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The device clock one second later (two-digit years are 2000 + year).
DeviceTime NextSecond(DeviceTime t) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (++t.second < 60) return t;
  t.second = 0;
  if (++t.minute < 60) return t;
  t.minute = 0;
  if (++t.hour < 24) return t;
  t.hour = 0;
  t.weekday = (t.weekday + 1) % 7;
  // The clock can hold whatever was written to it, so the month is brought into 1..12 before it
  // indexes the table.
  const int month = std::clamp(t.month, 1, 12);
  const int days = kDays[month - 1] + (month == 2 && LeapYear(2000 + t.year) ? 1 : 0);
  // The year decides February: a second after 28.02.24 23:59:59 comes 29.02.24, but after 28.02.23
  // 23:59:59 comes 01.03.23.
  if (++t.day <= days) return t;
  t.day = 1;
  if (++t.month <= 12) return t;
  t.month = 1;
  t.year = (t.year + 1) % 100;
  return t;
}

// The running clock of a device with activity: a second more every second of bus time, from
// whatever the clock holds (the PC sets it when it connects).
struct RunningClock {
  SimModel& model;
  int64_t nextTickUs;
  // Adds the seconds due up to `nowUs` and moves nextTickUs past them, so a repeated call for the
  // same moment adds nothing. With nextTickUs at 5,000,000, a call at 5,000,000 adds one second
  // and a second call none. An event due together with the tick thus gets the same time whichever
  // runs first.
  void CatchUp(int64_t nowUs) {
    for (; nextTickUs <= nowUs; nextTickUs += 1'000'000) model.SetClock(NextSecond(model.Clock()));
  }
};

// The scene's activity of one device: its clock runs, and each event of the list is recorded
// every period, stamped with that clock.
void StartActivity(VirtualScheduler& scheduler, SimModel& model,
                   const std::vector<SceneActivity>& activity) {
  constexpr int64_t kSecondUs = 1'000'000;
  const int64_t now = scheduler.NowUs();
  // One clock is shared by the tick and all the event callbacks, so a second is counted once
  // however many of them call CatchUp. The model is held by reference and must live as long as the
  // scheduled callbacks can run.
  auto clock = std::make_shared<RunningClock>(RunningClock{model, now + kSecondUs});
  RepeatFrom(std::make_shared<Repeater>(Repeater{
                 scheduler, kSecondUs, [clock, &scheduler] { clock->CatchUp(scheduler.NowUs()); }}),
             now + kSecondUs);
  for (const SceneActivity& a : activity) {
    // The activity entry is captured by value because the callback outlives this loop and may
    // outlive the scene too.
    auto record = [clock, &scheduler, &model, a] {
      clock->CatchUp(scheduler.NowUs());
      model.PushEvent(a.key ? MakeKeyEvent(a.code, *a.key, model.Clock())
                            : MakeEvent(a.code, a.source, a.number, model.Clock()));
    };
    RepeatFrom(std::make_shared<Repeater>(Repeater{scheduler, a.periodUs, record}),
               now + a.startUs);
  }
}

}  // namespace

void PopulateBus(const Scene& scene, VirtualBus& bus) {
  bus.SetConditions(scene.bus);
  for (const auto& d : scene.devices) {
    std::unique_ptr<SimModel> model = BuildModel(d);
    // The reference is taken before ownership moves to the bus; moving the unique_ptr leaves the
    // model at the same place, so StartActivity can still use it.
    SimModel& added = *model;
    bus.Add(std::move(model), d.silentAfter);
    // A rate below zero means "not given", as a parsed rate lies in 0..1. Zero is a real setting
    // and is passed on.
    if (d.lossRate >= 0 || d.damageRate >= 0)
      bus.SetReplyFaults(d.address, d.lossRate, d.damageRate);
    if (!d.activity.empty()) StartActivity(bus.scheduler(), added, d.activity);
  }
}

Scene SpacedControllers(int every) {
  constexpr uint8_t kTypes[] = {kTypeZ90, kTypeZ7100, kTypeZ7200};
  Scene scene;
  // An int counter can pass 255 and end the loop, where uint8_t would wrap. A step of zero or less
  // gives an empty scene instead of an endless loop. A step of 100 gives addresses 100 and 200,
  // with types Z7100 (100 % 3 = 1) and Z7200 (200 % 3 = 2).
  for (int a = every; every > 0 && a <= 255; a += every) {
    SceneDevice d;
    d.type = kTypes[a % 3];
    d.address = static_cast<uint8_t>(a);
    scene.devices.push_back(d);
  }
  return scene;
}

std::string DemoSceneText() {
  // The included text becomes the initializer of this constant, so it must be an expression that a
  // string_view can be built from at compile time, such as a string literal.
  static constexpr std::string_view kText =
#include "demo_scene.inc"
      ;
  return std::string(kText);
}

}  // namespace tvm::sim
