#include "automation/view/timer_dialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <functional>
#include <vector>

#include "engine/engine.h"
#include "ui/controls.h"
#include "ui/notify.h"
#include "ui_interval_timers_dialog.h"
#include "ui_timers_dialog.h"

namespace tvm {

namespace {

// The interval's up-down groups its digits as the program's labels do ("3 600").
const QLocale& GroupingLocale() {
  static const QLocale locale(QLocale::Russian, QLocale::Russia);
  return locale;
}

void FillCombo(QComboBox* combo, const std::vector<std::string>& labels, int selected) {
  const QSignalBlocker block(combo);
  combo->clear();
  for (const std::string& label : labels) combo->addItem(ui::Utf8(label));
  combo->setCurrentIndex(selected);
}

// While the model waits for the controller's bytes, looks again every 100 ms and refreshes
// the window once they have been loaded.
template <typename Model, typename Refresh>
void PollUntilLoaded(QDialog* dialog, Model& model, Refresh refresh) {
  if (model.loaded()) return;
  auto* timer = new QTimer(dialog);
  QObject::connect(timer, &QTimer::timeout, dialog, [timer, &model, refresh] {
    if (!model.Poll()) return;
    timer->stop();
    refresh();
  });
  timer->start(100);
}

// Both timer dialogs have these controls under the same numbers.
namespace shared_ui = timer_ui;
static_assert(shared_ui::kTimerCombo == interval_ui::kTimerCombo &&
              shared_ui::kAdd == interval_ui::kAdd &&
              shared_ui::kDeleteAll == interval_ui::kDeleteAll &&
              shared_ui::kTimePicker == interval_ui::kTimePicker &&
              shared_ui::kWeekdayBoxes == interval_ui::kWeekdayBoxes &&
              shared_ui::kOk == interval_ui::kOk && shared_ui::kCancel == interval_ui::kCancel);

// A button or box of a timer dialog and the model's edit its click makes.
struct ClickSlot {
  int control;
  std::function<void()> edit;
};

// Wires the controls both timer dialogs share to their model: the timer list kTimerCombo, the time
// picker and the weekday boxes, "Добавить" and "Удалить все", OK (which notes in `written`
// whether the write was queued) and "Отмена"; and the dialog's own buttons and boxes in
// `clicks`. After each edit `refresh` shows the model again, leaving the control that changed as
// the user has it.
template <typename Model>
void ConnectTimerControls(QDialog* dialog, Model& model, bool& written,
                          const std::function<void(int source)>& refresh,
                          std::vector<ClickSlot> clicks) {
  using namespace shared_ui;
  ui::OnUserSelect(ui::Control<QComboBox>(dialog, kTimerCombo), [&model, refresh](int index) {
    model.Select(index);
    refresh(kNoSourceControl);
  });
  auto* time = ui::Control<QTimeEdit>(dialog, kTimePicker);
  ui::OnUserPick(time, [&model, refresh, time] {
    model.SetTime({time->time().hour(), time->time().minute()});
    refresh(kTimePicker);
  });
  clicks.push_back({kAdd, [&model] { model.Add(); }});
  clicks.push_back({kDeleteAll, [&model] { model.DeleteAll(); }});
  for (int d = 0; d < kWeekdays; ++d) {
    auto* box = ui::Control<QCheckBox>(dialog, kWeekdayBoxes[d]);
    clicks.push_back(
        {kWeekdayBoxes[d], [&model, d, box] { model.SetWeekday(d, box->isChecked()); }});
  }
  for (ClickSlot& click : clicks) {
    ui::OnUserClick(ui::Control<QAbstractButton>(dialog, click.control),
                    [edit = std::move(click.edit), refresh] {
                      edit();
                      refresh(kNoSourceControl);
                    });
  }
  ui::OnUserClick(ui::Control<QPushButton>(dialog, kOk), [dialog, &model, &written] {
    written = model.Ok();
    dialog->done(kOk);
  });
  ui::OnUserClick(ui::Control<QPushButton>(dialog, kCancel), [dialog] { dialog->done(kCancel); });
}

// A field the model has disabled shows no value: what the model holds for it then is not the
// shown timer's (a free slot, a form not in use, or what the timer shown before left), so a box
// is unticked, a radio button unchecked and a number or time field empty. Enabled again, the
// field shows its value.
void ShowBlank(QWidget* field, bool blank) {
  if (auto* radio = qobject_cast<QRadioButton*>(field)) {
    if (!blank) return;
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(true);
  } else if (auto* box = qobject_cast<QCheckBox*>(field)) {
    if (blank) box->setChecked(false);
  } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) {
    // The special text shows instead of the value while the value is the minimum. Set only
    // when it changes: setting it rewrites the field's text, under the caret of a user typing.
    const QString special = blank ? QStringLiteral(" ") : QString();
    if (spin->specialValueText() != special) spin->setSpecialValueText(special);
    if (!blank) return;
    if (auto* number = qobject_cast<QSpinBox*>(spin)) {
      const QSignalBlocker block(number);
      number->setValue(number->minimum());
    } else if (auto* picker = qobject_cast<QDateTimeEdit*>(spin)) {
      ui::SetPickerDateTime(picker, picker->minimumDateTime());
    }
  }
}

// Shows what both timer dialogs show alike: the timer list, the weekday boxes and (unless the
// user is changing it) the time picker; then enables `controls` and the weekday boxes as the
// model says, and empties the `fields` and weekday boxes it disables.
template <typename Model>
void RefreshTimerControls(QDialog* dialog, const Model& model, int source,
                          std::initializer_list<int> controls, std::initializer_list<int> fields) {
  using namespace shared_ui;
  FillCombo(ui::Control<QComboBox>(dialog, kTimerCombo), model.labels(), model.selected());
  for (int day = 0; day < kWeekdays; ++day)
    ui::Control<QCheckBox>(dialog, kWeekdayBoxes[day])->setChecked(model.weekday(day));
  if (source != kTimePicker)
    ui::SetPickerTime(ui::Control<QTimeEdit>(dialog, kTimePicker),
                      QTime(model.time().hour, model.time().minute));
  for (int id : controls) ui::Control<QWidget>(dialog, id)->setEnabled(model.IsEnabled(id));
  for (int id : kWeekdayBoxes) ui::Control<QWidget>(dialog, id)->setEnabled(model.IsEnabled(id));
  for (int id : fields) ShowBlank(ui::Control<QWidget>(dialog, id), !model.IsEnabled(id));
  for (int id : kWeekdayBoxes) ShowBlank(ui::Control<QWidget>(dialog, id), !model.IsEnabled(id));
}

}  // namespace

