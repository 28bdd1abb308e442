// Virtual time for tests and headless runs: events run in time order, one after the other,
// and a whole bus search takes milliseconds of real time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <vector>

#include "base/clock.h"

namespace tvm::sim {

class VirtualScheduler {
 public:
  using Action = std::function<void()>;

  int64_t NowUs() const { return nowUs_; }
  // Runs `action` at virtual time `us` (never before now).
  void At(int64_t us, Action action);
  void After(int64_t us, Action action) { At(nowUs_ + us, std::move(action)); }

  // Runs every event up to `us`, then sets the time to `us`.
  void RunUntil(int64_t us);
  void RunFor(int64_t us) { RunUntil(nowUs_ + us); }
  // Runs events until `done` holds or `limitUs` of virtual time have passed; returns `done()`.
  bool RunUntil(const std::function<bool()>& done, int64_t limitUs);
  // The time of the earliest event waiting to run; empty when none waits.
  std::optional<int64_t> NextEventUs() const {
    if (events_.empty()) return std::nullopt;
    return events_.top().us;
  }

 private:
  struct Event {
    int64_t us;
    uint64_t seq;
    Action action;
    bool operator>(const Event& o) const { return us != o.us ? us > o.us : seq > o.seq; }
  };
  bool RunOne(int64_t limitUs);

  int64_t nowUs_ = 0;
  uint64_t seq_ = 0;
  std::priority_queue<Event, std::vector<Event>, std::greater<Event>> events_;
};

// The tick timer in virtual time: a repeating tick whose interval every Arm replaces.
class VirtualTickSource final : public TickSource {
 public:
  VirtualTickSource(VirtualScheduler& scheduler, std::function<void()> onTick)
      : scheduler_(scheduler), onTick_(std::move(onTick)) {}
  void Arm(int ms) override;
  void Stop() override {
    ++generation_;
    ++stops_;
  }
  void Wake(int ms) override;
  int armedMs() const { return armedMs_; }

 private:
  void Schedule(uint64_t generation);

  VirtualScheduler& scheduler_;
  std::function<void()> onTick_;
  uint64_t generation_ = 0;
  uint64_t stops_ = 0;
  int armedMs_ = 0;
};

// Local time that starts at a fixed moment and follows the virtual scheduler.
class VirtualClock final : public Clock {
 public:
  VirtualClock(const VirtualScheduler& scheduler, LocalTime start)
      : scheduler_(scheduler), start_(start) {}
  LocalTime LocalNow() const override;
  int64_t MonotonicMs() const override { return scheduler_.NowUs() / 1000; }
  int64_t MonotonicUs() const override { return scheduler_.NowUs(); }

 private:
  const VirtualScheduler& scheduler_;
  LocalTime start_;
};

}  // namespace tvm::sim
