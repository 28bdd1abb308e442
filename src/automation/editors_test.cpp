// The timer, interval timer and reaction editors without their windows, against a simulated
// Z90: what opening shows, the user's edits, and what OK writes into the controller.
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "automation/automation_report.h"
#include "automation/interval_editor.h"
#include "automation/reaction_editor.h"
#include "automation/timer_editor.h"
#include "sim/models/z90_model.h"
#include "sim/scene.h"
#include "testing/sim_rig.h"

namespace tvm {
namespace {

// The timers dialog holds the program's one calendar date type, the one the key dates hold too.
static_assert(
    std::is_same_v<decltype(std::declval<const TimerEditor&>().date()), const CalendarDate&>);

TEST(TimerEditorDate, ALeapDayIsValidOnlyInALeapYear) {
  EXPECT_TRUE(IsValidDate({2028, 2, 29}));
  EXPECT_FALSE(IsValidDate({2027, 2, 29}));
}

using Bytes = std::vector<uint8_t>;
using sim::Space;
constexpr uint8_t kA = 5;

// One Z90 already found (no search); its ParamImage as the first reading left it.
class EditorRig : public ::testing::Test {
 protected:
  EditorRig() {
    EXPECT_TRUE(rig.AddFoundZ90(kA, z90).ok);
    image().fill(0xFF);
  }
  std::array<uint8_t, kParamImageSize>& image() { return rig.session.images.paramImage; }
  void Put(int at, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), image().begin() + at);
  }
  Bytes Device(int at, int n) const { return z90->Read(Space::kParam, at, n); }
  void RunJobs() {
    ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 20000));
  }

  sim::SimRig rig;
  sim::Z90Model* z90 = nullptr;
};

// ---- Timers -----------------------------------------------------------------------------------

using TimerEditorRig = EditorRig;

TEST_F(TimerEditorRig, OpeningListsTheTimersUpToTheFirstFreeSlot) {
  Put(200, {0x00, 0x02, 0x1F, 0xDE, 0xFD, 0x6C, 0xFF, 0xFF, 0xFF, 0x1E, 0xCA, 0x0C});
  TimerEditor e(rig.engine);
  e.Open(kA);
  EXPECT_EQ(e.labels(), (std::vector<std::string>{"Таймер1 (маска дней, время 08:00)",
                                                  "Таймер2 (31.12.2026 23:30)"}));
  // The last timer stays selected, its values in the controls.
  EXPECT_EQ(e.selected(), 1);
  EXPECT_TRUE(e.dateMode());
  EXPECT_EQ(e.date(), (CalendarDate{2026, 12, 31}));
  EXPECT_EQ(e.time(), (TimeOfDay{23, 30}));
  EXPECT_FALSE(e.IsEnabled(timer_ui::kWeekdayBoxes[0]));
  EXPECT_TRUE(e.IsEnabled(timer_ui::kDatePicker));

  e.Select(0);
  EXPECT_FALSE(e.dateMode());
  EXPECT_TRUE(e.weekday(0) && e.weekday(4) && !e.weekday(5));
  EXPECT_FALSE(e.IsEnabled(timer_ui::kDatePicker));
  EXPECT_TRUE(e.IsEnabled(timer_ui::kWeekdayBoxes[6]));

  // OK without an edit writes the table back exactly as read, the slots after the first free
  // one included.
  ASSERT_TRUE(e.Ok());
  EXPECT_TRUE(rig.recordingUi.indicatorOpen);
  RunJobs();
  Bytes asRead = {0x00, 0x02, 0x1F, 0xDE, 0xFD, 0x6C, 0xFF, 0xFF, 0xFF, 0x1E, 0xCA, 0x0C};
  asRead.resize(24, 0xFF);
  EXPECT_EQ(Device(200, 24), asRead);
  // After an edit the timers fill the slots from 0, and every slot after them is free.
  e.SetWeekday(6, true);
  ASSERT_TRUE(e.Ok());
  RunJobs();
  Bytes expected = {0x00, 0x02, 0x5F, 0xDE, 0xFD, 0x6C};
  expected.resize(24, 0xFF);
  EXPECT_EQ(Device(200, 24), expected);
}