// ---- Timers -------------------------------------------------------------------------------

TimerDialog::TimerDialog(ui::UiContext& /*ui*/, Engine& engine, uint8_t address, QWidget* owner)
    : QDialog(owner), model_(engine) {
  ui::LoadTemplate<Ui::TimersDialog>(this);
  model_.Open(address);
  Refresh();
  Connect();
  PollUntilLoaded(this, model_, [this] { Refresh(); });
}

void TimerDialog::Connect() {
  using namespace timer_ui;
  auto* date = ui::Control<QDateEdit>(this, kDatePicker);
  ui::OnUserPick(date, [this, date] {
    const QDate d = date->date();
    model_.SetDate({d.year(), d.month(), d.day()});
    Refresh(kDatePicker);
  });
  ConnectTimerControls(this, model_, written_, [this](int source) { Refresh(source); },
                       {{kDateRadio, [this] { model_.SetDateMode(true); }},
                        {kWeekdayRadio, [this] { model_.SetDateMode(false); }}});
}

void TimerDialog::Refresh(int source) {
  using namespace timer_ui;
  ui::Control<QRadioButton>(this, kDateRadio)->setChecked(model_.dateMode());
  ui::Control<QRadioButton>(this, kWeekdayRadio)->setChecked(!model_.dateMode());
  const CalendarDate& d = model_.date();
  if (source != kDatePicker)
    ui::SetPickerDate(ui::Control<QDateEdit>(this, kDatePicker), QDate(d.year, d.month, d.day));
  RefreshTimerControls(
      this, model_, source,
      {kTimerCombo, kAdd, kDeleteAll, kOk, kDateRadio, kWeekdayRadio, kDatePicker, kTimePicker},
      {kDateRadio, kWeekdayRadio, kDatePicker, kTimePicker});
}

// ---- Interval timers ----------------------------------------------------------------------

IntervalTimerDialog::IntervalTimerDialog(ui::UiContext& /*ui*/, Engine& engine, uint8_t address,
                                         QWidget* owner)
    : QDialog(owner), model_(engine) {
  ui::LoadTemplate<Ui::IntervalTimersDialog>(this);
  ui::AttachUpDownEdits(this);
  auto* interval = ui::Control<QSpinBox>(this, interval_ui::kInterval);
  interval->setLocale(GroupingLocale());
  interval->setGroupSeparatorShown(true);
  model_.Open(address);
  Refresh();
  Connect();
  PollUntilLoaded(this, model_, [this] { Refresh(); });
}

void IntervalTimerDialog::Connect() {
  using namespace interval_ui;
  // The number edits: typed or stepped, every change of the value is the user's while the
  // dialog is not filling them itself. The field changed keeps its text and caret: setting it
  // again would regroup the digits under the caret and garble the next keys typed.
  connect(ui::Control<QSpinBox>(this, kInterval), &QSpinBox::valueChanged, this, [this](int v) {
    if (filling_) return;
    model_.SetInterval(v);
    Refresh(kInterval);
  });
  connect(ui::Control<QSpinBox>(this, kCount), &QSpinBox::valueChanged, this, [this](int v) {
    if (filling_) return;
    model_.SetCount(v);
    Refresh(kCount);
  });
  auto* extra = ui::Control<QCheckBox>(this, kExtraCheck);
  ConnectTimerControls(this, model_, written_, [this](int source) { Refresh(source); },
                       {{kExtraCheck, [this, extra] { model_.SetExtra(extra->isChecked()); }}});
}

void IntervalTimerDialog::Refresh(int source) {
  using namespace interval_ui;
  filling_ = true;
  if (source != kInterval) {
    auto* interval = ui::Control<QSpinBox>(this, kInterval);
    const UpDownRange range = model_.intervalRange();
    interval->setRange(range.min, range.max);
    interval->setValue(model_.interval());
  }
  ui::Control<QCheckBox>(this, kExtraCheck)->setChecked(model_.extra());
  if (source != kCount) ui::Control<QSpinBox>(this, kCount)->setValue(model_.count());
  RefreshTimerControls(
      this, model_, source,
      {kTimerCombo, kAdd, kDeleteAll, kOk, kInterval, kExtraCheck, kTimePicker, kCount},
      {kInterval, kExtraCheck, kTimePicker, kCount});
  filling_ = false;
}

}  // namespace tvm
