// Fast mode on the virtual bus: a reply is judged as soon as it is complete, anything else at
// its reply timeout as in the default mode, and the frames are those of the default mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

#include "engine/engine.h"
#include "sim/scene.h"
#include "testing/sim_rig.h"

namespace tvm {
namespace {

using sim::SimDevice;
using sim::SimRig;
using sim::Space;
using sim::VirtualBus;
using Bytes = std::vector<uint8_t>;

// A frame the PC sent: when its first byte started and, after it, the last byte the PC heard
// before its next frame (0 when none came).
struct Exchange {
  int64_t startUs = 0;
  int64_t lastHeardUs = 0;
  Bytes frame;
  Bytes heard;
};

// The bytes on the line in time order (the bus notes a reply when the device makes it).
std::vector<sim::WireByte> InTimeOrder(const VirtualBus& bus) {
  std::vector<sim::WireByte> wire = bus.wire();
  std::stable_sort(wire.begin(), wire.end(),
                   [](const sim::WireByte& a, const sim::WireByte& b) { return a.us < b.us; });
  return wire;
}

std::vector<Exchange> Exchanges(const VirtualBus& bus) {
  std::vector<Exchange> out;
  for (const sim::WireByte& b : InTimeOrder(bus)) {
    if (b.fromPc && b.marked) {
      out.push_back(Exchange{b.us - VirtualBus::kByteUs, 0, {}, {}});
    }
    if (out.empty()) continue;
    if (b.fromPc && out.back().heard.empty()) {
      out.back().frame.push_back(b.value);
    } else {
      out.back().heard.push_back(b.value);
      out.back().lastHeardUs = b.us;
    }
  }
  return out;
}

class FastModeTest : public ::testing::Test {
 protected:
  explicit FastModeTest(sim::BusConditions conditions = {}) : rig(conditions) {}

  SimDevice& OpenKnown(uint8_t type, uint8_t address, bool fast = true) {
    SimDevice& d = rig.bus.Add(std::make_unique<SimDevice>(type, address));
    rig.engine.SetFastMode(fast);
    EXPECT_TRUE(rig.Open().ok);
    rig.session.linkFlags.Clear(LF_SEARCH);
    rig.session.devices[address].type = type;
    return d;
  }
  // The exchanges whose frame carries `command`.
  std::vector<Exchange> With(uint8_t command) const {
    std::vector<Exchange> out;
    for (const Exchange& e : Exchanges(rig.bus))
      if (e.frame.size() > 2 && e.frame[2] == command) out.push_back(e);
    return out;
  }
  // The start of the frame after `e`.
  int64_t NextStart(const Exchange& e) const {
    for (const Exchange& x : Exchanges(rig.bus))
      if (x.startUs > e.startUs) return x.startUs;
    return -1;
  }
  // A step that notes when the reply of its job's last frame was judged.
  Step JudgedStep() {
    const Step step = Step::Number(200);
    rig.engine.RegisterStep(step, [this](Engine&, const Job&, uint8_t) {
      judgedUs = rig.clock.MonotonicUs();
      return StepResult::kContinue;
    });
    return step;
  }
  static int64_t TimeoutUs(const Exchange& e) {
    TxFrameBuffer f{};
    std::copy(e.frame.begin(), e.frame.end(), f.begin());
    return int64_t{ReplyTimeout(f)} * 1000;
  }

  SimRig rig;
  int64_t judgedUs = -1;
};

constexpr int64_t kGuardUs = 2 * VirtualBus::kByteUs;

TEST_F(FastModeTest, ACompleteGoodReplyIsJudgedAfterTwoQuietByteTimes) {
  SimDevice& d = OpenKnown(kTypeZ7100, 9);
  std::iota(d.memory(Space::kState).begin(), d.memory(Space::kState).begin() + 40, uint8_t{1});
  std::array<uint8_t, 40> buffer{};
  rig.engine.EnqueueTransfer(Cmd::kReadState, JudgedStep(), 9, 0, 40, buffer.data());
  rig.RunForMs(500);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), d.memory(Space::kState).begin()));
  const auto reads = With(CommandCode(Cmd::kReadState));
  ASSERT_EQ(reads.size(), 1u);
  const int64_t gap = judgedUs - reads[0].lastHeardUs;
  EXPECT_GE(gap, kGuardUs);
  EXPECT_LT(gap, 4000);
  EXPECT_LT(judgedUs - reads[0].startUs, TimeoutUs(reads[0]) / 2);
}

