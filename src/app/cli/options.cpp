/*
 * Turns argv into Options in one pass from left to right. ParseOptions looks up each argument with
 * TakenOption, which finds its row and checks that the scope takes it, then reads a value if the
 * row asks for one and calls the row's store function. That function checks the value, sets the
 * members and, for a bus, goes through SetBus; on a mistake it fills the error and returns false,
 * which ends the parse. Arguments that are not options become the command and its words. A rule
 * that joins two options is checked after the loop, when their order no longer matters.
 */
#include "app/cli/options.h"

#include <charconv>
#include <utility>

#include "app/cli/usage.h"
#include "base/messages.h"

namespace tvm::cli {

namespace {

// The whole text must be the number: from_chars stops at the first character it can't use, so 5x
// is refused by the check of where it ended. Empty text, a leading plus or blank, and a value too
// large for int are errors too, while -1 parses and is left to the caller's range. The result is
// set on success alone.
bool ParseNumber(const std::string& text, int& number) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  number = n;
  return true;
}

// The range fits a byte, which lets ParseAddressList narrow the result to uint8_t. On failure the
// caller's address keeps its value.
bool ParseBusAddress(const std::string& text, int& address) {
  int a = -1;
  if (!ParseNumber(text, a) || a < 1 || a > 255) return false;
  address = a;
  return true;
}

// A command talks to one bus; the window offers the demo bus next to its ports.
bool SetBus(Options& o, BusKind kind, OptionScope scope, std::string& error) {
  // The window returns before the bus is set, so there the choice is carried by the members the
  // store functions fill: demo, ports and offlineDir.
  if (scope == OptionScope::kWindow) return true;
  // The same kind twice is no conflict: two --port options pass, and --port after --demo does not.
  if (o.bus != BusKind::kNone && o.bus != kind) {
    error = "Ключи --demo, --sim, --port и --offline исключают друг друга";
    return false;
  }
  o.bus = kind;
  return true;
}

using Scope = OptionScope;
using V = const std::string&;

// The flag is set in both scopes, the bus for a command alone.
bool StoreDemo(Options& o, V, Scope scope, std::string& error) {
  o.demo = true;
  return SetBus(o, BusKind::kDemo, scope, error);
}
// Serves both --sim and --scene, so giving the two together is no conflict and the later path
// holds.
bool StoreScene(Options& o, V value, Scope scope, std::string& error) {
  o.scenePath = value;
  return SetBus(o, BusKind::kScene, scope, error);
}
// A command uses one port, the last given, while the window offers them all; both are recorded,
// whatever the scope.
bool StorePort(Options& o, V value, Scope scope, std::string& error) {
  o.device = value;
  o.ports.push_back(value);
  return SetBus(o, BusKind::kPort, scope, error);
}
// The folder is stored before the conflict check, which does no harm: after a refusal ParseOptions
// returns no Options at all.
bool StoreOffline(Options& o, V value, Scope scope, std::string& error) {
  o.offlineDir = value;
  return SetBus(o, BusKind::kOffline, scope, error);
}
bool StoreAddress(Options& o, V value, Scope, std::string& error) {
  if (ParseBusAddress(value, o.address)) return true;
  error = "Ключу --address нужен адрес на шине от 1 до 255, а не " + QuoteName(value);
  return false;
}
bool StoreTo(Options& o, V value, Scope, std::string& error) {
  if (ParseBusAddress(value, o.to)) return true;
  error = "Ключу --to нужен адрес на шине от 1 до 255, а не " + QuoteName(value);
  return false;
}
// The window takes 0, which forgets the remembered wait; a command has no wait to forget.
bool StoreSearchWait(Options& o, V value, Scope scope, std::string& error) {
  const int least = scope == Scope::kWindow ? 0 : 1;
  int ms = -1;
  // A 0 from the window is stored as a value, so it stays distinct from an option that was not
  // given.
  if (ParseNumber(value, ms) && ms >= least && ms <= 10000) {
    o.searchWaitMs = ms;
    return true;
  }
  error = "Ключу --search-wait нужно число миллисекунд от " + std::to_string(least) +
          " до 10000, а не " + QuoteName(value);
  return false;
}
// At least one second and at most a day.
bool StoreSeconds(Options& o, V value, Scope, std::string& error) {
  int seconds = -1;
  if (ParseNumber(value, seconds) && seconds >= 1 && seconds <= 86400) {
    o.seconds = seconds;
    return true;
  }
  error = "Ключу --seconds нужно число секунд от 1 до 86400, а не " + QuoteName(value);
  return false;
}
// Each --only adds its addresses to those of the --only before it.
bool StoreOnly(Options& o, V value, Scope, std::string& error) {
  // Parsed into a list of its own, so a bad value adds nothing. --only 3,4 followed by --only 9
  // gives 3, 4, 9; an address named twice stays twice.
  std::vector<uint8_t> list;
  if (ParseAddressList(value, list)) {
    o.only.insert(o.only.end(), list.begin(), list.end());
    return true;
  }
  error = "Ключу --only нужны адреса на шине от 1 до 255 через запятую, а не " + QuoteName(value);
  return false;
}

// A switch or a value kept as given, by the member of Options it sets.
template <bool Options::*member, bool on = true>
bool StoreSwitch(Options& o, V, Scope, std::string&) {
  o.*member = on;
  return true;
}
// Stores the value unchecked. ParseOptions has already refused an empty file or folder name, but
// an option of kind kWord, such as --devices, can arrive here empty.
template <std::string Options::*member>
bool StoreText(Options& o, V value, Scope, std::string&) {
  o.*member = value;
  return true;
}
// This and StoreNoFast each set both flags, so the two are never true together and the later
// option holds.
bool StoreFast(Options& o, V, Scope, std::string&) {
  o.fast = true;
  o.noFast = false;
  return true;
}
bool StoreNoFast(Options& o, V, Scope, std::string&) {
  o.fast = false;
  o.noFast = true;
  return true;
}

// Sets the optional, which also records that a choice was made: VerifyChosen falls back to fast
// mode when neither option was given.
bool StoreVerify(Options& o, V, Scope, std::string&) {
  o.verify = true;
  return true;
}
bool StoreNoVerify(Options& o, V, Scope, std::string&) {
  o.verify = false;
  return true;
}

// One row per option of the command line, the window's included.
constexpr OptionSpec kOptions[] = {
    {"--demo", "", ValueKind::kNone, "встроенная демонстрационная шина", StoreDemo},
    {"--sim", "СЦЕНА.json", ValueKind::kFile, "шина, имитируемая по файлу сцены", StoreScene},
    {"--port", "УСТРОЙСТВО", ValueKind::kDevice,
     "последовательный порт адаптера шины, например /dev/ttyUSB0", StorePort},
    {"--offline", "ПАПКА", ValueKind::kFolder,
     "шина из резервной копии объекта в ПАПКЕ: правка без объекта, изменения записываются в "
     "ПАПКУ",
     StoreOffline},
    {"--offline-new", "ПАПКА", ValueKind::kFolder,
     "для backup: резервная копия нового объекта из устройств с заводским содержимым (с "
     "--devices)",
     StoreText<&Options::offlineNew>},
    {"--devices", "ТИП@АДРЕС[,...]", ValueKind::kWord,
     "для backup --offline-new: устройства нового объекта, например Z90@5,GSM@12",
     StoreText<&Options::devices>},
    {"--address", "АДРЕС", ValueKind::kWord, "адрес устройства на шине, от 1 до 255", StoreAddress},
    {"--to", "АДРЕС", ValueKind::kWord,
     "для restore: записать устройство копии с --address в устройство того же типа по АДРЕСУ",
     StoreTo},
    {"--dry-run", "", ValueKind::kNone, "для restore: показать отличия и ничего не записывать",
     StoreSwitch<&Options::dryRun>},
    {"--yes", "", ValueKind::kNone, "отвечать «Да» на вопросы (без него ответ «Нет»)",
     StoreSwitch<&Options::yes>},
    {"--json", "", ValueKind::kNone, "результат в формате JSON", StoreSwitch<&Options::json>},
    {"--follow", "", ValueKind::kNone, "для events: работать до остановки (SIGINT, SIGTERM)",
     StoreSwitch<&Options::follow>},
    {"--no-pace", "", ValueKind::kNone,
     "для events --follow и health --watch с --demo или --sim: имитируемое время без ожидания",
     StoreSwitch<&Options::noPace>},
    {"--seconds", "N", ValueKind::kWord,
     "для health: следить за линией N секунд (без него 30; с --watch — до остановки)",
     StoreSeconds},
    {"--watch", "", ValueKind::kNone,
     "для health: выводить сводку каждые 5 секунд до остановки (SIGINT, SIGTERM)",
     StoreSwitch<&Options::watch>},
    {"--trace", "ФАЙЛ", ValueKind::kFile, "записать в ФАЙЛ каждый обмен по шине",
     StoreText<&Options::tracePath>},
    {"--capture", "ФАЙЛ.pcapng", ValueKind::kFile,
     "записать обмен по шине в ФАЙЛ.pcapng для Wireshark (tools/wireshark/)",
     StoreText<&Options::capturePath>},
    {"--fast", "", ValueKind::kNone,
     "быстрый режим: ответ принимается, как только он пришёл целиком", StoreFast},
    {"--search-wait", "МС", ValueKind::kWord,
     "быстрый режим: ждать ответа на опрос незнакомого адреса при поиске МС миллисекунд "
     "(окно его помнит, 0 — забыть)",
     StoreSearchWait},
    {"--no-fast", "", ValueKind::kNone, "окно: выключить быстрый режим (окно его помнит)",
     StoreNoFast},
    {"--verify", "", ValueKind::kNone,
     "проверка: каждый кусок памяти читать, пока два чтения не совпадут, записанное читать "
     "обратно и сравнивать (без ключа — только в быстром режиме; окно помнит)",
     StoreVerify},
    {"--no-verify", "", ValueKind::kNone, "без проверки чтения и записи (окно помнит)",
     StoreNoVerify},
    {"--only", "А[,Б...]", ValueKind::kWord,
     "искать на шине только эти адреса (через запятую, от 1 до 255)", StoreOnly},
    {"--scene", "СЦЕНА.json", ValueKind::kFile, "для simulate: сцена вместо демонстрационной",
     StoreScene},
    {"--pty", "", ValueKind::kNone, "для simulate: устройства на псевдотерминале",
     StoreSwitch<&Options::pty>},
    {"--screenshot", "ФАЙЛ", ValueKind::kFile,
     "окно: после поиска и первых чтений сохранить снимок окна в ФАЙЛ и закончить",
     StoreText<&Options::screenshot>},
    {"--settings", "ПАПКА", ValueKind::kFolder,
     "окно: хранить настройки окна (быстрый режим) в ПАПКЕ, а не в настройках пользователя",
     StoreText<&Options::settingsDir>},
};

// Whether `name` is in the blank-separated list `list`.
bool Listed(std::string_view list, std::string_view name) {
  // Compares whole names between blanks, so --fast is not found inside --no-fast. After the last
  // name the position moves past the end of the list, which ends the loop.
  size_t from = 0;
  while (from < list.size()) {
    size_t to = list.find(' ', from);
    if (to == std::string_view::npos) to = list.size();
    if (list.substr(from, to - from) == name) return true;
    from = to + 1;
  }
  return false;
}

// The option's row when `scope` takes it: the window its own options, a command those of any
// command.
const OptionSpec* TakenOption(std::string_view arg, OptionScope scope) {
  const OptionSpec* row = FindOption(arg);
  if (row == nullptr) return nullptr;
  // The row with an empty name is the window's. A window search looks there alone and a command
  // search in the named rows alone, so --no-fast has a row in the option table and is still
  // unknown to scan.
  for (const CommandSpec& c : CommandTable())
    if (c.name.empty() == (scope == OptionScope::kWindow) && Listed(c.options, arg)) return row;
  return nullptr;
}

}  // namespace

