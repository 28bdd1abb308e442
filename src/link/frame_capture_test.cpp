/*
 * Writes captures to a temporary file, reads the bytes back through a small pcapng reader and
 * compares them with what the observer calls were given. Parse checks the block framing and
 * gathers what the tests look at into Parsed, decoding fields with U32 and U16. The capture object
 * is destroyed before ReadAll runs, while the test owns the file and closes it afterwards.
 */
#include "link/frame_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace tvm {
namespace {

// Reads little-endian, so the bytes 06 00 00 00 give 6. There is no bounds check: the caller must
// know that four bytes are there from `at` on.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

struct Packet {
  uint64_t us = 0;
  std::vector<uint8_t> data;
  uint32_t flags = 0;
};

struct Parsed {
  std::vector<uint32_t> blockTypes;
  uint16_t linkType = 0;
  // -1 stands for a missing option, since a byte read from the file can't give it.
  int tsResol = -1;
  std::vector<Packet> packets;
  std::vector<std::string> statisticsComments;  // of the Interface Statistics Blocks
  bool wellFormed = true;
};

// Walks the blocks as a reader does: every block's two length fields agree and are a
// multiple of 4, and the blocks fill the file exactly.
Parsed Parse(const std::vector<uint8_t>& b) {
  Parsed p;
  size_t at = 0;
  while (at < b.size()) {
    if (at + 12 > b.size()) return p.wellFormed = false, p;
    const uint32_t type = U32(b, at), length = U32(b, at + 4);
    // The order matters: the length must be at least 12 and end inside the file before its
    // trailing copy is read. A length of 0 would also keep the loop in place.
    if (length % 4 != 0 || length < 12 || at + length > b.size() ||
        U32(b, at + length - 4) != length)
      return p.wellFormed = false, p;
    p.blockTypes.push_back(type);
    auto options = [&](size_t from, auto&& onOption) {
      for (size_t o = from; o + 4 <= at + length - 4;) {
        const uint16_t code = U16(b, o), n = U16(b, o + 2);
        if (code == 0) break;
        onOption(code, o + 4, n);
        // `n` leaves out the padding to a multiple of 4: a one-byte value takes 4 + 4 bytes, a
        // five-byte one 4 + 8.
        o += 4 + (n + 3u) / 4 * 4;
      }
    };
    if (type == 1) {
      p.linkType = U16(b, at + 8);
      options(at + 16, [&](uint16_t code, size_t v, uint16_t) {
        if (code == 9) p.tsResol = b[v];
      });
    } else if (type == 6) {
      Packet packet;
      packet.us = static_cast<uint64_t>(U32(b, at + 12)) << 32 | U32(b, at + 16);
      const uint32_t captured = U32(b, at + 20);
      EXPECT_EQ(U32(b, at + 24), captured);
      packet.data.assign(b.begin() + static_cast<long>(at + 28),
                         b.begin() + static_cast<long>(at + 28 + captured));
      // Options follow the padded data: 6 bytes take up 8, so the options begin 36 bytes into the
      // block.
      options(at + 28 + (captured + 3) / 4 * 4, [&](uint16_t code, size_t v, uint16_t) {
        if (code == 2) packet.flags = U32(b, v);
      });
      p.packets.push_back(packet);
    } else if (type == 5) {
      EXPECT_EQ(U32(b, at + 8), 0u);  // the bus interface
      options(at + 20, [&](uint16_t code, size_t v, uint16_t n) {
        if (code == 1) p.statisticsComments.emplace_back(b.begin() + v, b.begin() + v + n);
      });
    }
    at += length;
  }
  return p;
}

std::vector<uint8_t> ReadAll(std::FILE* f) {
  // The stream was last written to, and C requires a flush or a repositioning before it is read;
  // rewind provides that too.
  std::rewind(f);
  std::vector<uint8_t> bytes;
  // `c` is an int so that a data byte of 0xFF, which the first test writes, is not taken for EOF.
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

TEST(PcapngCapture, FramesAndReplyWindowsAsDirectedPacketsOfLinkTypeUser0) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    int64_t wall = 1'800'000'000'000'000;
    PcapngCapture capture(f, [&wall] { return wall; });
    const uint8_t poll[] = {0x05, 0x02, 0x01, 0x06};
    const uint8_t reply[] = {0x05, 0x02, 0x01, 0x06, 0x40, 0x40};  // echo, then the status
    const uint8_t answer[] = {0xFF, 0xFF};
    capture.OnFrameSent(10, poll, 4);
    wall += 5'000'000;  // the wall clock moves on; the packets follow the engine's times
    capture.OnReplyBytes(114, reply, 6);
    capture.OnHostPollAnswer(150, answer, 2);
    capture.OnReplyBytes(218, nullptr, 0);  // nothing came
    // The port was closed and opened again: the engine's times start at 0 once more.
    capture.OnFrameSent(3, poll, 4);
    EXPECT_TRUE(capture.ok());
  }
  const Parsed p = Parse(ReadAll(f));
  std::fclose(f);
  ASSERT_TRUE(p.wellFormed);
  EXPECT_EQ(p.blockTypes, (std::vector<uint32_t>{0x0A0D0D0A, 1, 6, 6, 6, 6, 6}));
  EXPECT_EQ(p.linkType, 147);
  EXPECT_EQ(p.tsResol, 6);
  ASSERT_EQ(p.packets.size(), 5u);
  // The first packet ties engine time 10 ms to the wall clock, so engine time 0 lies 10,000 us
  // earlier.
  const uint64_t base = 1'800'000'000'000'000 - 10'000;
  EXPECT_EQ(p.packets[0].us, base + 10'000);
  EXPECT_EQ(p.packets[0].data, (std::vector<uint8_t>{0x05, 0x02, 0x01, 0x06}));
  EXPECT_EQ(p.packets[0].flags, PcapngCapture::kOutbound);
  EXPECT_EQ(p.packets[1].us - p.packets[0].us, 104'000u);
  EXPECT_EQ(p.packets[1].data.size(), 6u);
  EXPECT_EQ(p.packets[1].flags, PcapngCapture::kInbound);
  EXPECT_EQ(p.packets[2].data, (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(p.packets[2].flags, PcapngCapture::kOutbound);
  EXPECT_TRUE(p.packets[3].data.empty());
  EXPECT_EQ(p.packets[3].flags, PcapngCapture::kInbound);
  EXPECT_GT(p.packets[4].us, p.packets[3].us) << "a reopened port keeps the times running on";
  // Engine time 3 is below the previous 218, so a new base comes from the wall clock, by now
  // 5,000,000 us further on, and the packet lands exactly on it.
  EXPECT_EQ(p.packets[4].us, 1'800'000'005'000'000u);
}

TEST(PcapngCapture, TheSummaryIsTheLastBlocksCommentCutAtLineEnds) {
  struct Case {
    std::string text;
    size_t comments;
  } cases[] = {
      {"Состояние линии\n5 Z90: кадров 10 — связь в норме\n", 1},
      // Longer than one option holds: cut after a line.
      {std::string(59990, 'a') + "\n" + std::string(100, 'b') + "\n", 2},
  };
  // The second text has 59,991 + 101 = 60,092 bytes, so the split is expected before the 65,535
  // that an option's 16-bit length could express.
  for (const Case& c : cases) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
      PcapngCapture capture(f, [] { return int64_t{1'800'000'000'000'000}; });
      const uint8_t poll[] = {0x05, 0x02, 0x01, 0x06};
      capture.OnFrameSent(10, poll, 4);
      capture.WriteSummary(c.text);
      capture.OnReplyBytes(20, poll, 4);  // after the summary: not written
      capture.WriteSummary("again");      // nor a second summary
      EXPECT_TRUE(capture.ok());
    }
    const Parsed p = Parse(ReadAll(f));
    std::fclose(f);
    ASSERT_TRUE(p.wellFormed);
    EXPECT_EQ(p.blockTypes, (std::vector<uint32_t>{0x0A0D0D0A, 1, 6, 5}));
    ASSERT_EQ(p.statisticsComments.size(), c.comments);
    std::string joined;
    for (const std::string& comment : p.statisticsComments) {
      EXPECT_EQ(comment.back(), '\n');
      joined += comment;
    }
    EXPECT_EQ(joined, c.text);
  }
}

TEST(PcapngCapture, AFileThatCannotBeOpenedSaysWhy) {
  // Create hands back an object even when opening fails, so that the reason can be read from it.
  const auto capture = PcapngCapture::Create("/nonexistent-dir/x.pcapng");
  EXPECT_FALSE(capture->ok());
  EXPECT_EQ(capture->error(), ENOENT);
  const uint8_t poll[] = {0x05, 0x02, 0x01, 0x06};
  capture->OnFrameSent(10, poll, 4);  // goes nowhere, harmlessly
  EXPECT_FALSE(capture->Close());
}

}  // namespace
}  // namespace tvm