TEST_F(FastModeTest, AnAcknowledgedMemoryWriteKeepsItsExtraWait) {
  SimDevice& d = OpenKnown(kTypeZ90, 5);
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t clock[7] = {};
  rig.engine.EnqueueTransfer(Cmd::kWriteExt, Step::kNone, 5, 300, 308,
                             const_cast<uint8_t*>(data.data()));
  rig.engine.EnqueueTransfer(Cmd::kWriteReg, Step::kNone, 5, 0, 7, clock);
  rig.engine.EnqueueTransfer(Cmd::kReadReg, Step::kNone, 5, 0, 7, clock);  // the next frame
  rig.RunForMs(1500);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), d.memory(Space::kExt).begin() + 300));
  const auto writes = With(CommandCode(Cmd::kWriteExt));
  ASSERT_EQ(writes.size(), 1u);
  const int64_t afterAck = NextStart(writes[0]) - writes[0].lastHeardUs;
  EXPECT_GE(afterAck, 600000 + kGuardUs);
  EXPECT_LT(afterAck, 604000);
  // A RegMemory write has no extra wait to keep.
  const auto clockWrites = With(CommandCode(Cmd::kWriteReg));
  ASSERT_EQ(clockWrites.size(), 1u);
  EXPECT_LT(NextStart(clockWrites[0]) - clockWrites[0].lastHeardUs, 4000);
}

// A reply followed by a stray byte, and no reply at all: both are judged at the reply timeout,
// as in the default mode, and the frame goes out again then.
TEST_F(FastModeTest, ALongerReplyAndSilenceAreJudgedAtTheReplyTimeout) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "stray byte");
    SimRig r;
    SimDevice& d = r.bus.Add(std::make_unique<SimDevice>(kTypeZ7100, 9));
    if (silent) r.bus.SetSilentAfter(9, 0);
    r.engine.SetFastMode(true);
    ASSERT_TRUE(r.Open().ok);
    r.session.linkFlags.Clear(LF_SEARCH);
    r.session.devices[9].type = kTypeZ7100;
    d.memory(Space::kState)[0] = 0x11;
    uint8_t buffer[4] = {};
    r.engine.EnqueueTransfer(Cmd::kReadState, Step::kNone, 9, 0, 4, buffer);
    if (!silent) {
      // Stop when the reply's last byte is in, then another byte follows it on the line.
      size_t heard = 0;
      ASSERT_TRUE(r.RunUntil(
          [&] {
            heard = 0;
            for (const sim::WireByte& b : r.bus.wire()) heard += b.fromPc ? 0 : 1;
            return heard == 5;
          },
          1000));
      const uint8_t stray = 0x55;
      r.bus.InjectToPc(&stray, 1);
    }
    r.RunForMs(silent ? 1000 : 600);
    std::vector<Exchange> reads;
    for (const Exchange& e : Exchanges(r.bus))
      if (e.frame.size() > 2 && e.frame[2] == CommandCode(Cmd::kReadState)) reads.push_back(e);
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[1].frame, reads[0].frame);
    EXPECT_EQ(reads[1].startUs - reads[0].startUs, TimeoutUs(reads[0]));
    if (!silent) {
      EXPECT_EQ(reads.size(), 2u);
      EXPECT_EQ(buffer[0], 0x11);
    }
  }
}

class FastModeEchoTest : public FastModeTest {
 protected:
  FastModeEchoTest() : FastModeTest(sim::BusConditions{.echo = true}) {}
};

TEST_F(FastModeEchoTest, TheReplyAfterTheEchoIsJudgedWhenComplete) {
  SimDevice& d = OpenKnown(kTypeZ7100, 9);
  d.memory(Space::kState)[2] = 0x42;
  uint8_t buffer[3] = {};
  rig.engine.EnqueueTransfer(Cmd::kReadState, JudgedStep(), 9, 0, 3, buffer);
  rig.RunForMs(500);
  EXPECT_EQ(buffer[2], 0x42);
  const auto reads = With(CommandCode(Cmd::kReadState));
  ASSERT_EQ(reads.size(), 1u);
  const int64_t gap = judgedUs - reads[0].lastHeardUs;
  EXPECT_GE(gap, kGuardUs);
  EXPECT_LT(gap, 4000);
}

