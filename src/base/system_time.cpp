/*
 * Reads the system clocks and drives a repeating timer. Arm, Stop and Wake change the shared
 * deadlines under the mutex and then notify; Run waits on the same condition variable and works
 * out the next expiry anew after each wake-up. Stop only pauses the ticks: Run goes on until its
 * condition holds or its time is up.
 */
#include "base/system_time.h"

#include <ctime>

namespace tvm {

LocalTime SystemClock::LocalNow() const {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // std::tm counts years from 1900 and months from 0.
  return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                   t.tm_min,         t.tm_sec,     t.tm_wday};
}

int64_t SystemClock::MonotonicMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t SystemClock::MonotonicUs() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void RealTimeTicks::Wake(int ms) {
  {
    std::lock_guard lock(mutex_);
    const TimePoint at = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The earliest request wins: with one due in 5 ms, a call for 20 ms changes nothing.
    if (!wake_ || at < *wake_) wake_ = at;
  }
  changed_.notify_all();
}

void RealTimeTicks::Arm(int ms) {
  {
    std::lock_guard lock(mutex_);
    intervalMs_ = ms;
    running_ = true;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  }
  changed_.notify_all();
}

void RealTimeTicks::Stop() {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  changed_.notify_all();
}

bool RealTimeTicks::Run(const std::function<void()>& tick, const std::function<bool()>& done,
                        int64_t limitMs) {
  const TimePoint limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    {
      std::unique_lock lock(mutex_);
      bool extra = false;
      for (;;) {
        const TimePoint now = std::chrono::steady_clock::now();
        // The condition may have come true during the wait, so it is asked once more. It runs with
        // the mutex held here and must not call Arm, Stop or Wake.
        if (now >= limit) return done();
        // When both are due the interval goes first, and the extra expiry stays pending for the
        // next round.
        if (running_ && now >= deadline_) break;
        if (running_ && wake_ && now >= *wake_) {
          extra = true;
          break;
        }
        TimePoint wake = running_ ? std::min(deadline_, limit) : limit;
        if (running_ && wake_) wake = std::min(wake, *wake_);
        changed_.wait_until(lock, wake);
      }
      // An extra expiry leaves the interval's own next expiry where it was.
      if (extra)
        wake_.reset();
      else
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs_);
    }
    // The mutex is released by now, so the tick may call Arm, Stop or Wake.
    tick();
  }
  return true;
}

}  // namespace tvm
