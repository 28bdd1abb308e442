// The timers, interval timers, reactions and event and source dialogs against the demo Z90 on the
// virtual bus, headless: what opening shows, edits reaching the models, the writes of OK, and the
// reaction editor's in-place editors (a click opens the editor of the cell, Enter commits, Escape
// cancels, leaving the editor commits).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include "automation/view/automation_editors.h"
#include "automation/view/reaction_dialogs.h"
#include "automation/view/timer_dialogs.h"
#include "config/view/controller_dialog.h"
#include "sim/scene.h"
#include "testing/sim_rig.h"
#include "testing/view/fit_check.h"
#include "testing/view/scripted_dialog_host.h"
#include "ui/controls.h"

namespace tvm {
namespace {

using Bytes = std::vector<uint8_t>;
using sim::Space;
constexpr uint8_t kA = 5;

template <typename T>
T* C(const QWidget* dialog, int id) {
  return ui::Control<T>(dialog, id);
}
void UserPick(QComboBox* combo, int index) {
  combo->setCurrentIndex(index);
  Q_EMIT combo->activated(index);
}
void Key(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}
QString Cell(QTreeWidget* list, int row, int column) {
  return list->topLevelItem(row)->text(column);
}

// The demo bus, its port open and its search started.
class DemoBus : public ::testing::Test {
 protected:
  DemoBus() {
    const sim::SceneResult scene = sim::ParseScene(sim::DemoSceneText());
    EXPECT_TRUE(scene.scene.has_value());
    sim::PopulateBus(*scene.scene, rig.bus);
    EXPECT_TRUE(rig.Open().ok);
    for (size_t i = 0; i < rig.bus.device_count(); ++i)
      if (rig.bus.device(i).address() == kA) z90 = &rig.bus.device(i);
  }
  void RunJobs() {
    ASSERT_TRUE(rig.RunUntil(
        [&] {
          return !rig.session.jobs.AnyPending(
              [](const Job& j) { return j.kind == Cmd::kWriteParam || j.kind == Cmd::kReadParam; });
        },
        20000));
  }
  Bytes Param(int at, int n) const { return z90->Read(Space::kParam, at, n); }

  // The reactions dialog, shown and filled from the controller.
  std::unique_ptr<ReactionDialog> OpenReactions() {
    const int before = reactions.decodedReadings();
    auto dialog = std::make_unique<ReactionDialog>(
        ui, reactions, std::vector<std::string>{" 02(0x02) Геркон двери", " 07(0x07) Реле"}, kA,
        nullptr);
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    EXPECT_TRUE(rig.RunUntil([&] { return reactions.decodedReadings() > before; }, 20000));
    return dialog;
  }
  // A left click in `list` on the cell (row, column); a row past the last is below the rows.
  void Click(QTreeWidget* list, int row, int column) {
    const int x = list->header()->sectionViewportPosition(column) + 5;
    int y = 0;
    if (row < list->topLevelItemCount()) {
      y = list->visualItemRect(list->topLevelItem(row)).center().y();
    } else {
      y = list->viewport()->height() - 3;
    }
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y),
                      list->viewport()->mapToGlobal(QPointF(x, y)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
  }

  // Puts `bytes` at `at` of the controller's ParamMemory and reads them into the ParamImage as
  // its first reading does.
  void Store(int at, const Bytes& bytes) {
    z90->Write(Space::kParam, static_cast<uint32_t>(at), bytes.data(),
               static_cast<int>(bytes.size()));
    auto& image = rig.session.images.paramImage;
    ASSERT_TRUE(rig.engine.EnqueueTransfer(Cmd::kReadParam, Step::kNone, kA, at,
                                           at + static_cast<int>(bytes.size()), image.data() + at));
    RunJobs();
  }

  sim::SimRig rig;
  sim::SimDevice* z90 = nullptr;
  Reactions reactions{rig.engine};
  ui::ScriptedDialogHost host;
  ui::UiContext ui{host};
};

// The demo bus, searched, every first reading done.
class AutomationDialogs : public DemoBus {
 protected:
  AutomationDialogs() {
    EXPECT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 120000));
  }
};

