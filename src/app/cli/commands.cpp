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

#include "app/cli/headless_bus.h"
#include "app/cli/options.h"
#include "app/cli/stop_signals.h"
#include "base/messages.h"
#include "tree/device_tree.h"
#include "config/memory_image_flow.h"
#include "link/frame_trace.h"
#include "sim/pty_server.h"
#include "sim/scene.h"

namespace tvm::cli {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int64_t kCloseLimitMs = 10000;

constexpr const char* kUsage =
    "usage:\n"
    "  tuvik-mirtan scan [--demo | --sim SCENE.json | --port DEVICE] [--trace FILE]\n"
    "  tuvik-mirtan save-hex --address A FILE [--yes] [--demo | --sim SCENE.json | --port DEVICE]\n"
    "  tuvik-mirtan load-hex --address A FILE [--yes] [--demo | --sim SCENE.json | --port DEVICE]\n"
    "  tuvik-mirtan simulate [--scene SCENE.json] --pty\n"
    "  (every command that opens a bus also takes --trace FILE)\n";

void Fail(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

// A command's result on standard output; a result that could not be written whole (a full disk,
// a closed pipe) is a failure.
bool PrintResult(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  Fail("Не могу вывести результат: " + ErrnoText(errno));
  return false;
}

// A headless command's connection: the bus and the optional trace.
class Connection {
 public:
  bool Setup(const Options& o) {
    BusRequest request;
    if (o.bus == BusKind::kPort) {
      request.kind = BusRequest::Kind::kPort;
      request.device = o.device;
    } else if (o.bus == BusKind::kScene) {
      request.kind = BusRequest::Kind::kScene;
      request.scenePath = o.scenePath;
    }
    device_ = o.bus == BusKind::kPort ? o.device : "sim";
    std::string error;
    bus_ = MakeHeadlessBus(request, ui_, error);
    if (!bus_) {
      Fail(error);
      return false;
    }
    if (!o.tracePath.empty()) {
      tracePath_ = o.tracePath;
      traceFile_ = std::fopen(o.tracePath.c_str(), "w");
      if (traceFile_ == nullptr) {
        Fail("Не могу записать трассу " + QuoteName(tracePath_) + ": " + ErrnoText(errno));
        return false;
      }
      trace_ = std::make_unique<FrameTrace>(traceFile_);
      app().engine().SetFrameObserver(trace_.get());
    }
    return true;
  }

  ~Connection() {
    if (bus_) app().engine().SetFrameObserver(nullptr);
    bus_.reset();
    if (traceFile_) std::fclose(traceFile_);
  }

  bool Open() {
    const OpenResult result = app().PressCom(HeadlessBus::kPortNumber);
    if (!result.ok) Fail("Порт не открыт: " + result.reason);
    return result.ok;
  }

  // Runs the engine until `done`, `limitMs` or a stop signal.
  bool Run(const std::function<bool()>& done, int64_t limitMs) {
    return bus_->RunUntil([&] { return StopSignal() != 0 || done(); }, limitMs) &&
           StopSignal() == 0;
  }

  // The search is over and every device found has had its whole first reading.
  bool AwaitSearch() {
    const bool done = Run(
        [&] {
          return !app().PortOpen() || app().engine().FirstReadingsDone();
        },
        bus_->SearchLimitMs());
    if (StopSignal() != 0) return false;
    if (!app().PortOpen()) {
      // A lost port has been reported by the engine with its reason.
      if (app().engine().lostReason().empty()) Fail("Порт закрыт");
      return false;
    }
    if (!done) Fail("Первое чтение устройства не завершилось");
    return done;
  }

  // Ends the session as the COM button does: with a Z90 known its connection parameters are
  // written back first, and the port closes when that write is acknowledged. A second stop
  // signal closes it at once.
  bool Close() {
    if (!app().PortOpen()) return true;
    const int signalsBefore = StopCount();
    app().PressCom(HeadlessBus::kPortNumber);
    const bool closed = bus_->RunUntil(
        [&] { return !app().PortOpen() || StopCount() > std::max(signalsBefore, 1); },
        kCloseLimitMs);
    if (closed && !app().PortOpen()) return true;
    app().engine().ClosePortNow();
    if (StopCount() > std::max(signalsBefore, 1)) return false;
    Fail("Главный контроллер не подтвердил восстановление параметров GSM");
    return false;
  }

  // Every line of the trace is in its file.
  bool FinishTrace() {
    if (traceFile_ == nullptr) return true;
    app().engine().SetFrameObserver(nullptr);
    const bool ok = std::fflush(traceFile_) == 0 && !std::ferror(traceFile_);
    const int error = errno;
    const bool closed = std::fclose(std::exchange(traceFile_, nullptr)) == 0;
    if (ok && closed) return true;
    Fail("Не могу записать трассу " + QuoteName(tracePath_) + ": " + ErrnoText(ok ? errno : error));
    return false;
  }

  // The end of every command on a bus: the port closed as the COM button closes it, the trace
  // complete; a command ended by a signal says so (with `lost`, what it left undone) and exits
  // with 128 + the signal's number.
  int End(bool ok, std::string_view lost = {}) {
    const bool closed = Close();
    const bool traced = FinishTrace();
    if (const int signal = StopSignal(); signal != 0) {
      Fail(std::string("Прервано по сигналу ") + SignalName(signal) +
           (lost.empty() ? "" : ": " + std::string(lost)));
      return ExitStatusOf(signal);
    }
    return ok && closed && traced ? kExitOk : kExitFailure;
  }

  bool AnyDevice() {
    for (const DeviceEntry& d : app().session().devices.entries)
      if (d.type != kTypeNone) return true;
    return false;
  }
  AppConnection& app() { return bus_->connection(); }
  HeadlessBus& bus() { return *bus_; }

 private:
  ConsoleUi ui_;
  std::string device_;
  std::string tracePath_;
  std::unique_ptr<HeadlessBus> bus_;
  std::FILE* traceFile_ = nullptr;
  std::unique_ptr<FrameTrace> trace_;
};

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
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  if (options->command == "scan") return Scan(*options);
  if (options->command == "simulate") return Simulate(*options);
  if (options->command == "save-hex") return MemoryImage(*options, true);
  if (options->command == "load-hex") return MemoryImage(*options, false);
  if (!options->command.empty()) Fail("unknown command " + options->command);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

}  // namespace tvm::cli
