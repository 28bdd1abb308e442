// Production time: the system's local clock, and the tick timer for headless runs on a real port.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "base/clock.h"

namespace tvm {

class SystemClock final : public Clock {
 public:
  LocalTime LocalNow() const override;
  int64_t MonotonicMs() const override;
  int64_t MonotonicUs() const override;
};

// A repeating timer whose interval Arm replaces, driven by Run on the calling thread. Arm and
// Stop may be called from any thread.
class RealTimeTicks final : public TickSource {
 public:
  void Arm(int ms) override;
  void Stop() override;
  void Wake(int ms) override;
  // Calls `tick` at every expiry until `done` holds (checked after each tick) or `limitMs`
  // have passed; returns done().
  bool Run(const std::function<void()>& tick, const std::function<bool()>& done, int64_t limitMs);

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  std::mutex mutex_;
  std::condition_variable changed_;
  int intervalMs_ = 10;
  bool running_ = true;
  TimePoint deadline_ = std::chrono::steady_clock::now();
  std::optional<TimePoint> wake_;  // an extra expiry asked for by Wake
};

}  // namespace tvm
