#include "app/view/gui_main.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/cli/options.h"
#include "app/view/main_window.h"
#include "base/messages.h"
#include "link/bus_recording.h"
#include "tree/view/tree_images.h"
#include "ui/dialog_host.h"

namespace tvm {

namespace {

// What the window makes of its options.
struct GuiOptions {
  MainWindowOptions window;
  std::optional<bool> fast;  // --fast or --no-fast: chosen now and remembered
  std::optional<bool> verify;  // --verify or --no-verify: chosen now and remembered
};

GuiOptions WindowChoices(const cli::Options& o) {
  GuiOptions g;
  g.window.ports.withDemo = o.demo;
  g.window.offlineDir = o.offlineDir;
  for (const std::string& port : o.ports) g.window.ports.extras.emplace_back(port);
  for (uint8_t a : o.only) g.window.search.only.set(a);
  if (o.fast || o.noFast) g.fast = o.fast;
  g.verify = o.verify;
  return g;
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

// The remembered settings: the user's (~/.config/tuvik-mirtan/tuvik-mirtan.conf), or the file
// tuvik-mirtan.conf in `dir`, which is made when missing. Null, with a message, when that
// folder cannot be made.
std::unique_ptr<QSettings> OpenSettings(const std::string& dir) {
  if (dir.empty())
    return std::make_unique<QSettings>(QStringLiteral("tuvik-mirtan"),
                                       QStringLiteral("tuvik-mirtan"));
  const QString folder = QString::fromStdString(dir);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "Не могу создать папку настроек %s\n", QuoteName(dir).c_str());
    return nullptr;
  }
  return std::make_unique<QSettings>(QDir(folder).filePath(QStringLiteral("tuvik-mirtan.conf")),
                                     QSettings::IniFormat);
}

}  // namespace

void ApplyRememberedBusChoices(QSettings& settings, std::optional<bool> fast,
                               std::optional<int> searchWaitMs, MainWindowOptions& window,
                               std::optional<bool> verify) {
  const QString fastKey = QStringLiteral("bus/fast");
  const QString waitKey = QStringLiteral("bus/searchWaitMs");
  const QString verifyKey = QStringLiteral("bus/verify");
  if (fast) settings.setValue(fastKey, *fast);
  if (searchWaitMs) settings.setValue(waitKey, *searchWaitMs);
  if (verify) settings.setValue(verifyKey, *verify);
  window.fast = settings.value(fastKey, false).toBool();
  // Verification follows fast mode until the user chooses it once.
  window.verify = settings.value(verifyKey, window.fast).toBool();
  const int wait = settings.value(waitKey, 0).toInt();
  window.search.searchWaitMs = window.fast && wait > 0 && wait <= 10000 ? wait : 0;
}

int RunGui(int argc, char** argv, const cli::Options& o, WindowHarness* harness) {
  GuiOptions options = WindowChoices(o);
  BusRecording recording;
  std::string error;
  if (!recording.Open(o.tracePath, o.capturePath, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Tuvik Mirtan"));
  // The menu entry tuvik-mirtan.desktop: desktops match the window to it (and to its icon).
  QGuiApplication::setDesktopFileName(QStringLiteral("tuvik-mirtan"));
  QApplication::setWindowIcon(ApplicationIcon());
  // Fast mode and the search wait stay as the user last chose them: in the user's settings, or
  // with --settings in a folder of the caller's (tests and benchmarks keep theirs apart).
  const std::unique_ptr<QSettings> settings = OpenSettings(o.settingsDir);
  if (settings == nullptr) return 1;
  ApplyRememberedBusChoices(*settings, options.fast, o.searchWaitMs, options.window,
                            options.verify);
  if (options.fast || o.searchWaitMs || options.verify) {
    settings->sync();
    if (settings->status() != QSettings::NoError)
      std::fprintf(stderr, "Не могу сохранить настройки в %s: выбор режима не запомнен\n",
                   QuoteName(settings->fileName().toStdString()).c_str());
  }
  if (harness != nullptr) harness->Prepare();
  ui::QtDialogHost host;
  ui::UiContext context(host);
  MainWindow window(context, options.window);
  window.connection().engine().SetFrameObserver(recording.observer());
  window.show();
  if (!o.screenshot.empty() && harness == nullptr)
    ScreenshotWhenReady(window, QString::fromStdString(o.screenshot));
  if (harness != nullptr) harness->Start(window);
  int result = window.exec();
  Engine& engine = window.connection().engine();
  engine.SetFrameObserver(nullptr);
  // A backup opened as the bus whose changes could not be written back: the box has told it.
  if (window.offlineWriteFailed()) {
    std::fprintf(stderr, "Изменения копии объекта не записаны в %s\n",
                 QuoteName(o.offlineDir).c_str());
    result = 1;
  }
  const std::string summary = HealthSummary(
      engine.lineHealth(), window.connection().session().devices, engine.clock().MonotonicUs());
  if (!recording.Finish(error, summary)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    if (result == 0) return 1;
  }
  return harness != nullptr ? harness->Finish(result) : result;
}

}  // namespace tvm
