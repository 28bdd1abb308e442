// tuvik-mirtan: the main window without a command; a tool for scripts with one.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/cli/commands.h"

#ifdef TM_HAVE_GUI
#include "app/view/gui_main.h"
#endif

namespace {

bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0') return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

int main(int argc, char** argv) {
  const bool command = argc > 1 && std::strncmp(argv[1], "--", 2) != 0;
  if (command) return tvm::cli::Main(argc, argv);
#ifdef TM_HAVE_GUI
  if (HasDisplay()) return tvm::RunGui(argc, argv);
  std::fprintf(stderr, "Нет дисплея для окна программы: показываю scan --demo.\n");
#else
  std::fprintf(stderr, "Программа собрана без окон: показываю scan --demo.\n");
#endif
  char scan[] = "scan";
  char demo[] = "--demo";
  char* args[] = {argv[0], scan, demo, nullptr};
  return tvm::cli::Main(3, args);
}
