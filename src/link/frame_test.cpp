#include "link/frame.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "link/rx_ring.h"
#include "link/tx_ring.h"

namespace tvm {
namespace {

std::vector<uint8_t> PushAndTake(TxRing& ring, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) PushTxByte(ring, b, nullptr);
  TxFrameBuffer frame{};
  const int n = TakeOldestFrame(ring, frame);
  ReleaseOldestFrame(ring);
  return {frame.begin(), frame.begin() + n + 1};
}

TEST(TxRing, PollToFiveHasChecksumSix) {
  TxRing ring;
  PushPoll(ring, 0x05, nullptr);
  TxFrameBuffer frame{};
  ASSERT_EQ(TakeOldestFrame(ring, frame), 3);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 4),
            (std::vector<uint8_t>{0x05, 0x02, 0x01, 0x06}));
}

TEST(TxRing, FrameCommitsOnlyAfterItsLastByte) {
  TxRing ring;
  const uint8_t status[] = {5, 5, 2, 3, 120, 0};
  for (int i = 0; i < 5; ++i) {
    PushTxByte(ring, status[i], nullptr);
    EXPECT_TRUE(ring.Empty()) << "committed after byte " << i + 1;
  }
  PushTxByte(ring, status[5], nullptr);
  EXPECT_FALSE(ring.Empty());
  EXPECT_EQ(ring.commit, 6);
  EXPECT_EQ(ring.pending, 0);
  TxFrameBuffer frame{};
  TakeOldestFrame(ring, frame);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 7),
            (std::vector<uint8_t>{0x05, 0x05, 0x02, 0x03, 0x78, 0x00, 0x79}));
}

TEST(TxRing, FrameWrappingTheEndGoesOutIntact) {
  TxRing ring;
  ring.read = ring.commit = 2046;  // address at 2046, length byte at 2047, command at 0
  const auto frame = PushAndTake(ring, {5, 5, 2, 3, 120, 0});
  EXPECT_EQ(frame, (std::vector<uint8_t>{0x05, 0x05, 0x02, 0x03, 0x78, 0x00, 0x79}));
  EXPECT_EQ(ring.read, 4);
  EXPECT_TRUE(ring.Empty());
}

TEST(TxRing, OverflowIsReportedAndTheByteStays) {
  TxRing ring;
  ring.read = 10;
  ring.commit = 8;
  std::vector<std::string> reports;
  auto report = [&](std::string_view text) { reports.emplace_back(text); };
  PushTxByte(ring, 0x42, report);
  EXPECT_TRUE(reports.empty());
  PushTxByte(ring, 0x43, report);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "Переполнение команд ");
  EXPECT_EQ(ring.bytes[9], 0x43);
}

TEST(ReplyTimeout, WorkedTimings) {
  struct Case {
    std::vector<uint8_t> frame;  // address, length, command, payload...
    int ms;
  };
  std::vector<uint8_t> extWrite = {5, 69, 7, 0, 0, 0};
  extWrite.resize(70, 0);
  const Case cases[] = {
      {{5, 2, 1}, 104},                           // poll
      {{5, 5, 2, 3, 120, 0}, 111},                // Z90 status request
      {{5, 5, 4, 64, 0, 0}, 181},                 // 64-byte ParamMemory read, long form
      {extWrite, 781},                            // 64-byte ExtMemory write
      {{5, 6, 6, 64, 0, 0, 0}, 209},              // 64-byte ExtMemory read
      {{5, 4, 8, 64, 0}, 106},                    // RegMemory read: no addition
      {{5, 10, 9, 0, 1, 2, 3, 4, 5, 6, 7}, 113},  // RegMemory write: no addition
      {{5, 3, 24, 1}, 105},                       // a command keeps the base value
  };
  for (const Case& c : cases) {
    TxFrameBuffer f{};
    std::copy(c.frame.begin(), c.frame.end(), f.begin());
    EXPECT_EQ(ReplyTimeout(f), c.ms) << "command " << int(c.frame[2]);
  }
}

