// Injected time: a tick source that drives the engine and a clock for local and elapsed time.
#pragma once

#include <cstdint>

namespace tvm {

struct LocalTime {
  int year = 2000;  // full year
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 0;  // 0 = Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime LocalNow() const = 0;
  // Milliseconds on a monotonic scale (virtual in tests).
  virtual int64_t MonotonicMs() const = 0;
  // Microseconds on the same scale, for judging replies to the byte.
  virtual int64_t MonotonicUs() const { return MonotonicMs() * 1000; }
};

// The engine's timer. Arm replaces the pending interval; it may be called from the transmit
// thread, so implementations must be thread-safe.
class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual void Arm(int ms) = 0;
  virtual void Stop() = 0;
  // One extra expiry after `ms`, leaving the armed interval and its next expiry as they are:
  // the receive side calls it when a reply is complete. Thread-safe like Arm.
  virtual void Wake(int ms) = 0;
};

}  // namespace tvm
