// The tick timer of the main window: a repeating Qt timer on the window thread whose interval every
// Arm replaces. The transmit worker re-arms it from its own thread; such calls are passed to
// the window thread, and of several calls the one made last wins, whichever thread made it.
#pragma once

#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>

#include "base/clock.h"

namespace tvm::ui {

class QtTickSource final : public TickSource {
 public:
  // Created on the window thread; `onTick` runs there at every expiry. Stop the threads that
  // call Arm before destroying it.
  explicit QtTickSource(std::function<void()> onTick);

  void Arm(int ms) override;
  void Stop() override;
  void Wake(int ms) override;

  // Window thread only.
  bool active() const { return timer_.isActive(); }
  int intervalMs() const { return timer_.interval(); }

 private:
  // Applies call number `seq` unless a later call has been applied already.
  void ApplyArm(uint64_t seq, int ms);
  void ApplyStop(uint64_t seq);
  bool OnWindowThread() const;

  QTimer timer_;
  std::function<void()> onTick_;
  std::atomic<uint64_t> lastSeq_{0};  // number of the latest call, from any thread
  uint64_t appliedSeq_ = 0;           // window thread: number of the call in effect
};

}  // namespace tvm::ui