// The demo bus, searched and read in both modes: the same frames in the same order and the
// same answers; only the clock writes carry a different time. The demo devices' activity (events
// recorded every so many seconds of bus time) is left out: in less time, fewer of them happen.
TEST(FastModeDemoBus, SendsTheFramesOfTheDefaultModeInLessTime) {
  sim::SceneResult scene = sim::ParseScene(sim::DemoSceneText());
  ASSERT_TRUE(scene);
  for (sim::SceneDevice& d : scene.scene->devices) d.activity.clear();
  std::vector<Exchange> runs[2];
  int64_t busMs[2] = {};
  for (const bool fast : {false, true}) {
    SimRig rig;
    sim::PopulateBus(*scene.scene, rig.bus);
    rig.engine.SetFastMode(fast);
    ASSERT_TRUE(rig.Open().ok);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 30LL * 60 * 1000));
    busMs[fast] = rig.clock.MonotonicMs() - rig.session.portOpenedAtMs;
    runs[fast] = Exchanges(rig.bus);
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t i = 0; i < runs[0].size(); ++i) {
    Bytes frames[2] = {runs[0][i].frame, runs[1][i].frame};
    Bytes heard[2] = {runs[0][i].heard, runs[1][i].heard};
    for (int m = 0; m < 2; ++m) {
      // The PC's local time in a clock write (RegMemory 0..6) and its acknowledgement.
      if (frames[m].size() == 12 && frames[m][2] == CommandCode(Cmd::kWriteReg) &&
          frames[m][3] == 0) {
        std::fill(frames[m].begin() + 4, frames[m].end(), 0);
        heard[m].clear();
      }
    }
    ASSERT_EQ(frames[0], frames[1]) << "frame " << i;
    ASSERT_EQ(heard[0], heard[1]) << "reply to frame " << i;
  }
  EXPECT_LT(busMs[1], busMs[0] * 2 / 3);
}

// Lost and damaged bytes at 1 % in fast mode: a transfer either arrives bit-exact or ends with
// its device shown absent and the job dropped, exactly as the same noise ends it in the default
// mode.
struct NoisyTransfer {
  JobState write = JobState::kUnknown;
  JobState read = JobState::kUnknown;
  std::vector<uint8_t> readBack;
  std::vector<uint8_t> memory;
  int presence = -1;
};

NoisyTransfer RunNoisyTransfer(bool fast, const sim::BusConditions& noise,
                               const std::vector<uint8_t>& written) {
  SimRig rig(noise);
  SimDevice& d = rig.bus.Add(std::make_unique<SimDevice>(kTypeZ90, 5));
  rig.engine.SetFastMode(fast);
  EXPECT_TRUE(rig.Open().ok);
  rig.session.linkFlags.Clear(LF_SEARCH);
  rig.session.devices[5].type = kTypeZ90;
  NoisyTransfer t;
  t.readBack.assign(written.size(), 0xEE);
  const int32_t end = 256 + static_cast<int32_t>(written.size());
  const auto write = rig.engine.EnqueueTransfer(Cmd::kWriteExt, Step::kNone, 5, 256, end,
                                                const_cast<uint8_t*>(written.data()));
  const auto read =
      rig.engine.EnqueueTransfer(Cmd::kReadExt, Step::kNone, 5, 256, end, t.readBack.data());
  EXPECT_TRUE(rig.RunUntil([&] { return rig.session.jobs.StateOf(*read) != JobState::kPending; },
                           10LL * 60 * 1000));
  t.write = rig.session.jobs.StateOf(*write);
  t.read = rig.session.jobs.StateOf(*read);
  const auto& ext = d.memory(Space::kExt);
  t.memory.assign(ext.begin() + 256, ext.begin() + end);
  t.presence = rig.session.devices[5].presence;
  return t;
}

