// tuvik-mirtan: the main window without a command; a tool for scripts with one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/cli/commands.h"
#include "app/cli/options.h"
#include "app/cli/usage.h"

#ifdef TM_HAVE_GUI
#include "app/view/gui_main.h"
#endif

namespace {

#ifdef TM_HAVE_GUI
// A window can be shown: a Qt platform is named, or an X or Wayland display is there.
bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0') return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}
#endif

// --help, -h and --version are answered without a window, whatever else is given.
bool AsksAboutTheProgram(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "--print-manual-page" ||
        arg == "--print-bash-completion")
      return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool command = argc > 1 && std::strncmp(argv[1], "--", 2) != 0;
  if (command || AsksAboutTheProgram(argc, argv)) return tvm::cli::Main(argc, argv);
  // A mistake in the window's options is one with or without a display.
  std::string error;
  const std::optional<tvm::cli::Options> window =
      tvm::cli::ParseOptions(argc, argv, error, tvm::cli::OptionScope::kWindow);
  if (!window) return tvm::cli::UsageError("", error);
#ifdef TM_HAVE_GUI
  if (HasDisplay()) return tvm::RunGui(argc, argv, *window);
  std::fprintf(stderr, "Нет дисплея для окна программы: показываю scan --demo.\n");
#else
  std::fprintf(stderr, "Программа собрана без окон: показываю scan --demo.\n");
#endif
  char scan[] = "scan";
  char demo[] = "--demo";
  char* args[] = {argv[0], scan, demo, nullptr};
  return tvm::cli::Main(3, args);
}
