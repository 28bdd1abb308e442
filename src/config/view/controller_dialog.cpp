/*
 * Keeps a window of controls in step with a ControllerParams model: edits go from each control
 * into the model, and Refresh copies the model back into the controls. Filling a spin box or a
 * line edit emits the same signals as typing, so filling_ is raised around those fills and their
 * handlers return early while it is set. A timer drives the memory image flow by polling, and the
 * flow calls back through SetButtonsEnabled and Refill. The window has to leave the flow before it
 * goes, so both done and the destructor detach it.
 */
#include "config/view/controller_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "tree/view/tree_images.h"
#include "ui/controls.h"
#include "ui/notify.h"
#include "ui_controller_dialog.h"

namespace tvm {
namespace {

using namespace controller_ui;

constexpr int kAddressIconSize = 24;

QString Text(std::string_view text) { return ui::Utf8(text); }

// The up-downs whose position the model keeps as it is (kDoorOpenLimit moves in steps of 10, see
// below).
constexpr int kPlainUpDowns[] = {kArmDelay, kSensorAlarmDelay, kAlarmDuration, kPassTime,
                                 kLockType};
// ConnectControls and RefreshChecks both walk this list, so an id added here is wired to the model
// and redrawn from it alike.
constexpr int kChecks[] = {kForcedArmCheck, kForcedDisarmCheck, kNormallyOffLockCheck,
                           kLoopCheck,      kGsmPollCheck,      kSmsSendCheck};
constexpr int kPickers[] = {kForcedArmPicker, kForcedDisarmPicker};
// The buttons disabled while a save runs.
constexpr std::initializer_list<int> kFlowButtons = {kLoadMemoryButton, kSaveMemoryButton, kOk,
                                                     kCancel};
// The buttons that open what the caller handed in.
constexpr std::pair<int, DialogOpener ControllerDialogOpeners::*> kOpenerButtons[] = {
    {kReactionsButton, &ControllerDialogOpeners::reactions},
    {kTimersButton, &ControllerDialogOpeners::timers},
    {kIntervalTimersButton, &ControllerDialogOpeners::intervalTimers},
    {kTaskBindingButton, &ControllerDialogOpeners::taskBinding}};
// Shown beside icon kAddressWarningIcon when the typed address is not a bus address.
constexpr char kAddressHintName[] = "textAddressHint";

}  // namespace

ControllerDialog::ControllerDialog(ui::UiContext& ui, ControllerParams& model,
                                   MemoryImageFlow& images, uint8_t address, QWidget* owner)
    : QDialog(owner), DialogFlowUi(ui), model_(model), images_(images) {
  ui::LoadTemplate<Ui::ControllerDialog>(this);
  ui::AttachUpDownEdits(this);
  ui::Control<QLabel>(this, kAddressWarningIcon)->setPixmap(PortFailedIcon(kAddressIconSize));
  // The model is opened before any control is filled, because the ranges and positions below are
  // read from it.
  model_.Open(address);

  // Refresh does not touch kAddress, so its range and value are set once here. The range goes
  // first, since QSpinBox clamps a value to the range it has at that moment.
  filling_ = true;
  const UpDownRange range = model_.Range(kAddress);
  auto* addressBox = ui::Control<QSpinBox>(this, kAddress);
  addressBox->setRange(range.min, range.max);
  addressBox->setValue(model_.Position(kAddress));
  filling_ = false;
  Refresh();
  // The handlers are connected after the first fill, so that fill cannot reach the model as an
  // edit.
  ConnectControls();

  pollTimer_ = new QTimer(this);
  connect(pollTimer_, &QTimer::timeout, this, [this] { images_.Poll(); });
  pollTimer_->start(kPollIntervalMs);
}

ControllerDialog::~ControllerDialog() { Detach(); }

void ControllerDialog::Detach() {
  // A normal close gets here twice, from done and then from the destructor; the flag lets the
  // second call do nothing.
  if (!attached_) return;
  attached_ = false;
  pollTimer_->stop();
  images_.Detach(*this);
}

void ControllerDialog::done(int result) {
  // QDialog brings accept, reject and the close box to done, so detaching here covers them all; a
  // dialog deleted while open is left to the destructor.
  Detach();
  QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------
// Controls

void ControllerDialog::ConnectControls() {
  ConnectUpDowns();
  ConnectTexts();
  for (int id : kChecks) {
    auto* box = ui::Control<QCheckBox>(this, id);
    ui::OnUserClick(box, [this, id, box] {
      model_.SetChecked(id, box->isChecked());
      // All the boxes are redrawn, not just the clicked one, because one choice may change what
      // the model enables or shows, such as kTaskBindingButton.
      RefreshChecks();
    });
  }
  for (int id : kPickers) {
    auto* picker = ui::Control<QTimeEdit>(this, id);
    ui::OnUserPick(picker, [this, id, picker] {
      const QTime t = picker->time();
      model_.SetTime(id, TimeOfDay{t.hour(), t.minute()});
    });
  }
  for (const auto& button : kOpenerButtons) {
    // The handler keeps a pointer to the member, not a copy of the function, so the opener is
    // looked up at the click and SetOpeners may be called after construction.
    ui::OnUserClick(ui::Control<QPushButton>(this, button.first), [this, opener = button.second] {
      if (const DialogOpener& open = openers_.*opener) open(this);
    });
  }
  ui::OnUserClick(ui::Control<QPushButton>(this, kLoadMemoryButton),
                  [this] { images_.Load(*this, model_.address()); });
  ui::OnUserClick(ui::Control<QPushButton>(this, kSaveMemoryButton),
                  [this] { images_.Save(*this, model_.address()); });
  ui::OnUserClick(ui::Control<QPushButton>(this, kDefault), [this] {
    model_.Default();
    Refresh();
  });
  ui::OnUserClick(ui::Control<QPushButton>(this, kOk), [this] { OnOk(); });
  // "Отмена" closes with result 1 (the close box and Escape with 0); nothing is written.
  ui::OnUserClick(ui::Control<QPushButton>(this, kCancel), [this] { done(kOk); });
}

void ControllerDialog::ConnectUpDowns() {
  for (int id : kPlainUpDowns) {
    connect(ui::Control<QSpinBox>(this, id), &QSpinBox::valueChanged, this, [this, id](int value) {
      if (!filling_) model_.SetPosition(id, value);
    });
  }
  // This up-down has its own handler because a change of its value can mean either a typed number
  // or a step.
  connect(ui::Control<QSpinBox>(this, kDoorOpenLimit), &QSpinBox::valueChanged, this,
          [this](int value) {
            if (!filling_) OnDoorOpenLimitChanged(value);
          });
}

void ControllerDialog::ConnectTexts() {
  auto* door = ui::Control<QLineEdit>(this, kDoorOpenLimitEdit);
  ui::OnTextChange(door, [this, door] {
    // Without this check, the dialog's own fill of the edit would set doorOpenLimitTyped_ and the
    // user's next step would be taken as a typed value.
    if (filling_) return;
    model_.SetDoorOpenLimitText(door->text().toStdString());
    doorOpenLimitTyped_ = true;
  });
  auto* lockTime = ui::Control<QLineEdit>(this, kLockTimeEdit);
  ui::OnTextChange(lockTime, [this, lockTime] {
    // A true result means the edit is rewritten from the model's text; on false it is left as
    // typed. Rewriting is a text change too, so filling_ keeps this handler from entering itself
    // again.
    if (filling_ || !model_.SetLockTimeText(lockTime->text().toStdString())) return;
    filling_ = true;
    lockTime->setText(Text(model_.lockTimeText()));
    filling_ = false;
  });
  auto* address = ui::Control<QLineEdit>(this, kAddressEdit);
  ui::OnTextChange(address, [this, address] {
    if (filling_) return;
    model_.SetAddressText(address->text().toStdString());
    RefreshAddressWarning();
  });
}

// The up-down of kDoorOpenLimitEdit moves 10 per step. A value typed into its edit is taken rounded
// (the model keeps the rounded value from the text at once; the edit shows it when the typing is
// done); any other change of the value is the user's step.
void ControllerDialog::OnDoorOpenLimitChanged(int value) {
  if (doorOpenLimitTyped_) {
    model_.SetPosition(kDoorOpenLimit, value);
  } else {
    // The step count comes from the distance to the value last shown: with 50 shown and a step of
    // 10, a new value of 70 gives a delta of 20 and two steps.
    const int delta = value - doorOpenLimitShown_;
    int steps = delta / kDoorOpenLimitStep;
    // Integer division turns a change smaller than one step into 0, as from 50 to 53, where 3 / 10
    // is 0. Such a change still counts as one step in its direction.
    if (steps == 0 && delta != 0) steps = delta > 0 ? 1 : -1;
    model_.StepPosition(kDoorOpenLimit, steps);
  }
  // The model may settle on another value than the spin box holds, so the box is redrawn from it.
  // That can emit valueChanged again, and filling_ stops the recursion.
  filling_ = true;
  RefreshDoorOpenLimit();
  filling_ = false;
}

void ControllerDialog::Refresh() {
  filling_ = true;
  for (int id : kPlainUpDowns) {
    auto* spin = ui::Control<QSpinBox>(this, id);
    const UpDownRange range = model_.Range(id);
    spin->setRange(range.min, range.max);
    spin->setValue(model_.Position(id));
  }
  RefreshDoorOpenLimit();
  ui::Control<QLineEdit>(this, kLockTimeEdit)->setText(Text(model_.lockTimeText()));
  for (int id : kPickers) {
    const TimeOfDay t = model_.Time(id);
    ui::SetPickerTime(ui::Control<QTimeEdit>(this, id), QTime(t.hour, t.minute));
  }
  // The flag can drop here because the two calls below change no spin box or line edit, and the
  // check box handlers do not test it.
  filling_ = false;
  RefreshChecks();
  RefreshAddressWarning();
}

void ControllerDialog::RefreshDoorOpenLimit() {
  // Both callers raise filling_ around this method; it does not do so itself, and its setRange and
  // setValue would otherwise come back as user steps.
  auto* spin = ui::Control<QSpinBox>(this, kDoorOpenLimit);
  const UpDownRange range = model_.Range(kDoorOpenLimit);
  const int position = model_.Position(kDoorOpenLimit);
  // A value above the range, as the controller may hold it, is shown as it is.
  spin->setRange(range.min, std::max(range.max, position));
  spin->setValue(position);
  // The shown position is the base from which the next change is counted in steps, so it must be
  // updated with each redraw.
  doorOpenLimitShown_ = position;
  doorOpenLimitTyped_ = false;
}

void ControllerDialog::RefreshChecks() {
  for (int id : kChecks) ui::Control<QCheckBox>(this, id)->setChecked(model_.IsChecked(id));
  for (int id : {kGsmPollCheck, kSmsSendCheck, kTaskBindingButton})
    ui::Control<QWidget>(this, id)->setEnabled(model_.IsEnabled(id));
  ui::Control<QWidget>(this, kTaskBindingButton)->setVisible(model_.IsShown(kTaskBindingButton));
}

void ControllerDialog::RefreshAddressWarning() {
  ui::Control<QWidget>(this, kAddressWarningIcon)->setVisible(model_.IsShown(kAddressWarningIcon));
  // The hint label is looked up by object name and may be absent, in which case the icon alone
  // warns. The hint appears just for kOutOfRange, while the icon follows the model's IsShown.
  if (auto* hint = findChild<QLabel*>(kAddressHintName)) {
    const bool outOfRange = model_.addressCheck() == AddressCheck::kOutOfRange;
    hint->setText(outOfRange ? Text(kAddressOutOfRangeText) : QString());
    hint->setVisible(outOfRange);
  }
}

void ControllerDialog::OnOk() {
  // The result is stored before done closes the dialog, so a caller can read it as soon as the
  // dialog has ended.
  lastResult_ = model_.Ok();
  done(kOk);
}

// ---------------------------------------------------------------------------------------------
// FlowUi

void ControllerDialog::SetButtonsEnabled(bool enabled) {
  if (enabled) {
    ui::EnableControls(this, kFlowButtons);
  } else {
    ui::DisableControls(this, kFlowButtons);
  }
}

void ControllerDialog::Refill() {
  // The model takes its values from the loaded image first; refreshing before that would show the
  // old ones again.
  model_.LoadFromImage();
  Refresh();
}

}  // namespace tvm