TEST_F(TimerEditorRig, EditsRebuildTheSelectedTimer) {
  Put(200, {0x1E, 0xCA, 0x0C});  // 25.12, year digit 0, 08:30
  TimerEditor e(rig.engine);
  e.Open(kA);
  EXPECT_EQ(e.labels()[0], "Таймер1 (25.12.2020 08:30)");
  e.SetDate({2027, 3, 7});  // day, month and year digit change; the time stays
  EXPECT_EQ(e.values()[0], TimerValue::Date(7, 3, 7, 8, 30));
  e.SetTime({19, 5});  // hour and minute only
  EXPECT_EQ(e.values()[0], TimerValue::Date(7, 3, 7, 19, 5));
  e.SetDate({2027, 2, 30});  // a date that does not exist is refused by the picker
  EXPECT_EQ(e.values()[0], TimerValue::Date(7, 3, 7, 19, 5));
  // To weekdays: hour and minute stay, day, month and year go.
  e.SetDateMode(false);
  EXPECT_EQ(e.values()[0], TimerValue::Weekdays(0, 19, 5));
  e.SetWeekday(0, true);
  e.SetWeekday(4, true);
  e.SetTime({7, 5});
  EXPECT_EQ(e.values()[0].value, 0x1101C5u);  // C5 01 11
  EXPECT_EQ(e.labels()[0], "Таймер1 (маска дней, время 07:05)");
  e.SetDateMode(true);
  EXPECT_EQ(e.values()[0], TimerValue::Date(7, 3, 7, 7, 5));
}

TEST_F(TimerEditorRig, AddDeleteAllAndTheLimitOfEight) {
  TimerEditor e(rig.engine);
  e.Open(kA);
  EXPECT_TRUE(e.labels().empty());
  e.Add();
  EXPECT_EQ(e.labels(), std::vector<std::string>{"Таймер1"});
  EXPECT_EQ(e.values()[0].value, 0u);
  EXPECT_FALSE(e.dateMode());
  EXPECT_EQ(e.date(), (CalendarDate{2026, 12, 31}));  // today
  for (int i = 0; i < 9; ++i) e.Add();                // the ninth does nothing
  EXPECT_EQ(e.labels().size(), 8u);
  EXPECT_EQ(e.labels()[7], "Таймер8");

  e.DeleteAll();
  EXPECT_TRUE(e.labels().empty());
  for (int id : {timer_ui::kDateRadio, timer_ui::kWeekdayRadio, timer_ui::kDatePicker,
                 timer_ui::kTimePicker, timer_ui::kWeekdayBoxes[3]})
    EXPECT_FALSE(e.IsEnabled(id)) << id;
  z90->Load(Space::kParam, 200, Bytes(3, 0x00));
  ASSERT_TRUE(e.Ok());
  RunJobs();
  EXPECT_EQ(Device(200, 24), Bytes(24, 0xFF));

  // An absent controller: OK writes nothing.
  rig.session.devices[kA].presence = 0;
  e.Add();
  EXPECT_FALSE(e.Ok());
  EXPECT_TRUE(rig.session.jobs.Empty());
}

// ---- Interval timers --------------------------------------------------------------------------

using IntervalEditorRig = EditorRig;

