// The pseudo-terminal peer against the real serial port code, in real time: the scene's bus
// conditions reach the port as they reach the PC on the in-process bus, replies take their wire
// time, and a client that went away mid-frame leaves the next one answered. The waits are short
// and generous; nothing here measures speed.
#include "sim/pty_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/frame.h"
#include "link/posix_serial_port.h"
#include "sim/models/pc_frames.h"
#include "sim/scene.h"
#include "sim/simulated_port.h"

namespace tvm::sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using SteadyClock = std::chrono::steady_clock;

Bytes Sealed(Bytes body) {
  body.push_back(Checksum(body.data(), body.size()));
  return body;
}

// What the real port delivered, byte by byte with the moment it came.
class TimedClient final : public PortClient {
 public:
  void OnBytes(const uint8_t* data, size_t n) override {
    std::lock_guard lock(mutex_);
    const auto now = SteadyClock::now();
    for (size_t i = 0; i < n; ++i) arrivals_.push_back({data[i], now});
    changed_.notify_all();
  }
  void OnPortLost(const std::string& /*reason*/) override {}

  struct Arrival {
    uint8_t value;
    SteadyClock::time_point at;
  };
  size_t count() {
    std::lock_guard lock(mutex_);
    return arrivals_.size();
  }
  // The arrivals from `from` on, once there are `n` of them or the limit has passed.
  std::vector<Arrival> WaitFor(size_t from, size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 3s, [&] { return arrivals_.size() >= from + n; });
    return {arrivals_.begin() + static_cast<std::ptrdiff_t>(from), arrivals_.end()};
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Arrival> arrivals_;
};

Bytes Values(const std::vector<TimedClient::Arrival>& arrivals) {
  Bytes out;
  for (const auto& a : arrivals) out.push_back(a.value);
  return out;
}

// `simulate --pty` in this process: a scene served on a pty by a thread of its own.
class PtyPeer {
 public:
  void Serve(const std::string& sceneText) {
    const SceneResult scene = ParseScene(sceneText);
    ASSERT_TRUE(scene) << scene.error;
    PopulateBus(*scene.scene, server_.bus());
    std::string error;
    path_ = server_.Start(error);
    ASSERT_FALSE(path_.empty()) << error;
    stop_ = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(stop_, 0);
    thread_ = std::thread([this] {
      std::string failure;
      served_ = server_.Serve(stop_, failure);
    });
  }
  ~PtyPeer() {
    if (thread_.joinable()) {
      eventfd_write(stop_, 1);
      thread_.join();
      EXPECT_TRUE(served_);
    }
    if (stop_ >= 0) close(stop_);
  }
  const std::string& path() const { return path_; }

 private:
  PtyServer server_;
  std::string path_;
  int stop_ = -1;
  std::thread thread_;
  bool served_ = false;
};

// What the PC hears on the in-process bus of `sceneText` for each frame, sent one after the
// other with time to answer in between.
std::vector<Bytes> InProcessStreams(const std::string& sceneText,
                                    const std::vector<Bytes>& frames) {
  VirtualScheduler scheduler;
  VirtualBus bus(scheduler);
  const SceneResult scene = ParseScene(sceneText);
  EXPECT_TRUE(scene) << scene.error;
  if (!scene) return {};
  PopulateBus(*scene.scene, bus);
  SimulatedPort port(bus);
  struct Collect final : PortClient {
    Bytes bytes;
    void OnBytes(const uint8_t* data, size_t n) override {
      bytes.insert(bytes.end(), data, data + n);
    }
    void OnPortLost(const std::string&) override {}
  } client;
  LinkFlags flags;
  port.Open("sim", flags, client);
  std::vector<Bytes> streams;
  for (const Bytes& frame : frames) {
    client.bytes.clear();
    port.SendFrame(frame.data(), frame.size());
    scheduler.RunFor(500000);
    streams.push_back(client.bytes);
  }
  return streams;
}

// One condition of the scene's bus, with frames that show it: over the pty the real port hears
// what the PC hears on the in-process bus of the same scene, and that differs from what it hears
// on the clean bus (but for latency, which shows only in the time of the reply).
struct BusCondition {
  const char* name;
  const char* bus;          // the scene's "bus" object
  const char* silentAfter;  // the Z90's "silent_after", or empty
  std::vector<Bytes> frames;
  int latencyMs = 2;  // the latency the scene sets (2 ms when it sets none)
  bool echo = false;
  bool changesBytes = true;
};

