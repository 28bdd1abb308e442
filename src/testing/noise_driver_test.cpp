/*
 * The fixed seed repeats the same 200 buffers on each execution with a given standard library, so
 * the run number in a failure message is enough to rebuild its input.
 */
#include "testing/noise_driver.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tvm::sim {
namespace {

TEST(ReplyNoise, RandomBytesBetweenFramesNeverBreakTheEngine) {
  std::mt19937 random(20261231);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int run = 0; run < 200; ++run) {
    std::vector<uint8_t> input(2000);
    for (auto& b : input) b = static_cast<uint8_t>(byte(random));
    EXPECT_EQ(RunReplyNoise(input.data(), input.size()), "") << "run " << run;
  }
}

}  // namespace
}  // namespace tvm::sim
