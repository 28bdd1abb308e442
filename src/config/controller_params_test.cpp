// The controller parameters model: the GSM rules at opening, the edits of the door time, lock
// time and address, "Default", and the writes of OK against a Z90 on the virtual bus.
#include "config/controller_params.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "testing/sim_rig.h"

namespace tvm {
namespace {

using namespace controller_ui;
using sim::SimDevice;
using sim::Space;
using Bytes = std::vector<uint8_t>;

TEST(ControllerParamsDoorOpenLimit, TypedValuesRoundToTensWithinTheByte) {
  struct Case {
    int typed, position;
  } const cases[] = {{27, 30},   {24, 20},   {25, 30},   {0, 0},     {-7, 0},
                     {250, 250}, {254, 250}, {300, 250}, {2550, 250}};
  for (const Case& c : cases) EXPECT_EQ(RoundDoorOpenLimit(c.typed), c.position) << c.typed;
}

// A Z90 that takes a new bus address when its `AddressByte` is written.
class ReaddressingZ90 : public SimDevice {
 public:
  explicit ReaddressingZ90(uint8_t address) : SimDevice(kTypeZ90, address) {}

 protected:
  void OnWrite(Space space, uint32_t first, int n) override {
    if (space == Space::kParam && first <= 253 && 253 < first + n)
      set_address(memory(Space::kParam)[253]);
  }
};

class ReaddressTree : public TreeOps {
 public:
  void ReaddressDeviceItem(uint8_t oldAddress, uint8_t newAddress) override {
    moves.emplace_back(oldAddress, newAddress);
  }
  std::vector<std::pair<uint8_t, uint8_t>> moves;
};

constexpr uint8_t kA = 5;
constexpr uint8_t kGsm = 12;

class ControllerParamsTest : public ::testing::Test {
 protected:
  ControllerParamsTest() : rig(sim::BusConditions{}, &tree) {
    EXPECT_TRUE(rig.AddFoundZ90(kA, z90).ok);
    rig.session.mainControllerAddress = kA;
    auto& image = rig.session.images.paramImage;
    image[253] = kA;
    image[245] = image[246] = kNoDayTime;
    image[241] = 1;
    z90->Write(Space::kParam, 0, image.data(), 541);
  }
  void FindGsmModule() {
    rig.session.gsmModuleAddress = kGsm;
    rig.session.devices[kGsm].type = kTypeGsm;
  }
  void Run() {
    ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 20000));
  }
  Bytes Param(int first, int n) const { return z90->Read(Space::kParam, first, n); }
  // ParamMemory writes sent to `address`: (first address, byte count), in order.
  std::vector<std::pair<int, int>> Writes(uint8_t address) const {
    std::vector<std::pair<int, int>> out;
    for (const Bytes& f : rig.PcFrames())
      if (f.size() > 5 && f[0] == address && f[2] == 5)
        out.emplace_back(f[3] | f[4] << 8, f[1] - 4);
    return out;
  }

  ReaddressTree tree;
  sim::SimRig rig;
  ReaddressingZ90* z90 = nullptr;
  ControllerParams model{rig.engine};
};

TEST_F(ControllerParamsTest, OpeningForTheMainControllerCorrectsTheGsmAddressAtOnce) {
  FindGsmModule();
  model.Open(kA);
  EXPECT_TRUE(model.gsmAddressCorrected());
  EXPECT_TRUE(model.IsEnabled(kGsmPollCheck));
  EXPECT_TRUE(model.IsEnabled(kSmsSendCheck));
  EXPECT_FALSE(model.IsChecked(kGsmPollCheck));
  Run();
  EXPECT_EQ(Writes(kA), (std::vector<std::pair<int, int>>{{61, 1}}));
  EXPECT_EQ(Param(61, 1), Bytes{kGsm});

  // Opened again, nothing is left to correct.
  rig.bus.ClearWire();
  model.Open(kA);
  EXPECT_FALSE(model.gsmAddressCorrected());
  Run();
  EXPECT_TRUE(Writes(kA).empty());
}

