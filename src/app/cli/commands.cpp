#include "app/cli/commands.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/cli/headless_bus.h"
#include "app/cli/options.h"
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
      traceFile_ = std::fopen(o.tracePath.c_str(), "w");
      if (traceFile_ == nullptr) {
        Fail("cannot write the trace file " + o.tracePath);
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
    if (!result.ok) Fail("cannot open " + device_ + ": " + result.reason);
    return result.ok;
  }

  // The search is over and every device found has had its whole first reading.
  bool AwaitSearch() {
    const bool done = bus_->RunUntil(
        [&] {
          return !app().PortOpen() || app().engine().FirstReadingsDone();
        },
        bus_->SearchLimitMs());
    if (!app().PortOpen()) {
      const std::string& reason = app().engine().lostReason();
      Fail(reason.empty() ? "the port was closed" : "the port was lost: " + reason);
      return false;
    }
    if (!done) Fail("the first reading of a device never completed");
    return done;
  }

  // Ends the session as the COM button does: with a Z90 known its connection parameters are
  // written back first, and the port closes when that write is acknowledged.
  bool Close() {
    if (!app().PortOpen()) return true;
    app().PressCom(HeadlessBus::kPortNumber);
    if (bus_->RunUntil([&] { return !app().PortOpen(); }, kCloseLimitMs)) return true;
    app().engine().ClosePortNow();
    Fail("the main controller did not acknowledge the restore of its GSM parameters");
    return false;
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
  if (!c.Open()) return kExitFailure;
  if (!c.AwaitSearch()) {
    c.Close();
    return kExitFailure;
  }
  if (!c.AnyDevice()) {
    c.Close();
    Fail("no device answered on the bus");
    return kExitFailure;
  }
  std::fputs(c.app().tree().DumpTree().c_str(), stdout);
  std::fflush(stdout);
  return c.Close() ? kExitOk : kExitFailure;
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
  if (!c.Setup(o) || !c.Open()) return kExitFailure;
  if (!c.AwaitSearch()) {
    c.Close();
    return kExitFailure;
  }
  const uint8_t type = c.app().session().devices[address].type;
  if (type != kTypeZ90 && type != kTypeGsm) {
    Fail(type == kTypeNone ? "no device answered at address " + std::to_string(address)
                           : "the device at address " + std::to_string(address) +
                                 " is neither a Z90 nor a GSM module");
    c.Close();
    return kExitFailure;
  }
  MemoryImageFlow& flow = type == kTypeZ90 ? c.app().z90Images() : c.app().gsmImages();
  ConsoleFlowUi ui(o.yes, o.positional[0]);
  const FlowStart start = save ? flow.Save(ui, address) : flow.Load(ui, address);
  bool done = start == FlowStart::kStarted;
  if (done) {
    c.bus().RunUntil(
        [&] {
          flow.Poll();
          return save ? !flow.saving() : !flow.loading();
        },
        c.bus().SearchLimitMs());
    done = save ? flow.saveOutcome() == SaveOutcome::kSaved
                : flow.loadOutcome() == LoadOutcome::kWritten;
    if (!done && (save ? flow.saving() : flow.loading())) Fail("the transfer did not complete");
  }
  const bool closed = c.Close();
  return done && closed ? kExitOk : kExitFailure;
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
