// The program without a command: the main window.
#pragma once

#include <optional>

class QSettings;

namespace tvm {

struct MainWindowOptions;

// The bus choices the window remembers between runs: fast mode (--fast or --no-fast) and the
// short search wait (--search-wait MS; 0 forgets it). A choice given on the command line is
// stored in `settings`, one not given is taken from there; the search wait takes effect in fast
// mode only.
void ApplyRememberedBusChoices(QSettings& settings, std::optional<bool> fast,
                               std::optional<int> searchWaitMs, MainWindowOptions& window);

// Runs the main window; returns the program's exit status.
int RunGui(int argc, char** argv);

}  // namespace tvm
