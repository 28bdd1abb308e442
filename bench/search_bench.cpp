// Bus time of a bus search in virtual time. The figure that matters is the virtual bus time
// (counter "bus_ms"); the wall time only shows what one simulated search costs to compute.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "sim/scene.h"
#include "testing/sim_rig.h"

namespace {

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Sums the reply timeouts of the frames sent, to compare with the bus time measured.
class TimeoutSum final : public tvm::FrameObserver {
 public:
  explicit TimeoutSum(const tvm::Session& s) : session_(s) {}
  void OnFrameSent(int64_t ms, const uint8_t*, int) override {
    if (first_ < 0) first_ = ms;
    pendingTimeout_ = true;
  }
  void OnReplyBytes(int64_t, const uint8_t*, int) override {}
  // Called after each send, once the engine has stored the timeout.
  void Collect() {
    if (pendingTimeout_) sum_ += session_.replyTimeout;
    pendingTimeout_ = false;
  }
  int64_t first() const { return first_; }
  int64_t sum() const { return sum_; }

 private:
  const tvm::Session& session_;
  int64_t first_ = -1;
  int64_t sum_ = 0;
  bool pendingTimeout_ = false;
};

void BM_SearchEmptyBus(benchmark::State& state) {
  int64_t busMs = 0, sumMs = 0;
  for (auto _ : state) {
    tvm::sim::SimRig rig;
    TimeoutSum sum(rig.session);
    rig.engine.SetFrameObserver(&sum);
    rig.Open();
    while (!rig.session.treeEnabled) {
      rig.scheduler.RunFor(1000);
      sum.Collect();
    }
    busMs = rig.clock.MonotonicMs() - rig.session.portOpenedAtMs - sum.first();
    sumMs = sum.sum();
  }
  state.counters["bus_ms"] = static_cast<double>(busMs);
  state.counters["timeouts_ms"] = static_cast<double>(sumMs);
}
BENCHMARK(BM_SearchEmptyBus)->Unit(benchmark::kMillisecond);

// The demo bus: search plus the first reading of every device, until the tree is enabled and
// no job is left.
void BM_SearchDemoBus(benchmark::State& state) {
  const tvm::sim::SceneResult scene = tvm::sim::ParseScene(tvm::sim::DemoSceneText());
  if (!scene) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  int64_t busMs = 0;
  size_t frames = 0;
  for (auto _ : state) {
    tvm::sim::SimRig rig;
    tvm::sim::PopulateBus(*scene.scene, rig.bus);
    rig.Open();
    tvm::Session& s = rig.session;
    rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 30LL * 60 * 1000);
    busMs = rig.clock.MonotonicMs() - s.portOpenedAtMs;
    frames = rig.PcFrames().size();
  }
  state.counters["bus_ms"] = static_cast<double>(busMs);
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_SearchDemoBus)->Unit(benchmark::kMillisecond);

// A controller at every address (Z90, Z7100 and Z7200 in turn): the search and every first
// reading. Per device: the bus time, the computing time (the benchmark's own time / 255) and
// the growth of the peak resident memory.
void BM_SearchFullBus(benchmark::State& state) {
  const tvm::sim::Scene scene = tvm::sim::SpacedControllers(1);
  int64_t busMs = 0;
  bool complete = false;
  const long rssBefore = PeakRssKb();
  for (auto _ : state) {
    tvm::sim::SimRig rig;
    rig.bus.SetRecording(false);
    tvm::sim::PopulateBus(scene, rig.bus);
    rig.Open();
    complete = rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 4LL * 3600 * 1000);
    busMs = rig.clock.MonotonicMs() - rig.session.portOpenedAtMs;
  }
  if (!complete) state.SkipWithError("the first readings did not complete");
  state.counters["bus_ms"] = static_cast<double>(busMs);
  state.counters["bus_ms_per_device"] = static_cast<double>(busMs) / 255;
  state.counters["peak_rss_kb_per_device"] = static_cast<double>(PeakRssKb() - rssBefore) / 255;
}
BENCHMARK(BM_SearchFullBus)->Unit(benchmark::kMillisecond)->Iterations(1);

// The search and every first reading of a layout (a controller at every n-th address, n = the
// argument; 0: the demo bus without its timed activity) in the default mode, in fast mode and in
// fast mode with a 20 ms search wait. Bus seconds; bench/search_wait_table.sh makes the README's
// table of them.
int64_t ScanBusUs(const tvm::sim::Scene& scene, bool fast, int searchWaitMs) {
  tvm::sim::SimRig rig;
  rig.bus.SetRecording(false);
  tvm::sim::PopulateBus(scene, rig.bus);
  rig.engine.SetFastMode(fast);
  tvm::SearchOptions search;
  search.searchWaitMs = searchWaitMs;
  rig.engine.SetSearchOptions(search);
  rig.Open();
  if (!rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 4LL * 3600 * 1000)) return -1;
  return rig.clock.MonotonicUs() - rig.session.portOpenedAtMs * 1000;
}

void BM_SearchWaitLayout(benchmark::State& state) {
  const int every = static_cast<int>(state.range(0));
  tvm::sim::Scene scene;
  if (every == 0) {
    const tvm::sim::SceneResult demo = tvm::sim::ParseScene(tvm::sim::DemoSceneText());
    if (!demo) {
      state.SkipWithError(demo.error.c_str());
      return;
    }
    scene = *demo.scene;
    for (tvm::sim::SceneDevice& d : scene.devices) d.activity.clear();
  } else {
    scene = tvm::sim::SpacedControllers(every);
  }
  int64_t us[3] = {};
  for (auto _ : state) {
    us[0] = ScanBusUs(scene, false, 0);
    us[1] = ScanBusUs(scene, true, 0);
    us[2] = ScanBusUs(scene, true, 20);
  }
  if (us[0] < 0 || us[1] < 0 || us[2] < 0)
    state.SkipWithError("the first readings did not complete");
  state.counters["devices"] = static_cast<double>(scene.devices.size());
  state.counters["default_s"] = static_cast<double>(us[0]) / 1e6;
  state.counters["fast_s"] = static_cast<double>(us[1]) / 1e6;
  state.counters["wait20_s"] = static_cast<double>(us[2]) / 1e6;
}
BENCHMARK(BM_SearchWaitLayout)
    ->ArgName("every")
    ->Arg(2)
    ->Arg(3)
    ->Arg(6)
    ->Arg(24)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