TEST_F(ControllerParamsTest, GsmPermissionRulesAtOpening) {
  struct Case {
    const char* name;
    uint8_t gsm;       // GsmModuleAddress
    uint8_t flags;     // GsmRestoreFlags before
    bool taskBinding;  // TaskBindingSupported
    bool checksEnabled, pollChecked, smsChecked, smsButtonEnabled, smsButtonShown;
    uint8_t flagsAfter;
  } const cases[] = {
      {"module checks its connection", kGsm, 0x01, true, false, true, true, true, true, 7},
      {"polling allowed", kGsm, 0x04, false, true, true, true, true, false, 0x06},
      {"sms only", kGsm, 0x02, false, true, false, true, true, false, 0x02},
      {"no module", 0, 0x05, true, false, true, true, false, true, 0x06},
  };
  for (const Case& c : cases) {
    rig.session.gsmModuleAddress = c.gsm;
    rig.session.gsmRestoreFlags = c.flags;
    rig.session.taskBindingSupported = c.taskBinding;
    model.Open(kA);
    EXPECT_EQ(model.IsEnabled(kGsmPollCheck), c.checksEnabled) << c.name;
    EXPECT_EQ(model.IsEnabled(kSmsSendCheck), c.checksEnabled) << c.name;
    EXPECT_EQ(model.IsChecked(kGsmPollCheck), c.pollChecked) << c.name;
    EXPECT_EQ(model.IsChecked(kSmsSendCheck), c.smsChecked) << c.name;
    EXPECT_EQ(model.IsEnabled(kTaskBindingButton), c.smsButtonEnabled) << c.name;
    EXPECT_EQ(model.IsShown(kTaskBindingButton), c.smsButtonShown) << c.name;
    EXPECT_EQ(rig.session.gsmRestoreFlags, c.flagsAfter) << c.name;
  }

  // Another controller than the main one never gets the permissions.
  FindGsmModule();
  rig.session.gsmRestoreFlags = 0;
  rig.session.mainControllerAddress = 9;
  model.Open(kA);
  EXPECT_FALSE(model.IsEnabled(kGsmPollCheck));
  EXPECT_FALSE(model.gsmAddressCorrected());
}

TEST_F(ControllerParamsTest, PollingTakesSmsSendingWithIt) {
  FindGsmModule();
  model.Open(kA);
  model.SetChecked(kSmsSendCheck, false);
  model.SetChecked(kGsmPollCheck, true);
  EXPECT_TRUE(model.IsChecked(kSmsSendCheck));
  model.SetChecked(kSmsSendCheck, false);
  EXPECT_TRUE(model.IsChecked(kSmsSendCheck));
  model.SetChecked(kGsmPollCheck, false);
  model.SetChecked(kSmsSendCheck, false);
  EXPECT_FALSE(model.IsChecked(kSmsSendCheck));
  model.SetChecked(kSmsSendCheck, true);
  model.Ok();
  EXPECT_EQ(rig.session.gsmRestoreFlags, kRestoreSmsSend);
  EXPECT_EQ(rig.session.images.paramImage[59], 255);
}

TEST_F(ControllerParamsTest, LockTimeTextIsRedisplayedAndStoredAsItsCode) {
  struct Case {
    const char* typed;
    bool redisplay;
    const char* shown;
    uint8_t stored;
  } const cases[] = {{"1,4", true, "1.4", 254},
                     {"300", true, "240", 240},
                     {"1.", false, "1.", 1},
                     {"0.5", false, "0.5", 245},
                     {"", false, "", 255}};
  for (const Case& c : cases) {
    model.Open(kA);
    EXPECT_EQ(model.SetLockTimeText(c.typed), c.redisplay) << c.typed;
    EXPECT_EQ(model.lockTimeText(), c.shown) << c.typed;
    model.Ok();
    EXPECT_EQ(rig.session.images.paramImage[241], c.stored) << c.typed;
  }
  model.Open(kA);
  EXPECT_EQ(model.lockTimeText(), "");  // 255 read back
}

TEST_F(ControllerParamsTest, DoorTimeMovesInTensAndIsWrittenAsIs) {
  rig.session.images.paramImage[62] = 40;
  model.Open(kA);
  EXPECT_EQ(model.Position(kDoorOpenLimit), 40);
  model.SetDoorOpenLimitText("27");
  EXPECT_EQ(model.Position(kDoorOpenLimit), 30);
  model.StepPosition(kDoorOpenLimit, 1);
  EXPECT_EQ(model.Position(kDoorOpenLimit), 40);
  model.StepPosition(kDoorOpenLimit, -5);
  EXPECT_EQ(model.Position(kDoorOpenLimit), 0);
  model.SetDoorOpenLimitText("2550");
  EXPECT_EQ(model.Position(kDoorOpenLimit), 250);
  model.StepPosition(kDoorOpenLimit, 1);
  EXPECT_EQ(model.Position(kDoorOpenLimit), 250);
  model.Ok();
  Run();
  EXPECT_EQ(Param(62, 1), Bytes{250});

  // A byte above the range, written by someone else, shows as it is and only moves down.
  rig.session.images.paramImage[62] = 255;
  model.Open(kA);
  EXPECT_EQ(model.Position(kDoorOpenLimit), 255);
  model.StepPosition(kDoorOpenLimit, 1);
  EXPECT_EQ(model.Position(kDoorOpenLimit), 255);
  model.StepPosition(kDoorOpenLimit, -1);
  EXPECT_EQ(model.Position(kDoorOpenLimit), 245);
}

