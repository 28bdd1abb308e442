// The sensor and controller dialogs over their models, against a Z90 on the virtual bus: what
// opening shows, user edits reaching the models, the writes of OK, steps that fill an open sensor
// dialog (and leave a closed one alone), and the HEX load and save buttons through a scripted host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "config/view/controller_dialog.h"
#include "config/view/sensor_dialog.h"
#include "engine/engine.h"
#include "testing/byte_z90.h"
#include "testing/sim_rig.h"
#include "testing/view/fit_check.h"
#include "testing/view/scripted_dialog_host.h"
#include "testing/view/tab_walk.h"
#include "tree/tree_names.h"
#include "ui/controls.h"

namespace tvm {
namespace {

namespace fs = std::filesystem;
using sim::SimDevice;
using sim::Space;
using Bytes = std::vector<uint8_t>;

// Bus address of the one Z90 in the rig. The session's main controller address, byte 253 of the
// image and the low byte of the tree items' data all have to hold it, and the root label spells it
// out as 5(0x05), so that text has to change with it.
constexpr uint8_t kA = 5;

template <typename T>
T* C(const QWidget* dialog, int id) {
  return ui::Control<T>(dialog, id);
}
// Asks whether the control would be visible if the dialog were, so it also works for the many
// tests here that never show the window. Plain isVisible() would be false for every control of a
// dialog that has not been shown.
bool Shown(const QWidget* dialog, int id) {
  return ui::Control<QWidget>(dialog, id)->isVisibleTo(dialog);
}
// Tab from the first control reaches every control that takes the focus, row by row from the
// top and left to right, and comes back to the first; the walk is returned. The fit check finds
// nothing cut or covered.
std::vector<QWidget*> ExpectTabInReadingOrder(QDialog& dialog) {
  // The focus can only move inside a shown, active window. Tests also use the state left here:
  // after the walk they send Escape to QApplication::focusWidget(), which would be null without an
  // active window.
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  const std::vector<QWidget*> walk = testing::TabWalk(dialog);
  // With only a handful of controls in the walk, the order check below would have almost nothing
  // to compare and would pass too easily.
  EXPECT_GT(walk.size(), 3u);
  EXPECT_TRUE(testing::ReadingOrderBreaks(dialog, walk).isEmpty())
      << testing::ReadingOrderBreaks(dialog, walk).join("\n").toStdString();
  EXPECT_TRUE(testing::Unreached(dialog, walk).isEmpty())
      << testing::Unreached(dialog, walk).join(", ").toStdString();
  // And whatever the sensor type shows, it shows whole.
  EXPECT_TRUE(testing::CheckFit(dialog).empty())
      << testing::DescribeFit(testing::CheckFit(dialog)).join("\n").toStdString();
  return walk;
}
// The user picks entry `index` of a combo box.
void UserPick(QComboBox* combo, int index) {
  // setCurrentIndex() alone emits currentIndexChanged. Qt emits activated only when a person makes
  // the choice, so it is emitted by hand here for a dialog that listens for real picks.
  combo->setCurrentIndex(index);
  Q_EMIT combo->activated(index);
}

// The part of a pending job that the tests compare; its JobId is left out, so expectations do not
// depend on how ids are handed out. The range is half open: 3..4 writes the single byte 3, and
// 61..63 covers bytes 61 and 62.
struct QueuedJob {
  uint8_t kind;
  Step step;
  int32_t start, end;
  friend bool operator==(const QueuedJob&, const QueuedJob&) = default;
};
// Lets a failed comparison print readable jobs. The unary plus promotes uint8_t to int; without it
// the stream would print the kind as a character.
std::ostream& operator<<(std::ostream& os, const QueuedJob& j) {
  return os << "{" << +j.kind << ", " << +j.step.number() << ", " << j.start << ".." << j.end
            << "}";
}
// Copies the pending jobs in the order ForEachPending visits them. The queue is only looked at, so
// a later Run still carries the jobs out.
std::vector<QueuedJob> Queued(const Session& s) {
  std::vector<QueuedJob> out;
  s.jobs.ForEachPending([&out](JobId, const Job& j) {
    out.push_back({CommandCode(j.kind), j.step, j.start, j.end});
  });
  return out;
}

using testing::ByteZ90;

// One Z90 already found (no search), with the models of the dialogs as the connection has them.
class ConfigDialogsRig : public ::testing::Test {
 protected:
  ConfigDialogsRig() {
    // A fatal ASSERT cannot be used in a constructor, because it returns from the function, so a
    // failure here is only recorded.
    EXPECT_TRUE(rig.AddFoundZ90(kA, z90).ok);
    rig.session.mainControllerAddress = kA;
    auto& image = rig.session.images.paramImage;
    // Bytes 448..495 are eight schedule slots of six bytes: arming time, disarming time, then bits
    // for the sensors. All are cleared, then the two times of each slot are set to 255, no time of
    // day, because a code of 0 would mean 00:00.
    std::fill(image.begin() + 448, image.begin() + 496, 0);
    for (int s = 0; s < 8; ++s) image[448 + 6 * s] = image[449 + 6 * s] = 255;
    image[253] = kA;
    image[254] = kTypeZ90;
    image[245] = image[246] = kNoDayTime;
    // Lock time as a `TimeCode`: 1 shows as "1" in field 4088.
    image[241] = 1;
    root = tree.InsertTreeItem(kTreeRoot, "  5(0x05) Z90", kA | (kTypeZ90 << 8), 0);
  }
  // The controller's memory as the first reading left it in the ParamImage.
  void Mirror() {
    // Copies the first 541 bytes of the image into the simulated controller, then sets the type
    // byte 254 directly in its memory. Image changes made after this call stay on the session's
    // side until a test mirrors again or the dialog writes them.
    z90->Write(Space::kParam, 0, rig.session.images.paramImage.data(), 541);
    z90->memory(Space::kParam)[254] = kTypeZ90;
  }
  // A sensor item of type `type` in the tree; its selection.
  SelectionRecord Sensor(int n, uint8_t type) {
    // The type goes into the image first and is mirrored, so image, controller and tree agree.
    // Image bytes a test sets before this call therefore reach the controller too, while those it
    // sets afterwards do not. The item's data holds the address in the low byte and the type with
    // bit 7 set above it: type 11 at address 5 gives 0x8B05.
    rig.session.images.paramImage[n] = type;
    Mirror();
    const TreeItemId item =
        tree.InsertTreeItem(root, SensorLabel(static_cast<uint8_t>(n), SensorTypeNames[type]),
                            kA | (static_cast<uint32_t>(type | 0x80) << 8), 0);
    return tree.SelectionOf(item);
  }
  // Runs the simulation until no job is pending. The ASSERT leaves only this helper on a timeout,
  // so the calling test goes on with the failure recorded.
  void Run() {
    ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 20000));
  }
  // Reads the simulated controller's own memory, not the session's image, so a match proves that a
  // write really went over the bus.
  Bytes Param(int first, int n) const { return z90->Read(Space::kParam, first, n); }
  // The dialog borrows the fixture's model and tree, so it has to be gone before the fixture is.
  // Dialogs opened one after another in a test share the same `sensors`, and its state outlives
  // each window.
  std::unique_ptr<SensorDialog> OpenSensor(const SelectionRecord& selection) {
    return std::make_unique<SensorDialog>(ui, sensors, &tree, selection, nullptr);
  }
  std::unique_ptr<ControllerDialog> OpenController() {
    return std::make_unique<ControllerDialog>(ui, controller, images, kA, nullptr);
  }

