#include "engine/fast_reply.h"

#include <algorithm>

#include "link/bus_vocabulary.h"

namespace tvm {

namespace {
// The receive side wakes the engine after a whole number of milliseconds: the guard rounded up.
constexpr int kReplyGuardMs = 3;
}  // namespace

void FastReplyTiming::FrameSent(const TxFrameBuffer& f, int length, int waitMs,
                                int replyTimeoutMs) {
  // The receive side wakes the engine when the reply is complete, with or without the echo;
  // after an acknowledged memory write the device may still be storing the bytes, so the extra
  // wait of the write stays.
  const CommandInfo& info = InfoOfCode(f[2]);
  const int reply = ExpectedReplyLength(f);
  wakeDelayMs_.store(kReplyGuardMs + (info.IsWrite() ? info.extraReplyMs : 0));
  const int mark = markAtSend_.load();
  if (reply > 0) rx_.ArmReplyWake(mark + reply, mark + length + reply);
  const int64_t now = clock_.MonotonicUs();
  sentUs_.store(now);
  dueUs_.store(now + int64_t{waitMs} * 1000);
  defaultDueUs_.store(now + int64_t{replyTimeoutMs} * 1000);
  ticks_.Arm(waitMs);
}

void FastReplyTiming::BytesArrived() {
  lastByteUs_.store(clock_.MonotonicUs());
  if (rx_.TakeReplyWake()) ticks_.Wake(wakeDelayMs_.load());
}

bool FastReplyTiming::ReplyReady(const TxFrameBuffer& f) {
  rx_.Snapshot();
  const int arrived = rx_.Arrived();
  // Bytes that so far repeat the frame may be its echo with the reply still to come.
  const int frameBytes = f[1] + 2;
  if (arrived < frameBytes + ExpectedReplyLength(f)) {
    bool echoSoFar = true;
    for (int i = 0; i < std::min(arrived, frameBytes) && echoSoFar; ++i)
      echoSoFar = rx_.bytes[(rx_.mark + i) & (kRxRingSize - 1)] == f[i];
    if (echoSoFar) return false;
  }
  if (!CheckReply(rx_, f)) return false;
  const CommandInfo& info = InfoOfCode(f[2]);
  const int64_t kept = info.IsWrite() ? int64_t{info.extraReplyMs} * 1000 : 0;
  if (clock_.MonotonicUs() < lastByteUs_.load() + kReplyGuardUs + kept) return false;
  tailFixed_ = true;
  return true;
}

bool FastReplyTiming::HoldsOn(bool workWaits) {
  // The pause leaves the tick timer as the frame's send armed it, so the tick comes at that very
  // moment, give or take the timer's millisecond.
  if (clock_.MonotonicUs() + 1000 < holdUntilUs_ && !workWaits) return true;
  holdUntilUs_ = 0;
  return false;
}

bool FastReplyTiming::PauseUntilDefaultDue() {
  const int64_t defaultDue = defaultDueUs_.load();
  if (clock_.MonotonicUs() >= defaultDue) return false;
  holdUntilUs_ = defaultDue;
  return true;
}

}  // namespace tvm