// The user's way into a dialog: shown, active, and clicked with the mouse (which also moves the
// focus, so that a field being typed in is left as it is left in use).
template <typename D>
void Show(D& dialog) {
  dialog.show();
  QApplication::setActiveWindow(&dialog);
}
void MouseClick(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// ---- Timers and interval timers -----------------------------------------------------------

TEST_F(AutomationDialogs, TimersShowTheTableAndOkWritesTheEdits) {
  TimerDialog dialog(ui, rig.engine, kA, nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Таймеры"));
  EXPECT_TRUE(ui::DuplicateControlIds(&dialog).empty());
  auto* combo = C<QComboBox>(&dialog, timer_ui::kTimerCombo);
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Таймер2 (31.12.2026 23:30)"));
  EXPECT_TRUE(C<QRadioButton>(&dialog, timer_ui::kDateRadio)->isChecked());
  EXPECT_FALSE(C<QCheckBox>(&dialog, 4098)->isEnabled());

  UserPick(combo, 0);
  EXPECT_TRUE(C<QRadioButton>(&dialog, timer_ui::kWeekdayRadio)->isChecked());
  EXPECT_TRUE(C<QCheckBox>(&dialog, 4101)->isChecked());  // Friday
  EXPECT_FALSE(C<QWidget>(&dialog, timer_ui::kDatePicker)->isEnabled());
  C<QCheckBox>(&dialog, 4103)->click();  // Sunday too
  EXPECT_EQ(combo->itemText(0), QStringLiteral("Таймер1 (маска дней, время 08:00)"));
  auto* time = C<QTimeEdit>(&dialog, timer_ui::kTimePicker);
  time->setTime(QTime(7, 5));  // as the user steps it
  C<QPushButton>(&dialog, timer_ui::kAdd)->click();
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Таймер3"));

  C<QPushButton>(&dialog, timer_ui::kOk)->click();
  EXPECT_TRUE(dialog.written());
  RunJobs();
  Bytes expected = {0xC5, 0x01, 0x5F, 0xDE, 0xFD, 0x6C, 0x00, 0x00, 0x00};
  expected.resize(24, 0xFF);
  EXPECT_EQ(Param(200, 24), expected);
}

// A field the dialog disables shows nothing of another record: not the timer shown before, not
// a free slot's leftovers. Boxes are unticked, radio buttons unchecked, number and time fields
// empty; enabled again, a field shows its timer's value.
TEST_F(AutomationDialogs, ADisabledFieldShowsNoValueOfAnotherTimer) {
  const auto blank = [](QWidget* w) {
    if (auto* box = qobject_cast<QAbstractButton*>(w)) return !box->isChecked();
    return qobject_cast<QAbstractSpinBox*>(w)->text().trimmed().isEmpty();
  };
  const auto expectBlankWhenDisabled = [&](QDialog& dialog, const auto& ids, const char* when) {
    for (int id : ids) {
      QWidget* w = C<QWidget>(&dialog, id);
      if (!w->isEnabled()) {
        EXPECT_TRUE(blank(w)) << when << ": control " << id;
      }
    }
  };
  const auto& kDays = timer_ui::kWeekdayBoxes;
  {
    TimerDialog dialog(ui, rig.engine, kA, nullptr);
    Show(dialog);
    auto* combo = C<QComboBox>(&dialog, timer_ui::kTimerCombo);
    UserPick(combo, 0);  // by weekdays, Friday among them
    ASSERT_TRUE(C<QCheckBox>(&dialog, 4101)->isChecked());
    UserPick(combo, 1);  // by date: the weekday boxes are off and show none of timer 1's days
    for (int id : kDays) EXPECT_FALSE(C<QWidget>(&dialog, id)->isEnabled()) << id;
    expectBlankWhenDisabled(dialog, kDays, "timer 2");
    UserPick(combo, 0);  // and the date of timer 2 is not shown for timer 1
    EXPECT_FALSE(C<QWidget>(&dialog, timer_ui::kDatePicker)->isEnabled());
    EXPECT_TRUE(blank(C<QWidget>(&dialog, timer_ui::kDatePicker)));
    EXPECT_TRUE(C<QCheckBox>(&dialog, 4101)->isChecked());
    EXPECT_FALSE(blank(C<QWidget>(&dialog, timer_ui::kTimePicker)));
    MouseClick(C<QPushButton>(&dialog, timer_ui::kDeleteAll));
    ASSERT_EQ(combo->count(), 0);
    const std::initializer_list<int> all = {timer_ui::kDateRadio, timer_ui::kWeekdayRadio,
                                            timer_ui::kDatePicker, timer_ui::kTimePicker};
    for (int id : all) EXPECT_FALSE(C<QWidget>(&dialog, id)->isEnabled()) << id;
    expectBlankWhenDisabled(dialog, std::vector<int>(all), "no timer");
    expectBlankWhenDisabled(dialog, kDays, "no timer");
    MouseClick(C<QPushButton>(&dialog, timer_ui::kAdd));  // a new timer shows its own values
    ASSERT_EQ(combo->count(), 1);
    EXPECT_FALSE(blank(C<QWidget>(&dialog, timer_ui::kTimePicker)));
  }
  {
    IntervalTimerDialog dialog(ui, rig.engine, kA, nullptr);
    Show(dialog);
    auto* combo = C<QComboBox>(&dialog, interval_ui::kTimerCombo);
    UserPick(combo, 1);  // with extra parameters: weekdays, first event, count
    ASSERT_TRUE(C<QCheckBox>(&dialog, 4098)->isChecked());
    ASSERT_FALSE(blank(C<QWidget>(&dialog, interval_ui::kCount)));
    UserPick(combo, 0);  // simple: the extra fields are off and empty
    const std::initializer_list<int> extra = {interval_ui::kTimePicker, interval_ui::kCount};
    for (int id : extra) EXPECT_FALSE(C<QWidget>(&dialog, id)->isEnabled()) << id;
    expectBlankWhenDisabled(dialog, std::vector<int>(extra), "simple timer");
    expectBlankWhenDisabled(dialog, kDays, "simple timer");
    EXPECT_FALSE(blank(C<QWidget>(&dialog, interval_ui::kInterval)));
    MouseClick(C<QPushButton>(&dialog, interval_ui::kDeleteAll));
    ASSERT_EQ(combo->count(), 0);
    const std::initializer_list<int> all = {interval_ui::kInterval, interval_ui::kExtraCheck,
                                            interval_ui::kTimePicker, interval_ui::kCount};
    for (int id : all) EXPECT_FALSE(C<QWidget>(&dialog, id)->isEnabled()) << id;
    expectBlankWhenDisabled(dialog, std::vector<int>(all), "no timer");
    expectBlankWhenDisabled(dialog, kDays, "no timer");
    MouseClick(C<QPushButton>(&dialog, interval_ui::kAdd));
    ASSERT_EQ(combo->count(), 1);
    EXPECT_FALSE(blank(C<QWidget>(&dialog, interval_ui::kInterval)));
  }
}

TEST_F(AutomationDialogs, IntervalTimersGroupTheDigitsAndLimitTheIntervalByItsForm) {
  IntervalTimerDialog dialog(ui, rig.engine, kA, nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Интервальные таймеры"));
  auto* combo = C<QComboBox>(&dialog, interval_ui::kTimerCombo);
  ASSERT_EQ(combo->count(), 2);
  auto* interval = C<QSpinBox>(&dialog, interval_ui::kInterval);
  EXPECT_EQ(C<QLineEdit>(&dialog, interval_ui::kIntervalEdit)->text(),
            QStringLiteral("3\u00A0600"));
  EXPECT_EQ(interval->maximum(), kMaxExtraInterval);
  EXPECT_TRUE(C<QCheckBox>(&dialog, interval_ui::kExtraCheck)->isChecked());

  UserPick(combo, 0);  // the simple timer of 300 s
  EXPECT_EQ(interval->maximum(), kMaxSimpleInterval);
  EXPECT_FALSE(C<QWidget>(&dialog, interval_ui::kCount)->isEnabled());
  interval->setValue(20000);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("Таймер1 (каждые 20\u00A0000 сек.)"));
  // Extra parameters on: the interval is limited where it shows.
  C<QCheckBox>(&dialog, interval_ui::kExtraCheck)->click();
  EXPECT_EQ(interval->maximum(), kMaxExtraInterval);
  EXPECT_EQ(interval->value(), kMaxExtraInterval);
  EXPECT_TRUE(C<QWidget>(&dialog, interval_ui::kCount)->isEnabled());
  C<QSpinBox>(&dialog, interval_ui::kCount)->setValue(3);
  C<QPushButton>(&dialog, interval_ui::kOk)->click();
  EXPECT_TRUE(dialog.written());
  RunJobs();
  const Bytes slot0 = Param(224, 5);
  EXPECT_EQ(slot0[2], 0xFF);  // 255 whole minutes, never 333 modulo 256
  EXPECT_EQ(slot0[3], 3);
}

// Key by key, as the window system delivers the keys, into each field of the two timer dialogs
// whose change refreshes the dialog: OK writes exactly what the field took. A field whose range
// ends below a typed number refuses the digit that would pass it, as it shows.
TEST_F(AutomationDialogs, WhatIsTypedKeyByKeyIsWhatOkWrites) {
  struct Field {
    const char* name;
    bool intervalDialog;
    int timer;    // the combo entry selected
    int control;  // the field typed into
    int at;       // the ParamMemory bytes it ends up in
  };
  const Field kSimpleInterval{"interval, simple", true, 0, interval_ui::kInterval, 224};
  const Field kExtraInterval{"interval, extra", true, 1, interval_ui::kInterval, 229};
  const Field kCount{"number of events", true, 1, interval_ui::kCount, 232};
  const Field kFirstEvent{"first event", true, 1, interval_ui::kTimePicker, 229};
  const Field kTimerTime{"timer time", false, 1, timer_ui::kTimePicker, 203};
  struct Case {
    const Field& field;
    const char* typed;
    Bytes written;
  };
  const Case cases[] = {
      {kSimpleInterval, "12345", {0xFF, 0x39, 0x30}},
      {kSimpleInterval, "10001", {0xFF, 0x11, 0x27}},
      {kSimpleInterval, "36000", {0xFF, 0xA0, 0x8C}},
      {kSimpleInterval, "1", {0xFF, 0x01, 0x00}},
      {kExtraInterval, "12345", {0xDE, 0xB1, 0xCD}},  // 07:30, 205 min 44 s
      {kExtraInterval, "10001", {0xDE, 0xA1, 0xA6}},
      {kExtraInterval, "36000", {0xDE, 0x01, 0x3C}},  // at most 15 358: the last 0 is refused
      {kExtraInterval, "1", {0xDE, 0x01, 0x00}},
      {kCount, "12345", {123}},  // at most 255
      {kCount, "10001", {100}},
      {kCount, "36000", {36}},
      {kCount, "1", {1}},
      {kFirstEvent, "12345", {0x22, 0x03}},  // 12:34
      {kFirstEvent, "10001", {0x80, 0x02}},  // 10:00
      {kFirstEvent, "36000", {0xC6, 0x00}},  // 03:06
      {kFirstEvent, "1", {0x5E, 0x00}},      // 01:30 once the field is left
      {kTimerTime, "12345", {0x22, 0xFB, 0x6C}},
      {kTimerTime, "10001", {0x80, 0xFA, 0x6C}},
      {kTimerTime, "36000", {0xC6, 0xF8, 0x6C}},
      {kTimerTime, "1", {0x5E, 0xF8, 0x6C}},
  };
  const Bytes tables = Param(kTimerTableAt, kIntervalTableEnd - kTimerTableAt);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field.name) + " typed " + c.typed);
    std::unique_ptr<QDialog> dialog;
    if (c.field.intervalDialog)
      dialog = std::make_unique<IntervalTimerDialog>(ui, rig.engine, kA, nullptr);
    else
      dialog = std::make_unique<TimerDialog>(ui, rig.engine, kA, nullptr);
    Show(*dialog);
    UserPick(C<QComboBox>(dialog.get(), timer_ui::kTimerCombo), c.field.timer);
    auto* field = C<QAbstractSpinBox>(dialog.get(), c.field.control);
    field->setFocus(Qt::TabFocusReason);
    if (qobject_cast<QSpinBox*>(field) != nullptr)
      QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);  // the number is replaced
    QTest::keyClicks(field, c.typed);
    MouseClick(C<QPushButton>(dialog.get(), timer_ui::kOk));
    RunJobs();
    EXPECT_EQ(Param(c.field.at, static_cast<int>(c.written.size())), c.written);
    // The next case starts from the demo's tables again.
    Store(kTimerTableAt, tables);
  }
}

