// Bus time of the standard workload in the default mode and in fast mode, in virtual time, and
// the wire limit of the same frames: every byte sent and received at 1.146 ms, 3 ms of device
// turnaround per answered frame and 12 ms per unanswered one. The figures are bus milliseconds
// (counters); the wall time only shows what one simulated run costs to compute.
//
//   workload    default_ms  fast_ms  limit_ms  default/limit  fast/limit
//
// "answered_fast/limit" compares fast mode's time for the answered frames alone, the 600 ms a
// controller keeps after each acknowledged memory write aside, with their own wire limit. The
// "fast" of these is fast mode without verification.
//
// BM_Verified*: what verification costs, verified fast mode (`--fast`, which verifies) against
// the mode it is held to: a save against the default mode's, a load and the scan against plain
// fast mode's (`--fast --no-verify`); `verified/base` is to stay at or below `target`.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "config/answering_flow_ui.h"
#include "config/memory_image_flow.h"
#include "engine/engine.h"
#include "sim/scene.h"
#include "testing/sim_rig.h"

namespace {

using tvm::sim::SimRig;
using tvm::sim::VirtualBus;
using tvm::sim::WireByte;

constexpr double kByteMs = 1.146;
constexpr double kAnsweredTurnaroundMs = 3;
constexpr double kUnansweredMs = 12;
constexpr int64_t kKeptAfterWriteUs = 600000;

// What one run of a workload put on the line between `fromUs` and `toUs`.
struct Figures {
  int64_t busUs = 0;
  double limitMs = 0;
  int64_t answeredUs = 0;  // from each answered frame to the next one, kept write waits aside
  double answeredLimitMs = 0;
};

Figures Measure(const VirtualBus& bus, int64_t fromUs, int64_t toUs) {
  std::vector<WireByte> wire = bus.wire();
  std::stable_sort(wire.begin(), wire.end(),
                   [](const WireByte& a, const WireByte& b) { return a.us < b.us; });
  struct Frame {
    int64_t startUs;
    int sent = 0, heard = 0;
    bool memoryWrite = false;
    uint8_t command = 0;
  };
  std::vector<Frame> frames;
  for (const WireByte& b : wire) {
    if (b.us < fromUs || b.us > toUs) continue;
    if (b.fromPc && b.marked) frames.push_back(Frame{b.us - VirtualBus::kByteUs});
    if (frames.empty()) continue;
    Frame& f = frames.back();
    if (b.fromPc && f.heard == 0) {
      if (f.sent == 2) {
        const tvm::CommandInfo& info = tvm::InfoOfCode(b.value);
        f.memoryWrite = info.IsWrite() && info.extraReplyMs > 0;
      }
      ++f.sent;
    } else {
      ++f.heard;
    }
  }
  Figures out;
  out.busUs = toUs - fromUs;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    const double bytesMs = (f.sent + f.heard) * kByteMs;
    out.limitMs += bytesMs + (f.heard > 0 ? kAnsweredTurnaroundMs : kUnansweredMs);
    if (f.heard == 0) continue;
    const int64_t end = i + 1 < frames.size() ? frames[i + 1].startUs : toUs;
    out.answeredUs += end - f.startUs - (f.memoryWrite ? kKeptAfterWriteUs : 0);
    out.answeredLimitMs += bytesMs + kAnsweredTurnaroundMs;
  }
  return out;
}

// The demo bus on the virtual line, in default or fast mode.
struct DemoRig {
  explicit DemoRig(bool fast, int searchWaitMs = 0, bool verify = false) {
    const tvm::sim::SceneResult scene = tvm::sim::ParseScene(tvm::sim::DemoSceneText());
    if (scene) tvm::sim::PopulateBus(*scene.scene, rig.bus);
    rig.engine.SetFastMode(fast);
    rig.engine.SetVerify(verify);
    tvm::SearchOptions search;
    search.searchWaitMs = searchWaitMs;
    rig.engine.SetSearchOptions(search);
  }
  SimRig rig;
};

std::string TempFile(const char* name) {
  return "/tmp/tm_fast_bench_" + std::to_string(getpid()) + "_" + name;
}

// The demo scan: the search and every first reading.
Figures Scan(bool fast, int searchWaitMs = 0, bool verify = false) {
  DemoRig demo(fast, searchWaitMs, verify);
  SimRig& rig = demo.rig;
  rig.Open();
  rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 30LL * 60 * 1000);
  return Measure(rig.bus, rig.session.portOpenedAtMs * 1000, rig.scheduler.NowUs());
}

// A memory image save or load of the demo device at `address` (already known: the search is
// not part of it), from the press of the button to the end of the transfer.
Figures Transfer(bool fast, tvm::ImageDevice kind, uint8_t address, bool save,
                 bool verify = false) {
  DemoRig demo(fast, 0, verify);
  SimRig& rig = demo.rig;
  rig.Open();
  rig.session.linkFlags.Clear(tvm::LF_SEARCH);
  rig.RunForMs(50);
  rig.session.devices[address].type = kind == tvm::ImageDevice::kZ90 ? tvm::kTypeZ90 : tvm::kTypeGsm;
  const std::string file = TempFile(kind == tvm::ImageDevice::kZ90 ? "z90.hex" : "gsm.hex");
  tvm::MemoryImageFlow flow(rig.engine, kind);
  tvm::AnsweringFlowUi ui(true, file);
  ui.tell = [](std::string_view text, std::optional<bool> answer) {
    if (!answer) std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  };
  if (!save) {
    // The file to load: the device's own memory, saved first (unverified: only the load counts).
    rig.engine.SetVerify(false);
    flow.Save(ui, address);
    rig.RunUntil(
        [&] {
          flow.Poll();
          return !flow.saving();
        },
        30LL * 60 * 1000);
  }
  rig.engine.SetVerify(verify);
  rig.bus.ClearWire();
  const int64_t from = rig.scheduler.NowUs();
  if (save)
    flow.Save(ui, address);
  else
    flow.Load(ui, address);
  rig.RunUntil(
      [&] {
        flow.Poll();
        return save ? !flow.saving() : !flow.loading();
      },
      30LL * 60 * 1000);
  // The transfer ends when its last reply has been judged: the time of its last byte plus the
  // wait the mode gives it.
  const int64_t to = rig.scheduler.NowUs();
  std::remove(file.c_str());
  return Measure(rig.bus, from, to);
}

