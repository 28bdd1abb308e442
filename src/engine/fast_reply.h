// Fast mode's reply timing: the receive side wakes the engine as soon as the reply to the frame
// in flight is complete, and the reply is judged then when it passes its check and the line has
// been quiet for two byte times (plus the extra wait of a memory write). With nothing waiting the
// next frame still goes when the default mode would send it. It also keeps, in either mode,
// whether the RxRing's tail was fixed before the tick judged the reply.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/clock.h"
#include "link/frame.h"
#include "link/rx_ring.h"

namespace tvm {

class FastReplyTiming {
 public:
  FastReplyTiming(RxRing& rx, Clock& clock, TickSource& ticks)
      : rx_(rx), clock_(clock), ticks_(ticks) {}

  // The mode of the port while it is open; set before the receive side starts. Ends a pause.
  void Open(bool fast) {
    on_ = fast;
    holdUntilUs_ = 0;
  }
  bool on() const { return on_; }

  // Transmit side. Where the reply of the next frame starts in the RxRing, as the tick that
  // started the send set it (the COM button may move RxRing.mark meanwhile).
  void NoteMark(int mark) { markAtSend_.store(mark); }
  // The frame `f` of `length` bytes goes out now: the receive side is to wake the engine when
  // its reply is complete, the tick comes after `waitMs` and the default mode would judge it
  // after `replyTimeoutMs`. Arms the tick timer.
  void FrameSent(const TxFrameBuffer& f, int length, int waitMs, int replyTimeoutMs);
  // The frame's tick is to come at `dueUs` (monotonic us) instead.
  void MoveDue(int64_t dueUs) { dueUs_.store(dueUs); }

  // Receive side: bytes came in; wakes the engine when they complete the reply.
  void BytesArrived();

  // The tick: whether it comes before the frame in flight's own tick (the receive side woke it).
  bool Early() const { return clock_.MonotonicUs() + 1000 < dueUs_.load(); }
  // An early tick: whether the reply may be judged now (it is complete and good, and the guard
  // after it has passed). Fixes the tail it judged.
  bool ReplyReady(const TxFrameBuffer& f);

  // The RxRing's tail: fixed once for the tick (judging and the late-bytes check see the same
  // bytes), let go when the tick waits on, and fixed anew for judging unless it already was.
  void FixTail() {
    if (!tailFixed_) rx_.Snapshot();
    tailFixed_ = true;
  }
  void ReleaseTail() { tailFixed_ = false; }
  void FixTailForJudging() {
    if (!tailFixed_) rx_.Snapshot();
    tailFixed_ = false;
  }

  // The pause after a reply judged early with nothing waiting. `Paused`: one is running;
  // `HoldsOn`: it goes on (it ends when its time has come or when work waits);
  // `PauseUntilDefaultDue`: starts one when the default mode would still be waiting;
  // `EndPauseForWork`: a job was queued, a running pause ends at once.
  bool Paused() const { return holdUntilUs_ != 0; }
  bool HoldsOn(bool workWaits);
  bool PauseUntilDefaultDue();
  void EndPause() { holdUntilUs_ = 0; }
  void EndPauseForWork() {
    if (holdUntilUs_ != 0) ticks_.Wake(0);
  }

  // When the last frame went out and the last byte came in (monotonic us).
  int64_t sentUs() const { return sentUs_.load(); }
  int64_t lastByteUs() const { return lastByteUs_.load(); }

  // Two byte times (11 bits at 9600 baud each) of quiet line after a reply before it is taken as
  // complete, so that a longer, damaged reply is not judged on its first bytes.
  static constexpr int64_t kReplyGuardUs = 2 * 1146;

 private:
  RxRing& rx_;
  Clock& clock_;
  TickSource& ticks_;
  bool on_ = false;
  std::atomic<int64_t> sentUs_{0};
  std::atomic<int64_t> dueUs_{0};         // when the tick that judges the frame in flight comes
  std::atomic<int64_t> defaultDueUs_{0};  // when the default mode would judge it
  std::atomic<int64_t> lastByteUs_{0};
  // How long after a complete reply the receive side wakes the engine.
  std::atomic<int> wakeDelayMs_{0};
  std::atomic<int> markAtSend_{0};
  // The reply was judged early with nothing waiting: the next frame waits until then (0: no
  // pause).
  int64_t holdUntilUs_ = 0;
  bool tailFixed_ = false;
};

}  // namespace tvm
