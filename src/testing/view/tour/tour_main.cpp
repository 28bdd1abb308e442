// The dialog tour as a program of its own: `tm_dialog_tour DIR [window options]` runs the
// program's window with the window options given (--demo, --port, --only, --fast, --settings,
// ...) and walks it through every dialog of the tour table, saving the pictures under DIR. Exit
// status 0 only when every dialog opened and was saved.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/options.h"
#include "app/cli/usage.h"
#include "app/view/gui_main.h"
#include "testing/view/tour/dialog_tour.h"

namespace {

class TourHarness final : public tvm::WindowHarness {
 public:
  explicit TourHarness(QString dir) : dir_(std::move(dir)) {}

  void Start(tvm::MainWindow& window) override {
    // Owned by the window, like every object that lives on its event loop.
    tour_ = new tvm::DialogTour(window, dir_, tvm::TourRows());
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
  tvm::DialogTour* tour_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "Использование: tm_dialog_tour ПАПКА [ключи окна]\n");
    return 2;
  }
  TourHarness harness(QString::fromLocal8Bit(argv[1]));
  // The window sees the program's name and the window options, not the folder.
  std::vector<char*> args{argv[0]};
  args.insert(args.end(), argv + 2, argv + argc);
  args.push_back(nullptr);
  const int count = argc - 1;
  std::string error;
  const std::optional<tvm::cli::Options> window =
      tvm::cli::ParseOptions(count, args.data(), error, tvm::cli::OptionScope::kWindow);
  if (!window) return tvm::cli::UsageError("", error);
  return tvm::RunGui(count, args.data(), *window, &harness);
}
