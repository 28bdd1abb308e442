// The sensor parameters model: schedule slots, the controls of each type, the reads it queues,
// its completion steps and the writes of OK, against a Z90 on the virtual bus.
#include "config/sensor_params.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/engine.h"
#include "testing/byte_z90.h"
#include "testing/sim_rig.h"
#include "tree/tree_names.h"

namespace tvm {
namespace {

using namespace sensor_ui;
using sim::SimDevice;
using sim::Space;
using Bytes = std::vector<uint8_t>;

// ---- Pure schedule functions ----------------------------------------------------------------

TEST(SensorParamsSchedules, SensorsWithTheSamePairShareOneSlot) {
  SchedulePairs pairs{};
  for (int k : {1, 2, 3}) pairs[k] = {48, 108};
  pairs[9] = {kNoDayTime, 60};  // only a disarming time
  const auto slots = BuildScheduleSlots(pairs);
  ASSERT_TRUE(slots.has_value());
  // Slots are filled in order of their first sensor. Sensors 1, 2 and 3 set mask bits 1 to 3, so 2
  // + 4 + 8 = 14; sensor 9 comes next with its own pair.
  EXPECT_EQ((*slots)[0], (ScheduleSlot{48, 108, 14}));
  EXPECT_EQ((*slots)[1], (ScheduleSlot{kNoDayTime, 60, 1u << 9}));
  for (int s = 2; s < kScheduleSlotCount; ++s) EXPECT_EQ((*slots)[s], ScheduleSlot{});

  std::array<uint8_t, 48> bytes{};
  EncodeScheduleSlots(*slots, bytes);
  // A slot takes six bytes: arm code, disarm code, then the mask with its lowest byte first.
  // Sensor 9 is bit 9, value 512, which is 2 in the second mask byte.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12),
            (Bytes{48, 108, 14, 0, 0, 0, 255, 60, 0, 2, 0, 0}));
  EXPECT_EQ(BuildSchedulePairs(DecodeScheduleSlots(bytes)), pairs);
}

TEST(SensorParamsSchedules, EightDistinctSchedulesFitANinthDoesNot) {
  SchedulePairs pairs{};
  for (int k = 0; k < 32; ++k) pairs[k] = {static_cast<uint8_t>(k % 8), 100};
  EXPECT_EQ(CountDistinctSchedules(pairs), 8);
  const auto slots = BuildScheduleSlots(pairs);
  ASSERT_TRUE(slots.has_value());
  // k % 8 is 7 for sensors 7, 15, 23 and 31, which sets the top bit of each mask byte.
  EXPECT_EQ((*slots)[7], (ScheduleSlot{7, 100, 0x80808080u}));
  // Sensors 7, 15 and 23 still hold (7, 100), so moving sensor 31 away frees no slot and adds a
  // ninth pair.
  pairs[31] = {50, 100};
  EXPECT_EQ(CountDistinctSchedules(pairs), 9);
  EXPECT_FALSE(BuildScheduleSlots(pairs).has_value());
}

TEST(SensorParamsSchedules, LaterSlotsOverrideOnlyTheTimesTheySet) {
  ScheduleSlots slots{};
  slots[0] = {48, 108, 0b0110};
  // Sensor 2 is in slots 0 and 1. The unset arming time here must leave the 48 from slot 0 in
  // place, while 120 replaces its 108.
  slots[1] = {kNoDayTime, 120, 0b0100};
  slots[2] = {kNoDayTime, kNoDayTime, 0b1000};  // a free slot with stray mask bits
  const SchedulePairs pairs = BuildSchedulePairs(slots);
  EXPECT_EQ(pairs[1], (SchedulePair{48, 108}));
  EXPECT_EQ(pairs[2], (SchedulePair{48, 120}));
  EXPECT_EQ(pairs[3], SchedulePair{});
}

TEST(SensorParamsTemperature, NegativeDegreesAreTwosComplementBytes) {
  EXPECT_EQ(LowByte(-10), 0xF6);
  EXPECT_EQ(SignedByte(0xF6), -10);
  EXPECT_EQ(SignedByte(LowByte(-127)), -127);
  EXPECT_EQ(SignedByte(LowByte(126)), 126);
}

// ---- The model on the virtual bus -----------------------------------------------------------

using testing::ByteZ90;

// Keeps the notified steps in order, so a test can check both which reads reported to the window
// and how many times.
class CountingView : public SensorParamsView {
 public:
  void OnSensorStepFilled(Step step) override { steps.push_back(step); }
  std::vector<Step> steps;
};

constexpr uint8_t kA = 5;

// Runs the model against a simulated controller. The rig's ParamImage and the device's own
// parameter memory are two copies; a test sets up the image, calls Mirror to make them agree,
// opens the model, and calls Run to let queued jobs finish before it reads the device.
class SensorParamsTest : public ::testing::Test {
 protected:
  SensorParamsTest() {
    EXPECT_TRUE(rig.AddFoundZ90(kA, z90).ok);
    auto& image = rig.session.images.paramImage;
    std::fill(image.begin() + 448, image.begin() + 496, 0);
    // Zero is a real time code, 0:00, so the zeroed slots need 255 in both time bytes to count as
    // free; their masks stay 0.
    for (int s = 0; s < 8; ++s) image[448 + 6 * s] = image[449 + 6 * s] = 255;
    Mirror();
  }
  // The controller's memory as the first reading left it in the ParamImage.
  void Mirror() {
    auto& image = rig.session.images.paramImage;
    z90->Write(Space::kParam, 0, image.data(), 541);
  }
  void SetType(int n, uint8_t type) {
    rig.session.images.paramImage[n] = type;
    Mirror();
  }
  // The type and label come from the image at call time, so SetType has to come first. Item ids
  // are 100 + n, which the tree update check relies on.
  SelectionRecord SensorItem(int n) const {
    SelectionRecord r;
    r.item = 100 + n;
    r.address = kA;
    r.typeCode = rig.session.images.paramImage[n];
    r.level = 2;
    r.number = n;
    r.text = SensorLabel(static_cast<uint8_t>(n), SensorTypeNames[r.typeCode]);
    return r;
  }
  void Run() {
    ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 20000));
  }
  Bytes Param(int first, int n) const { return z90->Read(Space::kParam, first, n); }
  // Frames sent to the controller with command `kind`, without their checksum.
  std::vector<Bytes> Frames(uint8_t kind) const {
    std::vector<Bytes> out;
    for (const Bytes& f : rig.PcFrames())
      if (f.size() > 3 && f[0] == kA && f[2] == kind) out.emplace_back(f.begin(), f.end() - 1);
    return out;
  }

  sim::SimRig rig;
  ByteZ90* z90 = nullptr;
  // Declared after the rig so that it is destroyed first: its destructor removes its steps from
  // the engine, which must still exist.
  SensorParams model{rig.engine};
};

