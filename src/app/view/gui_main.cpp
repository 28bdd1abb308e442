#include "app/view/gui_main.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/view/main_window.h"
#include "tree/view/tree_images.h"
#include "ui/dialog_host.h"

namespace tvm {

namespace {

struct GuiOptions {
  MainWindowOptions window;
  std::string screenshot;  // saved once the search and every first reading are done
  bool ok = true;
};

GuiOptions ParseGuiOptions(int argc, char** argv) {
  GuiOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--demo") {
      o.window.ports.withDemo = true;
    } else if (arg == "--port" && i + 1 < argc) {
      o.window.ports.extras.emplace_back(argv[++i]);
    } else if (arg == "--screenshot" && i + 1 < argc) {
      o.screenshot = argv[++i];
    } else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      o.ok = false;
    }
  }
  return o;
}

// Saves a picture of the window when the search is over and every first reading is done,
// then ends the program: for checking the program under a virtual display.
void ScreenshotWhenReady(MainWindow& window, const QString& path) {
  auto* timer = new QTimer(&window);
  QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, path] {
    if (!window.connection().engine().FirstReadingsDone()) return;
    timer->stop();
    window.grab().save(path);
    window.close();
  });
  timer->start(200);
}

}  // namespace

int RunGui(int argc, char** argv) {
  GuiOptions options = ParseGuiOptions(argc, argv);
  if (!options.ok) return 2;
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Tuvik Mirtan"));
  QApplication::setWindowIcon(ApplicationIcon());
  ui::QtDialogHost host;
  ui::UiContext context(host);
  MainWindow window(context, options.window);
  window.show();
  if (!options.screenshot.empty())
    ScreenshotWhenReady(window, QString::fromStdString(options.screenshot));
  return window.exec();
}

}  // namespace tvm