TEST(FastModeNoise, EveryTransferIsExactOrReportedAsInTheDefaultMode) {
  int exact = 0;
  for (const bool damage : {false, true}) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(std::string(damage ? "damage" : "loss") + " seed " + std::to_string(seed));
      sim::BusConditions noise;
      (damage ? noise.damageRate : noise.lossRate) = 0.01;
      noise.seed = seed;
      std::vector<uint8_t> written(256);
      std::mt19937 random(seed);
      for (uint8_t& b : written) b = static_cast<uint8_t>(random());
      const NoisyTransfer fast = RunNoisyTransfer(true, noise, written);
      const NoisyTransfer normal = RunNoisyTransfer(false, noise, written);
      EXPECT_EQ(fast.write, normal.write);
      EXPECT_EQ(fast.read, normal.read);
      EXPECT_EQ(fast.readBack, normal.readBack);
      EXPECT_EQ(fast.memory, normal.memory);
      // The PC's frames reach the device intact; only what it hears back is lost or damaged.
      if (fast.write == JobState::kDone) {
        EXPECT_EQ(fast.memory, written);
      } else {
        EXPECT_EQ(fast.presence, 0);
      }
      if (fast.read == JobState::kDone) {
        // XOR checksums cannot see two flips of one bit in the same reply: only lost bytes
        // are always caught.
        if (!damage) {
          EXPECT_EQ(fast.readBack, fast.memory);
        }
        exact += fast.readBack == fast.memory ? 1 : 0;
      } else {
        EXPECT_EQ(fast.presence, 0);
      }
    }
  }
  EXPECT_GT(exact, 0);
}

}  // namespace
}  // namespace tvm

namespace tvm {
namespace {

// When the engine sent each frame.
class SendTimes final : public FrameObserver {
 public:
  explicit SendTimes(const Clock& clock) : clock_(clock) {}
  void OnFrameSent(int64_t, const uint8_t*, int) override { us.push_back(clock_.MonotonicUs()); }
  void OnReplyBytes(int64_t, const uint8_t*, int) override {}
  std::vector<int64_t> us;

 private:
  const Clock& clock_;
};

// Devices that answer 60 ms after a poll, searched with a 20 ms wait: each late answer makes the
// search poll the addresses given up early again with the whole wait, and nothing is sent until
// the line has been quiet for a poll's reply timeout after the late bytes.
TEST(FastModeSearchWait, ALateDeviceIsFoundAndNothingIsSentWhileItsAnswerArrives) {
  sim::BusConditions slow;
  slow.latencyUs = 60000;
  SimRig rig(slow);
  rig.bus.Add(std::make_unique<SimDevice>(kTypeZ7100, 7)).memory(Space::kParam)[254] = kTypeZ7100;
  rig.bus.Add(std::make_unique<SimDevice>(kTypePu70, 9)).memory(Space::kParam)[254] = kTypePu70;
  rig.engine.SetFastMode(true);
  SearchOptions search;
  search.searchWaitMs = 20;
  rig.engine.SetSearchOptions(search);
  SendTimes sends(rig.clock);
  rig.engine.SetFrameObserver(&sends);
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 30LL * 60 * 1000));
  rig.engine.SetFrameObserver(nullptr);
  EXPECT_EQ(rig.session.devices[7].type, kTypeZ7100);
  EXPECT_EQ(rig.session.devices[9].type, kTypePu70);
  for (int a = 1; a <= 255; ++a) {
    if (a != 7 && a != 9) {
      EXPECT_EQ(rig.session.devices[a].type, kTypeNone) << a;
    }
  }
  // The first answer the PC hears came late for a poll given up after 20 ms: the PC sends
  // nothing from its first byte until 104 ms after its last. (The simulated line holds back a
  // frame sent just before a reply until the reply is over, so the engine's own send times count
  // here, not the bytes' times on the line.)
  const std::vector<sim::WireByte> wire = InTimeOrder(rig.bus);
  size_t first = 0;
  while (first < wire.size() && wire[first].fromPc) ++first;
  ASSERT_LT(first, wire.size());
  size_t last = first;
  while (last + 1 < wire.size() && !wire[last + 1].fromPc) ++last;
  for (int64_t sent : sends.us) {
    EXPECT_FALSE(sent >= wire[first].us && sent < wire[last].us + 104000)
        << sent << " within " << wire[first].us << ".." << wire[last].us;
  }
  // The unanswered polls before the late answer were given up after the short wait.
  const std::vector<Exchange> exchanges = Exchanges(rig.bus);
  ASSERT_GE(exchanges.size(), 3u);
  EXPECT_EQ(exchanges[1].startUs - exchanges[0].startUs, 20000);
}

