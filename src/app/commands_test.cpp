/*
 * Checks the button rules against a simulated rig by setting device types in the session, pressing
 * buttons and comparing the pending jobs field by field. Nothing here runs the queue, so jobs from
 * successive presses accumulate within one test. Targets are written positionally as address, type
 * code, level, group and number, with the whole group number left at 0 unless a test sets it.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

#include "config/controller_params.h"
#include "testing/sim_rig.h"

namespace tvm {
namespace {

// A job flattened to plain numbers in the order kind, step, address, argument, start, end. The
// defaulted equality lets whole vectors be compared, so an extra or misplaced job fails too.
struct Queued {
  uint8_t kind, step, address, arg;
  int start, end;
  bool operator==(const Queued&) const = default;
};

class CommandsTest : public ::testing::Test {
 protected:
  // Sets the type alone; presence stays as the rig prepared it, and tests of an absent device
  // clear it themselves.
  void Device(uint8_t address, uint8_t type) { rig.session.devices[address].type = type; }
  // Visits the pending jobs without removing them, so a later call still includes those of earlier
  // presses.
  std::vector<Queued> Jobs() const {
    std::vector<Queued> out;
    const JobQueue& q = rig.session.jobs;
    q.ForEachPending([&out](JobId, const Job& j) {
      out.push_back({CommandCode(j.kind), StepNumber(j.step), j.address, j.arg, j.start, j.end});
    });
    return out;
  }
  // Sorted because the plan appends ids branch by branch, while the expected lists are in
  // ascending order.
  std::vector<int> Enabled(const CommandTarget& t) {
    auto e = PlanCommandButtons(rig.session, t).enabled;
    std::sort(e.begin(), e.end());
    return e;
  }
  void Press(int button, const CommandTarget& t) { PressCommandButton(rig.engine, button, t); }

  sim::SimRig rig;
};

// Number 5 gives argument 5 + 16 = 21 with kind 24, switch on. The two reads must follow the
// command in the queue.
TEST_F(CommandsTest, ArmingAZ90SensorQueuesTheCommandAndTheTwoReads) {
  Device(7, kTypeZ90);
  Press(kButtonArm, {7, 8, 2, 0, 5});
  EXPECT_EQ(Jobs(), (std::vector<Queued>{{24, 0, 7, 21, 0, 0},
                                         {2, 0, 7, 0, 128, 160},
                                         {4, StepNumber(Step::kRefreshSensors), 7, 0, 63, 67}}));
}

// Level 0 sends 255 in both directions, 24 for on and 25 for off, and no state reads follow.
TEST_F(CommandsTest, ArmingAndDisarmingTheControllerSendOnlyTheCommand) {
  Device(7, kTypeZ90);
  Press(kButtonArm, {7, 0, 0, 0, 7});
  Press(kButtonDisarm, {7, 0, 0, 0, 7});
  EXPECT_EQ(Jobs(), (std::vector<Queued>{{24, 0, 7, 255, 0, 0}, {25, 0, 7, 255, 0, 0}}));
}

TEST_F(CommandsTest, ConnectFollowsTheSensorClass) {
  Device(7, kTypeZ90);
  // Type 11 maps to class 6, which becomes the argument; the sensor number 3 plays no part.
  Press(kButtonConnect, {7, 11, 2, 0, 3});
  EXPECT_EQ(Jobs(), (std::vector<Queued>{{24, 0, 7, 6, 0, 0}}));
  const CommandTarget type17{7, 17, 2, 0, 3}, type21{7, 21, 2, 0, 3};
  const auto enabled17 = Enabled(type17);
  EXPECT_EQ(std::count(enabled17.begin(), enabled17.end(), kButtonConnect), 0);
  const auto enabled21 = Enabled(type21);
  EXPECT_NE(std::find(enabled21.begin(), enabled21.end(), kButtonConnect), enabled21.end());
  Press(kButtonConnect, type21);
  EXPECT_EQ(Jobs().size(), 1u);  // type 21 has no class: nothing more queued
}

// The controller's type code 0 has no class, so no switch command joins the lock command.
TEST_F(CommandsTest, CloseLockOnTheControllerSendsOnlyKind17) {
  Device(7, kTypeZ90);
  Press(kButtonConnect, {7, 0, 0, 0, 7});
  EXPECT_EQ(Jobs(), (std::vector<Queued>{{17, 0, 7, 255, 0, 0}}));
}

TEST_F(CommandsTest, EnablingTable) {
  Device(7, kTypeZ90);
  Device(9, kTypeZ7100);
  Device(11, kTypeGsm);
  using V = std::vector<int>;
  EXPECT_EQ(Enabled({9, 0, 1, 0, 0}), V{}) << "the free-sensors item enables nothing";
  // The same level with a type code other than 0 and group 2, below 16, gains configure and both
  // arm buttons.
  EXPECT_EQ(Enabled({9, 3, 1, 2, 0}), (V{4002, 4078, 4111}));
  // A zone item at level 2 gets captions, yet none of its buttons is enabled.
  EXPECT_EQ(Enabled({9, 8, 2, 2, 4}), V{});
  EXPECT_EQ(Enabled({9, 0, 0, 0, 9}), (V{4002, 4121, 4122, 4123}));
  EXPECT_EQ(Enabled({11, 0, 0, 0, 11}), V{4002});
  // Type 8 is in the arm, relay and connect sets at once, so the tamper pair alone is missing.
  EXPECT_EQ(Enabled({7, 8, 2, 0, 1}), (V{4002, 4078, 4111, 4117, 4118, 4120, 4121, 4124}));
  EXPECT_EQ(Enabled({7, 0, 0, 0, 7}),
            (V{4002, 4078, 4111, 4117, 4118, 4120, 4121, 4122, 4123, 4124}));
  // The plan tests for zero, so 2 is enough to remove 4122 and 4123 while the other eight remain.
  rig.session.images.paramImage[235] = 2;  // LoopMode
  EXPECT_EQ(Enabled({7, 0, 0, 0, 7}), (V{4002, 4078, 4111, 4117, 4118, 4120, 4121, 4124}));
  rig.session.devices[7].presence = 0;
  EXPECT_EQ(Enabled({7, 0, 0, 0, 7}), V{});
}

// The map plays the part of the window, where captions persist between selections. The zone
// controller renames only the disconnect button, so the other three must still show the sensor's
// texts.
TEST_F(CommandsTest, CaptionsAfterSwitchingFromAZ90SensorToAZ7100) {
  Device(7, kTypeZ90);
  Device(9, kTypeZ7100);
  std::map<int, std::string_view> captions;
  for (const CommandTarget& t : {CommandTarget{7, 8, 2, 0, 1}, CommandTarget{9, 0, 0, 0, 9}})
    for (auto& [id, text] : PlanCommandButtons(rig.session, t).captions) captions[id] = text;
  EXPECT_EQ(captions[kButtonRelayOn], "Включить реле");
  EXPECT_EQ(captions[kButtonRelayOff], "Выключить реле");
  EXPECT_EQ(captions[kButtonConnect], "Подключить");
  EXPECT_EQ(captions[kButtonDisconnect], "Выключить сирену");
}

TEST_F(CommandsTest, GroupsAbove15CannotBeArmedThroughTheirFourBitArgument) {
  Device(9, kTypeZ7100);
  // Group 17 has the low four bits 1, so its `group` field equals that of group 1, and `itemGroup`
  // is what tells them apart.
  CommandTarget group17{9, 3, 1, 1, 0};
  group17.itemGroup = 17;
  const auto enabled = Enabled(group17);
  EXPECT_EQ(enabled, std::vector<int>{kButtonConfigure});
  // Pressed although disabled, to show that the press refuses the group by itself.
  Press(kButtonArm, group17);
  Press(kButtonDisarm, group17);
  EXPECT_TRUE(Jobs().empty()) << "group 17 must not arm group 1";
  CommandTarget group1{9, 3, 1, 1, 0};
  group1.itemGroup = 1;
  Press(kButtonArm, group1);
  EXPECT_EQ(Jobs(), (std::vector<Queued>{{24, 0, 9, 1, 0, 0}}));
}

// The siren command does not test presence but arming does, so the second press adds nothing and a
// single job of kind 26 remains.
TEST_F(CommandsTest, ZoneSirenOffIsQueuedEvenForAnAbsentDevice) {
  Device(9, kTypeZ7100);
  rig.session.devices[9].presence = 0;
  Press(kButtonDisconnect, {9, 0, 0, 0, 9});
  Press(kButtonArm, {9, 3, 1, 2, 0});
  EXPECT_EQ(Jobs(), (std::vector<Queued>{{26, 0, 9, 0, 0, 0}}));
}

// One press for each argument rule: tamper is 3 on a Z90 and 64 on a zone controller, group 12
// goes out as 12, relay 6 as 6 without the sensor offset, and the long lock opening as 255.
TEST_F(CommandsTest, TamperAndGroupArguments) {
  Device(7, kTypeZ90);
  Device(9, kTypeZ7200);
  Press(kButtonTamperArm, {7, 0, 0, 0, 7});
  Press(kButtonTamperDisarm, {9, 0, 0, 0, 9});
  Press(kButtonArm, {9, 5, 1, 12, 0});
  Press(kButtonRelayOn, {7, 8, 2, 0, 6});
  Press(kButtonRelayOff, {7, 0, 0, 0, 7});
  EXPECT_EQ(Jobs(), (std::vector<Queued>{{24, 0, 7, 3, 0, 0},
                                         {25, 0, 9, 64, 0, 0},
                                         {24, 0, 9, 12, 0, 0},
                                         {34, 0, 7, 6, 0, 0},
                                         {20, 0, 7, 255, 0, 0}}));
}

// LD looping set in the controller parameters takes the tamper buttons away at once, before its
// write has reached the controller; cleared, it gives them back.
TEST_F(CommandsTest, LdLoopingInTheControllerParametersDisablesTheTamperButtonsAtOnce) {
  Device(7, kTypeZ90);
  rig.session.devices[7].presence = 1;
  rig.session.images.paramImage[253] = 7;
  ControllerParams params{rig.engine};
  const CommandTarget controller{7, 0, 0, 0, 7};
  // Plans anew on each call, so it reflects the image as it is at that moment.
  auto tamperEnabled = [&] {
    const std::vector<int> enabled = Enabled(controller);
    return std::find(enabled.begin(), enabled.end(), kButtonTamperArm) != enabled.end();
  };
  // The baseline needs a loop mode byte of 0; otherwise the later loss of the buttons would prove
  // nothing.
  ASSERT_TRUE(tamperEnabled());
  params.Open(7);
  params.SetChecked(controller_ui::kLoopCheck, true);
  EXPECT_TRUE(params.Ok().written);
  EXPECT_FALSE(tamperEnabled());
  params.Open(7);
  params.SetChecked(controller_ui::kLoopCheck, false);
  EXPECT_TRUE(params.Ok().written);
  EXPECT_TRUE(tamperEnabled());
}

}  // namespace
}  // namespace tvm