TEST_F(IntervalEditorRig, BothFormsAreShownAndEditedAndWrittenBack) {
  Put(224, {0xFF, 0x10, 0x0E, 0x0A, 0x1F, 0xDE, 0x14, 0x3E, 0x0A, 0x1F});
  IntervalEditor e(rig.engine);
  e.Open(kA);
  EXPECT_EQ(e.labels(), (std::vector<std::string>{
                            "Таймер1 (каждые 3\u00A0600 сек.)",
                            "Таймер2 (маска дней, время 19:30,интервал 3\u00A0724 сек.)"}));
  EXPECT_EQ(e.selected(), 1);
  EXPECT_TRUE(e.extra());
  EXPECT_EQ(e.count(), 10);
  EXPECT_TRUE(e.IsEnabled(interval_ui::kTimePicker));

  e.Select(0);
  EXPECT_FALSE(e.extra());
  EXPECT_EQ(e.interval(), 3600);
  EXPECT_FALSE(e.IsEnabled(interval_ui::kCountEdit));
  // Typed with the grouping the up-down shows: the grouping is dropped.
  e.SetIntervalText("7\u00A0200");
  EXPECT_EQ(e.records()[0].interval, 7200);

  // Timer 2: extra parameters off keeps the interval; the count and days stay as last set.
  e.Select(1);
  e.SetExtra(false);
  EXPECT_EQ(e.records()[1].minute, -1);
  EXPECT_EQ(e.records()[1].interval, 3724);
  ASSERT_TRUE(e.Ok());
  RunJobs();
  // A simple timer read from the controller has no count and days of its own (0xFF).
  EXPECT_EQ(Device(224, 10), (Bytes{0xFF, 0x20, 0x1C, 0xFF, 0xFF, 0xFF, 0x8C, 0x0E, 0x0A, 0x1F}));
}

TEST_F(IntervalEditorRig, TheIntervalsRangeFollowsTheForm) {
  Put(224, {0xFF, 0xA0, 0x8C, 0xFF, 0xFF});  // a simple timer of 36000 s
  IntervalEditor e(rig.engine);
  e.Open(kA);
  EXPECT_EQ(e.intervalRange().max, 36000);
  // With extra parameters the form holds at most 15358 s: the interval is limited where it
  // shows, and what is stored is what is shown.
  e.SetExtra(true);
  EXPECT_EQ(e.intervalRange().max, 15358);
  EXPECT_EQ(e.interval(), 15358);
  EXPECT_EQ(e.intervalText(), "15\u00A0358");
  e.SetIntervalText("20000");
  EXPECT_EQ(e.records()[0].interval, 15358);
  e.SetTime({23, 0});
  e.SetCount(255);
  ASSERT_TRUE(e.Ok());
  RunJobs();
  EXPECT_EQ(Device(224, 5), (Bytes{0xC0, 0xED, 0xFF, 0xFF, 0x00}));
  e.SetExtra(false);
  EXPECT_EQ(e.intervalRange().max, 36000);
  e.SetInterval(30000);
  EXPECT_EQ(e.records()[0].interval, 30000);
}

TEST_F(IntervalEditorRig, EachTimerStaysInItsSlotUnderItsSlotsName) {
  const Bytes asRead = {0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x2C, 0x01, 0xFF, 0xFF};
  Put(224, asRead);
  IntervalEditor e(rig.engine);
  e.Open(kA);
  EXPECT_EQ(e.labels(), std::vector<std::string>{"Таймер2 (каждые 300 сек.)"});
  EXPECT_EQ(e.slots(), std::vector<int>{1});
  // `show timers` names it the same way.
  const auto listed = TimersJson(kA, image(), 2026)["interval_timers"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["label"], "Таймер2 (каждые 300 сек.)");
  EXPECT_NE(TimersText(kA, image(), 2026).find("\nТаймер2 (каждые 300 сек.) [FF 2C 01 FF FF]"),
            std::string::npos);
  // OK without an edit: both slots exactly as read, the timer still in slot 1 (event 199).
  ASSERT_TRUE(e.Ok());
  RunJobs();
  EXPECT_EQ(Device(224, 10), asRead);

  // "Добавить" takes the free slot 0, listed before the timer of slot 1; editing the timer of
  // slot 1 changes slot 1 only.
  e.Add();
  EXPECT_EQ(e.labels(), (std::vector<std::string>{"Таймер1", "Таймер2 (каждые 300 сек.)"}));
  EXPECT_EQ(e.selected(), 0);
  e.Select(1);
  e.SetInterval(600);
  EXPECT_EQ(e.labels()[1], "Таймер2 (каждые 600 сек.)");
  ASSERT_TRUE(e.Ok());
  RunJobs();
  EXPECT_EQ(Device(224, 10), (Bytes{0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x58, 0x02, 0xFF, 0xFF}));
  // The added timer once edited is written into slot 0.
  e.Select(0);
  e.SetInterval(45);
  ASSERT_TRUE(e.Ok());
  RunJobs();
  EXPECT_EQ(Device(224, 5), (Bytes{0xFF, 45, 0, 0xFF, 0xFF}));
}