TEST(FastModeSearchWait, WithoutLateAnswersTheSearchWaitsOnlyTheShortTime) {
  SimRig rig;
  rig.engine.SetFastMode(true);
  SearchOptions search;
  search.searchWaitMs = 20;
  rig.engine.SetSearchOptions(search);
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.session.treeEnabled; }, 60000));
  const std::vector<Exchange> exchanges = Exchanges(rig.bus);
  ASSERT_EQ(exchanges.size(), 255u);
  for (size_t i = 1; i < exchanges.size(); ++i)
    EXPECT_EQ(exchanges[i].startUs - exchanges[i - 1].startUs, 20000) << i;
  EXPECT_EQ(rig.recordingUi.searchProgress, 255);
}

}  // namespace
}  // namespace tvm

namespace tvm {
namespace {

// The demo bus, searched and read, then left idle: the frames the PC sends from `fromMs` on
// for `forMs` of virtual time (their start times), in either mode.
struct IdleBus {
  explicit IdleBus(bool fast) {
    sim::SceneResult scene = sim::ParseScene(sim::DemoSceneText());
    EXPECT_TRUE(scene);
    // Without the devices' timed activity nothing but the polling is left to do.
    for (sim::SceneDevice& d : scene.scene->devices) d.activity.clear();
    sim::PopulateBus(*scene.scene, rig.bus);
    rig.engine.SetFastMode(fast);
    EXPECT_TRUE(rig.Open().ok);
    EXPECT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 30LL * 60 * 1000));
    rig.RunForMs(2000);
    rig.bus.ClearWire();
  }
  std::vector<int64_t> FrameStartsUs() const {
    std::vector<int64_t> out;
    for (const Exchange& e : Exchanges(rig.bus)) out.push_back(e.startUs);
    return out;
  }
  SimRig rig;
};

// Nobody waits on an idle bus: fast mode polls it as often as the default mode, each poll going
// out when the default mode's would. A job queued meanwhile is carried out at fast mode's pace.
TEST(FastModeIdleBus, PollsAtTheDefaultModesCadenceAndStaysFastForAQueuedJob) {
  IdleBus normal(false), fast(true);
  normal.rig.RunForMs(60000);
  fast.rig.RunForMs(60000);
  const std::vector<int64_t> normalStarts = normal.FrameStartsUs();
  const std::vector<int64_t> fastStarts = fast.FrameStartsUs();
  // The same frames a second (about 8 on the demo bus), with the default mode's gaps.
  ASSERT_GT(normalStarts.size(), 60u * 5);
  EXPECT_NEAR(static_cast<double>(fastStarts.size()), static_cast<double>(normalStarts.size()), 1);
  auto gaps = [](const std::vector<int64_t>& starts) {
    std::set<int64_t> out;
    for (size_t i = 1; i < starts.size(); ++i) out.insert(starts[i] - starts[i - 1]);
    return out;
  };
  EXPECT_EQ(gaps(fastStarts), gaps(normalStarts));

  // Ten reads of the Z90's StateMemory, queued on the idle bus in each mode.
  int64_t tookUs[2] = {};
  for (IdleBus* bus : {&normal, &fast}) {
    SimRig& rig = bus->rig;
    std::array<uint8_t, 32> buffer{};
    std::optional<JobId> last;
    const int64_t from = rig.clock.MonotonicUs();
    for (int i = 0; i < 10; ++i)
      last = rig.engine.EnqueueTransfer(Cmd::kReadState, Step::kNone, 5, 128, 160, buffer.data());
    ASSERT_TRUE(last);
    ASSERT_TRUE(rig.RunUntil(
        [&] { return rig.session.jobs.StateOf(*last) != JobState::kPending; }, 10000));
    EXPECT_EQ(rig.session.jobs.StateOf(*last), JobState::kDone);
    tookUs[bus == &fast] = rig.clock.MonotonicUs() - from;
  }
  // Each read takes its wire time of about 50 ms in fast mode instead of its 146 ms timeout.
  EXPECT_LT(tookUs[1], tookUs[0] / 2) << tookUs[0] << " " << tookUs[1];
}

}  // namespace
}  // namespace tvm