TEST_F(ControllerParamsTest, OkWritesTheThreeBlocksThenMovesToAFreeAddress) {
  model.Open(kA);
  EXPECT_EQ(model.typedAddress(), kA);
  EXPECT_EQ(model.addressCheck(), AddressCheck::kUnchanged);
  model.SetPosition(kArmDelay, 15);
  model.SetPosition(kSensorAlarmDelay, 7);
  model.SetPosition(kAlarmDuration, 300);  // clamped to 255
  model.SetPosition(kPassTime, 4);
  model.SetPosition(kLockType, 1);
  model.SetChecked(kNormallyOffLockCheck, true);
  model.SetChecked(kForcedArmCheck, true);
  model.SetTime(kForcedArmPicker, {23, 57});
  model.SetAddressText("77");
  EXPECT_EQ(model.addressCheck(), AddressCheck::kFree);
  EXPECT_FALSE(model.IsShown(kAddressWarningIcon));

  const ControllerOkResult ok = model.Ok();
  EXPECT_TRUE(ok.written);
  EXPECT_TRUE(ok.addressWritten);
  EXPECT_EQ(ok.newAddress, 77);
  EXPECT_EQ(rig.session.jobs.Find(rig.session.jobs.NextId() - 1)->step, Step::kReaddress);
  Run();

  EXPECT_EQ(Writes(kA), (std::vector<std::pair<int, int>>{{195, 1}, {235, 12}, {61, 2}, {253, 1}}));
  EXPECT_EQ(Param(195, 1), Bytes{0x11});
  EXPECT_EQ(Param(241, 6), (Bytes{1, 255, 4, 15, 144, 255}));
  EXPECT_EQ(Param(236, 1), Bytes{7});
  EXPECT_EQ(Param(253, 1), Bytes{77});
  EXPECT_EQ(z90->address(), 77);
  EXPECT_EQ(rig.session.devices[77].type, kTypeZ90);
  EXPECT_EQ(rig.session.devices[kA].type, kTypeNone);
  EXPECT_EQ(rig.session.selection.address, 77);
  EXPECT_EQ(tree.moves, (std::vector<std::pair<uint8_t, uint8_t>>{{kA, 77}}));
  EXPECT_FALSE(rig.recordingUi.indicatorOpen);
}

// A controller that stores one byte of a write wrong and acknowledges it as always: with
// verification the OK's write is read back, written once more, and fails with a message that
// names the controller, the space and the address with both values; without it the wire cannot
// tell, and the wrong byte stays unnoticed.
TEST_F(ControllerParamsTest, AWriteTheControllerDoesNotHoldFailsOnlyWithVerification) {
  z90->set_corrupt_write({Space::kParam, 236, 0x01});
  for (const bool verify : {true, false}) {
    SCOPED_TRACE(verify ? "verified" : "not verified");
    rig.recordingUi.errors.clear();
    rig.engine.SetVerify(verify);
    const int failuresBefore = rig.engine.transferFailures();
    model.Open(kA);
    model.SetPosition(kSensorAlarmDelay, 7);
    ASSERT_TRUE(model.Ok().written);
    Run();
    EXPECT_EQ(Param(236, 1), Bytes{6});
    EXPECT_FALSE(rig.recordingUi.indicatorOpen);
    if (!verify) {
      EXPECT_EQ(rig.recordingUi.errors, std::vector<std::string>{});
      EXPECT_EQ(rig.engine.transferFailures(), failuresBefore);
      continue;
    }
    ASSERT_EQ(rig.recordingUi.errors.size(), 1u);
    const std::string& error = rig.recordingUi.errors[0];
    EXPECT_EQ(error.rfind("Проверка записи: контроллер Z90 05(0x05), ParamMemory 235..246", 0), 0u)
        << error;
    EXPECT_NE(error.find("Адреса 236: записано 07, в устройстве 06"), std::string::npos) << error;
    EXPECT_EQ(rig.engine.transferFailures(), failuresBefore + 1);
    const TransferFailure& failure = rig.engine.lastTransferFailure();
    EXPECT_TRUE(failure.write);
    EXPECT_EQ(failure.address, kA);
    EXPECT_EQ(failure.first, 235);
  }
}

