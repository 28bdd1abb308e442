#include "app/view/gui_main.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTimer>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/cli/options.h"
#include "app/cli/usage.h"
#include "app/view/dialog_tour.h"
#include "app/view/main_window.h"
#include "base/messages.h"
#include "link/bus_recording.h"
#include "tree/view/tree_images.h"
#include "ui/dialog_host.h"

namespace tvm {

namespace {

struct GuiOptions {
  MainWindowOptions window;
  std::string screenshot;           // saved once the search and every first reading are done
  std::string tourDir;              // the dialog tour's pictures, taken after the first readings
  std::string settingsDir;          // --settings DIR: the remembered settings kept there
  std::string trace;                // --trace FILE
  std::string capture;              // --capture FILE.pcapng
  std::optional<bool> fast;         // --fast or --no-fast: chosen now and remembered
  std::optional<int> searchWaitMs;  // --search-wait MS: chosen now and remembered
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
    } else if (arg == "--fast" || arg == "--no-fast") {
      o.fast = arg == "--fast";
    } else if (arg == "--search-wait" && i + 1 < argc) {
      const std::string text = argv[++i];
      int ms = -1;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
      if (ec != std::errc() || end != text.data() + text.size() || ms < 0 || ms > 10000) {
        std::fprintf(stderr,
                     "Ключу --search-wait нужно число миллисекунд от 0 до 10000, а не %s\n%s",
                     QuoteName(text).c_str(), cli::ShortUsage(cli::FindCommand("")).c_str());
        o.ok = false;
      }
      o.searchWaitMs = ms;
    } else if (arg == "--only" && i + 1 < argc) {
      std::vector<uint8_t> only;
      const std::string text = argv[++i];
      if (!cli::ParseAddressList(text, only)) {
        std::fprintf(stderr,
                     "Ключу --only нужны адреса на шине от 1 до 255 через запятую, а не %s\n%s",
                     QuoteName(text).c_str(), cli::ShortUsage(cli::FindCommand("")).c_str());
        o.ok = false;
      }
      for (uint8_t a : only) o.window.search.only.set(a);
    } else if (arg == "--screenshot" && i + 1 < argc) {
      o.screenshot = argv[++i];
    } else if (arg == "--tour" && i + 1 < argc) {
      o.tourDir = argv[++i];
    } else if (arg == "--settings" && i + 1 < argc) {
      o.settingsDir = argv[++i];
    } else if (arg == "--trace" && i + 1 < argc) {
      o.trace = argv[++i];
    } else if (arg == "--capture" && i + 1 < argc) {
      o.capture = argv[++i];
    } else {
      const bool needsValue = arg == "--port" || arg == "--only" || arg == "--search-wait" ||
                              arg == "--screenshot" || arg == "--tour" || arg == "--settings" ||
                              arg == "--trace" ||
                              arg == "--capture";
      const std::string message =
          needsValue ? "Ключу " + arg + " нужно значение" : "Неизвестный ключ " + QuoteName(arg);
      std::fprintf(stderr, "%s\n%s", message.c_str(),
                   cli::ShortUsage(cli::FindCommand("")).c_str());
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
                               std::optional<int> searchWaitMs, MainWindowOptions& window) {
  const QString fastKey = QStringLiteral("bus/fast");
  const QString waitKey = QStringLiteral("bus/searchWaitMs");
  if (fast) settings.setValue(fastKey, *fast);
  if (searchWaitMs) settings.setValue(waitKey, *searchWaitMs);
  window.fast = settings.value(fastKey, false).toBool();
  const int wait = settings.value(waitKey, 0).toInt();
  window.search.searchWaitMs = window.fast && wait > 0 && wait <= 10000 ? wait : 0;
}

int RunGui(int argc, char** argv) {
  GuiOptions options = ParseGuiOptions(argc, argv);
  if (!options.ok) return 2;
  BusRecording recording;
  std::string error;
  if (!recording.Open(options.trace, options.capture, error)) {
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
  const std::unique_ptr<QSettings> settings = OpenSettings(options.settingsDir);
  if (settings == nullptr) return 1;
  ApplyRememberedBusChoices(*settings, options.fast, options.searchWaitMs, options.window);
  if (options.fast || options.searchWaitMs) {
    settings->sync();
    if (settings->status() != QSettings::NoError)
      std::fprintf(stderr, "Не могу сохранить настройки в %s: быстрый режим не запомнен\n",
                   QuoteName(settings->fileName().toStdString()).c_str());
  }
  ui::QtDialogHost host;
  ui::UiContext context(host);
  MainWindow window(context, options.window);
  window.connection().engine().SetFrameObserver(recording.observer());
  window.show();
  if (!options.screenshot.empty() && options.tourDir.empty())
    ScreenshotWhenReady(window, QString::fromStdString(options.screenshot));
  DialogTour* tour = nullptr;
  if (!options.tourDir.empty()) {
    tour = new DialogTour(window, QString::fromStdString(options.tourDir), TourRows());
    tour->Start();
  }
  const int result = window.exec();
  window.connection().engine().SetFrameObserver(nullptr);
  if (!recording.Finish(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    if (result == 0) return 1;
  }
  if (tour == nullptr) return result;
  // Each failure has been told as it happened.
  if (!tour->done()) std::fprintf(stderr, "обход окон не закончен\n");
  return tour->failures().isEmpty() && tour->done() ? 0 : 1;
}

}  // namespace tvm
