#include "app/cli/commands.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/cli/headless_bus.h"
#include "app/cli/options.h"
#include "sim/scene.h"
#include "app/cli/tree_relay.h"
#include "app/device_tree.h"
#include "link/frame_trace.h"
#include "sim/pty_server.h"
#include "sim/sim_rig.h"

namespace tvm::cli {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int64_t kCloseLimitMs = 10000;

constexpr const char* kUsage =
    "usage:\n"
    "  tuvik-mirtan scan [--demo | --sim SCENE.json | --port DEVICE] [--trace FILE]\n"
    "  tuvik-mirtan simulate [--scene SCENE.json] --pty\n";

void Fail(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

// A headless command's connection: the bus, the tree the engine builds, the optional trace.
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
    bus_ = MakeHeadlessBus(request, ui_, relay_, error);
    if (!bus_) {
      Fail(error);
      return false;
    }
    tree_ = std::make_unique<DeviceTreeModel>(bus_->session());
    relay_.SetTarget(tree_.get());
    if (!o.tracePath.empty()) {
      traceFile_ = std::fopen(o.tracePath.c_str(), "w");
      if (traceFile_ == nullptr) {
        Fail("cannot write the trace file " + o.tracePath);
        return false;
      }
      trace_ = std::make_unique<FrameTrace>(traceFile_);
      bus_->engine().SetFrameObserver(trace_.get());
    }
    return true;
  }

  ~Connection() {
    if (bus_) bus_->engine().SetFrameObserver(nullptr);
    bus_.reset();
    if (traceFile_) std::fclose(traceFile_);
  }

  bool Open() {
    const OpenResult result = bus_->engine().PressComButton(device_);
    if (!result.ok) Fail("cannot open " + device_ + ": " + result.reason);
    return result.ok;
  }

  // The search is over and every device found has had its whole first reading.
  bool AwaitSearch() {
    Session& s = bus_->session();
    const bool done = bus_->RunUntil(
        [&] {
          return !bus_->PortOpen() ||
                 (s.treeEnabled && s.jobs.Empty() && s.pendingDeviceLoads == 0);
        },
        bus_->SearchLimitMs());
    if (!bus_->PortOpen()) {
      const std::string& reason = bus_->engine().lostReason();
      Fail(reason.empty() ? "the port was closed" : "the port was lost: " + reason);
      return false;
    }
    if (!done) Fail("the first reading of a device never completed");
    return done;
  }

  // Ends the session as the COM button does: with a Z90 known its connection parameters are
  // written back first, and the port closes when that write is acknowledged.
  bool Close() {
    if (!bus_->PortOpen()) return true;
    bus_->engine().PressComButton(device_);
    if (bus_->RunUntil([&] { return !bus_->PortOpen(); }, kCloseLimitMs)) return true;
    bus_->engine().ClosePortNow();
    Fail("the main controller did not acknowledge the restore of its GSM parameters");
    return false;
  }

  bool AnyDevice() const {
    for (const DeviceEntry& d : bus_->session().devices.entries)
      if (d.type != kTypeNone) return true;
    return false;
  }
  DeviceTreeModel& tree() { return *tree_; }

 private:
  ConsoleUi ui_;
  TreeRelay relay_;
  std::string device_;
  std::unique_ptr<HeadlessBus> bus_;
  std::unique_ptr<DeviceTreeModel> tree_;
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
  std::fputs(c.tree().DumpTree().c_str(), stdout);
  std::fflush(stdout);
  return c.Close() ? kExitOk : kExitFailure;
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
  if (!options->command.empty()) Fail("unknown command " + options->command);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

}  // namespace tvm::cli