void Report(benchmark::State& state, const Figures& normal, const Figures& fast) {
  state.counters["default_ms"] = static_cast<double>(normal.busUs) / 1000;
  state.counters["fast_ms"] = static_cast<double>(fast.busUs) / 1000;
  state.counters["limit_ms"] = fast.limitMs;
  state.counters["default/limit"] = static_cast<double>(normal.busUs) / 1000 / normal.limitMs;
  state.counters["fast/limit"] = static_cast<double>(fast.busUs) / 1000 / fast.limitMs;
  state.counters["answered_fast/limit"] =
      fast.answeredLimitMs > 0 ? static_cast<double>(fast.answeredUs) / 1000 / fast.answeredLimitMs
                               : 0;
}

void BM_DemoScan(benchmark::State& state) {
  Figures normal, fast;
  for (auto _ : state) {
    normal = Scan(false);
    fast = Scan(true);
  }
  Report(state, normal, fast);
}
BENCHMARK(BM_DemoScan)->Unit(benchmark::kMillisecond)->Iterations(1);

// Fast mode with a 20 ms wait for unanswered search polls.
void BM_DemoScanSearchWait20(benchmark::State& state) {
  Figures normal, fast;
  for (auto _ : state) {
    normal = Scan(false);
    fast = Scan(true, 20);
  }
  Report(state, normal, fast);
  state.counters["fast/default"] = static_cast<double>(fast.busUs) / normal.busUs;
}
BENCHMARK(BM_DemoScanSearchWait20)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Z90SaveHex(benchmark::State& state) {
  Figures normal, fast;
  for (auto _ : state) {
    normal = Transfer(false, tvm::ImageDevice::kZ90, 5, true);
    fast = Transfer(true, tvm::ImageDevice::kZ90, 5, true);
  }
  Report(state, normal, fast);
}
BENCHMARK(BM_Z90SaveHex)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Z90LoadHex(benchmark::State& state) {
  Figures normal, fast;
  for (auto _ : state) {
    normal = Transfer(false, tvm::ImageDevice::kZ90, 5, false);
    fast = Transfer(true, tvm::ImageDevice::kZ90, 5, false);
  }
  Report(state, normal, fast);
}
BENCHMARK(BM_Z90LoadHex)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GsmSaveHex(benchmark::State& state) {
  Figures normal, fast;
  for (auto _ : state) {
    normal = Transfer(false, tvm::ImageDevice::kGsm, 12, true);
    fast = Transfer(true, tvm::ImageDevice::kGsm, 12, true);
  }
  Report(state, normal, fast);
}
BENCHMARK(BM_GsmSaveHex)->Unit(benchmark::kMillisecond)->Iterations(1);

void ReportVerified(benchmark::State& state, const Figures& base, const Figures& verified,
                    double target) {
  state.counters["base_ms"] = static_cast<double>(base.busUs) / 1000;
  state.counters["verified_ms"] = static_cast<double>(verified.busUs) / 1000;
  state.counters["verified/base"] = static_cast<double>(verified.busUs) / base.busUs;
  state.counters["target"] = target;
}

// Saves: verified fast mode against the default mode.
void BM_VerifiedZ90SaveHex(benchmark::State& state) {
  Figures base, verified;
  for (auto _ : state) {
    base = Transfer(false, tvm::ImageDevice::kZ90, 5, true);
    verified = Transfer(true, tvm::ImageDevice::kZ90, 5, true, true);
  }
  ReportVerified(state, base, verified, 1.0);
}
BENCHMARK(BM_VerifiedZ90SaveHex)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VerifiedGsmSaveHex(benchmark::State& state) {
  Figures base, verified;
  for (auto _ : state) {
    base = Transfer(false, tvm::ImageDevice::kGsm, 12, true);
    verified = Transfer(true, tvm::ImageDevice::kGsm, 12, true, true);
  }
  ReportVerified(state, base, verified, 1.0);
}
BENCHMARK(BM_VerifiedGsmSaveHex)->Unit(benchmark::kMillisecond)->Iterations(1);

// A load and the scan: verified fast mode against plain fast mode.
void BM_VerifiedZ90LoadHex(benchmark::State& state) {
  Figures base, verified;
  for (auto _ : state) {
    base = Transfer(true, tvm::ImageDevice::kZ90, 5, false);
    verified = Transfer(true, tvm::ImageDevice::kZ90, 5, false, true);
  }
  ReportVerified(state, base, verified, 1.15);
}
BENCHMARK(BM_VerifiedZ90LoadHex)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VerifiedDemoScan(benchmark::State& state) {
  Figures base, verified;
  for (auto _ : state) {
    base = Scan(true);
    verified = Scan(true, 0, true);
  }
  ReportVerified(state, base, verified, 1.1);
}
BENCHMARK(BM_VerifiedDemoScan)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
