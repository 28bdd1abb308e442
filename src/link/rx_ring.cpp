#include "link/rx_ring.h"

namespace tvm {

bool ReceiveBytes(RxRing& ring, const uint8_t* data, size_t n) {
  bool hostPoll = false;
  int w = ring.write.load(std::memory_order_relaxed);
  for (size_t i = 0; i < n; ++i) {
    ring.bytes[w] = data[i];
    w = (w + 1) & (kRxRingSize - 1);
    ring.write.store(w, std::memory_order_release);
    if (ring.Last(4) == 0x00 && ring.Last(3) == 0x02 && ring.Last(2) == 0x01 &&
        ring.Last(1) == 0x03)
      hostPoll = true;
  }
  return hostPoll;
}

bool CheckReply(const RxRing& ring, const TxFrameBuffer& frame) {
  switch (ReplyCheckFor(frame[2])) {
    case ReplyCheck::kChecksumEcho:
      return ring.Last(1) == frame[frame[1] + 1];
    case ReplyCheck::kRepeatedByte:
      return ring.Last(1) == ring.Last(2);
    case ReplyCheck::kByteRead:
      return ring.Last(1) == (ring.Last(2) ^ ring.Last(3));
    case ReplyCheck::kDataRead: {
      uint8_t x = ring.Last(1);
      for (int k = 2; k <= frame[3] + 1; ++k) x ^= ring.Last(k);
      return x == 0;
    }
    case ReplyCheck::kNone:
      break;
  }
  return false;
}

void CopyReadData(const RxRing& ring, int n, uint8_t* out) {
  for (int i = 0; i < n; ++i) out[i] = ring.Last(n + 1 - i);
}

}  // namespace tvm