// Each interval timer stays in its slot (its slot decides the event it raises, 198 or 199) and is
// listed under its slot's name; OK without an edit leaves the controller as it was, byte for
// byte. The timers' list ends at its first free slot, and an untouched OK keeps the slots after
// it too.
TEST_F(AutomationDialogs, AnUntouchedOkLeavesEveryTimerInItsSlot) {
  Store(kIntervalTableAt, {0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x2C, 0x01, 0xFF, 0xFF});
  Store(kTimerTableAt, {0xFF, 0xFF, 0xFF, 0x1E, 0xCA, 0x0C});
  const Bytes before = Param(0, 1024);

  IntervalTimerDialog intervals(ui, rig.engine, kA, nullptr);
  Show(intervals);
  auto* combo = C<QComboBox>(&intervals, interval_ui::kTimerCombo);
  ASSERT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("Таймер2 (каждые 300 сек.)"));
  EXPECT_EQ(C<QSpinBox>(&intervals, interval_ui::kInterval)->value(), 300);
  MouseClick(C<QPushButton>(&intervals, interval_ui::kOk));
  EXPECT_TRUE(intervals.written());
  RunJobs();
  EXPECT_EQ(Param(0, 1024), before);

  TimerDialog timers(ui, rig.engine, kA, nullptr);
  Show(timers);
  EXPECT_EQ(C<QComboBox>(&timers, timer_ui::kTimerCombo)->count(), 0);
  MouseClick(C<QPushButton>(&timers, timer_ui::kOk));
  EXPECT_TRUE(timers.written());
  RunJobs();
  EXPECT_EQ(Param(0, 1024), before);
}

