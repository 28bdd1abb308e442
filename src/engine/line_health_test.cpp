#include "engine/line_health.h"

#include <gtest/gtest.h>

namespace tvm {
namespace {

constexpr int64_t kSecond = 1000000;

// One exchange: a 6-byte frame to `address` sent at `atUs`, its window judged 50 ms later
// with `heard` of `expected` reply bytes (the last one `replyUs` after the frame's last byte).
void Exchange(LineHealth& h, uint8_t address, int64_t atUs, int heard, int expected, bool good,
              int64_t replyUs = 3000, bool repeat = false) {
  h.FrameSent(address, repeat, atUs, atUs, 6);
  const int64_t lastSent = atUs + LineHealth::kAddressPauseUs + 6 * LineHealth::kByteUs;
  if (heard > 0) h.BytesHeard(lastSent + replyUs);
  h.ReplyJudged(address, true, heard, 0, expected, good, atUs + 50000);
}

TEST(LineHealth, CountsOutcomesLostBytesAndRepeats) {
  LineHealth h;
  Exchange(h, 5, 1 * kSecond, 4, 4, true);
  Exchange(h, 5, 2 * kSecond, 0, 4, false);           // nothing came
  Exchange(h, 5, 3 * kSecond, 3, 4, false, 0, true);  // a byte lost, sent again
  Exchange(h, 5, 4 * kSecond, 4, 4, false, 0, true);  // all bytes, failed the check
  h.DeviceWentAbsent(5, 4 * kSecond);
  const DeviceHealth d = h.Device(5, HealthSpan::kSession, 5 * kSecond);
  EXPECT_EQ(d.counts.frames, 4);
  EXPECT_EQ(d.counts.good, 1);
  EXPECT_EQ(d.counts.missing, 1);
  EXPECT_EQ(d.counts.damaged, 2);
  EXPECT_EQ(d.counts.retries, 2);
  EXPECT_EQ(d.counts.absent, 1);
  EXPECT_EQ(d.counts.expectedBytes, 16);
  EXPECT_EQ(d.counts.lostBytes, 5);
  EXPECT_DOUBLE_EQ(d.counts.LossPercent(), 100.0 * 5 / 16);
  EXPECT_DOUBLE_EQ(d.counts.DamagePercent(), 50.0);
  EXPECT_EQ(d.reply.count, 1);
  EXPECT_DOUBLE_EQ(d.reply.minMs, 3.0);
}

TEST(LineHealth, ReplyTimeRunsFromTheFramesWireEndToTheLastByte) {
  LineHealth h;
  // The port returned before the frame left the wire: its end is the frame's wire time.
  h.FrameSent(7, false, 1000, 1000, 6);
  h.BytesHeard(1000 + 2000 + 6 * 1146 + 4292);
  h.ReplyJudged(7, true, 2, 0, 2, true, 60000);
  // The port returned after the frame had left (a real port that drains): from the return.
  h.FrameSent(7, false, 100000, 150000, 6);
  h.BytesHeard(150000 + 5000);
  h.ReplyJudged(7, true, 2, 0, 2, true, 200000);
  const DeviceHealth d = h.Device(7, HealthSpan::kSession, 300000);
  EXPECT_EQ(d.reply.count, 2);
  EXPECT_DOUBLE_EQ(d.reply.minMs, 4.292);
  EXPECT_DOUBLE_EQ(d.reply.maxMs, 5.0);
}

TEST(LineHealth, PercentilesOfSessionAndLastMinute) {
  LineHealth h;
  // 100 replies: 1..100 ms, one per 100 ms of clock, all within the last minute.
  for (int i = 1; i <= 100; ++i) Exchange(h, 9, i * 100000, 2, 2, true, i * 1000);
  for (const HealthSpan span : {HealthSpan::kSession, HealthSpan::kLastMinute}) {
    const ReplyTimes t = h.Device(9, span, 11 * kSecond).reply;
    EXPECT_EQ(t.count, 100);
    EXPECT_DOUBLE_EQ(t.minMs, 1.0);
    EXPECT_DOUBLE_EQ(t.maxMs, 100.0);
    // The session's histogram is within its 2 % bins, the minute's samples exact.
    EXPECT_NEAR(t.medianMs, 50.0, 1.0);
    EXPECT_NEAR(t.p95Ms, 95.0, 1.9);
  }
  EXPECT_DOUBLE_EQ(h.Device(9, HealthSpan::kLastMinute, 11 * kSecond).reply.medianMs, 50.0);
}

TEST(LineHealth, LastMinuteSlidesWhileTheSessionKeepsEverything) {
  LineHealth h;
  for (int s = 0; s < 120; ++s) Exchange(h, 3, s * kSecond, s < 60 ? 0 : 2, 2, s >= 60);
  const DeviceHealth minute = h.Device(3, HealthSpan::kLastMinute, 119 * kSecond + 500000);
  EXPECT_EQ(minute.counts.frames, 60);
  EXPECT_EQ(minute.counts.good, 60);
  EXPECT_EQ(minute.counts.missing, 0);
  const DeviceHealth session = h.Device(3, HealthSpan::kSession, 119 * kSecond);
  EXPECT_EQ(session.counts.missing, 60);
  EXPECT_EQ(HealthVerdict(minute.counts), "связь в норме");
  EXPECT_EQ(HealthVerdict(session.counts), "потери 50 %");
  // Ten minutes later the history has forgotten it all, the session has not.
  EXPECT_TRUE(h.History(3, {}, 800 * kSecond).empty());
  EXPECT_EQ(h.Device(3, HealthSpan::kLastMinute, 800 * kSecond).counts.frames, 0);
  EXPECT_EQ(h.Device(3, HealthSpan::kSession, 800 * kSecond).counts.frames, 120);
}

TEST(LineHealth, HistoryHasOneEntryPerSecondWithTraffic) {
  LineHealth h;
  Exchange(h, 4, 10 * kSecond, 2, 2, true, 2000);
  Exchange(h, 4, 10 * kSecond + 300000, 2, 2, true, 4000);
  Exchange(h, 6, 12 * kSecond, 0, 2, false);
  // 6 has a history from its first answer on.
  h.FrameSent(6, false, 12 * kSecond, 12 * kSecond, 6);
  h.BytesHeard(12 * kSecond + 20000);
  h.ReplyJudged(6, true, 2, 0, 2, true, 12 * kSecond + 30000);
  const std::vector<HealthSecond> four = h.History(4, {}, 20 * kSecond);
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(four[0].second, 10);
  EXPECT_EQ(four[0].replies, 2);
  EXPECT_DOUBLE_EQ(four[0].replyMeanMs, 3.0);
  EXPECT_DOUBLE_EQ(four[0].replyMaxMs, 4.0);
  const std::vector<HealthSecond> all = h.History(0, {4, 6}, 20 * kSecond);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].second, 12);
  EXPECT_EQ(all[1].counts.good, 1);
}

