/*
 * Shows the module's tasks with the SMS centre, interval and address, and enables controls as the
 * task model reports progress. A timer polls the memory image flow and the model, whose callbacks
 * FieldsFilled and ListChanged refresh the window. Editing a task and the white list run as nested
 * modal dialogs, while call tests open beside this one. OK passes the three fields to the model
 * and keeps its result for the caller. Both done and the destructor go through Detach, which cuts
 * the window off from the timer, the model and the flow.
 */
#include "gsm/view/task_list_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include "gsm/view/call_test_dialog.h"
#include "gsm/view/dialog_widgets.h"
#include "gsm/view/pair_dialog.h"
#include "gsm/view/white_list_dialog.h"
#include "tree/view/tree_images.h"
#include "ui/controls.h"
#include "ui/notify.h"
#include "ui/text_fit.h"
#include "ui_gsm_tasks_dialog.h"

namespace tvm::gsm {

using namespace task_list_ui;

namespace {
constexpr int kAddressIconSize = 24;
constexpr int kIntervalDigits = 4;  // the interval field's length in the template
// The purpose (an event with its sensor, when tasks are bound to events) shows whole up to
// this many characters; the first SMS text, up to 160 characters, is elided beyond its cap.
constexpr int kPurposeChars = 96;
constexpr int kFirstTextChars = 32;

constexpr std::initializer_list<int> kListControls = {kTaskList, kChange, kDelete, kDeleteAll};
// The SMS centre, the interval and the address: OK writes them only once the tasks are read,
// and the image read would overwrite what was typed before it.
constexpr std::initializer_list<int> kFieldControls = {kSmsCenterEdit, kIntervalEdit, kAddress};
// Kept apart from the other groups because these two also depend on whether a save is running;
// RefreshHexButtons combines both conditions.
constexpr std::initializer_list<int> kHexButtons = {kLoadMemory, kSaveMemory};
}  // namespace

TaskListDialog::TaskListDialog(ui::UiContext& ui, GsmModule& gsm, MemoryImageFlow& images,
                               uint8_t address, QWidget* owner)
    : QDialog(owner), DialogFlowUi(ui), ui_(ui), gsm_(gsm), model_(gsm.tasks()), images_(images) {
  ui::LoadTemplate<Ui::GsmTasksDialog>(this);
  ui::AttachUpDownEdits(this);
  auto* icon = ui::Control<QLabel>(this, kAddressTakenIcon);
  icon->setPixmap(PortFailedIcon(kAddressIconSize));
  // The warning comes and goes beside the address without moving the rows around it.
  QSizePolicy keepRoom = icon->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  icon->setSizePolicy(keepRoom);
  auto* smsCenter = ui::Control<QLineEdit>(this, kSmsCenterEdit);
  smsCenter->setMaxLength(kNumberMaxLength);
  ui::FitEditToDigits(smsCenter, kNumberMaxLength + 1);
  // Room for one digit more than the field takes: 4 + 1 = 5 digits wide.
  ui::FitEditToDigits(ui::Control<QLineEdit>(this, kIntervalEdit), kIntervalDigits + 1);
  DigitsOnly(ui::Control<QLineEdit>(this, kIntervalEdit));
  DigitsOnly(ui::Control<QLineEdit>(this, kAddressEdit));
  SetUpList(ui::Control<QTreeWidget>(this, kTaskList),
            {QStringLiteral("id"), Text(model_.PurposeTitle()), QStringLiteral("Метка"),
             QStringLiteral("Текст первой SMS")});
  // Everything that depends on the module's data starts disabled; ListChanged enables each group
  // when the model allows it.
  ui::DisableControls(this, kListControls);
  ui::DisableControls(this, kFieldControls);
  ui::DisableControls(this, kHexButtons);

  filling_ = true;
  auto* spin = ui::Control<QSpinBox>(this, kAddress);
  // The full range of the uint8_t address passed in, so setValue cannot clamp it.
  spin->setRange(0, 255);
  spin->setValue(address);
  filling_ = false;

  model_.SetListener(this);
  model_.Open(address);
  ConnectControls();
  // Called by hand so that the empty rows and the control states are in place even before the
  // model reports anything.
  ListChanged();

  pollTimer_ = new QTimer(this);
  connect(pollTimer_, &QTimer::timeout, this, [this] {
    images_.Poll();
    model_.Poll();
  });
  // Started last, when the model is open and the controls are connected. Each tick polls the image
  // flow first and the model second.
  pollTimer_->start(kPollIntervalMs);
}

TaskListDialog::~TaskListDialog() { Detach(); }

// The flag makes this run once, although closing with done is followed by the destructor. The
// timer stops first, so no tick can poll a model that is already closed. The flow was given this
// dialog by Load and Save, so it must let go before the dialog is destroyed.
void TaskListDialog::Detach() {
  if (!attached_) return;
  attached_ = false;
  pollTimer_->stop();
  model_.Close();
  images_.Detach(*this);
  // The call test windows are owned by this dialog and close with it.
  for (CallTestDialog* test : findChildren<CallTestDialog*>()) test->close();
}

void TaskListDialog::done(int result) {
  Detach();
  QDialog::done(result);
}

void TaskListDialog::ConnectControls() {
  auto* interval = ui::Control<QLineEdit>(this, kIntervalEdit);
  ui::OnTextChange(interval, [this, interval] {
    // The model may answer with a replacement for what was typed; without one the field is left
    // alone.
    if (auto replaced = model_.IntervalEdited(Std(interval->text())))
      interval->setText(Text(*replaced));
  });
  auto* address = ui::Control<QLineEdit>(this, kAddressEdit);
  ui::OnTextChange(address, [this, address] {
    ui::Control<QWidget>(this, kAddressTakenIcon)
        ->setVisible(model_.AddressTaken(Std(address->text())));
  });
  // BeginEdit has to come before the pair dialog is built, because that dialog's constructor opens
  // the pair editor and reads the purpose and label from it. A refusal opens nothing. EndEdit
  // follows however the dialog was closed.
  OnClick(this, kChange, [this] {
    if (!model_.BeginEdit(SelectedRow())) return;
    PairDialog dialog(ui_, gsm_, this);
    ui_.host.RunModal(dialog);
    model_.EndEdit();
  });
  OnClick(this, kDelete, [this] { model_.Delete(SelectedRow()); });
  OnClick(this, kDeleteAll, [this] {
    if (ui_.host.AskYesNo(Text(kDeleteAllQuestion), Text(kAttention), ui::BoxIcon::kWarning))
      model_.DeleteAll();
  });
  OnClick(this, kWhiteListButton, [this] {
    if (!model_.Online()) return;
    WhiteListDialog dialog(ui_, gsm_.whiteList(), this);
    ui_.host.RunModal(dialog);
  });
  // On the heap because the window outlives this handler. Each press makes another one, with the
  // address the model holds at that moment, and Detach closes them all.
  OnClick(this, kTestButton, [this] {
    auto* test = new CallTestDialog(gsm_.callTest(), model_.address(), this);
    ui_.host.ShowModeless(*test);
  });
  OnClick(this, kLoadMemory, [this] { images_.Load(*this, model_.address()); });
  OnClick(this, kSaveMemory, [this] { images_.Save(*this, model_.address()); });
  // The model must take the fields before done, which detaches it. The dialog closes even when the
  // tasks were not written: the error is shown first and the result is 0. lastResult_ is set in
  // both cases, so a caller can tell a failed OK from Cancel, which leaves it empty.
  OnClick(this, kOk, [this] {
    lastResult_ = model_.Ok(Std(ui::Control<QLineEdit>(this, kSmsCenterEdit)->text()),
                            Std(ui::Control<QLineEdit>(this, kIntervalEdit)->text()),
                            Std(ui::Control<QLineEdit>(this, kAddressEdit)->text()));
    if (!lastResult_->written) ShowError(kTasksNotWritten);
    done(lastResult_->written ? 1 : 0);
  });
  OnClick(this, kCancel, [this] { done(0); });
}

void TaskListDialog::SizeColumns() {
  // id, purpose, label and first text, each as wide as its texts.
  ui::FitColumns(ui::Control<QTreeWidget>(this, kTaskList),
                 {{}, {{}, kPurposeChars}, {}, {{}, kFirstTextChars}});
}

int TaskListDialog::SelectedRow() const {
  return CurrentRow(ui::Control<QTreeWidget>(this, kTaskList));
}

void TaskListDialog::FieldsFilled() {
  filling_ = true;
  ui::Control<QLineEdit>(this, kSmsCenterEdit)->setText(Text(model_.SmsCenterText()));
  ui::Control<QLineEdit>(this, kIntervalEdit)->setText(Text(model_.IntervalText()));
  filling_ = false;
}

// Rows are created once and afterwards only get new texts, so an update does not rebuild the list.
// Until the model is loaded they stay blank. The number of rows is fixed at kTaskCount, so a
// remembered selection still points at an existing item.
void TaskListDialog::ListChanged() {
  auto* list = ui::Control<QTreeWidget>(this, kTaskList);
  const int selected = SelectedRow();
  if (list->topLevelItemCount() != kTaskCount) {
    list->clear();
    for (int i = 0; i < kTaskCount; ++i) list->addTopLevelItem(new QTreeWidgetItem(4));
    ui::FitRows(list, kTaskCount);  // every task in sight
  }
  if (model_.loaded()) {
    for (int i = 0; i < kTaskCount; ++i) {
      const TaskRowView& row = model_.rows()[i];
      QTreeWidgetItem* item = list->topLevelItem(i);
      item->setText(0, Text(row.id));
      item->setText(1, Text(row.purpose));
      item->setText(2, Text(row.label));
      item->setText(3, Text(row.firstText));
    }
  }
  if (selected >= 0) list->topLevelItem(selected)->setSelected(true);
  SizeColumns();
  // Set in both directions on each call, so the list is locked again if the model withdraws it.
  // The fields follow loaded() instead and can be open while the list is not.
  if (model_.listEnabled())
    ui::EnableControls(this, kListControls);
  else
    ui::DisableControls(this, kListControls);
  if (model_.loaded())
    ui::EnableControls(this, kFieldControls);
  else
    ui::DisableControls(this, kFieldControls);
  auto* silent = findChild<QLabel*>(QStringLiteral("textSilent"));
  silent->setText(model_.silent() ? Text(kModuleSilent) : QString());
  silent->setVisible(model_.silent());
  RefreshHexButtons();
}

void TaskListDialog::RefreshHexButtons() {
  // Not before the chain's controller read is done, and not while a save runs.
  const bool enabled = model_.hexEnabled() && !saveRunning_;
  for (int id : kHexButtons) ui::Control<QWidget>(this, id)->setEnabled(enabled);
}

// Called with false when a save starts and with true when it ends. True does not by itself bring
// the HEX buttons back: they also need the model's hexEnabled().
void TaskListDialog::SetButtonsEnabled(bool enabled) {
  saveRunning_ = !enabled;
  for (int id : {kOk, kCancel}) ui::Control<QWidget>(this, id)->setEnabled(enabled);
  RefreshHexButtons();
}

// After a HEX load the model decides what to refresh; the window changes only through its
// callbacks.
void TaskListDialog::Refill() { model_.AfterHexLoad(); }

}  // namespace tvm::gsm
