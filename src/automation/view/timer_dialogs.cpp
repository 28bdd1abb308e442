#include "automation/view/timer_dialogs.h"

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

#include "engine/engine.h"
#include "ui/controls.h"
#include "ui/notify.h"
#include "ui_dialog_1004.h"
#include "ui_dialog_1005.h"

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

}  // namespace

// ---- 1004 ---------------------------------------------------------------------------------

TimerDialog::TimerDialog(ui::UiContext& /*ui*/, Engine& engine, uint8_t address, QWidget* owner)
    : QDialog(owner), model_(engine) {
  ui::LoadTemplate<Ui::Dialog1004>(this);
  model_.Open(address);
  Refresh();
  Connect();
  PollUntilLoaded(this, model_, [this] { Refresh(); });
}

void TimerDialog::Connect() {
  using namespace timer_ui;
  ui::OnUserSelect(ui::Control<QComboBox>(this, kTimerCombo), [this](int index) {
    model_.Select(index);
    Refresh();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kAdd), [this] {
    model_.Add();
    Refresh();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kDeleteAll), [this] {
    model_.DeleteAll();
    Refresh();
  });
  ui::OnUserClick(ui::Control<QRadioButton>(this, kDateRadio), [this] {
    model_.SetDateMode(true);
    Refresh();
  });
  ui::OnUserClick(ui::Control<QRadioButton>(this, kWeekdayRadio), [this] {
    model_.SetDateMode(false);
    Refresh();
  });
  for (int d = 0; d < kWeekdays; ++d) {
    auto* box = ui::Control<QCheckBox>(this, kWeekdayBoxes[d]);
    ui::OnUserClick(box, [this, d, box] {
      model_.SetWeekday(d, box->isChecked());
      Refresh();
    });
  }
  auto* date = ui::Control<QDateEdit>(this, kDatePicker);
  ui::OnUserPick(date, [this, date] {
    const QDate d = date->date();
    model_.SetDate({d.year(), d.month(), d.day()});
    Refresh(kDatePicker);
  });
  auto* time = ui::Control<QTimeEdit>(this, kTimePicker);
  ui::OnUserPick(time, [this, time] {
    model_.SetTime({time->time().hour(), time->time().minute()});
    Refresh(kTimePicker);
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kOk), [this] {
    written_ = model_.Ok();
    done(kOk);
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kCancel), [this] { done(kCancel); });
}

void TimerDialog::Refresh(int source) {
  using namespace timer_ui;
  FillCombo(ui::Control<QComboBox>(this, kTimerCombo), model_.labels(), model_.selected());
  ui::Control<QRadioButton>(this, kDateRadio)->setChecked(model_.dateMode());
  ui::Control<QRadioButton>(this, kWeekdayRadio)->setChecked(!model_.dateMode());
  const CalendarDate& d = model_.date();
  if (source != kDatePicker)
    ui::SetPickerDate(ui::Control<QDateEdit>(this, kDatePicker), QDate(d.year, d.month, d.day));
  if (source != kTimePicker)
    ui::SetPickerTime(ui::Control<QTimeEdit>(this, kTimePicker),
                      QTime(model_.time().hour, model_.time().minute));
  for (int day = 0; day < kWeekdays; ++day)
    ui::Control<QCheckBox>(this, kWeekdayBoxes[day])->setChecked(model_.weekday(day));
  for (int id :
       {kTimerCombo, kAdd, kDeleteAll, kOk, kDateRadio, kWeekdayRadio, kDatePicker, kTimePicker})
    ui::Control<QWidget>(this, id)->setEnabled(model_.IsEnabled(id));
  for (int id : kWeekdayBoxes) ui::Control<QWidget>(this, id)->setEnabled(model_.IsEnabled(id));
}

// ---- 1005 ---------------------------------------------------------------------------------

IntervalTimerDialog::IntervalTimerDialog(ui::UiContext& /*ui*/, Engine& engine, uint8_t address,
                                         QWidget* owner)
    : QDialog(owner), model_(engine) {
  ui::LoadTemplate<Ui::Dialog1005>(this);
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
  ui::OnUserSelect(ui::Control<QComboBox>(this, kTimerCombo), [this](int index) {
    model_.Select(index);
    Refresh();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kAdd), [this] {
    model_.Add();
    Refresh();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kDeleteAll), [this] {
    model_.DeleteAll();
    Refresh();
  });
  auto* extra = ui::Control<QCheckBox>(this, kExtraCheck);
  ui::OnUserClick(extra, [this, extra] {
    model_.SetExtra(extra->isChecked());
    Refresh();
  });
  for (int d = 0; d < kWeekdays; ++d) {
    auto* box = ui::Control<QCheckBox>(this, kWeekdayBoxes[d]);
    ui::OnUserClick(box, [this, d, box] {
      model_.SetWeekday(d, box->isChecked());
      Refresh();
    });
  }
  auto* time = ui::Control<QTimeEdit>(this, kTimePicker);
  ui::OnUserPick(time, [this, time] {
    model_.SetTime({time->time().hour(), time->time().minute()});
    Refresh(kTimePicker);
  });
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
  ui::OnUserClick(ui::Control<QPushButton>(this, kOk), [this] {
    written_ = model_.Ok();
    done(kOk);
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kCancel), [this] { done(kCancel); });
}

void IntervalTimerDialog::Refresh(int source) {
  using namespace interval_ui;
  filling_ = true;
  FillCombo(ui::Control<QComboBox>(this, kTimerCombo), model_.labels(), model_.selected());
  if (source != kInterval) {
    auto* interval = ui::Control<QSpinBox>(this, kInterval);
    const UpDownRange range = model_.intervalRange();
    interval->setRange(range.min, range.max);
    interval->setValue(model_.interval());
  }
  ui::Control<QCheckBox>(this, kExtraCheck)->setChecked(model_.extra());
  for (int day = 0; day < kWeekdays; ++day)
    ui::Control<QCheckBox>(this, kWeekdayBoxes[day])->setChecked(model_.weekday(day));
  if (source != kTimePicker)
    ui::SetPickerTime(ui::Control<QTimeEdit>(this, kTimePicker),
                      QTime(model_.time().hour, model_.time().minute));
  if (source != kCount) ui::Control<QSpinBox>(this, kCount)->setValue(model_.count());
  for (int id : {kTimerCombo, kAdd, kDeleteAll, kOk, kInterval, kExtraCheck, kTimePicker, kCount})
    ui::Control<QWidget>(this, id)->setEnabled(model_.IsEnabled(id));
  for (int id : kWeekdayBoxes) ui::Control<QWidget>(this, id)->setEnabled(model_.IsEnabled(id));
  filling_ = false;
}

}  // namespace tvm