std::span<const OptionSpec> OptionTable() { return kOptions; }

// An empty value of kind kWord is let through to its store function, which can give a more telling
// message: an empty --address is answered with the range 1 to 255. An option without a row gives
// false.
bool EmptyValueRefused(std::string_view option) {
  const OptionSpec* row = FindOption(option);
  return row != nullptr && (row->kind == ValueKind::kFile || row->kind == ValueKind::kDevice ||
                            row->kind == ValueKind::kFolder);
}

bool ParseAddressList(const std::string& text, std::vector<uint8_t>& addresses) {
  // Collected aside and moved out at the end, so a mistake leaves the caller's list as it was.
  std::vector<uint8_t> list;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    int a = -1;
    // After the last comma the length is computed from npos and substr cuts it at the end of the
    // text. In 3,4 the pieces are 3 and 4; in 5, the second piece is empty, so a trailing comma is
    // refused, as is an empty text.
    if (!ParseBusAddress(text.substr(from, comma - from), a)) return false;
    list.push_back(static_cast<uint8_t>(a));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  addresses = std::move(list);
  return true;
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error, OptionScope scope) {
  Options o;
  // Starts at 1, past the program's name.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Parsing goes on after --help and --version, so a mistake further to the right is still
    // reported.
    if (scope == OptionScope::kCommand && (arg == "--help" || arg == "-h")) {
      o.help = true;
      continue;
    }
    if (scope == OptionScope::kCommand && arg == "--version") {
      o.version = true;
      continue;
    }
    const OptionSpec* option = TakenOption(arg, scope);
    // No row for this scope: either a plain word or an unknown option. For a command the two
    // leading dashes decide, so a word with a single dash, such as -x, counts as a word.
    if (option == nullptr) {
      // The window takes no words; a command's first word names it, the rest are its own.
      if (scope == OptionScope::kWindow || arg.rfind("--", 0) == 0) {
        error = "Неизвестный ключ " + QuoteName(arg);
        return std::nullopt;
      }
      // Words may stand between options: keys --port /dev/a export makes keys the command and
      // export its first positional.
      if (o.command.empty()) {
        o.command = arg;
      } else {
        o.positional.push_back(arg);
      }
      continue;
    }
    std::string value;
    // A row whose value name is empty takes no value. Otherwise the next argument is consumed
    // whatever it looks like, so --search-wait -1 reaches the range check and isn't read as an
    // option.
    if (!option->value.empty()) {
      if (i + 1 >= argc) {
        error = "Ключу " + arg + " нужно значение";
        return std::nullopt;
      }
      value = argv[++i];
      if (value.empty() && EmptyValueRefused(arg)) {
        error = "Ключу " + arg + " нужно значение, а не пустая строка";
        return std::nullopt;
      }
    }
    // The store function has filled the error by now.
    if (!option->store(o, value, scope, error)) return std::nullopt;
  }
  // Checked after the loop, so --fast may stand before or after --search-wait. The test is whether
  // a wait was given, not its size. The window is exempt, as it may set the wait without --fast.
  if (scope == OptionScope::kCommand && o.searchWaitMs && !o.fast) {
    error = "Ключ --search-wait действует только вместе с --fast";
    return std::nullopt;
  }
  return o;
}

}  // namespace tvm::cli
