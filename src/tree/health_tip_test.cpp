#include "tree/health_tip.h"

#include <gtest/gtest.h>

namespace tvm {
namespace {

// `lost` of 100 two-byte replies lose one byte each, within one second.
std::string TipAfter(int lost) {
  LineHealth h;
  for (int i = 0; i < 100; ++i) {
    const int64_t at = 1'000'000 + i * 5'000;
    h.FrameSent(9, false, at, at, 4);
    h.BytesHeard(at + 4000);
    const bool good = i >= lost;
    h.ReplyJudged(9, true, good ? 2 : 1, 0, 2, good, at + 4500);
  }
  return DeviceHealthTip(h, 9, 2'000'000);
}

TEST(DeviceHealthTip, MarksOnlyMoreThanOnePercentLostInTheLastMinute) {
  EXPECT_EQ(TipAfter(0), "");
  EXPECT_EQ(TipAfter(2), "");  // 2 of 200 bytes: 1 %, not more
  EXPECT_EQ(TipAfter(6),
            "Плохая связь: за последнюю минуту потеряно 3,0 % байтов ответа (кадров 100, без "
            "ответа 0, искажено 6)");
  LineHealth quiet;
  EXPECT_EQ(DeviceHealthTip(quiet, 9, 2'000'000), "");
}

}  // namespace
}  // namespace tvm
