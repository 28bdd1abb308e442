// The dialog tour as a program of its own: `tm_dialog_tour DIR [tour options] [window options]`
// runs the program's window with the window options given (--demo, --port, --only, --fast,
// --settings, ...) and walks it through every dialog of the tour table, saving the pictures under
// DIR. Exit status 0 only when every dialog opened and was saved (and, with --fit-check, showed
// every control whole). The tour options:
//   --font-pt N   the application's font at N points (the desktop's size otherwise)
//   --dark        the Fusion style with a dark palette
//   --fit-check   each dialog is checked by the fit check as its picture is taken
#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/options.h"
#include "app/cli/usage.h"
#include "app/view/gui_main.h"
#include "testing/view/tour/dialog_tour.h"

namespace {

struct TourOptions {
  int fontPt = 0;  // 0: the desktop's font
  bool dark = false;
  bool fitCheck = false;
};

// A dark palette for the Fusion style: light text on dark grey, a blue highlight.
QPalette DarkPalette() {
  QPalette p;
  const QColor window(0x35, 0x35, 0x35), base(0x23, 0x23, 0x23), text(0xe8, 0xe8, 0xe8);
  const QColor disabled(0x80, 0x80, 0x80);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, QColor(0x5a, 0xa0, 0xe6));
  p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
  p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
  p.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
  p.setColor(QPalette::Dark, QColor(0x1e, 0x1e, 0x1e));
  p.setColor(QPalette::Shadow, Qt::black);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  p.setColor(QPalette::Disabled, QPalette::Base, window);
  return p;
}

class TourHarness final : public tvm::WindowHarness {
 public:
  TourHarness(QString dir, TourOptions options) : dir_(std::move(dir)), options_(options) {}

  void Prepare() override {
    if (options_.dark) {
      QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
      QApplication::setPalette(DarkPalette());
    }
    if (options_.fontPt > 0) {
      QFont font = QApplication::font();
      font.setPointSize(options_.fontPt);
      QApplication::setFont(font);
    }
  }

  void Start(tvm::MainWindow& window) override {
    // Owned by the window, like every object that lives on its event loop.
    tour_ = new tvm::DialogTour(window, dir_, tvm::TourRows());
    tour_->SetFitCheck(options_.fitCheck);
    tour_->Start();
  }

  // The tour's outcome, whatever the window's: a tour given up ends the window itself.
  int Finish(int /*windowStatus*/) override {
    // Each failure has been told as it happened.
    if (!tour_->done() && !tour_->aborted()) std::fprintf(stderr, "обход окон не закончен\n");
    return tour_->failures().isEmpty() && tour_->done() ? 0 : 1;
  }

 private:
  QString dir_;
  TourOptions options_;
  tvm::DialogTour* tour_ = nullptr;
};

int Usage() {
  std::fprintf(stderr,
               "Использование: tm_dialog_tour ПАПКА [--font-pt N] [--dark] [--fit-check] "
               "[ключи окна]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '\0' || argv[1][0] == '-') return Usage();
  // The window sees the program's name and the window options, not the folder nor the tour's
  // own options.
  TourOptions options;
  std::vector<char*> args{argv[0]};
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dark") == 0) {
      options.dark = true;
    } else if (std::strcmp(argv[i], "--fit-check") == 0) {
      options.fitCheck = true;
    } else if (std::strcmp(argv[i], "--font-pt") == 0) {
      char* end = nullptr;
      const long pt = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
      if (end == nullptr || *end != '\0' || pt < 4 || pt > 72) {
        std::fprintf(stderr, "--font-pt: размер шрифта в пунктах, от 4 до 72\n");
        return Usage();
      }
      options.fontPt = static_cast<int>(pt);
      ++i;
    } else {
      args.push_back(argv[i]);
    }
  }
  TourHarness harness(QString::fromLocal8Bit(argv[1]), options);
  const int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  std::string error;
  const std::optional<tvm::cli::Options> window =
      tvm::cli::ParseOptions(count, args.data(), error, tvm::cli::OptionScope::kWindow);
  if (!window) return tvm::cli::UsageError("", error);
  return tvm::RunGui(count, args.data(), *window, &harness);
}
