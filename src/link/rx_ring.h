// The ring of received bytes. The receive side only appends; the engine judges, at each tick,
// the tail of what arrived since the last send (RxMark .. RxWrite).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "link/frame.h"

namespace tvm {

inline constexpr int kRxRingSize = 2048;

struct RxRing {
  std::array<uint8_t, kRxRingSize> bytes{};
  std::atomic<int> write{0};  // RxWrite: advanced only by the receive side
  int mark = 0;               // RxMark: RxWrite when the engine last prepared a send

  int Write() const { return write.load(std::memory_order_acquire); }
  // Number of bytes that arrived since the mark.
  int Arrived() const { return (Write() - mark) & (kRxRingSize - 1); }
  // The k-th last byte received (k = 1 is the last one).
  uint8_t Last(int k) const { return bytes[(Write() - k) & (kRxRingSize - 1)]; }
  void Reset() {
    write.store(0, std::memory_order_release);
    mark = 0;
  }
};

// Appends received bytes (receive side). Returns true when, after any of them, the four last
// bytes were the poll of bus address 0 (00 02 01 03): the station must answer FF FF.
bool ReceiveBytes(RxRing& ring, const uint8_t* data, size_t n);

// Judges the tail of the ring against the frame that was sent. Call only when bytes arrived.
bool CheckReply(const RxRing& ring, const TxFrameBuffer& frame);

// The answer bytes of a read of `n` bytes: the n bytes before the last one, in order.
void CopyReadData(const RxRing& ring, int n, uint8_t* out);

}  // namespace tvm
