#include "ui/qt_tick_source.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <thread>

#include "testing/view/gui_test_support.h"

namespace tvm::ui {
namespace {

class UiLayerTicks : public ::testing::Test {
 protected:
  int ticks_ = 0;
  bool offThread_ = false;
  QtTickSource source_{[this] {
    ++ticks_;
    if (QThread::currentThread() != qApp->thread()) offThread_ = true;
  }};
};

TEST_F(UiLayerTicks, ArmFromAnotherThreadTicksOnTheWindowThread) {
  source_.Arm(1000);
  std::thread worker([this] { source_.Arm(5); });
  worker.join();
  // Passed to the window thread: nothing changes before its events run.
  EXPECT_EQ(source_.intervalMs(), 1000);

  ASSERT_TRUE(ProcessEventsUntil([this] { return ticks_ >= 2; }));
  EXPECT_FALSE(offThread_);
  EXPECT_TRUE(source_.active());  // repeating
  EXPECT_EQ(source_.intervalMs(), 5);
}

TEST_F(UiLayerTicks, StopFromAnotherThreadStopsTheTicks) {
  source_.Arm(5);
  std::thread worker([this] { source_.Stop(); });
  worker.join();
  ASSERT_TRUE(ProcessEventsUntil([this] { return !source_.active(); }));
}

TEST_F(UiLayerTicks, TheLastCallWinsWhicheverThreadMadeIt) {
  // The transmit worker re-arms, then the window thread stops the timer (the port closes)
  // before the re-arm has reached it: the late re-arm must not start the timer again.
  std::thread worker([this] { source_.Arm(5); });
  worker.join();
  source_.Stop();
  std::thread late([this] { source_.Arm(1000); });
  late.join();
  source_.Stop();
  QCoreApplication::processEvents();  // delivers the queued calls
  EXPECT_FALSE(source_.active());
  EXPECT_EQ(ticks_, 0);

  // And the other way round: a stop queued before the window thread arms anew is dropped.
  std::thread stopper([this] { source_.Stop(); });
  stopper.join();
  source_.Arm(5);
  ASSERT_TRUE(ProcessEventsUntil([this] { return ticks_ >= 1; }));
  EXPECT_TRUE(source_.active());
}

}  // namespace
}  // namespace tvm::ui