TEST_F(IntervalEditorRig, AddedTimersStayFreeUntilEditedAndThereAreTwoAtMost) {
  IntervalEditor e(rig.engine);
  e.Open(kA);
  e.Add();
  e.Add();
  e.Add();  // a third does nothing
  EXPECT_EQ(e.labels(), (std::vector<std::string>{"Таймер1", "Таймер2"}));
  EXPECT_TRUE(e.IsEnabled(interval_ui::kIntervalEdit));
  e.SetIntervalText("45");
  z90->Load(Space::kParam, 224, Bytes(10, 0));
  ASSERT_TRUE(e.Ok());
  RunJobs();
  // Timer 2 was added and never edited: a free slot.
  EXPECT_EQ(Device(224, 10), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 45, 0, 0xFF, 0xFF}));
  e.DeleteAll();
  EXPECT_FALSE(e.IsEnabled(interval_ui::kExtraCheck));
  ASSERT_TRUE(e.Ok());
  RunJobs();
  EXPECT_EQ(Device(224, 10), Bytes(10, 0xFF));
}

// A read into the ParamImage's timer bytes still pending: both editors wait for it, and edit
// nothing meanwhile; a pending read of other bytes does not hold them up.
TEST_F(EditorRig, TheTimerEditorsWaitForAPendingReadOfTheirBytes) {
  z90->Load(Space::kParam, 200, Bytes{0x1E, 0xCA, 0x0C});
  z90->Load(Space::kParam, 224, Bytes{0xFF, 0x2C, 0x01, 0xFF, 0xFF});
  auto& image = rig.session.images.paramImage;
  ASSERT_TRUE(rig.engine.EnqueueTransfer(Cmd::kReadParam, Step::kNone, kA, 0, 32, image.data()));
  TimerEditor timers(rig.engine);
  timers.Open(kA);
  EXPECT_TRUE(timers.loaded());
  RunJobs();

  ASSERT_TRUE(
      rig.engine.EnqueueTransfer(Cmd::kReadParam, Step::kNone, kA, 195, 256, image.data() + 195));
  timers.Open(kA);
  IntervalEditor intervals(rig.engine);
  intervals.Open(kA);
  for (bool loaded : {timers.loaded(), intervals.loaded(), timers.Poll(), intervals.Poll()})
    EXPECT_FALSE(loaded);
  timers.Add();
  intervals.Add();
  EXPECT_TRUE(timers.labels().empty());
  EXPECT_TRUE(intervals.labels().empty());
  EXPECT_FALSE(timers.IsEnabled(timer_ui::kAdd));
  EXPECT_FALSE(intervals.IsEnabled(interval_ui::kOk));
  EXPECT_FALSE(timers.Ok());
  EXPECT_FALSE(intervals.Ok());

  RunJobs();
  EXPECT_TRUE(timers.Poll());
  EXPECT_TRUE(intervals.Poll());
  EXPECT_EQ(timers.labels(), std::vector<std::string>{"Таймер1 (25.12.2020 08:30)"});
  EXPECT_EQ(intervals.labels(), std::vector<std::string>{"Таймер1 (каждые 300 сек.)"});
  EXPECT_TRUE(timers.IsEnabled(timer_ui::kAdd));
  EXPECT_TRUE(intervals.IsEnabled(interval_ui::kOk));
}

// ---- Reactions --------------------------------------------------------------------------------