// The controller's first reading is still under way: the two timer dialogs have nothing to show
// yet, and nothing in them can be edited or written; once the bytes have arrived they show the
// controller's timers, and an untouched OK leaves them as they are.
using TimerDialogsWhileReading = DemoBus;
TEST_F(TimerDialogsWhileReading, NothingCanBeEditedUntilTheTimersHaveBeenRead) {
  ASSERT_TRUE(rig.RunUntil(
      [&] { return rig.engine.firstReadings().StateOf(kA) == ReadingState::kRunning; }, 20000));
  TimerDialog timers(ui, rig.engine, kA, nullptr);
  IntervalTimerDialog intervals(ui, rig.engine, kA, nullptr);
  for (QDialog* dialog : std::initializer_list<QDialog*>{&timers, &intervals}) {
    Show(*dialog);
    SCOPED_TRACE(dialog->objectName().toStdString());
    auto* combo = C<QComboBox>(dialog, timer_ui::kTimerCombo);
    EXPECT_EQ(combo->count(), 0);
    for (int id : {timer_ui::kTimerCombo, timer_ui::kAdd, timer_ui::kDeleteAll, timer_ui::kOk,
                   timer_ui::kTimePicker, timer_ui::kWeekdayBoxes[0]})
      EXPECT_FALSE(C<QWidget>(dialog, id)->isEnabled()) << id;
    for (int id : {timer_ui::kAdd, timer_ui::kDeleteAll, timer_ui::kOk})
      MouseClick(C<QWidget>(dialog, id));
    QTest::keyClicks(C<QWidget>(dialog, timer_ui::kTimePicker), "1234");
    EXPECT_EQ(combo->count(), 0);
    EXPECT_TRUE(dialog->isVisible());
  }
  EXPECT_FALSE(timers.written());
  EXPECT_FALSE(intervals.written());
  EXPECT_FALSE(C<QWidget>(&intervals, interval_ui::kInterval)->isEnabled());

  ASSERT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 120000));
  const Bytes before = Param(0, 1024);
  auto* timerCombo = C<QComboBox>(&timers, timer_ui::kTimerCombo);
  auto* intervalCombo = C<QComboBox>(&intervals, interval_ui::kTimerCombo);
  ASSERT_TRUE(QTest::qWaitFor([&] { return timerCombo->count() == 2; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return intervalCombo->count() == 2; }, 5000));
  EXPECT_EQ(timerCombo->currentText(), QStringLiteral("Таймер2 (31.12.2026 23:30)"));
  EXPECT_EQ(intervalCombo->itemText(0), QStringLiteral("Таймер1 (каждые 300 сек.)"));
  for (QDialog* dialog : std::initializer_list<QDialog*>{&timers, &intervals})
    for (int id : {timer_ui::kTimerCombo, timer_ui::kAdd, timer_ui::kDeleteAll, timer_ui::kOk})
      EXPECT_TRUE(C<QWidget>(dialog, id)->isEnabled()) << id;
  MouseClick(C<QPushButton>(&timers, timer_ui::kOk));
  MouseClick(C<QPushButton>(&intervals, interval_ui::kOk));
  EXPECT_TRUE(timers.written() && intervals.written());
  RunJobs();
  EXPECT_EQ(Param(0, 1024), before);
}

