#include "app/cli/options.h"

#include <charconv>
#include <utility>

#include "app/cli/usage.h"
#include "base/messages.h"

namespace tvm::cli {

namespace {

// One row per option of the command line, the window's included.
constexpr OptionSpec kOptions[] = {
    {"--demo", "", ValueKind::kNone, "встроенная демонстрационная шина"},
    {"--sim", "СЦЕНА.json", ValueKind::kFile, "шина, имитируемая по файлу сцены"},
    {"--port", "УСТРОЙСТВО", ValueKind::kDevice,
     "последовательный порт адаптера шины, например /dev/ttyUSB0"},
    {"--address", "АДРЕС", ValueKind::kWord, "адрес устройства на шине, от 1 до 255"},
    {"--yes", "", ValueKind::kNone, "отвечать «Да» на вопросы (без него ответ «Нет»)"},
    {"--json", "", ValueKind::kNone, "результат в формате JSON"},
    {"--follow", "", ValueKind::kNone, "для events: работать до остановки (SIGINT, SIGTERM)"},
    {"--no-pace", "", ValueKind::kNone,
     "для events --follow с --demo или --sim: имитируемое время без ожидания"},
    {"--trace", "ФАЙЛ", ValueKind::kFile, "записать в ФАЙЛ каждый обмен по шине"},
    {"--capture", "ФАЙЛ.pcapng", ValueKind::kFile,
     "записать обмен по шине в ФАЙЛ.pcapng для Wireshark (tools/wireshark/)"},
    {"--fast", "", ValueKind::kNone,
     "быстрый режим: ответ принимается, как только он пришёл целиком"},
    {"--search-wait", "МС", ValueKind::kWord,
     "быстрый режим: ждать ответа на опрос незнакомого адреса при поиске МС миллисекунд "
     "(окно его помнит, 0 — забыть)"},
    {"--no-fast", "", ValueKind::kNone, "окно: выключить быстрый режим (окно его помнит)"},
    {"--only", "А[,Б...]", ValueKind::kWord,
     "искать на шине только эти адреса (через запятую, от 1 до 255)"},
    {"--scene", "СЦЕНА.json", ValueKind::kFile, "для simulate: сцена вместо демонстрационной"},
    {"--pty", "", ValueKind::kNone, "для simulate: устройства на псевдотерминале"},
    {"--screenshot", "ФАЙЛ", ValueKind::kFile,
     "окно: после поиска и первых чтений сохранить снимок окна в ФАЙЛ и закончить"},
    {"--tour", "ПАПКА", ValueKind::kFolder,
     "окно: открыть порт, затем каждое окно настройки по очереди и сохранить его снимок в ПАПКУ"},
    {"--settings", "ПАПКА", ValueKind::kFolder,
     "окно: хранить настройки окна (быстрый режим) в ПАПКЕ, а не в настройках пользователя"},
};

bool ParseBusAddress(const std::string& text, int& address) {
  int a = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), a);
  if (ec != std::errc() || end != text.data() + text.size() || a < 1 || a > 255) return false;
  address = a;
  return true;
}

bool SetBus(Options& o, BusKind kind, std::string& error) {
  if (o.bus != BusKind::kNone && o.bus != kind) {
    error = "Ключи --demo, --sim и --port исключают друг друга";
    return false;
  }
  o.bus = kind;
  return true;
}

}  // namespace

std::span<const OptionSpec> OptionTable() { return kOptions; }

bool EmptyValueRefused(std::string_view option) {
  const OptionSpec* spec = FindOption(option);
  return spec != nullptr && (spec->kind == ValueKind::kFile || spec->kind == ValueKind::kDevice ||
                             spec->kind == ValueKind::kFolder);
}

bool ParseAddressList(const std::string& text, std::vector<uint8_t>& addresses) {
  std::vector<uint8_t> list;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    int a = -1;
    if (!ParseBusAddress(text.substr(from, comma - from), a)) return false;
    list.push_back(static_cast<uint8_t>(a));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  addresses = std::move(list);
  return true;
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = "Ключу " + arg + " нужно значение";
        return false;
      }
      out = argv[++i];
      if (out.empty() && EmptyValueRefused(arg)) {
        error = "Ключу " + arg + " нужно значение, а не пустая строка";
        return false;
      }
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--demo") {
      if (!SetBus(o, BusKind::kDemo, error)) return std::nullopt;
    } else if (arg == "--sim" || arg == "--scene") {
      if (!value(o.scenePath) || !SetBus(o, BusKind::kScene, error)) return std::nullopt;
    } else if (arg == "--port") {
      if (!value(o.device) || !SetBus(o, BusKind::kPort, error)) return std::nullopt;
    } else if (arg == "--trace") {
      if (!value(o.tracePath)) return std::nullopt;
    } else if (arg == "--capture") {
      if (!value(o.capturePath)) return std::nullopt;
    } else if (arg == "--yes") {
      o.yes = true;
    } else if (arg == "--pty") {
      o.pty = true;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--follow") {
      o.follow = true;
    } else if (arg == "--no-pace") {
      o.noPace = true;
    } else if (arg == "--address") {
      std::string text;
      if (!value(text)) return std::nullopt;
      if (!ParseBusAddress(text, o.address)) {
        error = "Ключу --address нужен адрес на шине от 1 до 255, а не " + QuoteName(text);
        return std::nullopt;
      }
    } else if (arg == "--fast") {
      o.fast = true;
    } else if (arg == "--search-wait") {
      std::string text;
      if (!value(text)) return std::nullopt;
      int ms = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
      if (ec != std::errc() || end != text.data() + text.size() || ms < 1 || ms > 10000) {
        error = "Ключу --search-wait нужно число миллисекунд от 1 до 10000, а не " +
                QuoteName(text);
        return std::nullopt;
      }
      o.searchWaitMs = ms;
    } else if (arg == "--only") {
      std::string text;
      if (!value(text)) return std::nullopt;
      if (!ParseAddressList(text, o.only)) {
        error =
            "Ключу --only нужны адреса на шине от 1 до 255 через запятую, а не " + QuoteName(text);
        return std::nullopt;
      }
    } else if (arg.rfind("--", 0) == 0) {
      error = "Неизвестный ключ " + QuoteName(arg);
      return std::nullopt;
    } else if (o.command.empty()) {
      o.command = arg;
    } else {
      o.positional.push_back(arg);
    }
  }
  if (o.searchWaitMs > 0 && !o.fast) {
    error = "Ключ --search-wait действует только вместе с --fast";
    return std::nullopt;
  }
  return o;
}

}  // namespace tvm::cli