// The demo bus, searched: its Z90 at 5 with its reactions.
class ReactionEditorDemo : public ::testing::Test {
 protected:
  ReactionEditorDemo() {
    const sim::SceneResult scene = sim::ParseScene(sim::DemoSceneText());
    EXPECT_TRUE(scene.scene.has_value());
    sim::PopulateBus(*scene.scene, rig.bus);
    EXPECT_TRUE(rig.Open().ok);
    EXPECT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 120000));
    z90 = FindZ90();
  }
  sim::SimDevice* FindZ90() {
    for (size_t i = 0; i < rig.bus.device_count(); ++i)
      if (rig.bus.device(i).address() == kA) return &rig.bus.device(i);
    return nullptr;
  }
  void OpenEditor() {
    const int before = reactions.decodedReadings();
    ASSERT_TRUE(editor.Open(kA));
    ASSERT_TRUE(rig.RunUntil([&] { return reactions.decodedReadings() > before; }, 20000));
  }
  void RunJobs() {
    ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 20000));
  }
  Bytes Program() const {
    const Bytes index = z90->Read(Space::kParam, 574, 2);
    const int length = index[0] == 0 && index[1] > 0 ? 256 : index[0];
    Bytes all = z90->Read(Space::kParam, 574, 2 + 3 * index[1]);
    const Bytes program = z90->Read(Space::kParam, 768, length);
    all.insert(all.end(), program.begin(), program.end());
    return all;
  }

  sim::SimRig rig;
  sim::SimDevice* z90 = nullptr;
  Reactions reactions{rig.engine};
  ReactionEditor editor{reactions};
};

TEST_F(ReactionEditorDemo, AChangedActionIsWrittenAndReadBackExactly) {
  OpenEditor();
  ASSERT_EQ(editor.labels().size(), 4u);
  EXPECT_EQ(editor.selected(), 0);
  EXPECT_EQ(editor.actionRows()[0].command, "Включить на время");
  // Reaction 1, second action ("Выключить на время" 5 after 3): the command becomes
  // "Выключить", whose time goes.
  editor.Select(1);
  editor.ClickActions(1, kColCommand);
  ASSERT_EQ(editor.editor(), CellEditor::kActionCombo);
  EXPECT_EQ(editor.editorSelection(), kCmdOffForTime);
  editor.PickEntry(kCmdOff);
  EXPECT_EQ(editor.actionRows()[1].command, "Выключить");
  EXPECT_EQ(editor.actionRows()[1].time, "");
  ASSERT_EQ(editor.Ok(), ReactionWrite::kQueued);
  RunJobs();
  const Bytes expected = {24,   4,    0x5B, 0x00, 0x00, 0xBE, 0x80, 0x03, 0x54, 0xE2,
                          0x0A, 0xC6, 0x00, 0x0F, 0x27, 0x0A, 0x00, 0x43, 0xAF, 0xFF,
                          0x00, 0x47, 0xFF, 0x03, 0xE4, 0x07, 0x6E, 0x00, 0x00, 0xA7,
                          0xFF, 0x00, 0xC7, 0xFF, 0x1E, 0x0E, 0x14, 0x00};
  EXPECT_EQ(Program(), expected);

  // A fresh read shows exactly that.
  ReactionEditor again(reactions);
  const int before = reactions.decodedReadings();
  ASSERT_TRUE(again.Open(kA));
  ASSERT_TRUE(rig.RunUntil([&] { return reactions.decodedReadings() > before; }, 20000));
  again.Select(1);
  EXPECT_EQ(again.actionRows()[1].command, "Выключить");
  EXPECT_EQ(again.actionRows()[1].delay, "3");
}