// ---- Reactions and event and source -------------------------------------------------------

TEST_F(AutomationDialogs, ReadReactionsShowInTheirColumnsAndTheRadiosSetTheCombine) {
  auto dialog = OpenReactions();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Реакции"));
  EXPECT_TRUE(ui::DuplicateControlIds(dialog.get()).empty());
  auto* combo = C<QComboBox>(dialog.get(), reaction_ui::kReactionCombo);
  ASSERT_EQ(combo->count(), 4);
  EXPECT_EQ(combo->currentIndex(), 0);
  auto* actions = C<QTreeWidget>(dialog.get(), reaction_ui::kActionList);
  auto* conditions = C<QTreeWidget>(dialog.get(), reaction_ui::kConditionList);
  EXPECT_TRUE(actions->isEnabled());
  ASSERT_EQ(actions->columnCount(), 4);
  EXPECT_EQ(actions->headerItem()->text(0), QStringLiteral("Исполнитель"));
  EXPECT_EQ(actions->headerItem()->text(3), QStringLiteral("Задержка"));

  UserPick(combo, 2);  // ВЗЛОМ ДВЕРИ: OR, two conditions
  // Every cell shows its whole text, and says it whole as its tooltip; the headers fit too.
  dialog->show();
  for (QTreeWidget* list : {actions, conditions}) {
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    for (int r = 0; r < list->topLevelItemCount(); ++r)
      for (int c = 0; c < list->columnCount(); ++c) {
        const QTreeWidgetItem* item = list->topLevelItem(r);
        EXPECT_LE(list->fontMetrics().horizontalAdvance(item->text(c)) + margin,
                  list->columnWidth(c))
            << item->text(c).toStdString();
        EXPECT_EQ(item->toolTip(c), item->text(c));
      }
  }
  EXPECT_TRUE(testing::CheckFit(*dialog).empty())
      << testing::DescribeFit(testing::CheckFit(*dialog)).join("\n").toStdString();
  EXPECT_TRUE(C<QRadioButton>(dialog.get(), reaction_ui::kOrRadio)->isChecked());
  EXPECT_FALSE(C<QRadioButton>(dialog.get(), reaction_ui::kAndRadio)->isChecked());
  ASSERT_EQ(conditions->topLevelItemCount(), 2);
  EXPECT_EQ(Cell(conditions, 0, 1), QStringLiteral("ТРЕВОГА"));
  EXPECT_EQ(Cell(actions, 0, 1), QStringLiteral("Переключить"));
  EXPECT_EQ(Cell(actions, 0, 2), QStringLiteral("0.5"));
  C<QRadioButton>(dialog.get(), reaction_ui::kAndRadio)->click();
  EXPECT_EQ(reactions.table().records[2].combine, kCombineAnd);
  EXPECT_FALSE(C<QRadioButton>(dialog.get(), reaction_ui::kOrRadio)->isChecked());
}

