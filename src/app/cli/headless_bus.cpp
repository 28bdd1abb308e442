/*
 * Builds the connection a headless command runs on, either over a simulated port in virtual time
 * or over a serial device in real time. MakeHeadlessBus picks the class from the request; its
 * constructor creates the AppConnection and arms a tick source. RunUntil then drives the ticks,
 * and with them the engine, until the caller's condition holds or the limit passes. Both classes
 * must drop the connection before their own members go.
 */
#include "app/cli/headless_bus.h"

#include <cstdio>

#include "app/offline_copy.h"
#include "base/system_time.h"
#include "sim/scene.h"
#include "sim/simulated_port.h"
#include "sim/virtual_bus.h"
#include "sim/virtual_scheduler.h"

namespace tvm::cli {

void ConsoleUi::ShowError(std::string_view text) {
  // A string_view need not end in a zero byte, so the length goes along as the precision, which
  // printf takes as an int.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

namespace {

constexpr int64_t kSimulatedSearchLimitMs = 30LL * 60 * 1000;  // virtual: costs no real time
constexpr int64_t kRealSearchLimitMs = 10LL * 60 * 1000;
constexpr int kTimerStartMs = 10;
// Demo and scene buses start their clock at this moment in every run; an offline bus passes the
// real time instead.
constexpr LocalTime kSimulatedStart{2026, 12, 31, 10, 15, 30, 4};

class SimulatedHeadlessBus final : public HeadlessBus {
 public:
  // The devices of `scene`, or with `offline` those of the backup (and `scene` unused); the
  // clock starts at `start`.
  SimulatedHeadlessBus(EngineUi& ui, const sim::Scene* scene,
                       std::unique_ptr<OfflineCopy> offline = nullptr,
                       const LocalTime& start = kSimulatedStart)
      : bus_(scheduler_),
        port_(bus_),
        clock_(scheduler_, start),
        ticks_(scheduler_, [this] { connection_->engine().Tick(); }),
        offline_(std::move(offline)) {
    // The devices are put on the bus before the connection exists and the timer is armed, so the
    // first tick finds them there.
    if (offline_)
      offline_->Populate(bus_);
    else if (scene != nullptr)
      sim::PopulateBus(*scene, bus_);
    bus_.SetRecording(false);
    connection_ =
        std::make_unique<AppConnection>(ticks_, ui, PortScanOptions{}, FixedBus{&port_, &clock_});
    ticks_.Arm(kTimerStartMs);
  }
  // connection_ belongs to the base class and would otherwise outlive port_, clock_ and ticks_,
  // which it was given.
  ~SimulatedHeadlessBus() override { connection_.reset(); }

  bool RunUntil(const std::function<bool()>& done, int64_t limitMs) override {
    // The scheduler counts in microseconds: a limit of 100 ms becomes 100000.
    return scheduler_.RunUntil(done, limitMs * 1000);
  }
  int64_t SearchLimitMs() const override { return kSimulatedSearchLimitMs; }
  bool Simulated() const override { return true; }

  bool Finish(std::string& error) override {
    if (!offline_) return true;
    const OfflineCopy::WriteBack result = offline_->Finish(clock_.LocalNow());
    if (!result.ok) error = result.error;
    return result.ok;
  }

 private:
  // Declared first because the bus, the clock and the ticks are built on it; it is therefore
  // destroyed after them.
  sim::VirtualScheduler scheduler_;
  sim::VirtualBus bus_;
  sim::SimulatedPort port_;
  sim::VirtualClock clock_;
  sim::VirtualTickSource ticks_;
  std::unique_ptr<OfflineCopy> offline_;
};

class SerialHeadlessBus final : public HeadlessBus {
 public:
  SerialHeadlessBus(EngineUi& ui, const std::string& device) {
    PortScanOptions ports;
    ports.extras = {device};  // listed first: number 1
    connection_ = std::make_unique<AppConnection>(ticks_, ui, ports);
    ticks_.Arm(kTimerStartMs);
  }
  ~SerialHeadlessBus() override { connection_.reset(); }  // before the timer it arms

  bool RunUntil(const std::function<bool()>& done, int64_t limitMs) override {
    return ticks_.Run([this] { connection_->engine().Tick(); }, done, limitMs);
  }
  int64_t SearchLimitMs() const override { return kRealSearchLimitMs; }

 private:
  RealTimeTicks ticks_;
};

}  // namespace

std::unique_ptr<HeadlessBus> MakeHeadlessBus(const BusRequest& request, EngineUi& ui,
                                             std::string& error) {
  if (request.kind == BusRequest::Kind::kPort)
    return std::make_unique<SerialHeadlessBus>(ui, request.device);
  if (request.kind == BusRequest::Kind::kOffline) {
    // The whole folder is read and checked before the bus exists.
    std::unique_ptr<OfflineCopy> copy = OfflineCopy::Open(request.offlineDir, error);
    if (!copy) return nullptr;
    // Virtual time from the real now: the edits are made today, and the folder says so.
    return std::make_unique<SimulatedHeadlessBus>(ui, nullptr, std::move(copy),
                                                  SystemClock().LocalNow());
  }
  const sim::SceneResult scene = request.kind == BusRequest::Kind::kDemo
                                     ? sim::ParseScene(sim::DemoSceneText())
                                     : sim::LoadScene(request.scenePath);
  if (!scene) {
    error = scene.error;
    return nullptr;
  }
  // The scene is a local, so its pointer serves only to populate the bus in the constructor and is
  // not kept.
  return std::make_unique<SimulatedHeadlessBus>(ui, &*scene.scene);
}

}  // namespace tvm::cli
