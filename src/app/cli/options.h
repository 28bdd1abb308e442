// The command line: the options of the window and of every headless command, parsed once by the
// rows of OptionTable() (usage.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvm::cli {

enum class BusKind { kNone, kDemo, kScene, kPort, kOffline };

// Whom the command line is for: a headless command (its first word) or the window (no command).
// Each takes the options named in its row of CommandTable(); a command takes the options of
// every command, as a mistake of one command's options is told by that command.
enum class OptionScope { kCommand, kWindow };

struct Options {
  std::string command;  // empty: the GUI
  BusKind bus = BusKind::kNone;
  std::string scenePath;      // --sim or --scene
  std::string device;         // --port (the last one given)
  std::vector<std::string> ports;  // every --port given: the window offers them all
  bool demo = false;               // --demo: the window offers the demo bus as well
  std::string offlineDir;     // --offline: a site backup folder opened as the bus
  std::string offlineNew;     // --offline-new (backup): the folder of a new site's backup
  std::string devices;        // --devices (backup --offline-new): TYPE@ADDRESS,...
  std::string tracePath;      // --trace
  std::string capturePath;    // --capture
  bool yes = false;           // --yes
  bool pty = false;           // --pty
  bool json = false;          // --json
  bool follow = false;        // --follow
  bool noPace = false;        // --no-pace
  bool watch = false;         // --watch (health)
  std::optional<int> seconds; // --seconds N (health)
  int address = -1;           // --address
  int to = -1;                // --to (restore: the device the backup's device goes into)
  bool dryRun = false;        // --dry-run (restore: show the difference, write nothing)
  bool fast = false;          // --fast
  bool noFast = false;        // --no-fast (the window); the later of it and --fast holds
  // --verify (true) or --no-verify (false), the later one holding; neither: as fast mode
  std::optional<bool> verify;
  // --search-wait MS: fast mode's wait for an unknown address (the window: 0 forgets it)
  std::optional<int> searchWaitMs;
  std::vector<uint8_t> only;  // --only A[,B...]: the addresses the search polls (empty: all)
  std::string screenshot;     // --screenshot FILE (the window)
  std::string settingsDir;    // --settings DIR (the window)
  bool help = false;          // --help or -h
  bool version = false;       // --version
  std::vector<std::string> positional;
};

// Whether reads and writes are verified: as --verify / --no-verify say, else in fast mode only.
inline bool VerifyChosen(const Options& o) { return o.verify.value_or(o.fast); }

// Whether an empty value of `option` is a mistake: a file, a device or a folder has a name.
bool EmptyValueRefused(std::string_view option);

// Parses "A[,B...]": bus addresses from 1 to 255 separated by commas.
bool ParseAddressList(const std::string& text, std::vector<uint8_t>& addresses);

// Parses argv for `scope`; on a mistake returns nullopt and sets `error`, the first mistake from
// the left. Every option is a row of OptionTable() (usage.h), which says what value it takes and
// how it is stored; --help, the manual page and the completion are made from the same rows.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error,
                                    OptionScope scope = OptionScope::kCommand);

}  // namespace tvm::cli
