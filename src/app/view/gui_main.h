// The program without a command: the main window.
#pragma once

#include <optional>

class QSettings;

namespace tvm {

namespace cli {
struct Options;
}

class MainWindow;
struct MainWindowOptions;

// What a test harness adds to a run of the window: Prepare before the window is built, Start
// once the window is shown (a harness drives the window from its event loop), and the exit
// status from the window's once it has closed.
class WindowHarness {
 public:
  virtual ~WindowHarness() = default;
  // Once the application exists, before the window is built (its font, palette, style).
  virtual void Prepare() {}
  virtual void Start(MainWindow& window) = 0;
  virtual int Finish(int windowStatus) = 0;
};

// The bus choices the window remembers between runs: fast mode (--fast or --no-fast), the
// short search wait (--search-wait MS; 0 forgets it) and verification (--verify or --no-verify;
// never chosen: on in fast mode only). A choice given on the command line is stored in
// `settings`, one not given is taken from there; the search wait takes effect in fast mode only.
void ApplyRememberedBusChoices(QSettings& settings, std::optional<bool> fast,
                               std::optional<int> searchWaitMs, MainWindowOptions& window,
                               std::optional<bool> verify = std::nullopt);

// Runs the main window with the window's options, parsed from argv (which Qt sees as well), and
// with `harness` when a test drives it; returns the program's exit status.
int RunGui(int argc, char** argv, const cli::Options& options, WindowHarness* harness = nullptr);

}  // namespace tvm
