#include "app/cli/headless_bus.h"

#include <cstdio>

#include "engine/event_log.h"
#include "engine/system_time.h"
#include "link/posix_serial_port.h"
#include "sim/scene.h"
#include "sim/sim_rig.h"

namespace tvm::cli {

void ConsoleUi::ShowError(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

namespace {

constexpr int64_t kSimulatedSearchLimitMs = 30LL * 60 * 1000;  // virtual: costs no real time
constexpr int64_t kRealSearchLimitMs = 10LL * 60 * 1000;

class SimulatedHeadlessBus final : public HeadlessBus {
 public:
  SimulatedHeadlessBus(EngineUi& ui, TreeOps& tree) : rig_(sim::BusConditions{}, &tree, &ui) {}
  sim::SimRig& rig() { return rig_; }
  Engine& engine() override { return rig_.engine; }
  Session& session() override { return rig_.session; }
  bool PortOpen() const override { return rig_.port.IsOpen(); }
  bool RunUntil(const std::function<bool()>& done, int64_t limitMs) override {
    return rig_.RunUntil(done, limitMs);
  }
  int64_t SearchLimitMs() const override { return kSimulatedSearchLimitMs; }

 private:
  sim::SimRig rig_;
};

class SerialHeadlessBus final : public HeadlessBus {
 public:
  SerialHeadlessBus(EngineUi& ui, TreeOps& tree)
      : engine_(session_, EngineDeps{port_, ticks_, clock_, ui, tree, TransmitMode::kThread}) {
    RegisterEventSteps(engine_, eventLog_);
    ticks_.Arm(10);
  }
  Engine& engine() override { return engine_; }
  Session& session() override { return session_; }
  bool PortOpen() const override { return port_.IsOpen(); }
  bool RunUntil(const std::function<bool()>& done, int64_t limitMs) override {
    return ticks_.Run([this] { engine_.Tick(); }, done, limitMs);
  }
  int64_t SearchLimitMs() const override { return kRealSearchLimitMs; }

 private:
  PosixSerialPort port_;
  RealTimeTicks ticks_;
  SystemClock clock_;
  Session session_;
  EventLog eventLog_;
  Engine engine_;
};

}  // namespace

std::unique_ptr<HeadlessBus> MakeHeadlessBus(const BusRequest& request, EngineUi& ui, TreeOps& tree,
                                             std::string& error) {
  if (request.kind == BusRequest::Kind::kPort) return std::make_unique<SerialHeadlessBus>(ui, tree);
  const sim::SceneResult scene = request.kind == BusRequest::Kind::kDemo
                                     ? sim::ParseScene(sim::DemoSceneText())
                                     : sim::LoadScene(request.scenePath);
  if (!scene) {
    error = scene.error;
    return nullptr;
  }
  auto bus = std::make_unique<SimulatedHeadlessBus>(ui, tree);
  sim::PopulateBus(*scene.scene, bus->rig().bus);
  return bus;
}

}  // namespace tvm::cli
