/*
 * Carries out Arm and Stop on the thread that owns the timer, directly when called there and
 * otherwise through its event queue. Both draw numbers from one atomic counter, and the apply step
 * compares them to drop overtaken calls. Wake bypasses this numbering.
 */
#include "ui/qt_tick_source.h"

#include <QThread>
#include <utility>

namespace tvm::ui {

QtTickSource::QtTickSource(std::function<void()> onTick) : onTick_(std::move(onTick)) {
  // Millisecond accuracy: a coarse timer may fire early and judge a reply before it is complete.
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setSingleShot(false);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
    if (onTick_) onTick_();
  });
}

bool QtTickSource::OnWindowThread() const { return QThread::currentThread() == timer_.thread(); }

void QtTickSource::Arm(int ms) {
  // Numbered before queueing, so the order is that of the calls, not of their delivery.
  const uint64_t seq = ++lastSeq_;
  if (OnWindowThread()) {
    ApplyArm(seq, ms);
  } else {
    QMetaObject::invokeMethod(
        &timer_, [this, seq, ms] { ApplyArm(seq, ms); }, Qt::QueuedConnection);
  }
}

void QtTickSource::Stop() {
  const uint64_t seq = ++lastSeq_;
  if (OnWindowThread()) {
    ApplyStop(seq);
  } else {
    QMetaObject::invokeMethod(
        &timer_, [this, seq] { ApplyStop(seq); }, Qt::QueuedConnection);
  }
}

// Adds one extra tick beside the repeating timer; a later Arm or Stop does not cancel it.
void QtTickSource::Wake(int ms) {
  auto expire = [this, ms] {
    QTimer::singleShot(ms < 0 ? 0 : ms, Qt::PreciseTimer, &timer_, [this] {
      if (onTick_) onTick_();
    });
  };
  if (OnWindowThread())
    expire();
  else
    QMetaObject::invokeMethod(&timer_, expire, Qt::QueuedConnection);
}

void QtTickSource::ApplyArm(uint64_t seq, int ms) {
  // Example: a worker's Arm takes 1 and is queued, Stop on the window thread takes 2 and applies
  // at once; when 1 arrives, 1 < 2 drops it.
  if (seq < appliedSeq_) return;  // a later Arm or Stop already took effect
  appliedSeq_ = seq;
  timer_.start(ms < 0 ? 0 : ms);
}

void QtTickSource::ApplyStop(uint64_t seq) {
  if (seq < appliedSeq_) return;
  appliedSeq_ = seq;
  timer_.stop();
}

}  // namespace tvm::ui
