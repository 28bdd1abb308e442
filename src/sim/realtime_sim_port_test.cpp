// The demo bus in real time: its pump thread delivers the devices' answers by itself, as a
// receive thread would, while another thread sends, and closing ends it whether or not anything
// is due. (The limits below are generous: these tests never measure speed.)
#include "sim/realtime_sim_port.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/scene.h"

namespace tvm::sim {
namespace {

class CollectingClient final : public PortClient {
 public:
  void OnBytes(const uint8_t* data, size_t n) override {
    std::lock_guard lock(mutex_);
    bytes_.insert(bytes_.end(), data, data + n);
    arrived_.notify_all();
  }
  void OnPortLost(const std::string& /*reason*/) override {}

  // The bytes received once there are at least `n` (or after the limit).
  std::vector<uint8_t> WaitFor(size_t n) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return bytes_.size() >= n; });
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<uint8_t> bytes_;
};

TEST(RealTimeSimPort, AnswersArriveWithoutFurtherSendsAndTheBusReopens) {
  RealTimeSimPort port;
  const SceneResult scene = ParseScene(R"({"devices": [{"type": "Z7100", "address": 9}]})");
  ASSERT_TRUE(scene) << scene.error;
  PopulateBus(*scene.scene, port.bus());
  const uint8_t poll[] = {9, 2, 1, 9 ^ 3};
  size_t expected = 0;
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    LinkFlags flags;
    CollectingClient client;
    ASSERT_TRUE(port.Open("demo", flags, client).ok);
    EXPECT_TRUE(port.IsOpen());
    for (int i = 0; i < 3; ++i) {
      // Sent from a thread of its own, as the transmit worker does; the answer is the pump's.
      std::thread sender([&] { port.SendFrame(poll, sizeof poll); });
      sender.join();
      expected = 2 * static_cast<size_t>(i + 1);
      EXPECT_EQ(client.WaitFor(expected).size(), expected);
    }
    port.Close();  // nothing is due: the pump sleeps with no deadline and must still end
    EXPECT_FALSE(port.IsOpen());
  }
}

TEST(RealTimeSimPort, ClosesWhileAnAnswerIsStillOnTheWay) {
  RealTimeSimPort port;
  const SceneResult scene = ParseScene(R"({"devices": [{"type": "Z90", "address": 5}]})");
  ASSERT_TRUE(scene) << scene.error;
  PopulateBus(*scene.scene, port.bus());
  LinkFlags flags;
  CollectingClient client;
  ASSERT_TRUE(port.Open("demo", flags, client).ok);
  const uint8_t poll[] = {5, 2, 1, 5 ^ 3};
  port.SendFrame(poll, sizeof poll);
  port.Close();  // the pump sleeps until the answer's first byte: closing wakes it
  EXPECT_FALSE(port.IsOpen());
  port.SendFrame(poll, sizeof poll);  // a closed port sends nothing
}

}  // namespace
}  // namespace tvm::sim
