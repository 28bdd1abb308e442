// Command-line options of the headless commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvm::cli {

enum class BusKind { kNone, kDemo, kScene, kPort };

struct Options {
  std::string command;  // empty: the GUI
  BusKind bus = BusKind::kNone;
  std::string scenePath;      // --sim or --scene
  std::string device;         // --port
  std::string tracePath;      // --trace
  std::string capturePath;    // --capture
  bool yes = false;           // --yes
  bool pty = false;           // --pty
  bool json = false;          // --json
  bool follow = false;        // --follow
  bool noPace = false;        // --no-pace
  int address = -1;           // --address
  bool fast = false;      // --fast
  int searchWaitMs = 0;   // --search-wait MS (fast mode only)
  std::vector<uint8_t> only;  // --only A[,B...]: the addresses the search polls (empty: all)
  bool help = false;          // --help or -h
  bool version = false;       // --version
  std::vector<std::string> positional;
};

// Whether an empty value of `option` is a mistake: a file, a device or a folder has a name.
bool EmptyValueRefused(std::string_view option);

// Parses "A[,B...]": bus addresses from 1 to 255 separated by commas.
bool ParseAddressList(const std::string& text, std::vector<uint8_t>& addresses);

// Parses argv; on a mistake returns nullopt and sets `error`. Every option it takes has its row
// in OptionTable() (usage.h), which --help, the manual page and the completion are made from.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);

}  // namespace tvm::cli
