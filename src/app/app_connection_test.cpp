// The whole application's subsystems over one engine: every completion step has one owner.
#include <gtest/gtest.h>

#include "app/app_rig.h"
#include "gsm/gsm_steps.h"

namespace tvm {
namespace {

TEST(AppConnectionSteps, NoTwoSubsystemsOwnTheSameStep) {
  AppRig rig;
  AppConnection& app = rig.app;
  EXPECT_EQ(app.engine().stepClashes(), 0);
  // A subsystem that took a step number another one already handles is counted.
  app.engine().RegisterStep(GsmStep::kGsmImageRead,
                            [](Engine&, const Job&, uint8_t) { return StepResult::kContinue; });
  EXPECT_EQ(app.engine().stepClashes(), 1);
}

}  // namespace
}  // namespace tvm