std::string SceneOf(const BusCondition& c) {
  std::string z90 = R"({"type": "Z90", "address": 5)";
  if (*c.silentAfter) z90 += std::string(R"(, "silent_after": )") + c.silentAfter;
  return std::string(R"({"bus": )") + c.bus + R"(, "devices": [)" + z90 +
         R"(}, {"type": "Z7100", "address": 20}]})";
}

TEST(PtyServer, EachConditionOfTheScenesBusReachesTheRealPortAsItReachesThePcInProcess) {
  const Bytes poll5 = Sealed(pc::Poll(5));
  const Bytes poll20 = Sealed(pc::Poll(20));
  const Bytes read0 = Sealed(pc::ReadParam(5, 0, 66));
  const Bytes read200 = Sealed(pc::ReadParam(5, 200, 66));
  const std::vector<BusCondition> conditions = {
      {"echo", R"({"echo": true})", "", {poll5, read0, poll20}, 2, true},
      {"latency", R"({"latency_ms": 60})", "", {poll5, poll20}, 60, false, false},
      {"loss", R"({"loss": 0.15, "seed": 3})", "", {read0, read200, poll20}},
      {"damage", R"({"damage": 0.1, "seed": 3})", "", {read0, read200, poll20}},
      // The Z90 answers twice, then nothing; the Z7100 goes on answering.
      {"silent_after", "{}", "2", {poll5, read0, poll5, poll20, read200}},
      {"all at once",
       R"({"echo": true, "latency_ms": 15, "loss": 0.15, "damage": 0.1,
          "seed": 3})",
       "3",
       {poll5, read0, poll20, read200, poll5},
       15,
       true},
  };
  for (const BusCondition& c : conditions) {
    SCOPED_TRACE(c.name);
    const std::vector<Bytes> expected = InProcessStreams(SceneOf(c), c.frames);
    const std::vector<Bytes> clean = InProcessStreams(SceneOf({"clean", "{}", "", {}}), c.frames);
    ASSERT_EQ(expected.size(), c.frames.size());
    ASSERT_EQ(clean.size(), c.frames.size());
    if (c.changesBytes)
      EXPECT_NE(expected, clean);  // the condition shows in what the PC hears
    else
      EXPECT_EQ(expected, clean);

    PtyPeer peer;
    ASSERT_NO_FATAL_FAILURE(peer.Serve(SceneOf(c)));
    PosixSerialPort port;
    LinkFlags flags;
    TimedClient client;
    const OpenResult opened = port.Open(peer.path(), flags, client);
    ASSERT_TRUE(opened.ok) << opened.reason;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE(i);
      const Bytes& frame = c.frames[i];
      const size_t from = client.count();
      const auto sent = SteadyClock::now();
      port.SendFrame(frame.data(), frame.size());
      client.WaitFor(from, expected[i].size());
      std::this_thread::sleep_for(std::chrono::milliseconds(c.latencyMs + 60));  // nothing more
      const std::vector<TimedClient::Arrival> got = client.WaitFor(from, 0);
      EXPECT_EQ(Values(got), expected[i]);
      // The first reply byte comes after the frame's wire time and the latency.
      const size_t echoed = c.echo ? frame.size() : 0;
      if (got.size() > echoed) {
        EXPECT_GE(got[echoed].at - sent, std::chrono::milliseconds(c.latencyMs) +
                                             static_cast<int64_t>(frame.size() + 1) *
                                                 std::chrono::microseconds(VirtualBus::kByteUs));
      }
    }
    port.Close();
  }
}

