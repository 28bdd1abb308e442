/*
 * Drives the threaded worker with a task that only counts its calls, and checks after each
 * WaitIdle that nothing was lost or left running.
 */
#include "link/transmit_worker.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tvm {
namespace {

class CountingTask final : public TransmitTask {
 public:
  void TransmitOnce() override { ++frames; }
  void AnswerHostPoll() override { ++answers; }
  std::atomic<int> frames{0};
  std::atomic<int> answers{0};
};

TEST(ThreadTransmitWorker, RunsEveryRequestedAnswerAndFrameAndWaitsUntilIdle) {
  CountingTask task;
  {
    ThreadTransmitWorker worker(task);
    for (int round = 0; round < 50; ++round) {
      worker.StartHostPollAnswer();
      worker.StartHostPollAnswer();
      // Each round runs its own frame, since WaitIdle keeps two frame requests from merging.
      worker.StartFrame();
      worker.WaitIdle();
      EXPECT_EQ(task.answers.load(), 2 * (round + 1));
      EXPECT_EQ(task.frames.load(), round + 1);
    }
  }  // the destructor stops the thread
  EXPECT_EQ(task.frames.load(), 50);
}

}  // namespace
}  // namespace tvm