TEST(ReplyCheckTable, KindsOfEveryListedCode) {
  const std::pair<std::vector<int>, ReplyCheck> groups[] = {
      {{0, 3, 5, 7, 9, 10, 16, 17, 18, 19, 20, 24, 29, 31, 66, 228, 230, 231, 232, 236, 239},
       ReplyCheck::kChecksumEcho},
      {{1, 30, 32, 36, 38, 40, 42, 44, 46, 48, 58, 60, 65, 229}, ReplyCheck::kRepeatedByte},
      {{37, 39, 41, 43, 45, 47, 59}, ReplyCheck::kByteRead},
      {{2, 4, 6, 8}, ReplyCheck::kDataRead},
      {{11, 12, 15, 21, 23, 67, 227, 233, 235, 240, 255}, ReplyCheck::kNone},
  };
  for (const auto& [codes, check] : groups)
    for (int code : codes) EXPECT_EQ(ReplyCheckFor(code), check) << "code " << code;
}

class ReplyCheckTest : public ::testing::Test {
 protected:
  // The bytes received after a send: the window the next tick judges.
  void Receive(std::initializer_list<uint8_t> bytes) {
    rx.mark = rx.Write();
    const std::vector<uint8_t> v(bytes);
    ReceiveBytes(rx, v.data(), v.size());
    rx.Snapshot();
  }
  void Frame(std::initializer_list<uint8_t> bytes) {
    frame = {};
    std::copy(bytes.begin(), bytes.end(), frame.begin());
    frame[frame[1] + 1] = Checksum(frame.data(), frame[1] + 1);
  }
  RxRing rx;
  TxFrameBuffer frame{};
};

TEST_F(ReplyCheckTest, DataReadOfThreeBytes) {
  Frame({5, 5, 2, 3, 0, 1});
  Receive({0x11, 0x22, 0x33, 0x00});
  EXPECT_TRUE(CheckReply(rx, frame));
  Receive({0x11, 0x22, 0x33, 0x01});
  EXPECT_FALSE(CheckReply(rx, frame));
}

TEST_F(ReplyCheckTest, DataReadOfZeroBytesNeedsALastZero) {
  Frame({5, 5, 4, 0, 0, 0});
  Receive({0x00});
  EXPECT_TRUE(CheckReply(rx, frame));
  Receive({0x01});
  EXPECT_FALSE(CheckReply(rx, frame));
}

TEST_F(ReplyCheckTest, PollAnsweredWithStatus) {
  Frame({5, 2, 1});
  Receive({0x40, 0x40});
  EXPECT_TRUE(CheckReply(rx, frame));
  EXPECT_EQ(rx.Last(2), 0x40);
}

TEST_F(ReplyCheckTest, ChecksumEchoAndByteRead) {
  Frame({5, 3, 24, 2});
  Receive({frame[4]});
  EXPECT_TRUE(CheckReply(rx, frame));
  Receive({uint8_t(frame[4] ^ 1)});
  EXPECT_FALSE(CheckReply(rx, frame));
  Frame({5, 3, 37, 1});
  Receive({0x2A, 0x05, 0x2A ^ 0x05});
  EXPECT_TRUE(CheckReply(rx, frame));
  Receive({0x2A, 0x05, 0x2A});
  EXPECT_FALSE(CheckReply(rx, frame));
}

