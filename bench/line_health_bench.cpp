// What counting the line's figures costs: the demo scan (the search and every first reading,
// in virtual time) computed with the engine's line health counting on and off, in alternating
// runs so that both see the same machine. The figures are the process CPU time of one scan in
// each case and the difference in percent (counter "overhead_percent").
#include <benchmark/benchmark.h>

#include <ctime>

#include "engine/engine.h"
#include "sim/scene.h"
#include "testing/sim_rig.h"

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One demo scan; its CPU time in ms, or a negative figure when the readings did not complete.
double DemoScanCpuMs(const tvm::sim::Scene& scene, bool counting) {
  const double start = CpuMs();
  tvm::sim::SimRig rig;
  rig.bus.SetRecording(false);
  tvm::sim::PopulateBus(scene, rig.bus);
  rig.engine.lineHealth().SetCounting(counting);
  rig.Open();
  if (!rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 30LL * 60 * 1000)) return -1;
  const double spent = CpuMs() - start;
  // The figures were counted (or not) as asked.
  if (rig.engine.lineHealth().Addresses().empty() == counting) return -1;
  return spent;
}

void BM_LineHealthCountingCost(benchmark::State& state) {
  const tvm::sim::SceneResult scene = tvm::sim::ParseScene(tvm::sim::DemoSceneText());
  if (!scene) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  constexpr int kPairs = 40;
  double on = 0, off = 0;
  for (auto _ : state) {
    on = off = 0;
    for (int i = 0; i < kPairs; ++i) {
      // Alternating which goes first keeps warming-up from favouring one side.
      const bool onFirst = i % 2 == 0;
      const double a = DemoScanCpuMs(*scene.scene, onFirst);
      const double b = DemoScanCpuMs(*scene.scene, !onFirst);
      if (a < 0 || b < 0) {
        state.SkipWithError("the demo scan did not complete");
        return;
      }
      on += onFirst ? a : b;
      off += onFirst ? b : a;
    }
  }
  state.counters["cpu_ms_counting"] = on / kPairs;
  state.counters["cpu_ms_not_counting"] = off / kPairs;
  state.counters["overhead_percent"] = off > 0 ? 100.0 * (on - off) / off : 0;
}
BENCHMARK(BM_LineHealthCountingCost)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