namespace tvm {
namespace {

// A scan (the search and every first reading) of `scene` in the default mode, in fast mode, or
// in fast mode with a short search wait: its bus time and the type found at each address.
struct ScanResult {
  int64_t busUs = 0;
  std::array<uint8_t, 256> types{};
};

ScanResult Scan(const sim::Scene& scene, bool fast, int searchWaitMs = 0) {
  SimRig rig;
  rig.bus.SetRecording(false);
  sim::PopulateBus(scene, rig.bus);
  rig.engine.SetFastMode(fast);
  SearchOptions search;
  search.searchWaitMs = searchWaitMs;
  rig.engine.SetSearchOptions(search);
  EXPECT_TRUE(rig.Open().ok);
  EXPECT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 4LL * 3600 * 1000));
  ScanResult out;
  out.busUs = rig.clock.MonotonicUs() - rig.session.portOpenedAtMs * 1000;
  for (int a = 0; a < 256; ++a) out.types[a] = rig.session.devices[a].type;
  return out;
}

// The short search wait is never slower than plain fast mode, whatever the layout of the bus,
// and finds the same devices: controllers at every 2nd, 3rd, 6th and 24th address, at every
// address, and the demo bus (without its timed activity), where it takes at most a quarter of
// the default mode's bus time.
TEST(FastModeSearchWait, IsNeverSlowerThanPlainFastModeOnAnyLayout) {
  sim::SceneResult demo = sim::ParseScene(sim::DemoSceneText());
  ASSERT_TRUE(demo);
  for (sim::SceneDevice& d : demo.scene->devices) d.activity.clear();
  const struct {
    const char* name;
    sim::Scene scene;
  } layouts[] = {
      {"every 2nd", sim::SpacedControllers(2)},  {"every 3rd", sim::SpacedControllers(3)},
      {"every 6th", sim::SpacedControllers(6)},  {"every 24th", sim::SpacedControllers(24)},
      {"every address", sim::SpacedControllers(1)}, {"demo", *demo.scene},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const ScanResult normal = Scan(layout.scene, false);
    const ScanResult fast = Scan(layout.scene, true);
    const ScanResult waited = Scan(layout.scene, true, 20);
    EXPECT_EQ(fast.types, normal.types);
    EXPECT_EQ(waited.types, normal.types);
    EXPECT_LE(waited.busUs, fast.busUs) << fast.busUs << " " << waited.busUs;
    if (std::string_view(layout.name) == "demo") {
      EXPECT_LE(waited.busUs * 4, normal.busUs);
    }
  }
}

}  // namespace
}  // namespace tvm

namespace tvm {
namespace {

// Devices slower than the short search wait, whose answers land in the window of a later
// search poll: every one is found, and no device where there is none. Latencies in ms after
// the poll.
TEST(FastModeSearchWait, FindsDevicesSlowerThanTheWaitWhereverTheirAnswersLand) {
  struct Device {
    uint8_t address;
    int latencyMs;
  };
  const struct {
    const char* name;
    std::vector<Device> devices;
  } cases[] = {
      // Heard while the next address is polled, which then stays silent.
      {"slow, the next address empty", {{7, 30}}},
      // Heard together with the answer of the next address.
      {"slow, then a fast one", {{7, 30}, {8, 2}}},
      {"two slow ones apart", {{7, 50}, {11, 60}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int wait : {0, 20}) {
      SCOPED_TRACE(wait);
      SimRig rig;
      for (const Device& d : c.devices) {
        rig.bus.Add(std::make_unique<SimDevice>(kTypeZ7100, d.address))
            .memory(Space::kParam)[254] = kTypeZ7100;
        rig.bus.SetLatency(d.address, d.latencyMs * 1000);
      }
      rig.engine.SetFastMode(wait != 0);
      SearchOptions search;
      search.searchWaitMs = wait;
      rig.engine.SetSearchOptions(search);
      ASSERT_TRUE(rig.Open().ok);
      ASSERT_TRUE(
          rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 30LL * 60 * 1000));
      std::array<uint8_t, 256> expected{};
      for (const Device& d : c.devices) expected[d.address] = kTypeZ7100;
      for (int a = 1; a <= 255; ++a) {
        EXPECT_EQ(rig.session.devices[a].type, expected[a]) << a;
      }
    }
  }
}

}  // namespace
}  // namespace tvm
