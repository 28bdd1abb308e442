/*
 * Advances virtual time by running queued events, and drives a repeating tick and a local clock
 * from it. Time moves only as events run or a run reaches its limit, so callbacks see the time of
 * their own event.
 */
#include "sim/virtual_scheduler.h"

#include <algorithm>
#include <ctime>

namespace tvm::sim {

void VirtualScheduler::At(int64_t us, Action action) {
  // seq_ keeps events of equal time in the order they were added.
  events_.push(Event{std::max(us, nowUs_), seq_++, std::move(action)});
}

bool VirtualScheduler::RunOne(int64_t limitUs) {
  if (events_.empty() || events_.top().us > limitUs) return false;
  Event event = events_.top();
  events_.pop();
  nowUs_ = event.us;
  event.action();
  return true;
}

void VirtualScheduler::RunUntil(int64_t us) {
  while (RunOne(us)) {
  }
  nowUs_ = std::max(nowUs_, us);
}

bool VirtualScheduler::RunUntil(const std::function<bool()>& done, int64_t limitUs) {
  const int64_t limit = nowUs_ + limitUs;
  while (!done()) {
    if (!RunOne(limit)) {
      nowUs_ = std::max(nowUs_, limit);
      return done();
    }
  }
  return true;
}

void VirtualTickSource::Arm(int ms) {
  armedMs_ = ms;
  Schedule(++generation_);
}

// Like a window timer, the tick repeats with the last interval until it is armed anew.
void VirtualTickSource::Schedule(uint64_t generation) {
  scheduler_.After(int64_t{armedMs_} * 1000, [this, generation] {
    if (generation != generation_) return;
    // Queued before onTick_ runs, so an Arm or Stop inside the callback raises generation_ and
    // outdates this repeat.
    Schedule(generation);
    onTick_();
  });
}

void VirtualTickSource::Wake(int ms) {
  scheduler_.After(int64_t{ms} * 1000, [this, stops = stops_] {
    if (stops == stops_) onTick_();
  });
}

LocalTime VirtualClock::LocalNow() const {
  std::tm t{};
  t.tm_year = start_.year - 1900;
  t.tm_mon = start_.month - 1;
  t.tm_mday = start_.day;
  t.tm_hour = start_.hour;
  t.tm_min = start_.minute;
  // May exceed 59; timegm carries it over: 50 + 75 gives 125, two minutes and 5 seconds.
  t.tm_sec = start_.second + static_cast<int>(scheduler_.NowUs() / 1000000);
  t.tm_isdst = 0;
  const time_t seconds = timegm(&t);
  std::tm out{};
  gmtime_r(&seconds, &out);
  return LocalTime{out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour,
                   out.tm_min,         out.tm_sec,     out.tm_wday};
}

}  // namespace tvm::sim
