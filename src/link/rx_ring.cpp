/*
 * Stores received bytes in a power-of-two ring and decides whether those since the mark are the
 * reply to a sent frame. ReceiveBytes moves the write index; the judging functions read the tail
 * fixed by Snapshot, which must be taken first. CheckReply gets the reply's length from the
 * request code, discounts an echo and applies the matching check.
 */
#include "link/rx_ring.h"

namespace tvm {

int ReceiveBytes(RxRing& ring, const uint8_t* data, size_t n) {
  int hostPolls = 0;
  int w = ring.write.load(std::memory_order_relaxed);
  // The mask also wraps negative offsets: w = 1 and k = 4 give index 2045.
  auto last = [&ring, &w](int k) { return ring.bytes[(w - k) & (kRxRingSize - 1)]; };
  for (size_t i = 0; i < n; ++i) {
    ring.bytes[w] = data[i];
    w = (w + 1) & (kRxRingSize - 1);
    // Published byte by byte, after the byte is stored, so a reader of the index finds the data
    // and no wake position is skipped.
    ring.write.store(w, std::memory_order_release);
    if (w == ring.wakeAt[0].load(std::memory_order_relaxed) ||
        w == ring.wakeAt[1].load(std::memory_order_relaxed))
      ring.wakeHit.store(true, std::memory_order_release);
    if (last(4) == 0x00 && last(3) == 0x02 && last(2) == 0x01 && last(1) == 0x03) ++hostPolls;
  }
  return hostPolls;
}

int ExpectedReplyLength(const TxFrameBuffer& frame) {
  switch (ReplyCheckFor(frame[2])) {
    case ReplyCheck::kChecksumEcho:
      return 1;
    case ReplyCheck::kRepeatedByte:
      return 2;
    case ReplyCheck::kByteRead:
      return 3;
    case ReplyCheck::kDataRead:
      return frame[3] + 1;
    case ReplyCheck::kNone:
      break;
  }
  return 0;
}

int EchoLength(const RxRing& ring, const TxFrameBuffer& frame) {
  const int frameBytes = frame[1] + 2;  // address, length byte, request and checksum
  if (ring.Arrived() < frameBytes) return 0;
  for (int i = 0; i < frameBytes; ++i)
    if (ring.bytes[(ring.mark + i) & (kRxRingSize - 1)] != frame[i]) return 0;
  return frameBytes;
}

bool CheckReply(const RxRing& ring, const TxFrameBuffer& frame) {
  const int expected = ExpectedReplyLength(frame);
  if (expected == 0 || ring.Arrived() - EchoLength(ring, frame) != expected) return false;
  switch (ReplyCheckFor(frame[2])) {
    case ReplyCheck::kChecksumEcho:
      return ring.Last(1) == frame[frame[1] + 1];
    case ReplyCheck::kRepeatedByte:
      return ring.Last(1) == ring.Last(2);
    case ReplyCheck::kByteRead:
      return ring.Last(1) == (ring.Last(2) ^ ring.Last(3));
    case ReplyCheck::kDataRead: {
      uint8_t x = ring.Last(1);
      // XOR over data and check byte must give 0: data 1, 2 carries 3.
      for (int k = 2; k <= frame[3] + 1; ++k) x ^= ring.Last(k);
      return x == 0;
    }
    case ReplyCheck::kNone:
      break;
  }
  return false;
}

void CopyReadData(const RxRing& ring, int n, uint8_t* out) {
  // For n = 2 this takes Last(3), then Last(2).
  for (int i = 0; i < n; ++i) out[i] = ring.Last(n + 1 - i);
}

}  // namespace tvm