TEST_F(ControllerParamsTest, AnAddressInUseOrOutsideTheBusIsRefused) {
  FindGsmModule();
  struct Case {
    const char* typed;
    AddressCheck check;
  } const cases[] = {{"12", AddressCheck::kInUse},
                     {"0", AddressCheck::kOutOfRange},
                     {"256", AddressCheck::kOutOfRange},
                     {"", AddressCheck::kOutOfRange}};
  for (const Case& c : cases) {
    model.Open(kA);
    model.SetAddressText(c.typed);
    EXPECT_EQ(model.addressCheck(), c.check) << c.typed;
    EXPECT_TRUE(model.IsShown(kAddressWarningIcon)) << c.typed;
    const ControllerOkResult ok = model.Ok();
    EXPECT_TRUE(ok.written) << c.typed;
    EXPECT_FALSE(ok.addressWritten) << c.typed;
    EXPECT_EQ(ok.address, c.check) << c.typed;
  }
  Run();
  for (const auto& w : Writes(kA)) EXPECT_NE(w.first, 253);
  EXPECT_EQ(z90->address(), kA);

  // The up-down stays within the bus addresses.
  model.Open(kA);
  model.SetPosition(kAddress, 255);
  model.StepPosition(kAddress, 1);
  EXPECT_EQ(model.typedAddress(), 255);
}

// The command buttons read LD looping from the ParamImage: OK stores it there at once, before
// its write has reached the controller.
TEST_F(ControllerParamsTest, LdLoopingDisablesTheTamperButtonsAtOnce) {
  const uint8_t& loopByte = rig.session.images.paramImage[235];
  model.Open(kA);
  EXPECT_FALSE(model.IsChecked(kLoopCheck));
  model.SetChecked(kLoopCheck, true);
  EXPECT_FALSE(model.Ok().tamperButtonsEnabled);
  EXPECT_EQ(loopByte, 2);
  Run();
  EXPECT_EQ(Param(235, 1), Bytes{2});

  model.Open(kA);
  EXPECT_TRUE(model.IsChecked(kLoopCheck));
  model.SetChecked(kLoopCheck, false);
  EXPECT_TRUE(model.Ok().tamperButtonsEnabled);
  EXPECT_EQ(loopByte, 0);
}

TEST_F(ControllerParamsTest, DefaultSetsValuesButKeepsTheAddress) {
  auto& image = rig.session.images.paramImage;
  image[244] = 9;
  image[242] = 100;
  image[62] = 120;
  image[195] = 0x11;
  image[235] = 2;
  image[245] = 48;
  model.Open(kA);
  EXPECT_EQ(model.Time(kForcedArmPicker), (TimeOfDay{8, 0}));
  EXPECT_TRUE(model.IsChecked(kForcedArmCheck));
  model.SetAddressText("77");
  model.Default();
  EXPECT_EQ(model.Position(kArmDelay), 0);
  EXPECT_EQ(model.Position(kSensorAlarmDelay), 0);
  EXPECT_EQ(model.Position(kAlarmDuration), 30);
  EXPECT_EQ(model.Position(kPassTime), 3);
  EXPECT_EQ(model.Position(kDoorOpenLimit), 0);
  EXPECT_EQ(model.Position(kLockType), 0);
  EXPECT_EQ(model.lockTimeText(), "1");
  EXPECT_EQ(model.Time(kForcedArmPicker), (TimeOfDay{0, 0}));
  for (int check : {kForcedArmCheck, kForcedDisarmCheck, kNormallyOffLockCheck, kLoopCheck,
                    kGsmPollCheck, kSmsSendCheck})
    EXPECT_FALSE(model.IsChecked(check)) << check;
  EXPECT_EQ(model.typedAddress(), 77);
}

TEST_F(ControllerParamsTest, NothingIsWrittenToAnAbsentController) {
  model.Open(kA);
  model.SetChecked(kLoopCheck, true);
  model.SetAddressText("77");
  rig.session.devices[kA].presence = 0;
  const ControllerOkResult ok = model.Ok();
  EXPECT_FALSE(ok.written);
  EXPECT_TRUE(ok.tamperButtonsEnabled);
  EXPECT_TRUE(rig.session.jobs.Empty());
  EXPECT_EQ(rig.session.images.paramImage[235], 0);
}

}  // namespace
}  // namespace tvm
