// The whole application's subsystems over one engine: every completion step has one owner.
#include "app/app_connection.h"

#include <gtest/gtest.h>

#include "gsm/gsm_steps.h"
#include "sim/virtual_scheduler.h"

namespace tvm {
namespace {

TEST(AppConnectionSteps, NoTwoSubsystemsOwnTheSameStep) {
  sim::VirtualScheduler scheduler;
  AppConnection* connection = nullptr;
  sim::VirtualTickSource ticks(scheduler, [&] { connection->engine().Tick(); });
  EngineUi engineUi;
  PortScanOptions ports;
  ports.devRoot = ports.sysRoot = "/nonexistent";
  AppConnection app(ticks, engineUi, ports);
  connection = &app;
  EXPECT_EQ(app.engine().stepClashes(), 0);
  // A subsystem that took a step number another one already handles is counted.
  app.engine().RegisterStep(GsmStep::kGsmImageRead,
                            [](Engine&, const Job&, uint8_t) { return StepResult::kContinue; });
  EXPECT_EQ(app.engine().stepClashes(), 1);
}

}  // namespace
}  // namespace tvm
