// The ring of frames waiting to be sent, stored back to back without their checksums.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "link/frame.h"

namespace tvm {

inline constexpr int kTxRingSize = 2048;

struct TxRing {
  std::array<uint8_t, kTxRingSize> bytes{};
  int read = 0;    // TxRead: start of the oldest frame not yet sent (advanced by the transmit side)
  int commit = 0;  // TxCommit: one past the last complete frame
  int pending = 0;  // TxPending: bytes of the frame under construction

  bool Empty() const { return read == commit; }
  void Reset() { read = commit = pending = 0; }
};

// Called with "Переполнение команд " when a push catches up with TxRead.
using OverflowReport = std::function<void(std::string_view)>;

// Appends one byte to the frame under construction; commits the frame once L + 1 bytes are in.
void PushTxByte(TxRing& ring, uint8_t byte, const OverflowReport& report);
// The bus poll: address, 2, 1.
void PushPoll(TxRing& ring, uint8_t address, const OverflowReport& report);

// Copies the oldest frame into `frame` in wire order with its checksum. Returns the number of
// bytes after the address byte (L + 1). Does not advance TxRead.
int TakeOldestFrame(const TxRing& ring, TxFrameBuffer& frame);
// Moves TxRead past the oldest frame (its length read again from the ring).
void ReleaseOldestFrame(TxRing& ring);

}  // namespace tvm
