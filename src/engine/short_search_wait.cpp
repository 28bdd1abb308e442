#include "engine/short_search_wait.h"

#include <algorithm>

#include "link/bus_vocabulary.h"
#include "link/rx_ring.h"

namespace tvm {

namespace {
// The reply timeout of a poll (address, 2, 1, checksum): how long the line must be quiet after a
// late answer before the PC sends again.
constexpr int kPollReplyTimeoutMs = 104;
}  // namespace

bool ShortSearchWait::IsSearchPoll(const TxFrameBuffer& f) const {
  return f[2] == CommandCode(Cmd::kPoll) && s_.devices[f[0]].type == kTypeNone;
}

void ShortSearchWait::Reset() {
  suspects_.clear();
  repolls_.clear();
  resumeCursor_ = -1;
  oneAnswer_ = false;
  confirmPoll_ = 0;
  cleared_.clear();
  fullWaitPoll_ = 0;
}

int ShortSearchWait::WaitFor(const TxFrameBuffer& f, int searchWaitMs, int replyTimeoutMs) {
  const bool searchPoll =
      IsSearchPoll(f) && s_.linkFlags.Test(LF_SEARCH) && f[0] == s_.searchCursor;
  shortWait_ =
      searchPoll && searchWaitMs > 0 && searchWaitMs < replyTimeoutMs && f[0] != fullWaitPoll_;
  if (searchPoll && f[0] == fullWaitPoll_) fullWaitPoll_ = 0;
  return shortWait_ ? searchWaitMs : replyTimeoutMs;
}

bool ShortSearchWait::SettleLateBytes(bool& voided) {
  RxRing& rx = s_.rxRing;
  const TxFrameBuffer& f = s_.txFrame;
  timing_.FixTail();
  const int64_t now = clock_.MonotonicUs();
  const int64_t sentUs = timing_.sentUs();
  const int64_t lastByteUs = timing_.lastByteUs();
  const bool heard = rx.Arrived() > EchoLength(rx, f);
  // A search poll given up early whose answer may still be on its way when this frame went out:
  // what this frame heard may be that answer. An answer to another search poll has the same
  // form, so it is never taken as that poll's; a reply of another form is taken when it passes
  // its check.
  const bool searchPoll = IsSearchPoll(f);
  // Polls whose answer would have come before this frame went out are past doubt.
  std::erase_if(suspects_, [&](const auto& s) { return s.second <= sentUs; });
  if (!suspects_.empty() && heard && (searchPoll || !CheckReply(rx, f))) {
    // One good answer to this search poll came from its address or from one of the suspects,
    // not from both (two answers do not pass the check): once the answer is over and none of
    // the suspects can be answered any more (within the engine's millisecond), this address
    // alone is polled again, so that the search takes no longer than with the whole wait.
    // Anything else: nothing goes out until the line has been quiet for a poll's whole reply
    // timeout, and every poll in doubt is sent again.
    oneAnswer_ = searchPoll && CheckReply(rx, f);
    int64_t sendAt = lastByteUs + int64_t{kPollReplyTimeoutMs} * 1000;
    if (oneAnswer_) {
      int64_t lastDue = 0;
      for (const auto& suspect : suspects_) lastDue = std::max(lastDue, suspect.second);
      sendAt = std::max(lastByteUs + FastReplyTiming::kReplyGuardUs, lastDue - 1000);
    }
    if (now < sendAt) {
      timing_.ReleaseTail();
      ticks_.Arm(static_cast<int>((sendAt - now + 999) / 1000));
      return false;
    }
    voided = true;
    return true;
  }
  // A short search wait that heard something not yet a good reply waits the whole timeout.
  if (shortWait_ && heard && !CheckReply(rx, f)) {
    shortWait_ = false;
    const int64_t due = sentUs + int64_t{ReplyTimeout(f)} * 1000;
    timing_.MoveDue(due);
    timing_.ReleaseTail();
    if (now < due) {
      ticks_.Arm(static_cast<int>((due - now + 999) / 1000));
      return false;
    }
  }
  // An unanswered search poll given up early: an answer may still come.
  if (shortWait_ && !heard) suspects_.emplace_back(f[0], sentUs + int64_t{ReplyTimeout(f)} * 1000);
  return true;
}

void ShortSearchWait::VoidWindow() {
  // Every search poll that may have been answered is sent again with the whole wait, then the
  // search goes on where it was.
  const TxFrameBuffer& f = s_.txFrame;
  const bool searchPoll = IsSearchPoll(f);
  if (searchPoll && std::exchange(oneAnswer_, false)) {
    // One answer: this address is polled again, and what its answer says of the suspects
    // waits for that poll.
    for (const auto& suspect : suspects_) cleared_.push_back(suspect.first);
    confirmPoll_ = f[0];
  } else {
    for (const auto& suspect : suspects_) repolls_.push_back(suspect.first);
    for (const uint8_t address : cleared_) repolls_.push_back(address);
    cleared_.clear();
    confirmPoll_ = 0;
  }
  oneAnswer_ = false;
  if (searchPoll) repolls_.push_back(f[0]);
  suspects_.clear();
  if (resumeCursor_ < 0) resumeCursor_ = s_.linkFlags.Test(LF_SEARCH) ? s_.searchCursor : 0;
  if (!searchPoll) s_.linkFlags.Set(LF_RESEND);
}

void ShortSearchWait::ReplyJudged(bool replyOk, int arrived) {
  const TxFrameBuffer& f = s_.txFrame;
  const uint8_t address = f[0];
  if (f[2] != CommandCode(Cmd::kPoll) || address != confirmPoll_) return;
  confirmPoll_ = 0;
  if (replyOk) {
    // The address answered again: the answer heard before was its own, unless that was a
    // suspect's and this one comes late for the first poll. Then its answer to this poll is
    // still to come, before this poll's reply timeout: until then the suspects stay.
    const int64_t due = timing_.sentUs() + int64_t{ReplyTimeout(f)} * 1000;
    for (const uint8_t a : cleared_) suspects_.emplace_back(a, due);
  } else {
    // Silent: the answer heard before was a suspect's; all of them are polled again with the
    // whole wait, and this address too when what it sent was damaged.
    for (const uint8_t a : cleared_) repolls_.push_back(a);
    if (arrived > EchoLength(s_.rxRing, f)) repolls_.push_back(address);
  }
  cleared_.clear();
}

std::optional<uint8_t> ShortSearchWait::NextRepoll() {
  if (repolls_.empty()) return std::nullopt;
  const uint8_t address = repolls_.front();
  repolls_.pop_front();
  fullWaitPoll_ = address;
  return address;
}

std::optional<uint8_t> ShortSearchWait::TakeResume() {
  if (resumeCursor_ < 0) return std::nullopt;
  return static_cast<uint8_t>(std::exchange(resumeCursor_, -1));
}

}  // namespace tvm