TEST_F(AutomationDialogs, ACellClickOpensItsEditorEnterCommitsEscapeCancelsLeavingCommits) {
  auto dialog = OpenReactions();
  auto* actions = C<QTreeWidget>(dialog.get(), reaction_ui::kActionList);
  UserPick(C<QComboBox>(dialog.get(), reaction_ui::kReactionCombo), 1);
  ReactionAction& a = reactions.table().records[1].actions[1];  // sensor 7, off for 5 after 3

  // The time cell: an edit exactly over the cell; Enter applies "0,5" as 0.5.
  Click(actions, 1, kColTime);
  QLineEdit* edit = dialog->actionEdit();
  ASSERT_TRUE(edit->isVisible());
  EXPECT_FALSE(dialog->actionCombo()->isVisible());
  const QRect cell = actions->visualItemRect(actions->topLevelItem(1));
  EXPECT_EQ(edit->geometry().top(), cell.top());
  EXPECT_EQ(edit->geometry().left(), actions->header()->sectionViewportPosition(kColTime));
  EXPECT_EQ(edit->width(), actions->columnWidth(kColTime));
  EXPECT_EQ(edit->text(), QStringLiteral("5"));
  edit->setText(QStringLiteral("0,5"));
  Key(edit, Qt::Key_Return);
  EXPECT_EQ(a.time, 245);
  EXPECT_FALSE(edit->isVisible());
  EXPECT_EQ(Cell(actions, 1, kColTime), QStringLiteral("0.5"));
  EXPECT_TRUE(dialog->isVisible());  // Enter did not press OK

  // Escape: nothing changes.
  Click(actions, 1, kColTime);
  edit->setText(QStringLiteral("7"));
  Key(edit, Qt::Key_Escape);
  EXPECT_EQ(a.time, 245);
  EXPECT_FALSE(edit->isVisible());
  EXPECT_TRUE(dialog->isVisible());  // Escape did not close the dialog

  // Leaving the edit commits: a click on another cell takes the typed delay first.
  Click(actions, 1, kColDelay);
  ASSERT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->text(), QStringLiteral("3"));
  edit->setText(QStringLiteral("300"));
  Click(actions, 1, kColCommand);
  EXPECT_EQ(a.delay, 255);
  EXPECT_EQ(Cell(actions, 1, kColDelay), QStringLiteral("255"));
  // The command cell: a drop-down list as wide as the first column, with the command selected.
  QComboBox* combo = dialog->actionCombo();
  ASSERT_TRUE(combo->isVisible());
  EXPECT_EQ(combo->width(), actions->columnWidth(0));
  EXPECT_EQ(combo->count(), 6);
  EXPECT_EQ(combo->currentIndex(), kCmdOffForTime);
  Key(combo, Qt::Key_Escape);
  EXPECT_FALSE(combo->isVisible());
  EXPECT_EQ(a.command, kCmdOffForTime);
  Click(actions, 1, kColCommand);
  UserPick(combo, kCmdOff);
  EXPECT_EQ(a.command, kCmdOff);
  EXPECT_EQ(Cell(actions, 1, kColCommand), QStringLiteral("Выключить"));
  EXPECT_EQ(Cell(actions, 1, kColTime), QString());
  // A focus leaving the edit for another control commits too.
  Click(actions, 1, kColDelay);
  edit->setText(QStringLiteral("12"));
  QApplication::sendEvent(edit, new QFocusEvent(QEvent::FocusOut, Qt::TabFocusReason));
  EXPECT_EQ(a.delay, 12);
  // The relay module has no time and no delay: no editor opens there.
  Click(actions, 0, kColTime);
  EXPECT_FALSE(edit->isVisible());
  EXPECT_FALSE(combo->isVisible());
  Click(actions, 0, kColCommand);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("ВЫКЛЮЧИТЬ РЕЛЕ_2"));

  // A minus sign in the time cell is refused.
  Click(actions, 1, kColCommand);
  UserPick(combo, kCmdOnForTime);
  Click(actions, 1, kColTime);
  edit->setText(QStringLiteral("-5"));
  Key(edit, Qt::Key_Enter);
  EXPECT_EQ(a.time, 255);
}