TEST_F(SensorParamsTest, ThreeSensorsWithOneScheduleGetOneSlot) {
  // Sensors 1 and 3 already arm at 8:00 and disarm at 18:00; sensor 2 is given the same times.
  auto& image = rig.session.images.paramImage;
  // Codes count ten-minute steps: 8:00 is 48, 18:00 is 108. Mask 0x0A has bits 1 and 3.
  const uint8_t slot0[6] = {48, 108, 0x0A, 0, 0, 0};
  std::copy(std::begin(slot0), std::end(slot0), image.begin() + 448);
  for (int n : {1, 2, 3}) image[n] = 8;
  Mirror();

  model.Open(SensorItem(2));
  EXPECT_FALSE(model.IsChecked(kForcedArmCheck));
  model.SetChecked(kForcedArmCheck, true);
  model.SetTime(kForcedArmPicker, {8, 0});
  model.SetChecked(kForcedDisarmCheck, true);
  model.SetTime(kForcedDisarmPicker, {18, 0});
  model.SetChecked(kAlarmDelayCheck, true);
  const SensorOkResult ok = model.Ok();
  EXPECT_TRUE(ok.written);
  EXPECT_TRUE(ok.warning.empty());
  EXPECT_FALSE(ok.treeUpdate.has_value());
  Run();

  // Sensor 2 joins the existing slot: mask 10 + 4 = 14, and the second slot stays free.
  EXPECT_EQ(Param(448, 12), (Bytes{48, 108, 14, 0, 0, 0, 255, 255, 0, 0, 0, 0}));
  EXPECT_EQ(Param(237, 4), (Bytes{0x04, 0, 0, 0}));
  EXPECT_FALSE(rig.recordingUi.indicatorOpen);
  EXPECT_GE(rig.recordingUi.indicatorOpens, 1);

  // Reopened, sensor 3 shows the shared schedule.
  model.Open(SensorItem(3));
  EXPECT_TRUE(model.IsChecked(kForcedArmCheck));
  EXPECT_EQ(model.Time(kForcedArmPicker), (TimeOfDay{8, 0}));
  EXPECT_EQ(model.Time(kForcedDisarmPicker), (TimeOfDay{18, 0}));
}

