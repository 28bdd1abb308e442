#include "app/cli/commands.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include "app/cli/connection.h"
#include "app/cli/headless_bus.h"
#include "app/cli/options.h"
#include "app/cli/gsm_command.h"
#include "app/cli/show.h"
#include "app/cli/stop_signals.h"
#include "base/messages.h"
#include "config/memory_image_flow.h"
#include "link/frame_trace.h"
#include "sim/pty_server.h"
#include "sim/scene.h"
#include "tree/device_tree.h"

namespace tvm::cli {

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  tuvik-mirtan scan [--demo | --sim SCENE.json | --port DEVICE] [--trace FILE]\n"
    "  tuvik-mirtan save-hex --address A FILE [--yes] [--demo | --sim SCENE.json | --port DEVICE]\n"
    "  tuvik-mirtan load-hex --address A FILE [--yes] [--demo | --sim SCENE.json | --port DEVICE]\n"
    "  tuvik-mirtan simulate [--scene SCENE.json] --pty\n"
    "  tuvik-mirtan show KIND --address A [--json] [--demo | --sim SCENE.json | --port DEVICE]\n"
    "  tuvik-mirtan gsm dial --address A NUMBER [--demo | --sim SCENE.json | --port DEVICE]\n"
    "  (every command that opens a bus also takes --trace FILE)\n";

void PrintUsage() {
  std::fputs(kUsage, stderr);
  std::fprintf(stderr, "  show kinds: %s\n", ShowKindNames().c_str());
}

int Scan(const Options& o) {
  if (o.bus == BusKind::kNone) {
    Fail("scan needs --demo, --sim SCENE.json or --port DEVICE");
    return kExitUsage;
  }
  Connection c;
  if (!c.Setup(o)) return kExitFailure;
  if (!c.Open()) return c.End(false);
  bool ok = c.AwaitSearch();
  if (ok && !c.AnyDevice()) {
    Fail("Ни одно устройство на шине не ответило");
    ok = false;
  }
  if (ok) ok = PrintResult(c.app().tree().DumpTree());
  return c.End(ok);
}

// The questions and messages of the memory image flows without a window: questions are
// answered by --yes, the file is the one named on the command line.
class ConsoleFlowUi final : public FlowUi {
 public:
  ConsoleFlowUi(bool yes, std::string file) : yes_(yes), file_(std::move(file)) {}
  bool AskYesNo(std::string_view text, std::string_view, MessageIcon) override {
    std::fprintf(stderr, "%.*s %s\n", static_cast<int>(text.size()), text.data(),
                 yes_ ? "(--yes: Да)" : "(без --yes: Нет)");
    return yes_;
  }
  void ShowError(std::string_view text) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
  std::optional<std::string> AskFileName(bool) override { return file_; }
  void SetButtonsEnabled(bool) override {}
  void Refill() override {}

 private:
  bool yes_;
  std::string file_;
};

// save-hex and load-hex: the flows of the controller dialog for a Z90 (or a GSM module).
int MemoryImage(const Options& o, bool save) {
  if (o.bus == BusKind::kNone || o.address < 0 || o.positional.size() != 1) {
    Fail("usage: tuvik-mirtan " + o.command +
         " --address A FILE [--yes] [--demo | --sim SCENE.json | --port DEVICE]");
    return kExitUsage;
  }
  const uint8_t address = static_cast<uint8_t>(o.address);
  Connection c;
  if (!c.Setup(o)) return kExitFailure;
  if (!c.Open() || !c.AwaitSearch()) return c.End(false);
  const uint8_t type = c.app().session().devices[address].type;
  if (type != kTypeZ90 && type != kTypeGsm) {
    Fail(type == kTypeNone
             ? "По адресу " + std::to_string(address) + " ни одно устройство не ответило"
             : "Устройство по адресу " + std::to_string(address) +
                   " не контроллер Z90 и не GSM модуль");
    return c.End(false);
  }
  MemoryImageFlow& flow = type == kTypeZ90 ? c.app().z90Images() : c.app().gsmImages();
  ConsoleFlowUi ui(o.yes, o.positional[0]);
  const FlowStart start = save ? flow.Save(ui, address) : flow.Load(ui, address);
  if (start != FlowStart::kStarted) return c.End(false);
  const std::string_view lost = save ? "файл не сохранён" : "память могла быть записана частично";
  c.Run(
      [&] {
        flow.Poll();
        return save ? !flow.saving() : !flow.loading();
      },
      c.bus().SearchLimitMs());
  if (save ? flow.saving() : flow.loading()) {
    // Stopped by a signal or out of time: nothing more of the transfer goes out.
    flow.Cancel();
    if (StopSignal() == 0)
      Fail("Передача не завершилась за отведённое время: " + std::string(lost));
  }
  const bool done = save ? flow.saveOutcome() == SaveOutcome::kSaved
                         : flow.loadOutcome() == LoadOutcome::kWritten;
  return c.End(done, done ? std::string_view() : lost);
}

int Simulate(const Options& o) {
  if (!o.pty) {
    Fail("simulate needs --pty");
    return kExitUsage;
  }
  sim::VirtualScheduler scheduler;
  sim::VirtualBus bus(scheduler);
  const sim::SceneResult scene =
      o.scenePath.empty() ? sim::ParseScene(sim::DemoSceneText()) : sim::LoadScene(o.scenePath);
  if (!scene) {
    Fail(scene.error);
    return kExitFailure;
  }
  sim::PopulateBus(*scene.scene, bus);
  std::string error;
  std::vector<sim::SimDevice*> devices;
  for (size_t i = 0; i < bus.device_count(); ++i) devices.push_back(&bus.device(i));

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);

  sim::PtyServer server;
  const std::string path = server.Start(error);
  if (path.empty()) {
    Fail(error);
    return kExitFailure;
  }
  std::printf("%s\n", path.c_str());
  std::fflush(stdout);
  const bool ok = server.Serve(devices, stopFd, error);
  if (!ok) Fail(error);
  close(stopFd);
  return ok ? kExitOk : kExitFailure;
}

}  // namespace

int Main(int argc, char** argv) {
  InstallStopSignals();
  std::string error;
  const auto options = ParseOptions(argc, argv, error);
  if (!options) {
    Fail(error);
    PrintUsage();
    return kExitUsage;
  }
  if (options->command == "scan") return Scan(*options);
  if (options->command == "simulate") return Simulate(*options);
  if (options->command == "save-hex") return MemoryImage(*options, true);
  if (options->command == "load-hex") return MemoryImage(*options, false);
  if (options->command == "show") return Show(*options);
  if (options->command == "gsm") return Gsm(*options);
  if (!options->command.empty()) Fail("unknown command " + options->command);
  PrintUsage();
  return kExitUsage;
}

}  // namespace tvm::cli