TEST(LineHealth, LineCountsStrayBytesAndEcho) {
  LineHealth h;
  // With echo: 6 echo bytes, then the 2-byte reply and 1 byte too many.
  h.FrameSent(5, false, 0, 0, 6);
  h.ReplyJudged(5, true, 9, 6, 2, false, 100000);
  // Bytes while no frame was in flight.
  h.ReplyJudged(5, false, 4, 0, 2, false, 200000);
  // A window judged for an address other than the frame in flight's.
  h.FrameSent(8, false, 300000, 300000, 6);
  h.ReplyJudged(9, true, 3, 0, 2, false, 400000);
  const LineHealthTotals t = h.Line({5}, HealthSpan::kSession, kSecond);
  EXPECT_EQ(t.strayBytes, 1 + 4 + 3);
  EXPECT_EQ(t.echoSeen, 1);
  EXPECT_EQ(t.echoMissing, 0);
  EXPECT_EQ(t.counts.damaged, 1);
  EXPECT_EQ(t.counts.lostBytes, 0);
}

TEST(LineHealth, VerdictsByThreshold) {
  struct Case {
    HealthCounts counts;
    const char* verdict;
  } cases[] = {
      {{}, "нет данных"},
      {{.frames = 5, .missing = 5, .expectedBytes = 10, .lostBytes = 10}, "нет ответа"},
      {{.frames = 100, .good = 100, .expectedBytes = 1000, .lostBytes = 9}, "связь в норме"},
      {{.frames = 100, .good = 97, .missing = 3, .expectedBytes = 1000, .lostBytes = 30},
       "потери 3 %"},
      {{.frames = 100, .good = 98, .damaged = 2, .expectedBytes = 1000}, "искажения 2 %"},
  };
  for (const Case& c : cases) EXPECT_EQ(HealthVerdict(c.counts), c.verdict);
}

TEST(LineHealth, CountingOffAndClearLeaveNothing) {
  LineHealth h;
  h.SetCounting(false);
  Exchange(h, 5, kSecond, 2, 2, true);
  EXPECT_TRUE(h.Addresses().empty());
  h.SetCounting(true);
  Exchange(h, 5, kSecond, 2, 2, true);
  EXPECT_EQ(h.Addresses(), std::vector<uint8_t>{5});
  h.Clear();
  EXPECT_TRUE(h.Addresses().empty());
  EXPECT_EQ(h.Device(5, HealthSpan::kLastMinute, kSecond).reply.count, 0);
}

}  // namespace
}  // namespace tvm