// Key by key into the time and delay cells of an action, then Enter: the time is read as its
// one-byte code (above 255 it is 240) and the delay as its number (above 255 it is 255).
TEST_F(AutomationDialogs, TimeAndDelayCellsTakeWhatIsTypedKeyByKey) {
  struct Case {
    const char* typed;
    uint8_t time, delay;
  };
  const Case cases[] = {{"12345", 240, 255}, {"10001", 240, 255}, {"36000", 240, 255}, {"1", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto dialog = OpenReactions();
    auto* actions = C<QTreeWidget>(dialog.get(), reaction_ui::kActionList);
    UserPick(C<QComboBox>(dialog.get(), reaction_ui::kReactionCombo), 1);
    for (int column : {kColTime, kColDelay}) {
      Click(actions, 1, column);  // sensor 7, "Выключить на время"
      ASSERT_TRUE(dialog->actionEdit()->isVisible());
      QTest::keyClicks(dialog->actionEdit(), c.typed);
      QTest::keyClick(dialog->actionEdit(), Qt::Key_Return);
    }
    EXPECT_EQ(Cell(actions, 1, kColTime).toStdString(), FormatTimeCode(c.time));
    MouseClick(C<QPushButton>(dialog.get(), reaction_ui::kOk));
    ASSERT_EQ(dialog->lastWrite(), ReactionWrite::kQueued);
    RunJobs();
    EXPECT_EQ(Param(768 + 7, 3), (Bytes{0x47, c.time, c.delay}));
  }
}

// While the program is being read, nothing can be added, deleted or written: a reaction added
// then would not line up with the records the reading brings, and an OK would overwrite the
// controller's program with what is not read yet.
TEST_F(AutomationDialogs, NothingCanBeEditedUntilTheProgramHasBeenDecoded) {
  const Bytes before = Param(574, 1024 - 574);
  const int decoded = reactions.decodedReadings();
  ReactionDialog dialog(ui, reactions, {" 07(0x07) Реле"}, kA, nullptr);
  Show(dialog);
  host.InModal([](QDialog& d) {  // in case "Добавить" opened the event and source dialog
    C<QListWidget>(&d, reaction_ui::kEventList)->item(1)->setSelected(true);
    C<QPushButton>(&d, reaction_ui::kOk)->click();
  });
  const int buttons[] = {reaction_ui::kAdd, reaction_ui::kDelete, reaction_ui::kDeleteAll,
                         reaction_ui::kOk};
  for (int id : buttons) {
    EXPECT_FALSE(C<QWidget>(&dialog, id)->isEnabled()) << id;
    MouseClick(C<QWidget>(&dialog, id));
  }
  EXPECT_FALSE(C<QWidget>(&dialog, reaction_ui::kReactionCombo)->isEnabled());
  EXPECT_EQ(host.pending(), 1u);  // the event and source dialog did not open
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.lastWrite().has_value());

  ASSERT_TRUE(rig.RunUntil([&] { return reactions.decodedReadings() > decoded; }, 20000));
  for (int id : buttons) EXPECT_TRUE(C<QWidget>(&dialog, id)->isEnabled()) << id;
  auto* combo = C<QComboBox>(&dialog, reaction_ui::kReactionCombo);
  ASSERT_EQ(combo->count(), 4);
  ASSERT_EQ(reactions.table().count, 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(combo->itemText(i).toStdString(),
              ReactionLabel(reactions.table().records[i], reactions.sensorTypes()));
  MouseClick(C<QPushButton>(&dialog, reaction_ui::kOk));
  ASSERT_EQ(dialog.lastWrite(), ReactionWrite::kQueued);
  RunJobs();
  EXPECT_EQ(Param(574, 1024 - 574), before);
}

TEST_F(AutomationDialogs, NewRowsTheLimitsAndOk) {
  auto dialog = OpenReactions();
  auto* actions = C<QTreeWidget>(dialog.get(), reaction_ui::kActionList);
  auto* conditions = C<QTreeWidget>(dialog.get(), reaction_ui::kConditionList);
  // Below the rows of reaction 0: a new condition with its sensor list.
  Click(conditions, 5, kColState);
  QComboBox* conditionCombo = dialog->conditionCombo();
  ASSERT_TRUE(conditionCombo->isVisible());
  EXPECT_EQ(conditionCombo->currentIndex(), -1);
  EXPECT_EQ(conditionCombo->width(), conditions->maximumViewportSize().width() / 2);
  UserPick(conditionCombo, 3);
  ASSERT_EQ(conditions->topLevelItemCount(), 1);
  EXPECT_EQ(Cell(conditions, 0, 0), QStringLiteral(" 03(0x03) Охранный датчик"));
  EXPECT_EQ(Cell(conditions, 0, 1), QStringLiteral("РЕЛЕ ВКЛЮЧЕНО"));

  // With 254 bytes in use a new action is refused with the 256 message.
  reactions.table().dataLength = 254;
  Click(actions, 9, kColExecutor);
  ASSERT_TRUE(dialog->actionCombo()->isVisible());
  UserPick(dialog->actionCombo(), 7);
  ASSERT_EQ(host.boxes().size(), 1u);
  EXPECT_EQ(host.boxes()[0].text,
            QStringLiteral("Число условий и параметров реакций\r\nпревышает максимальное (256)"));
  EXPECT_EQ(host.boxes()[0].icon, ui::BoxIcon::kWarning);
  EXPECT_EQ(actions->topLevelItemCount(), 1);
  EXPECT_TRUE(dialog->actionCombo()->isVisible());  // the editor stays open
  reactions.table().dataLength = reactions.table().CountedLength();

  // "Добавить": the event and source dialog offers the events and the sources; OK needs an event.
  host.InModal([](QDialog& d) {
    auto* ok = C<QPushButton>(&d, reaction_ui::kOk);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Событие и источник"));
    EXPECT_FALSE(ok->isEnabled());
    auto* events = C<QListWidget>(&d, reaction_ui::kEventList);
    EXPECT_EQ(events->item(0)->text(), QStringLiteral("ЧУЖОЙ(СЧИТЫВАТЕЛЬ ВХОД)"));
    auto* sources = C<QListWidget>(&d, reaction_ui::kSourceList);
    ASSERT_EQ(sources->count(), 3);
    EXPECT_EQ(sources->item(0)->text(), QStringLiteral("Все датчики"));
    events->item(1)->setSelected(true);  // ВХОД
    EXPECT_TRUE(ok->isEnabled());
    sources->setCurrentRow(2);
    ok->click();
  });
  C<QPushButton>(dialog.get(), reaction_ui::kAdd)->click();
  auto* combo = C<QComboBox>(dialog.get(), reaction_ui::kReactionCombo);
  ASSERT_EQ(combo->count(), 5);
  EXPECT_EQ(combo->currentText(), QStringLiteral("ВХОД ( 07(0x07) Реле)"));
  EXPECT_EQ(actions->topLevelItemCount(), 0);
  EXPECT_TRUE(actions->isEnabled());

  // OK with the new reaction still without an action: named, selected, the dialog stays.
  UserPick(combo, 0);
  C<QPushButton>(dialog.get(), reaction_ui::kOk)->click();
  ASSERT_EQ(host.boxes().size(), 2u);
  EXPECT_TRUE(host.boxes()[1].text.contains(QStringLiteral("ВХОД ( 07(0x07) Реле)")));
  EXPECT_EQ(combo->currentIndex(), 4);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->lastWrite().has_value());

  // An action for it, then OK writes and closes; a fresh read shows the program written.
  Click(actions, 0, kColExecutor);
  UserPick(dialog->actionCombo(), 7);
  EXPECT_EQ(Cell(actions, 0, 1), QStringLiteral("Включить"));
  C<QPushButton>(dialog.get(), reaction_ui::kOk)->click();
  ASSERT_EQ(dialog->lastWrite(), ReactionWrite::kQueued);
  EXPECT_FALSE(dialog->isVisible());
  RunJobs();
  EXPECT_EQ(Param(574, 2), (Bytes{24 + 1 + 3, 5}));
  EXPECT_EQ(Param(576 + 12, 3), (Bytes{24, 0x27, 25}));
  EXPECT_EQ(Param(768, 1), (Bytes{0x03}));                   // reaction 0's new condition, sensor 3
  EXPECT_EQ(Param(768 + 25, 3), (Bytes{0x27, 0xFF, 0x00}));  // sensor 7 "Включить"
}

