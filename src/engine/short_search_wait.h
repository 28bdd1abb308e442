// Fast mode's short search wait: a search poll of an address where no device is known may be
// given up after `SearchOptions::searchWaitMs` instead of its whole reply timeout. Such a poll
// stays in doubt until its answer could no longer arrive; bytes arriving in that time void the
// window of the frame that heard them, and the polls in doubt are sent again with the whole
// wait before the search goes on where it was.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "engine/fast_reply.h"
#include "engine/session.h"

namespace tvm {

class ShortSearchWait {
 public:
  ShortSearchWait(Session& s, TickSource& ticks, Clock& clock, FastReplyTiming& timing)
      : s_(s), ticks_(ticks), clock_(clock), timing_(timing) {}

  // A new search: nothing is in doubt.
  void Reset();
  // The wait of the frame `f` going out (the short one for a search poll, unless the search
  // polls that address again with the whole wait).
  int WaitFor(const TxFrameBuffer& f, int searchWaitMs, int replyTimeoutMs);
  // Bytes arrived while a search poll given up early may still have been answered: false when
  // the tick must wait for the line to be quiet first; `voided` when the window of the frame in
  // flight is void.
  bool SettleLateBytes(bool& voided);
  // The window of the frame in flight is void: its bytes may be a late answer. The polls in
  // doubt are polled again; a frame other than a search poll is sent again, charged nothing.
  void VoidWindow();
  // The reply to the frame in flight was judged: a poll sent to tell whose answer was heard
  // settles the polls it was in doubt with.
  void ReplyJudged(bool replyOk, int arrived);
  // Polls again or a search to go on with are waiting.
  bool Waits() const { return !repolls_.empty() || resumeCursor_ >= 0 || confirmPoll_ != 0; }
  // The next address to poll again with the whole wait, if any.
  std::optional<uint8_t> NextRepoll();
  // Where the search goes on after the polls again (0: it had ended), if it is to.
  std::optional<uint8_t> TakeResume();

 private:
  bool IsSearchPoll(const TxFrameBuffer& f) const;

  Session& s_;
  TickSource& ticks_;
  Clock& clock_;
  FastReplyTiming& timing_;
  bool shortWait_ = false;  // the frame in flight is a search poll with the short wait
  // Search polls given up early whose answer may still arrive (address, until when), the
  // addresses the search polls again with the whole wait, and where it goes on after them (-1:
  // nowhere).
  std::vector<std::pair<uint8_t, int64_t>> suspects_;
  std::deque<uint8_t> repolls_;
  int resumeCursor_ = -1;
  // A search poll that heard one good answer while suspects were open: whether the window
  // being voided is such a one, the address polled again to tell whose answer it was, and the
  // suspects its answer clears.
  bool oneAnswer_ = false;
  uint8_t confirmPoll_ = 0;
  std::vector<uint8_t> cleared_;
  uint8_t fullWaitPoll_ = 0;  // the search poll that gets the whole wait
};

}  // namespace tvm
