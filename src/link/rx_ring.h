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
  // The tail the engine judges in this tick: RxWrite as it was when the judging began, so that a
  // byte arriving meanwhile is part of the next look and every check sees the same bytes.
  int judged = 0;

  int Write() const { return write.load(std::memory_order_acquire); }
  // Fixes the tail to judge (engine side).
  void Snapshot() { judged = Write(); }
  // Number of bytes that arrived between the mark and the judged tail.
  int Arrived() const { return (judged - mark) & (kRxRingSize - 1); }
  // The k-th last byte of the judged tail (k = 1 is the last one).
  uint8_t Last(int k) const { return bytes[(judged - k) & (kRxRingSize - 1)]; }
  void Reset() {
    write.store(0, std::memory_order_release);
    mark = 0;
    judged = 0;
    DisarmReplyWake();
  }

  // The receive side's wake-up for a reply judged as soon as it is complete: the engine names
  // the RxWrite positions at which the reply would be whole (without and with the echo of the
  // frame), and the receive side notes when the tail reaches one of them.
  void ArmReplyWake(int withoutEcho, int withEcho) {
    wakeAt[0].store(withoutEcho & (kRxRingSize - 1), std::memory_order_relaxed);
    wakeAt[1].store(withEcho & (kRxRingSize - 1), std::memory_order_relaxed);
    wakeHit.store(false, std::memory_order_release);
  }
  void DisarmReplyWake() {
    wakeAt[0].store(-1, std::memory_order_relaxed);
    wakeAt[1].store(-1, std::memory_order_relaxed);
    wakeHit.store(false, std::memory_order_release);
  }
  // True once after the tail reached a wake position (receive side, after ReceiveBytes).
  bool TakeReplyWake() { return wakeHit.exchange(false, std::memory_order_acq_rel); }

  std::array<std::atomic<int>, 2> wakeAt{-1, -1};
  std::atomic<bool> wakeHit{false};
};

// Appends received bytes (receive side), noting a reply wake position reached. Returns how many
// times, after one of them, the four last bytes were the poll of bus address 0 (00 02 01 03): each
// must be answered with FF FF.
int ReceiveBytes(RxRing& ring, const uint8_t* data, size_t n);

// How many bytes the reply to `frame` has in its form (0: no reply is ever accepted).
int ExpectedReplyLength(const TxFrameBuffer& frame);

// How many of the bytes received since the send (RxMark .. the judged tail) are the echo of the
// frame itself: on a two-wire bus the PC hears its own frame before the reply.
int EchoLength(const RxRing& ring, const TxFrameBuffer& frame);

// Judges the bytes received since the send against the frame that was sent: after the echo,
// exactly as many bytes as the reply's form has, and they pass its check. A reply that lost a
// byte never borrows one from the reply before it, and one with a stray byte is not taken.
bool CheckReply(const RxRing& ring, const TxFrameBuffer& frame);

// The answer bytes of a read of `n` bytes: the n bytes before the last one, in order.
void CopyReadData(const RxRing& ring, int n, uint8_t* out);

}  // namespace tvm