TEST_F(AutomationDialogs, SixtyFiveReactionsAreRefusedWithTheMessage) {
  auto dialog = OpenReactions();
  reactions.table().count = kMaxReactions;
  C<QPushButton>(dialog.get(), reaction_ui::kAdd)->click();
  ASSERT_EQ(host.boxes().size(), 1u);
  EXPECT_EQ(host.boxes()[0].text, QStringLiteral("Число реакций превышает\r\nмаксимальное (64)"));
  EXPECT_EQ(host.boxes()[0].buttons, ui::BoxButtons::kOk);
  EXPECT_TRUE(host.unexpected().empty());
}

TEST_F(AutomationDialogs, TheControllerDialogsButtonsOpenTheEditors) {
  ControllerParams params{rig.engine};
  MemoryImageFlow images{rig.engine, ImageDevice::kZ90};
  DeviceTreeModel tree{rig.session};
  ControllerDialog controller(ui, params, images, kA, nullptr);
  controller.SetOpeners(EditorOpeners(ui, {&rig.engine, &reactions, &tree}, kA));
  QStringList opened;
  for (int i = 0; i < 3; ++i)
    host.InModal([&opened](QDialog& d) {
      opened << d.objectName();
      d.done(reaction_ui::kCancel);
    });
  C<QPushButton>(&controller, controller_ui::kTimersButton)->click();
  C<QPushButton>(&controller, controller_ui::kIntervalTimersButton)->click();
  C<QPushButton>(&controller, controller_ui::kReactionsButton)->click();
  EXPECT_EQ(opened, (QStringList{"TimersDialog", "IntervalTimersDialog", "ReactionsDialog"}));
  EXPECT_TRUE(host.unexpected().empty());

  // Without the editors' access, and with no task binding opener, the buttons open nothing.
  controller.SetOpeners(EditorOpeners(ui, {}, kA));
  for (int id : {controller_ui::kReactionsButton, controller_ui::kTimersButton,
                 controller_ui::kIntervalTimersButton, controller_ui::kTaskBindingButton})
    C<QPushButton>(&controller, id)->click();
  EXPECT_TRUE(host.unexpected().empty());
}

}  // namespace
}  // namespace tvm