  // Members are built in this order: the tree and the models take the rig's session or engine, and
  // `ui` takes `host`, so those have to come first. `z90` is null until AddFoundZ90 fills it in
  // the constructor.
  sim::SimRig rig;
  ByteZ90* z90 = nullptr;
  DeviceTreeModel tree{rig.session};
  TreeItemId root = kTreeRoot;
  ui::ScriptedDialogHost host;
  ui::UiContext ui{host};
  SensorParams sensors{rig.engine};
  ControllerParams controller{rig.engine};
  MemoryImageFlow images{rig.engine, ImageDevice::kZ90};
};

// ---- The sensor dialog ----------------------------------------------------------------------

using ConfigDialogsSensor = ConfigDialogsRig;

// Without a Z90 behind the selection only four controls stay visible: the type list, OK, Cancel
// and "Default". Every type-dependent control has to start hidden, since nothing would come along
// later to hide it.
TEST_F(ConfigDialogsSensor, TemplateHasEveryControlOnceAndStartsWithTheTypeListOnly) {
  SelectionRecord notASensor;  // no Z90 behind it: nothing but the fixed controls
  notASensor.address = 77;
  SensorDialog dialog(ui, sensors, nullptr, notASensor, nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Параметры датчика"));
  EXPECT_EQ(dialog.size(), QSize(460, 548));
  EXPECT_TRUE(ui::DuplicateControlIds(&dialog).empty());
  EXPECT_EQ(C<QComboBox>(&dialog, 4008)->count(), 0);
  EXPECT_EQ(C<QCheckBox>(&dialog, 4016)->text(), QStringLiteral("Нормально  разомкнутый контакт"));
  for (int id : {4008, 1, 2, 4060}) EXPECT_TRUE(Shown(&dialog, id)) << id;
  for (int id :
       {4014, 4017, 4019, 4015, 4018, 4020, 4022, 4016, 4143, 4152, 4155, 4023, 4024, 4025,
        4027, 4030, 4031, 4041, 4042, 4026, 4032, 4033, 4034, 4039, 4040, 4028, 4035, 4036,
        4037, 4029, 4038, 4044, 4045, 4046, 4048, 4051, 4052, 4047, 4053, 4054, 4055, 4049,
        4056, 4057, 4058, 4050, 4059, 4061, 4062, 4063, 4064, 4065, 4066, 4067, 4068, 4069})
    EXPECT_FALSE(Shown(&dialog, id)) << id;
  // Each up-down's edit is the text field of its spin box.
  EXPECT_EQ(C<QLineEdit>(&dialog, 4061)->parentWidget(), C<QSpinBox>(&dialog, 4062));
}

TEST_F(ConfigDialogsSensor, OpeningFillsTheControlsAndStepsShowWhatArrives) {
  auto& image = rig.session.images.paramImage;
  // A time code divided by six gives the hour: 48 is 8:00 and 108 is 18:00. The third byte holds
  // the bits of sensors 0..7, so 0x04 is sensor 2.
  const uint8_t slot0[6] = {48, 108, 0x04, 0, 0, 0};  // sensor 2 arms 8:00, disarms 18:00
  std::copy(std::begin(slot0), std::end(slot0), image.begin() + 448);
  image[237] = 0x04;                               // alarm delay for sensor 2
  z90->bytes[{Cmd::kSensorConfigRead, 2}] = 0x03;  // normally open, independent control
  auto dialog = OpenSensor(Sensor(2, 4));

  auto* types = C<QComboBox>(dialog.get(), 4008);
  EXPECT_EQ(types->count(), 21);
  // The list begins with type 1, so type code t sits at index t - 1: type 4 is entry 3, and the
  // pick of entry 20 further down gives type 21.
  EXPECT_EQ(types->currentIndex(), 3);
  EXPECT_EQ(types->itemText(20).toStdString(), SensorTypeNames[21]);
  EXPECT_TRUE(C<QCheckBox>(dialog.get(), 4014)->isChecked());
  EXPECT_EQ(C<QTimeEdit>(dialog.get(), 4017)->time(), QTime(8, 0));
  EXPECT_TRUE(C<QCheckBox>(dialog.get(), 4015)->isChecked());
  EXPECT_EQ(C<QTimeEdit>(dialog.get(), 4018)->time(), QTime(18, 0));
  EXPECT_TRUE(C<QCheckBox>(dialog.get(), 4022)->isChecked());
  for (int id : {4014, 4017, 4019, 4015, 4018, 4020, 4022}) EXPECT_TRUE(Shown(dialog.get(), id));
  // The contact comes with step kSensorConfig, which has not run yet.
  EXPECT_FALSE(Shown(dialog.get(), 4016));
  // Schedules and the alarm delay come straight from the image, so opening queues a single job,
  // the read of the sensor's configuration byte.
  EXPECT_EQ(Queued(rig.session), (std::vector<QueuedJob>{{59, SensorStep::kSensorConfig, 0, 0}}));
  Run();
  EXPECT_TRUE(Shown(dialog.get(), 4016));
  EXPECT_TRUE(C<QCheckBox>(dialog.get(), 4016)->isChecked());
  EXPECT_FALSE(Shown(dialog.get(), 4152)) << "the control mode belongs to type 21";

  // The user picks type 21: the schedules go, the contact waits for its byte again, and the
  // control mode appears with it.
  UserPick(types, 20);
  EXPECT_EQ(sensors.typeCode(), 21);
  for (int id : {4014, 4017, 4022, 4016, 4152}) EXPECT_FALSE(Shown(dialog.get(), id)) << id;
  Run();
  for (int id : {4016, 4143, 4152, 4155}) EXPECT_TRUE(Shown(dialog.get(), id)) << id;
  EXPECT_TRUE(C<QRadioButton>(dialog.get(), 4152)->isChecked());
  // The user chooses control by commands and unticks the contact; OK sends the byte.
  C<QRadioButton>(dialog.get(), 4155)->click();
  C<QCheckBox>(dialog.get(), 4016)->click();
  EXPECT_EQ(sensors.controlMode(), ControlMode::kByCommands);
  EXPECT_FALSE(sensors.IsChecked(4016));
  C<QPushButton>(dialog.get(), 1)->click();
  EXPECT_EQ(dialog->result(), 1);
  Run();
  // The simulated controller keeps this byte under the key of the read command, so the written
  // value is looked up there. It was 0x03 at opening; the unticked contact and control by commands
  // make it 0x04.
  EXPECT_EQ((z90->bytes[{Cmd::kSensorConfigRead, 2}]), 0x04);
  EXPECT_EQ(Param(2, 1), Bytes{21});
}

// Tab walks the sensor dialog in reading order, for a sensor with schedules and for a
// temperature sensor; Escape closes it writing nothing; Enter in a field is OK.
TEST_F(ConfigDialogsSensor, TabFollowsReadingOrderEscapeCancelsEnterIsOk) {
  {
    auto dialog = OpenSensor(Sensor(2, 4));
    // The contact box appears only when its byte has arrived, so the queue has to run before the
    // walk or the box would be missing from it. It also leaves the queue empty, so a job found
    // after Escape could only come from closing the dialog.
    Run();
    const std::vector<QWidget*> walk = ExpectTabInReadingOrder(*dialog);
    ASSERT_FALSE(walk.empty());
    EXPECT_EQ(walk.front(), C<QWidget>(dialog.get(), 4008));  // the type list first
    EXPECT_EQ(walk.back()->objectName(), QStringLiteral("buttonDefault"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(rig.session.jobs.Empty());
  }
  {
    auto dialog = OpenSensor(Sensor(7, 11));
    Run();
    ExpectTabInReadingOrder(*dialog);
    // Return is sent to the field and has to travel from there to the dialog's default action. Run
    // has emptied the queue, so the pending jobs found below are the ones OK queued.
    QWidget* field = C<QWidget>(dialog.get(), 4024);
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 1);  // as OK
    EXPECT_FALSE(rig.session.jobs.Empty());
  }
}

TEST_F(ConfigDialogsSensor, UserEditsReachTheModelAndOkWritesTheTemperatureRecord) {
  const uint8_t record[6] = {40, 5, 25, 26, 19, 20};
  auto& image = rig.session.images.paramImage;
  // Sensor n has its six-byte temperature record at 256 + 6 n, so sensor 7 uses bytes 298..303.
  // The first byte is the maximum and the second the minimum.
  std::copy(std::begin(record), std::end(record), image.begin() + 256 + 6 * 7);
  const SelectionRecord selection = Sensor(7, 11);
  // This has to come after Sensor(), which has just mirrored the record. Clearing the image
  // earlier would put zeros into the controller as well, and the read could not bring back 40 and
  // 5.
  std::fill(image.begin() + 298, image.begin() + 304, 0);  // only the read brings the values
  auto dialog = OpenSensor(selection);
  EXPECT_FALSE(Shown(dialog.get(), 4024));
  Run();
  for (int id : {4023, 4024, 4025, 4027, 4036, 4037}) EXPECT_TRUE(Shown(dialog.get(), id)) << id;
  auto* max = C<QSpinBox>(dialog.get(), 4024);
  auto* min = C<QSpinBox>(dialog.get(), 4037);
  EXPECT_EQ(max->value(), 40);
  EXPECT_EQ(min->value(), 5);
  EXPECT_EQ(min->minimum(), -127);
  EXPECT_EQ(min->maximum(), 126);

  max->stepBy(1);                                    // an arrow click
  // The model follows the text as it changes: -10 is in place at once, with no Enter and no loss
  // of focus.
  C<QLineEdit>(dialog.get(), 4036)->setText("-10");  // typed into the edit of kTemperatureMin
  EXPECT_EQ(sensors.Position(4024), 41);
  EXPECT_EQ(sensors.Position(4037), -10);
  C<QPushButton>(dialog.get(), 1)->click();
  Run();
  // Temperatures are stored as signed bytes, so -10 is written as 256 - 10 = 246, or 0xF6. The
  // four untouched values are written back as they were read.
  EXPECT_EQ(Param(298, 6), (Bytes{41, 0xF6, 25, 26, 19, 20}));

  // Reopened, the minimum shows -10 again; "Default" sets the controls and writes nothing.
  auto again = OpenSensor(selection);
  Run();
  EXPECT_EQ(C<QSpinBox>(again.get(), 4037)->value(), -10);
  C<QPushButton>(again.get(), 4060)->click();
  EXPECT_TRUE(rig.session.jobs.Empty());
  const std::pair<int, int> defaults[] = {{4024, 30}, {4031, 25}, {4034, 19},
                                          {4037, 15}, {4042, 26}, {4040, 20}};
  for (const auto& [id, value] : defaults)
    EXPECT_EQ(C<QSpinBox>(again.get(), id)->value(), value) << id;
}

// All eight slots are taken, with arming times from 0:00 to 7:00. Sensor 20 asks for 23:57, code
// 144, which matches none of them, so there is no slot for its schedule.
TEST_F(ConfigDialogsSensor, ANinthScheduleShowsTheWarningAndTheRestIsWritten) {
  auto& image = rig.session.images.paramImage;
  for (int s = 0; s < 8; ++s) {
    const uint8_t slot[6] = {
        static_cast<uint8_t>(6 * s), 120, static_cast<uint8_t>(1u << s), 0, 0, 0};
    std::copy(std::begin(slot), std::end(slot), image.begin() + 448 + 6 * s);
  }
  auto dialog = OpenSensor(Sensor(20, 4));
  Run();
  const Bytes schedulesBefore = Param(448, 48);
  C<QCheckBox>(dialog.get(), 4014)->click();
  C<QTimeEdit>(dialog.get(), 4017)->setTime(QTime(23, 57));  // the user's change of the picker
  C<QCheckBox>(dialog.get(), 4022)->click();
  // The model keeps the picked minute as it is; rounding to ten-minute steps belongs to the
  // `DayTimeCode` and does not show here.
  EXPECT_EQ(sensors.Time(4017), (TimeOfDay{23, 57}));
  C<QPushButton>(dialog.get(), 1)->click();

  ASSERT_EQ(host.boxes().size(), 1u);
  const auto& box = host.boxes()[0];
  EXPECT_EQ(box.text,
            QStringLiteral("Число расписаний зон доступа\r\nпревышает максимальное ( 8 )"));
  EXPECT_TRUE(box.caption.isEmpty());
  EXPECT_EQ(box.icon, ui::BoxIcon::kWarning);
  EXPECT_EQ(box.buttons, ui::BoxButtons::kOk);
  EXPECT_TRUE(host.unexpected().empty());
  ASSERT_TRUE(dialog->lastResult().has_value());
  // The warning does not cancel OK: only the schedule is left out, and the result still counts as
  // written.
  EXPECT_TRUE(dialog->lastResult()->written);
  Run();
  EXPECT_EQ(Param(448, 48), schedulesBefore);
  // Bytes 237..240 hold one alarm delay bit per sensor. Sensor 20 is bit 4 of the third byte (20 =
  // 2 * 8 + 4), hence 0x10.
  EXPECT_EQ(Param(237, 4), (Bytes{0, 0, 0x10, 0}));
}

TEST_F(ConfigDialogsSensor, TypeChangeReachesTheTreeOnOkOnly) {
  const SelectionRecord selection = Sensor(3, 8);
  const std::string before = tree.Item(selection.item)->text;

  auto cancelled = OpenSensor(selection);
  // Entry 10 is type 11. The pick changes only the model and the controls; the tree text and image
  // byte 3 are checked below to be still those of type 8 after Cancel.
  UserPick(C<QComboBox>(cancelled.get(), 4008), 10);
  C<QPushButton>(cancelled.get(), 2)->click();
  EXPECT_FALSE(cancelled->lastResult().has_value());
  EXPECT_EQ(tree.Item(selection.item)->text, before);
  EXPECT_EQ(rig.session.images.paramImage[3], 8);
  // Empties the queue, so the jobs examined at the end belong to the second dialog alone.
  Run();  // the temperature read queued by the pick

  auto dialog = OpenSensor(selection);
  UserPick(C<QComboBox>(dialog.get(), 4008), 10);
  C<QPushButton>(dialog.get(), 1)->click();
  ASSERT_TRUE(dialog->lastResult() && dialog->lastResult()->treeUpdate);
  EXPECT_EQ(dialog->lastResult()->treeUpdate->typeCode, 11);
  EXPECT_EQ(tree.Item(selection.item)->text, SensorLabel(3, SensorTypeNames[11]));
  EXPECT_EQ(tree.Item(selection.item)->data, kA | ((11u | 0x80) << 8));
  const std::vector<QueuedJob> queued = Queued(rig.session);
  // The dialog's own reads and other writes may stand in front, so only the last two jobs are
  // pinned down: the write of the type byte, then the refresh of the sensors, which has to follow
  // it to see the new type.
  ASSERT_GE(queued.size(), 3u);
  EXPECT_EQ(queued[queued.size() - 2], (QueuedJob{5, Step::kWriteDone, 3, 4}));
  EXPECT_EQ(queued.back(), (QueuedJob{2, Step::kRefreshSensors, 128, 160}));
  Run();
  EXPECT_EQ(Param(3, 1), Bytes{11});
}

TEST_F(ConfigDialogsSensor, LateAnswersAfterClosingLeaveTheWindowAlone) {
  // Three different values, so each answer can be recognised by its number. They are set before
  // the dialog opens because opening queues the reads.
  z90->bytes[{Cmd::kVoltageResetTimeRead, 4}] = 7;
  z90->bytes[{Cmd::kTestIndicationTimeRead, 4}] = 8;
  z90->bytes[{Cmd::kRetriggerWaitTimeRead, 4}] = 9;
  const SelectionRecord selection = Sensor(4, 6);
  auto dialog = OpenSensor(selection);
  EXPECT_EQ(Queued(rig.session),
            (std::vector<QueuedJob>{{59, SensorStep::kSensorConfig, 0, 0},
                                    {37, SensorStep::kVoltageResetTime, 0, 0},
                                    {39, SensorStep::kTestIndicationTime, 0, 0},
                                    {41, SensorStep::kRetriggerWaitTime, 0, 0}}));
  // Closes the window while all four reads are still pending, so every answer arrives after it has
  // closed.
  C<QPushButton>(dialog.get(), 2)->click();
  Run();
  EXPECT_EQ(sensors.Position(4062), 7) << "the model still takes the answer";
  EXPECT_FALSE(Shown(dialog.get(), 4062));
  EXPECT_FALSE(Shown(dialog.get(), 4016));
  // The spin box still has its earlier value, which shows that the answer went into the model
  // without refilling the closed window.
  EXPECT_NE(C<QSpinBox>(dialog.get(), 4062)->value(), 7);

  // A window destroyed before its answers came is not reached either.
  auto gone = OpenSensor(selection);
  gone.reset();
  Run();
  EXPECT_EQ(sensors.Position(4068), 9);
}

// ---- The controller dialog ------------------------------------------------------------------

class ConfigDialogsController : public ConfigDialogsRig {
 protected:
  // Runs after the base constructor, so these bytes replace its neutral values. Mirror comes last
  // so that the controller starts with the same settings as the image; bytes changed after it
  // would differ between the two.
  ConfigDialogsController() {
    auto& image = rig.session.images.paramImage;
    image[244] = 12;    // ArmDelay
    image[236] = 7;     // SensorAlarmDelay
    image[242] = 40;    // AlarmDuration
    image[243] = 5;     // PassTime
    image[62] = 60;     // DoorOpenLimit
    image[195] = 0x11;  // latch, normally-off lock
    image[235] = 2;     // LD looping
    image[245] = 48;    // forced arming 8:00
    Mirror();
  }
  // Changes only what the session knows: a GSM module at address 12. The controller's byte 61 is
  // left alone, so the next opening finds a difference and queues a correction.
  void FindGsmModule() {
    rig.session.gsmModuleAddress = 12;
    rig.session.devices[12].type = kTypeGsm;
  }
  // A folder of its own for the test's files.
  fs::path TempDir() {
    // The process id and the test name keep parallel runs apart, and remove_all clears leftovers
    // under the same name. Call it once per test: a second call would delete the files already
    // made.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ =
        fs::temp_directory_path() / ("tm_dialogs_" + std::to_string(getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    return dir_;
  }
  // Runs even when an ASSERT ended the test early. `dir_` is empty in tests that never asked for a
  // folder, and then nothing is removed.
  ~ConfigDialogsController() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an
  // empty string, so a comparison with its contents fails instead of throwing.
  static std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

TEST_F(ConfigDialogsController, OpeningFillsTheControlsFromTheImage) {
  auto dialog = OpenController();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Параметры контроллера Z90"));
  // Fixed, at the size its layout gives it from the font.
  dialog->show();
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  EXPECT_EQ(dialog->size(), dialog->minimumSize());
  EXPECT_EQ(dialog->size(), dialog->sizeHint());
  EXPECT_TRUE(ui::DuplicateControlIds(dialog.get()).empty());
  const std::pair<int, int> positions[] = {{4071, 12}, {4074, 7}, {4077, 40}, {4080, 5},
                                           {4083, 60}, {4086, 1}, {4149, kA}};
  for (const auto& [id, value] : positions)
    EXPECT_EQ(C<QSpinBox>(dialog.get(), id)->value(), value) << id;
  EXPECT_EQ(C<QLineEdit>(dialog.get(), 4070)->text(), QStringLiteral("12"));
  EXPECT_EQ(C<QLineEdit>(dialog.get(), 4088)->text(), QStringLiteral("1"));
  // Byte 245 holds 48, so forced arming is on at 8:00. Byte 246 still has 255 from the base
  // fixture, no time of day, so the disarming box stays unchecked.
  EXPECT_TRUE(C<QCheckBox>(dialog.get(), 4014)->isChecked());
  EXPECT_EQ(C<QTimeEdit>(dialog.get(), 4017)->time(), QTime(8, 0));
  EXPECT_FALSE(C<QCheckBox>(dialog.get(), 4015)->isChecked());
  EXPECT_TRUE(C<QCheckBox>(dialog.get(), 4022)->isChecked());
  EXPECT_TRUE(C<QCheckBox>(dialog.get(), 4016)->isChecked());
  // No GSM module: its permissions are disabled and the SMS button is hidden.
  EXPECT_FALSE(C<QWidget>(dialog.get(), 4091)->isEnabled());
  EXPECT_FALSE(C<QWidget>(dialog.get(), 4095)->isEnabled());
  EXPECT_FALSE(Shown(dialog.get(), 4150));
  EXPECT_FALSE(Shown(dialog.get(), 4006));
  for (int id : {4092, 4093, 4094, 4153, 4154, 1, 2, 4060})
    EXPECT_TRUE(Shown(dialog.get(), id) && C<QWidget>(dialog.get(), id)->isEnabled()) << id;
  // The controller dialog is filled from the image alone: unlike the sensor dialog, opening it
  // queues no reads.
  EXPECT_TRUE(rig.session.jobs.Empty());
  // The old dialog has to go first. A plain assignment would build the new one before destroying
  // the old, leaving two windows on the same model for a moment.
  dialog.reset();

  // With a GSM module at 12 and a controller that does not know it, opening corrects the
  // controller's GSM address at once and enables the permissions.
  FindGsmModule();
  rig.session.taskBindingSupported = true;
  dialog = OpenController();
  EXPECT_EQ(Queued(rig.session), (std::vector<QueuedJob>{{5, Step::kNone, 61, 62}}));
  EXPECT_TRUE(C<QWidget>(dialog.get(), 4091)->isEnabled());
  EXPECT_TRUE(Shown(dialog.get(), 4150));
}

TEST_F(ConfigDialogsController, UserEditsReachTheModelAndOkWritesThem) {
  FindGsmModule();
  // Gives address 7 an owner, so that typing 7 as the new address further down is a clash.
  rig.session.devices[7].type = kTypeZ7100;
  auto dialog = OpenController();
  Run();  // the GSM address correction

  auto* lockTime = C<QLineEdit>(dialog.get(), 4088);
  // Each text goes through the `TimeCode` rules as it is set. "1,4" is code 254, shown again with
  // a point. "300" is above the largest whole code and becomes 240, the value that ends up in byte
  // 241.
  lockTime->setText("1,4");
  EXPECT_EQ(lockTime->text(), QStringLiteral("1.4"));
  lockTime->setText("300");
  EXPECT_EQ(lockTime->text(), QStringLiteral("240"));

  auto* door = C<QSpinBox>(dialog.get(), 4083);
  // The door limit moves in steps of ten, so 27 is taken as 30 and one arrow step gives 40. The
  // model has the corrected value at once; the spin box takes it over when interpretText() ends
  // the typing.
  C<QLineEdit>(dialog.get(), 4082)->setText("27");
  EXPECT_EQ(controller.Position(4083), 30);
  door->interpretText();  // the typing is done
  EXPECT_EQ(door->value(), 30);
  door->stepBy(1);
  EXPECT_EQ(door->value(), 40);
  EXPECT_EQ(controller.Position(4083), 40);

  auto* address = C<QLineEdit>(dialog.get(), 4142);
  auto* hint = dialog->findChild<QLabel*>("textAddressHint");
  ASSERT_NE(hint, nullptr);
  // Control 4006 warns about both kinds of bad address, but the hint with the range text appears
  // only for a number out of range: 7 is in range but taken, 0 is not an address to give. With 9,
  // which is free, the warning goes.
  address->setText("7");  // another device's address
  EXPECT_TRUE(Shown(dialog.get(), 4006));
  EXPECT_FALSE(hint->isVisibleTo(dialog.get()));
  address->setText("0");
  EXPECT_TRUE(Shown(dialog.get(), 4006));
  EXPECT_TRUE(hint->isVisibleTo(dialog.get()));
  EXPECT_EQ(hint->text().toStdString(), kAddressOutOfRangeText);
  address->setText("9");
  EXPECT_FALSE(Shown(dialog.get(), 4006));

  // Checking GSM polling checks SMS sending too.
  C<QCheckBox>(dialog.get(), 4091)->click();
  EXPECT_TRUE(C<QCheckBox>(dialog.get(), 4095)->isChecked());
  C<QSpinBox>(dialog.get(), 4071)->stepBy(3);

  C<QPushButton>(dialog.get(), 1)->click();
  EXPECT_EQ(dialog->result(), 1);
  ASSERT_TRUE(dialog->lastResult().has_value());
  EXPECT_FALSE(dialog->lastResult()->tamperButtonsEnabled) << "LD looping stays allowed";
  EXPECT_TRUE(dialog->lastResult()->addressWritten);
  EXPECT_EQ(dialog->lastResult()->newAddress, 9);
  // Only the ranges with settings are written: 195 has the lock bits, 235..246 the delays and
  // times, 61 and 62 the GSM address and the door limit. The new address at 253 comes last, so the
  // settings are queued ahead of the change of address.
  EXPECT_EQ(Queued(rig.session), (std::vector<QueuedJob>{{5, Step::kNone, 195, 196},
                                                         {5, Step::kNone, 235, 247},
                                                         {5, Step::kWriteDone, 61, 63},
                                                         {5, Step::kReaddress, 253, 254}}));
  EXPECT_EQ(rig.session.gsmRestoreFlags & (kRestoreGsmPoll | kRestoreSmsSend),
            kRestoreGsmPoll | kRestoreSmsSend);
  Run();
  EXPECT_EQ(Param(62, 1), Bytes{40});
  EXPECT_EQ(Param(241, 1), Bytes{240});
  // 12 from the fixture plus the three steps made above.
  EXPECT_EQ(Param(244, 1), Bytes{15});
  EXPECT_EQ(Param(253, 1), Bytes{9});
}

// Tab walks the controller dialog in reading order, from the editors' buttons down to
// "Default"; Escape closes it writing nothing; Enter in a field is OK, which writes.
TEST_F(ConfigDialogsController, TabFollowsReadingOrderEscapeCancelsEnterIsOk) {
  {
    auto dialog = OpenController();
    const std::vector<QWidget*> walk = ExpectTabInReadingOrder(*dialog);
    ASSERT_FALSE(walk.empty());
    EXPECT_EQ(walk.front()->objectName(), QStringLiteral("buttonReactions"));
    EXPECT_EQ(walk.back()->objectName(), QStringLiteral("buttonDefault"));
    EXPECT_GE(walk.size(), 20u);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->lastResult().has_value());
    EXPECT_TRUE(rig.session.jobs.Empty());
  }
  {
    auto dialog = OpenController();
    dialog->show();
    // The field can take the focus only in an active window. Key_Enter is the keypad key; the
    // sensor test covers the main Return key.
    QApplication::setActiveWindow(dialog.get());
    QWidget* field = C<QWidget>(dialog.get(), 4071);
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(rig.session.jobs.Empty());  // OK's write
  }
}

TEST_F(ConfigDialogsController, CancelAndDefaultWriteNothing) {
  auto dialog = OpenController();
  C<QPushButton>(dialog.get(), 4060)->click();
  const std::pair<int, int> defaults[] = {{4071, 0}, {4074, 0}, {4077, 30},
                                          {4080, 3}, {4083, 0}, {4086, 0}};
  for (const auto& [id, value] : defaults)
    EXPECT_EQ(C<QSpinBox>(dialog.get(), id)->value(), value) << id;
  EXPECT_EQ(C<QLineEdit>(dialog.get(), 4088)->text(), QStringLiteral("1"));
  for (int id : {4014, 4015, 4022, 4016, 4091, 4095})
    EXPECT_FALSE(C<QCheckBox>(dialog.get(), id)->isChecked()) << id;
  // "Default" leaves the address alone: resetting it with the other settings would move the
  // controller on the bus.
  EXPECT_EQ(C<QSpinBox>(dialog.get(), 4149)->value(), kA);
  C<QPushButton>(dialog.get(), 2)->click();
  // Button 2 ends the dialog with the same result as OK, whereas Escape gives Rejected. The empty
  // lastResult() is what tells a cancelled dialog from an accepted one.
  EXPECT_EQ(dialog->result(), 1);
  EXPECT_FALSE(dialog->lastResult().has_value());
  EXPECT_TRUE(rig.session.jobs.Empty());
}

TEST_F(ConfigDialogsController, LoadAnsweredNoQueuesNothing) {
  auto dialog = OpenController();
  // The answer has to be scripted before the click, because the question is asked and answered
  // inside it. After "No" the dialog must not even ask for a file.
  host.AnswerNo();
  C<QPushButton>(dialog.get(), 4153)->click();
  ASSERT_EQ(host.boxes().size(), 1u);
  EXPECT_EQ(host.boxes()[0].text, QStringLiteral("Будут заменены все настройки. Заменять?"));
  EXPECT_EQ(host.boxes()[0].caption, QStringLiteral("Внимание"));
  EXPECT_EQ(host.boxes()[0].icon, ui::BoxIcon::kWarning);
  EXPECT_TRUE(host.fileRequests().empty());
  EXPECT_TRUE(host.unexpected().empty());
  EXPECT_TRUE(rig.session.jobs.Empty());
}

TEST_F(ConfigDialogsController, LoadWritesTheFileAndRefillsTheControls) {
  std::vector<uint8_t> file(rig.session.images.paramImage.begin(),
                            rig.session.images.paramImage.end());
  // The image is padded with zeros to the full buffer size before it is turned into HEX. Two bytes
  // then differ from the fixture: 244, the arm delay, and 235, where 0 switches LD looping off.
  file.resize(kImageBufferSize, 0);
  file[244] = 99;
  file[235] = 0;
  const fs::path path = TempDir() / "z90.hex";
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before the dialog reads it.
  std::ofstream(path, std::ios::binary) << BuildHexFile(ImageDevice::kZ90, ConstImageSpan(file));

  auto dialog = OpenController();
  host.AnswerYes().ChooseFile(QString::fromStdString(path.string()));
  C<QPushButton>(dialog.get(), 4153)->click();
  EXPECT_TRUE(host.unexpected().empty());
  ASSERT_EQ(host.fileRequests().size(), 1u);
  EXPECT_FALSE(host.fileRequests()[0].save);
  // Checked before Run, so the new values in the controls come from the file and not from a read
  // back of the controller. Box 4016 follows byte 235, which went from 2 to 0.
  EXPECT_EQ(C<QSpinBox>(dialog.get(), 4071)->value(), 99);
  EXPECT_FALSE(C<QCheckBox>(dialog.get(), 4016)->isChecked());
  EXPECT_EQ(Queued(rig.session).size(), 3u);
  Run();
  EXPECT_EQ(Param(244, 1), Bytes{99});
}

TEST_F(ConfigDialogsController, SaveWritesTheFileWhileTheButtonsWait) {
  const fs::path path = TempDir() / "saved.hex";
  auto dialog = OpenController();
  host.ChooseFile(QString::fromStdString(path.string()));
  C<QPushButton>(dialog.get(), 4154)->click();
  ASSERT_EQ(host.fileRequests().size(), 1u);
  EXPECT_TRUE(host.fileRequests()[0].save);
  EXPECT_EQ(ui.fileName.path, path.string());
  // The click returns while the save is still going on. Until it ends, both HEX buttons, OK and
  // Cancel are disabled, and they have to come back afterwards.
  for (int id : {4153, 4154, 1, 2}) EXPECT_FALSE(C<QWidget>(dialog.get(), id)->isEnabled()) << id;
  ASSERT_TRUE(rig.RunUntil([&] { return !images.saving(); }, 60000));
  EXPECT_EQ(images.saveOutcome(), SaveOutcome::kSaved);
  for (int id : {4153, 4154, 1, 2}) EXPECT_TRUE(C<QWidget>(dialog.get(), id)->isEnabled()) << id;
  // rfind with position 0 tests the start of the text only. In Intel HEX this is a data record
  // (type 00) of 0x10 = 16 bytes at address 0000, so the file begins with the first byte of the
  // memory.
  EXPECT_EQ(ReadAll(path).rfind(":10000000", 0), 0u);
  EXPECT_TRUE(host.unexpected().empty());
}

TEST_F(ConfigDialogsController, ASaveGoesOnAfterTheWindowHasClosed) {
  const fs::path path = TempDir() / "later.hex";
  auto dialog = OpenController();
  host.ChooseFile(QString::fromStdString(path.string()));
  C<QPushButton>(dialog.get(), 4154)->click();
  // Cancel is disabled during a save, so the window is closed through reject(). The save belongs
  // to `images`, which lives in the fixture, and therefore goes on after the dialog has been
  // destroyed.
  dialog->reject();  // the close box
  dialog.reset();
  ASSERT_TRUE(rig.RunUntil([&] { return !images.saving(); }, 60000));
  EXPECT_EQ(images.saveOutcome(), SaveOutcome::kSaved);
  EXPECT_TRUE(fs::exists(path));
}

}  // namespace
}  // namespace tvm