TEST_F(SensorParamsTest, ANinthScheduleIsRefusedAndTheRestIsStillWritten) {
  auto& image = rig.session.images.paramImage;
  // Slot s arms sensor s at s o'clock and disarms it at 20:00, so all eight slots are taken by
  // different pairs.
  for (int s = 0; s < 8; ++s) {
    const uint8_t slot[6] = {
        static_cast<uint8_t>(6 * s), 120, static_cast<uint8_t>(1u << s), 0, 0, 0};
    std::copy(std::begin(slot), std::end(slot), image.begin() + 448 + 6 * s);
  }
  image[20] = 4;
  Mirror();
  const Bytes schedulesBefore = Param(448, 48);

  model.Open(SensorItem(20));
  model.SetChecked(kForcedArmCheck, true);
  model.SetTime(kForcedArmPicker, {23, 57});
  model.SetChecked(kAlarmDelayCheck, true);
  const SensorOkResult ok = model.Ok();
  EXPECT_EQ(ok.warning, "Число расписаний зон доступа\r\nпревышает максимальное ( 8 )");
  EXPECT_EQ(model.schedulePairs()[20], SchedulePair{});
  Run();

  EXPECT_EQ(Param(448, 48), schedulesBefore);
  for (const Bytes& f : Frames(5)) EXPECT_NE(f[3], 448 & 0xFF) << "no schedule write";
  // Sensor 20 is bit 4 of the third byte, 0x10, so the alarm delay was written despite the
  // refusal.
  EXPECT_EQ(Param(237, 4), (Bytes{0, 0, 0x10, 0}));

  // The same time for a sensor that already has a slot of its own fits, and 23:57 is 144.
  SetType(0, 4);
  // Sensor 0 was the single user of (0, 120), so its new pair (144, 120) replaces that one and the
  // count stays at eight. 144 is 23 * 6 plus 57 minutes rounded up to 6 steps.
  model.Open(SensorItem(0));
  model.SetChecked(kForcedArmCheck, true);
  model.SetTime(kForcedArmPicker, {23, 57});
  EXPECT_TRUE(model.Ok().warning.empty());
  Run();
  EXPECT_EQ(Param(448, 6), (Bytes{144, 120, 1, 0, 0, 0}));
}

