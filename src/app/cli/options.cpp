#include "app/cli/options.h"

#include <charconv>

namespace tvm::cli {

namespace {

bool SetBus(Options& o, BusKind kind, std::string& error) {
  if (o.bus != BusKind::kNone && o.bus != kind) {
    error = "--demo, --sim and --port exclude each other";
    return false;
  }
  o.bus = kind;
  return true;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (arg == "--demo") {
      if (!SetBus(o, BusKind::kDemo, error)) return std::nullopt;
    } else if (arg == "--sim" || arg == "--scene") {
      if (!value(o.scenePath) || !SetBus(o, BusKind::kScene, error)) return std::nullopt;
    } else if (arg == "--port") {
      if (!value(o.device) || !SetBus(o, BusKind::kPort, error)) return std::nullopt;
    } else if (arg == "--trace") {
      if (!value(o.tracePath)) return std::nullopt;
    } else if (arg == "--yes") {
      o.yes = true;
    } else if (arg == "--pty") {
      o.pty = true;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--address") {
      std::string text;
      if (!value(text)) return std::nullopt;
      int a = -1;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), a);
      if (ec != std::errc() || end != text.data() + text.size() || a < 1 || a > 255) {
        error = "--address needs a bus address from 1 to 255, not \"" + text + "\"";
        return std::nullopt;
      }
      o.address = a;
    } else if (arg.rfind("--", 0) == 0) {
      error = "unknown option " + arg;
      return std::nullopt;
    } else if (o.command.empty()) {
      o.command = arg;
    } else {
      o.positional.push_back(arg);
    }
  }
  return o;
}

}  // namespace tvm::cli
