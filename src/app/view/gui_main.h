// The program without a command: the main window.
#pragma once

#include <optional>

class QSettings;

namespace tvm {

namespace cli {
struct Options;
}

struct MainWindowOptions;

// The bus choices the window remembers between runs: fast mode (--fast or --no-fast) and the
// short search wait (--search-wait MS; 0 forgets it). A choice given on the command line is
// stored in `settings`, one not given is taken from there; the search wait takes effect in fast
// mode only.
void ApplyRememberedBusChoices(QSettings& settings, std::optional<bool> fast,
                               std::optional<int> searchWaitMs, MainWindowOptions& window);

// Runs the main window with the window's options, parsed from argv (which Qt sees as well);
// returns the program's exit status.
int RunGui(int argc, char** argv, const cli::Options& options);

}  // namespace tvm
