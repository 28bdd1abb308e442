/*
 * Builds outgoing frames byte by byte in a ring and hands the oldest one out with its checksum. A
 * frame becomes visible by moving commit; the sender copies it with TakeOldestFrame and then frees
 * it with ReleaseOldestFrame.
 */
#include "link/tx_ring.h"

namespace tvm {

namespace {
constexpr int Wrap(int i) { return i & (kTxRingSize - 1); }
constexpr std::string_view kTxOverflow = "Переполнение команд ";
}  // namespace

void PushTxByte(TxRing& ring, uint8_t byte, const OverflowReport& report) {
  ring.bytes[Wrap(ring.commit + ring.pending)] = byte;
  ring.pending += 1;
  if (Wrap(ring.commit + ring.pending) == ring.read && report) report(kTxOverflow);
  // The length byte is the second one, so it is readable only once pending exceeds 1; a poll
  // (length 2) commits at its third byte.
  if (ring.pending > 1 && ring.pending > ring.bytes[Wrap(ring.commit + 1)]) {
    ring.commit = Wrap(ring.commit + ring.pending);
    ring.pending = 0;
  }
}

void PushPoll(TxRing& ring, uint8_t address, const OverflowReport& report) {
  PushTxByte(ring, address, report);
  PushTxByte(ring, 2, report);
  PushTxByte(ring, CommandCode(Cmd::kPoll), report);
}

int TakeOldestFrame(const TxRing& ring, TxFrameBuffer& frame) {
  frame[0] = ring.bytes[Wrap(ring.read)];
  const int length = ring.bytes[Wrap(ring.read + 1)];
  for (int i = 1; i <= length; ++i) frame[i] = ring.bytes[Wrap(ring.read + i)];
  frame[length + 1] = Checksum(frame.data(), length + 1);
  return length + 1;
}

void ReleaseOldestFrame(TxRing& ring) {
  const int length = ring.bytes[Wrap(ring.read + 1)];
  ring.read = Wrap(ring.read + length + 1);
}

}  // namespace tvm