TEST(PtyServer, AReplyTakesItsWireTimeAtNineThousandSixHundredBaud) {
  PtyPeer peer;
  ASSERT_NO_FATAL_FAILURE(peer.Serve(R"({"devices": [{"type": "Z90", "address": 5}]})"));
  PosixSerialPort port;
  LinkFlags flags;
  TimedClient client;
  const OpenResult opened = port.Open(peer.path(), flags, client);
  ASSERT_TRUE(opened.ok) << opened.reason;
  const Bytes read = Sealed(pc::ReadParam(5, 0, 66));
  const auto sent = SteadyClock::now();
  port.SendFrame(read.data(), read.size());
  const std::vector<TimedClient::Arrival> got = client.WaitFor(0, 67);
  ASSERT_EQ(got.size(), 67u);
  // The frame's own bytes, the default latency of 2 ms, then the reply's bytes, each of 11 bits
  // at 9600 baud: byte k of the reply is heard no earlier than the end of its wire time.
  const auto byteTime = std::chrono::microseconds(VirtualBus::kByteUs);
  for (size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_GE(got[k].at - sent, 2ms + static_cast<int64_t>(read.size() + k + 1) * byteTime);
  }
  EXPECT_GE(got.back().at - sent, 77ms);
  auto model = MakeModel(4, 5);
  EXPECT_EQ(Values(got), model->Answer(read.data(), static_cast<int>(read.size())));
  port.Close();
}

// A client that goes away in the middle of a frame (killed, or a tool writing raw bytes) leaves
// the start of it behind; the next client's frames are answered all the same.
TEST(PtyServer, AClientGoneMidFrameLeavesTheNextOneAnswered) {
  const Bytes starts[] = {{5}, {5, 10, 0x21}, {5, 255, 0x21, 0, 0}};
  PtyPeer peer;
  ASSERT_NO_FATAL_FAILURE(peer.Serve(R"({"devices": [{"type": "Z90", "address": 5}]})"));
  const Bytes poll = Sealed(pc::Poll(5));
  auto model = MakeModel(4, 5);
  const Bytes answer = model->Answer(poll.data(), static_cast<int>(poll.size()));
  for (const Bytes& start : starts) {
    SCOPED_TRACE(testing::PrintToString(start));
    const int raw = open(peer.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    ASSERT_EQ(write(raw, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    close(raw);
    PosixSerialPort port;
    LinkFlags flags;
    TimedClient client;
    const OpenResult opened = port.Open(peer.path(), flags, client);
    ASSERT_TRUE(opened.ok) << opened.reason;
    port.SendFrame(poll.data(), poll.size());
    EXPECT_EQ(Values(client.WaitFor(0, answer.size())), answer);
    port.Close();
  }
}

// Without parity, a frame begun and never ended is given up on a quiet line (a client that never
// flushes), or when the PC flushes its output, even though bytes sent before the flush may still
// come ahead of the next frame (the pty reports the flush before bytes not yet read). The PC's
// own pause inside a frame is no quiet line.
TEST(PtyServer, AFrameBegunAndGivenUpLeavesTheNextFrameAnswered) {
  const Bytes poll = Sealed(pc::Poll(5));
  auto model = MakeModel(4, 5);
  const Bytes answer = model->Answer(poll.data(), static_cast<int>(poll.size()));
  const Bytes start = {5, 10, 0x21};
  for (const bool flushed : {false, true}) {
    SCOPED_TRACE(flushed ? "flushed" : "quiet line");
    VirtualScheduler scheduler;
    VirtualBus bus(scheduler, {}, Framing::kLength);
    bus.Add(MakeModel(4, 5));
    Bytes heard;
    bus.Connect([&](const uint8_t* data, size_t n) { heard.insert(heard.end(), data, data + n); });
    if (flushed) {
      bus.AbandonPcFrame();
      bus.HearFromPc(start.data(), start.size());
    } else {
      bus.HearFromPc(start.data(), start.size());
      scheduler.RunFor(VirtualBus::kFrameGapUs + 10000);
    }
    bus.HearFromPc(poll.data(), 1);  // the address byte, the PC's pause, the rest
    scheduler.RunFor(2000);
    bus.HearFromPc(poll.data() + 1, poll.size() - 1);
    scheduler.RunFor(100000);
    EXPECT_EQ(heard, answer);
    // Then frames follow each other as ever.
    heard.clear();
    bus.HearFromPc(poll.data(), poll.size());
    scheduler.RunFor(100000);
    EXPECT_EQ(heard, model->Answer(poll.data(), static_cast<int>(poll.size())));
  }
}

}  // namespace
}  // namespace tvm::sim