// A reply is judged on the bytes of its own window: one byte short fails in every form, even
// when the bytes before the window would complete it, and so does a stray byte in front.
TEST_F(ReplyCheckTest, AReplyShortOrLongByOneByteFailsInEveryForm) {
  struct Case {
    std::initializer_list<uint8_t> frame;
    std::array<uint8_t, 4> reply;  // a good reply; 0 bytes: the frame's checksum
    int length;
  };
  const Case cases[] = {
      {{5, 3, 24, 2}, {}, 1},                             // checksum echo
      {{5, 2, 1}, {0x40, 0x40}, 2},                       // repeated byte
      {{5, 3, 37, 1}, {0x2A, 0x05, 0x2A ^ 0x05}, 3},      // one-byte read
      {{5, 5, 2, 3, 0, 1}, {0x11, 0x22, 0x33, 0x00}, 4},  // data read
  };
  for (const Case& c : cases) {
    Frame(c.frame);
    std::array<uint8_t, 4> good = c.reply;
    if (c.length == 1) good[0] = frame[frame[1] + 1];
    const int frameBytes = frame[1] + 2;
    // A window of `skip` leading bytes dropped, `extra` copies of the last byte in front, and
    // the echo of the frame first when `echo`.
    auto judge = [&](int skip, int extra, bool echo) {
      std::vector<uint8_t> bytes;
      if (echo) bytes.insert(bytes.end(), frame.begin(), frame.begin() + frameBytes);
      for (int i = 0; i < extra; ++i) bytes.push_back(good[c.length - 1]);
      for (int i = skip; i < c.length; ++i) bytes.push_back(good[i]);
      rx.mark = rx.Write();
      ReceiveBytes(rx, bytes.data(), bytes.size());
      rx.Snapshot();
      return CheckReply(rx, frame);
    };
    // The previous window left the same bytes in the ring: a short reply must not borrow them.
    EXPECT_TRUE(judge(0, 0, false)) << "code " << int(frame[2]);
    EXPECT_FALSE(judge(1, 0, false)) << "short, code " << int(frame[2]);
    EXPECT_FALSE(judge(0, 1, false)) << "long, code " << int(frame[2]);
    // On a two-wire bus the echo of the frame comes first and is not part of the reply.
    EXPECT_TRUE(judge(0, 0, true)) << "echoed, code " << int(frame[2]);
    EXPECT_FALSE(judge(1, 0, true)) << "echoed and short, code " << int(frame[2]);
  }
}

TEST_F(ReplyCheckTest, BytesArrivingWhileATickJudgesAreLeftForTheNextLook) {
  Frame({5, 2, 1});
  Receive({0x40, 0x40});
  const uint8_t late[] = {0x17};
  ReceiveBytes(rx, late, 1);  // arrives after the tick fixed its tail
  EXPECT_TRUE(CheckReply(rx, frame));
  EXPECT_EQ(rx.Last(2), 0x40);
  EXPECT_EQ(rx.Arrived(), 2 + 0) << "counted up to the judged tail";
}

TEST_F(ReplyCheckTest, NoCheckNeverPasses) {
  Frame({5, 3, 11, 0});
  for (int value = 0; value < 256; ++value) {
    Receive({uint8_t(value), uint8_t(value), frame[4]});
    EXPECT_FALSE(CheckReply(rx, frame));
  }
}

TEST_F(ReplyCheckTest, ReplyWrappingTheRingIsJudgedAndCopied) {
  Frame({5, 5, 2, 3, 0, 1});
  rx.write.store(kRxRingSize - 2);
  rx.mark = kRxRingSize - 2;
  rx.Snapshot();
  Receive({0x11, 0x22, 0x33, 0x00});
  EXPECT_EQ(rx.Write(), 2);
  EXPECT_EQ(rx.Arrived(), 4);
  EXPECT_TRUE(CheckReply(rx, frame));
  uint8_t data[3] = {};
  CopyReadData(rx, 3, data);
  EXPECT_EQ(data[0], 0x11);
  EXPECT_EQ(data[1], 0x22);
  EXPECT_EQ(data[2], 0x33);
}

TEST(HostPoll, PatternFoundAlsoWhenSplitOverTwoReads) {
  RxRing rx;
  const uint8_t whole[] = {0x00, 0x02, 0x01, 0x03};
  EXPECT_EQ(ReceiveBytes(rx, whole, 4), 1);
  const uint8_t first[] = {0x44, 0x00, 0x02};
  const uint8_t second[] = {0x01, 0x03, 0x55};
  EXPECT_EQ(ReceiveBytes(rx, first, 3), 0);
  EXPECT_EQ(ReceiveBytes(rx, second, 3), 1);
  const uint8_t other[] = {0x00, 0x02, 0x01, 0x04};
  EXPECT_EQ(ReceiveBytes(rx, other, 4), 0);
  const uint8_t twice[] = {0x00, 0x02, 0x01, 0x03, 0x00, 0x02, 0x01, 0x03};
  EXPECT_EQ(ReceiveBytes(rx, twice, 8), 2) << "each poll of address 0 gets its answer";
}

}  // namespace
}  // namespace tvm