TEST_F(ReactionEditorDemo, CellsOpenTheEditorOfTheirColumn) {
  OpenEditor();
  editor.Select(1);  // actions: relay module 15, then sensor 7 "Выключить на время" 5 after 3
  struct Case {
    int row, column;
    CellEditor editor;
    int entries;
    int selection;
    const char* text;
  };
  const Case cases[] = {
      {0, kColExecutor, CellEditor::kActionCombo, 21, 15, ""},
      {0, kColCommand, CellEditor::kActionCombo, 4, 1, ""},  // relay commands
      {0, kColTime, CellEditor::kNone, 0, -1, ""},           // a relay has no time...
      {0, kColDelay, CellEditor::kNone, 0, -1, ""},          // ...and no delay
      {1, kColCommand, CellEditor::kActionCombo, 6, 2, ""},
      {1, kColTime, CellEditor::kActionEdit, 0, -1, "5"},
      {1, kColDelay, CellEditor::kActionEdit, 0, -1, "3"},
      {-1, kColDelay, CellEditor::kActionCombo, 21, -1, ""},  // below the rows: a new executor
  };
  for (const Case& c : cases) {
    editor.ClickActions(c.row, c.column);
    SCOPED_TRACE(testing::Message() << c.row << "/" << c.column);
    EXPECT_EQ(editor.editor(), c.editor);
    EXPECT_EQ(static_cast<int>(editor.editorEntries().size()), c.entries);
    EXPECT_EQ(editor.editorSelection(), c.selection);
    EXPECT_EQ(editor.editText(), c.text);
  }
  EXPECT_EQ(editor.activeRow(), 2);
  EXPECT_EQ(editor.activeColumn(), kColExecutor);
  editor.ClickConditions(0, kColState);
  EXPECT_EQ(editor.editor(), CellEditor::kConditionCombo);
  EXPECT_EQ(editor.editorEntries().size(), 4u);
  EXPECT_EQ(editor.editorSelection(), 2);  // "НЕТ ТРЕВОГИ"
  editor.ClickConditions(0, kColSensor);
  EXPECT_EQ(editor.editorEntries()[editor.editorSelection()], " 03(0x03) Охранный датчик");
}

TEST_F(ReactionEditorDemo, TypedTimesAndDelays) {
  OpenEditor();
  editor.Select(1);
  ReactionAction& a = reactions.table().records[1].actions[1];
  struct Case {
    int column;
    const char* typed;
    uint8_t time, delay;
    const char* shown;
  };
  const Case cases[] = {
      {kColTime, "0,5", 245, 3, "0.5"},   {kColTime, "1.5", 254, 3, "1.4"},
      {kColTime, "-7", 254, 3, "1.4"},  // a minus sign is refused: the time stays
      {kColTime, "", 255, 3, ""},         {kColTime, "12", 12, 3, "12"},
      {kColDelay, "300", 12, 255, "255"}, {kColDelay, "", 12, 0, "0"},
  };
  for (const Case& c : cases) {
    editor.ClickActions(1, c.column);
    ASSERT_EQ(editor.editor(), CellEditor::kActionEdit) << c.typed;
    editor.CommitText(c.typed);
    EXPECT_EQ(a.time, c.time) << c.typed;
    EXPECT_EQ(a.delay, c.delay) << c.typed;
    EXPECT_EQ(editor.editText(), c.shown) << c.typed;
    EXPECT_EQ(editor.editor(), CellEditor::kNone);
  }
  EXPECT_EQ(editor.actionRows()[1].time, "12");
  EXPECT_EQ(editor.actionRows()[1].delay, "");  // a delay of 0 shows nothing
}

TEST_F(ReactionEditorDemo, NewConditionsAndActionsAndTheLimitOf256Bytes) {
  OpenEditor();
  editor.Select(0);  // no conditions, one action
  ReactionTable& t = reactions.table();
  const int length = t.dataLength;
  editor.ClickConditions(-1, kColState);
  ASSERT_EQ(editor.editor(), CellEditor::kConditionCombo);
  EXPECT_EQ(editor.activeColumn(), kColSensor);
  EXPECT_EQ(editor.editorSelection(), -1);
  editor.PickEntry(4);  // sensor 4
  EXPECT_EQ(t.dataLength, length + 1);
  ASSERT_EQ(editor.conditionRows().size(), 1u);
  EXPECT_EQ(editor.conditionRows()[0].state, "РЕЛЕ ВКЛЮЧЕНО");

  editor.ClickActions(-1, kColExecutor);
  editor.PickEntry(15);  // the relay module: "ВКЛЮЧИТЬ РЕЛЕ_1"
  editor.ClickActions(-1, kColExecutor);
  editor.PickEntry(7);  // a relay: "Включить"
  ASSERT_EQ(editor.actionRows().size(), 3u);
  EXPECT_EQ(editor.actionRows()[1].command, "ВКЛЮЧИТЬ РЕЛЕ_1");
  EXPECT_EQ(editor.actionRows()[2].command, "Включить");
  EXPECT_EQ(t.dataLength, length + 7);

  // At 254 bytes a new action is refused and a new condition is accepted; at 256 both are.
  t.dataLength = 254;
  editor.ClickActions(-1, kColExecutor);
  editor.PickEntry(3);
  EXPECT_EQ(editor.TakeNotice(), EditorNotice::kProgramFull);
  EXPECT_EQ(editor.editor(), CellEditor::kActionCombo);  // the editor stays open
  EXPECT_EQ(editor.actionRows().size(), 3u);
  editor.ClickConditions(-1, kColSensor);
  editor.PickEntry(3);
  EXPECT_EQ(editor.TakeNotice(), EditorNotice::kNone);
  EXPECT_EQ(t.dataLength, 255);
  t.dataLength = 256;
  editor.ClickConditions(-1, kColSensor);
  editor.PickEntry(3);
  EXPECT_EQ(editor.TakeNotice(), EditorNotice::kProgramFull);
  EXPECT_EQ(editor.conditionRows().size(), 2u);
}