TEST_F(SensorParamsTest, EachTypeShowsItsControlsAndQueuesItsReads) {
  // The lists hold what is visible before an answer arrives; controls that depend on a read, such
  // as the smoke times 4061 to 4069 of type 6, are therefore absent.
  struct Case {
    uint8_t type;
    std::vector<int> shownAtOnce;
    std::vector<uint8_t> readCommands;  // one-byte reads and ParamMemory reads (4)
  } const cases[] = {
      {4, {4014, 4015, 4017, 4018, 4019, 4020, 4022}, {59}},
      {14, {4014, 4015, 4017, 4018, 4019, 4020}, {59}},
      {9, {}, {59}},
      {10, {}, {}},
      {6, {}, {59, 37, 39, 41}},
      {11, {}, {4}},
      {15, {}, {4}},
  };
  for (const Case& c : cases) {
    SetType(7, c.type);
    // Taken before Open, so the loop below counts the jobs this opening queued and skips older
    // ones.
    const JobId first = rig.session.jobs.NextId();
    model.Open(SensorItem(7));
    std::vector<int> expected = {1, 2, 4008, 4060};
    expected.insert(expected.end(), c.shownAtOnce.begin(), c.shownAtOnce.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(model.ShownControls(), expected) << "type " << int(c.type);
    std::vector<uint8_t> kinds;
    rig.session.jobs.ForEachPending([&](JobId id, const Job& job) {
      if (id >= first) kinds.push_back(CommandCode(job.kind));
    });
    EXPECT_EQ(kinds, c.readCommands) << "type " << int(c.type);
    Run();
  }
}

TEST_F(SensorParamsTest, MinusTenIsStoredAsF6AndShownAgain) {
  SetType(4, 11);
  model.Open(SensorItem(4));
  EXPECT_FALSE(model.IsShown(kTemperatureMin));
  Run();
  EXPECT_TRUE(model.IsShown(kTemperatureMin));
  EXPECT_EQ(model.Range(kTemperatureMin).min, -127);
  model.SetPosition(kTemperatureMin, -10);
  model.SetPosition(kTemperatureMax, 40);
  model.SetPosition(kTemperatureUpperA, 30);
  model.SetPosition(kTemperatureUpperB, 31);
  model.SetPosition(kTemperatureLowerA, -5);
  model.SetPosition(kTemperatureLowerB, -4);
  EXPECT_TRUE(model.Ok().written);
  Run();
  // max, min, upper A, upper B, lower A, lower B.
  EXPECT_EQ(Param(256 + 6 * 4, 6), (Bytes{40, 0xF6, 30, 31, 0xFB, 0xFC}));

  // Byte 281 holds the minimum; zeroed, the image can no longer supply the -10 expected below.
  rig.session.images.paramImage[256 + 6 * 4 + 1] = 0;  // the reopening reads it again
  model.Open(SensorItem(4));
  Run();
  EXPECT_EQ(model.Position(kTemperatureMin), -10);
  EXPECT_EQ(model.Position(kTemperatureLowerA), -5);
}

TEST_F(SensorParamsTest, HumidityRecordFillsAndWritesInItsByteOrder) {
  SetType(2, 15);
  const uint8_t record[4] = {70, 40, 90, 10};  // upper, lower, maximum, minimum
  // Written to the device without touching the image, so the positions below must come from the
  // read that Open queues.
  z90->Write(Space::kParam, 67 + 4 * 2, record, 4);
  CountingView view;
  model.SetView(&view);
  model.Open(SensorItem(2));
  Run();
  EXPECT_EQ(view.steps, (std::vector<Step>{SensorStep::kHumidityRecord}));
  EXPECT_EQ(model.Position(kHumidityUpper), 70);
  EXPECT_EQ(model.Position(kHumidityLower), 40);
  EXPECT_EQ(model.Position(kHumidityMax), 90);
  EXPECT_EQ(model.Position(kHumidityMin), 10);
  EXPECT_TRUE(model.IsShown(4044) && model.IsShown(4059));
  model.Default();
  model.Ok();
  Run();
  EXPECT_EQ(Param(67 + 4 * 2, 4), (Bytes{25, 20, 30, 15}));
}

TEST_F(SensorParamsTest, TypeChangeFromEightToElevenUpdatesTheTreeAndWritesTheRecord) {
  SetType(3, 8);
  // Queues the configuration read of type 8; its answer is still outstanding when the type
  // changes, so it arrives for a type that does not use it.
  model.Open(SensorItem(3));
  model.PickType(10);  // item 10 = type 11
  EXPECT_EQ(model.typeCode(), 11);
  EXPECT_EQ(model.typeIndex(), 10);
  EXPECT_FALSE(model.IsShown(kForcedArmCheck));
  EXPECT_FALSE(model.IsShown(kAlarmDelayCheck));
  Run();
  EXPECT_TRUE(model.IsShown(kTemperatureMax));
  EXPECT_FALSE(model.IsShown(kNormallyOpenCheck)) << "the type 8 answer shows nothing for 11";
  // Nothing has changed before OK ("Отмена" would leave it so).
  EXPECT_EQ(rig.session.images.paramImage[3], 8);
  EXPECT_EQ(Param(3, 1), Bytes{8});

  model.Default();
  rig.bus.ClearWire();
  const SensorOkResult ok = model.Ok();
  ASSERT_TRUE(ok.treeUpdate.has_value());
  EXPECT_EQ(ok.treeUpdate->item, 103u);
  EXPECT_EQ(ok.treeUpdate->text, SensorLabel(3, "Термодатчик"));
  // Low byte: address 5. Second byte: type 11 with bit 7 set, 0x8B. Together 0x8B05.
  EXPECT_EQ(ok.treeUpdate->itemData, kA | (uint32_t{11 | 0x80} << 8));
  EXPECT_EQ(ok.treeUpdate->typeCode, 11);
  Run();

  EXPECT_EQ(Param(3, 1), Bytes{11});
  EXPECT_EQ(Param(256 + 18, 6), (Bytes{30, 15, 25, 26, 19, 20}));
  // The engine's own polls and status reads (kinds 1 and 2 at 120) left out.
  std::vector<Bytes> sent;
  // Frames are cut to five bytes, enough for command and start address without the data. For
  // command 5 the address is bytes 3 and 4, low first: 18 + 256 = 274.
  for (const Bytes& f : rig.PcFrames())
    if (f[0] == kA && f[2] != 1 && !(f[2] == 2 && f[4] == 120))
      sent.emplace_back(f.begin(), f.begin() + 5);
  EXPECT_EQ(sent, (std::vector<Bytes>{{kA, 5, 5, 3, 0},       // the type byte
                                      {kA, 5, 2, 32, 128},    // live state 128..159
                                      {kA, 10, 5, 18, 1}}));  // temperature record 274..279
}

TEST_F(SensorParamsTest, ConfigAnswersFillOnlyTheSensorOpenAndNeverAClosedWindow) {
  SetType(3, 8);
  SetType(4, 21);
  z90->bytes[{Cmd::kSensorConfigRead, 3}] = 0x01;
  z90->bytes[{Cmd::kSensorConfigRead, 4}] = 0x04;  // control by controller commands
  CountingView view;
  model.SetView(&view);
  model.Open(SensorItem(3));
  // Without a Run in between, both reads are pending. Buffers are per sensor, and the 0x01 of
  // sensor 3 must not tick the box of sensor 4.
  model.Open(SensorItem(4));  // the answer for sensor 3 comes while sensor 4 is open
  Run();
  EXPECT_EQ(view.steps, (std::vector<Step>{SensorStep::kSensorConfig}));
  EXPECT_FALSE(model.IsChecked(kNormallyOpenCheck));
  EXPECT_TRUE(model.IsChecked(kByCommandsRadio));
  EXPECT_TRUE(model.IsShown(kNormallyOpenCheck));
  EXPECT_TRUE(model.IsShown(kIndependentRadio));

  model.SetChecked(kIndependentRadio, true);
  model.SetChecked(kNormallyOpenCheck, true);
  model.Ok();
  Run();
  // Independent 0x02 plus normally open 0x01 is 0x03; picking another radio clears the by-commands
  // bit 0x04 that was read.
  EXPECT_EQ(z90->writes.back(), (ByteZ90::ByteWrite{Cmd::kSensorConfigWrite, 4, 0x03}));

  // A late answer after the window has gone updates the model only.
  model.SetView(nullptr);
  model.Open(SensorItem(3));
  Run();
  EXPECT_EQ(view.steps.size(), 1u);
  EXPECT_TRUE(model.IsChecked(kNormallyOpenCheck));
}

TEST_F(SensorParamsTest, SmokeTimesAreReadByCommandAndOnlyKnownValuesAreWritten) {
  SetType(6, 6);
  z90->bytes[{Cmd::kVoltageResetTimeRead, 6}] = 5;
  z90->bytes[{Cmd::kTestIndicationTimeRead, 6}] = 20;
  z90->bytes[{Cmd::kRetriggerWaitTimeRead, 6}] = 12;
  model.Open(SensorItem(6));
  // OK before anything has arrived sends nothing the user has not seen.
  EXPECT_TRUE(model.Ok().written);
  Run();
  EXPECT_TRUE(z90->writes.empty());

  model.Open(SensorItem(6));
  Run();
  EXPECT_EQ(model.Position(kVoltageResetTime), 5);
  EXPECT_EQ(model.Position(kTestIndicationTime), 20);
  EXPECT_EQ(model.Position(kRetriggerWaitTime), 12);
  EXPECT_TRUE(model.IsShown(4061) && model.IsShown(4066) && model.IsShown(4069));
  model.StepPosition(kVoltageResetTime, 1);
  model.Ok();
  Run();
  using W = ByteZ90::ByteWrite;
  // The configuration goes first, then the times in kSmokeTimes order. The reset time is the 5
  // read plus one step.
  EXPECT_EQ(z90->writes, (std::vector<W>{{Cmd::kSensorConfigWrite, 6, 0},
                                         {Cmd::kVoltageResetTimeWrite, 6, 6},
                                         {Cmd::kTestIndicationTimeWrite, 6, 20},
                                         {Cmd::kRetriggerWaitTimeWrite, 6, 12}}));
  EXPECT_FALSE(rig.recordingUi.indicatorOpen);

  model.Default();
  EXPECT_EQ(model.Position(kVoltageResetTime), 3);
  EXPECT_EQ(model.Position(kTestIndicationTime), 16);
  EXPECT_EQ(model.Position(kRetriggerWaitTime), 10);
}

TEST_F(SensorParamsTest, NothingIsWrittenToAnAbsentController) {
  SetType(1, 4);
  model.Open(SensorItem(1));
  Run();
  model.PickType(7);
  rig.session.devices[kA].presence = 0;
  // Counted after PickType, which queues a read of its own for type 8, so that the comparison
  // measures Ok alone.
  const int pending = rig.session.jobs.Pending();
  const SensorOkResult ok = model.Ok();
  EXPECT_FALSE(ok.written);
  EXPECT_FALSE(ok.treeUpdate.has_value());
  EXPECT_EQ(rig.session.jobs.Pending(), pending);
  EXPECT_EQ(rig.session.images.paramImage[1], 4);
}

}  // namespace
}  // namespace tvm