TEST_F(ReactionEditorDemo, AddingDeletingAndTheLimitOf64) {
  OpenEditor();
  // Deleting reaction 0 of the first three moves the others down and selects index 0.
  const ReactionRecord second = reactions.table().records[1];
  const ReactionRecord third = reactions.table().records[2];
  const std::string secondLabel = editor.labels()[1];
  editor.Select(0);
  editor.Delete();
  EXPECT_EQ(editor.labels().size(), 3u);
  EXPECT_EQ(editor.labels()[0], secondLabel);
  EXPECT_EQ(reactions.table().records[0], second);
  EXPECT_EQ(reactions.table().records[1], third);
  EXPECT_EQ(editor.selected(), 0);
  EXPECT_EQ(reactions.table().dataLength, 24 - 3);

  // A reaction without actions is not written: OK names it, selects it and writes nothing.
  ASSERT_TRUE(editor.Add());
  const std::vector<EventChoice> events = EventChoices();
  EXPECT_EQ(events.front().code, 1);
  EXPECT_EQ(events.back().code, 203);
  editor.AddReaction(events.front(), 3, " 07(0x07) Реле");
  editor.AfterAddDialog();
  EXPECT_EQ(editor.labels().back(), "ЧУЖОЙ(СЧИТЫВАТЕЛЬ ВХОД) ( 07(0x07) Реле)");
  EXPECT_EQ(reactions.table().records[3].source, 7);
  EXPECT_FALSE(editor.orCombine().has_value());
  editor.Select(0);
  EXPECT_EQ(editor.Ok(), ReactionWrite::kNoAction);
  EXPECT_EQ(editor.TakeNotice(), EditorNotice::kNoAction);
  EXPECT_EQ(editor.selected(), 3);
  EXPECT_EQ(editor.noActionLabel(), editor.labels()[3]);
  EXPECT_FALSE(
      rig.session.jobs.AnyPending([](const Job& j) { return j.kind == Cmd::kWriteParam; }));

  // Up to 64; the 65th "Добавить" is refused.
  while (reactions.table().count < kMaxReactions) {
    ASSERT_TRUE(editor.Add());
    editor.AddReaction(events[1], 0, kAllSensorsText);
  }
  EXPECT_FALSE(editor.Add());
  EXPECT_EQ(editor.TakeNotice(), EditorNotice::kTooManyReactions);
  EXPECT_EQ(editor.labels().size(), 64u);

  // Deleting the only reaction leaves nothing selected and both lists disabled.
  editor.DeleteAll();
  EXPECT_TRUE(editor.labels().empty());
  EXPECT_FALSE(editor.listsEnabled());
  ASSERT_TRUE(editor.Add());
  editor.AddReaction(events[1], 0, kAllSensorsText);
  editor.AfterAddDialog();
  editor.Delete();
  EXPECT_EQ(editor.selected(), -1);
  EXPECT_FALSE(editor.listsEnabled());
  EXPECT_TRUE(editor.actionRows().empty());
}

}  // namespace
}  // namespace tvm
