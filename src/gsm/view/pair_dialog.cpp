/*
 * Shows a task's purpose, label and pairs, and hands button presses to the module's pair editor,
 * which decides whether Add or Change may go on. Changes come back through PairsChanged, which
 * rebuilds the list from the model's rows. Add and Change then run the picker as a nested modal
 * dialog, and the model is told once it has closed. The label is read from its field only on OK.
 */
#include "gsm/view/pair_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "gsm/view/dialog_widgets.h"
#include "gsm/view/picker_dialog.h"
#include "ui/controls.h"
#include "ui/text_fit.h"
#include "ui_gsm_task_sms_dialog.h"

namespace tvm::gsm {

using namespace pair_ui;

namespace {
constexpr int kLabelDigits = 3;  // the label field's length in the template
constexpr int kTextChars = 40;   // an SMS text beyond this is elided, whole in its tooltip
}  // namespace

PairDialog::PairDialog(ui::UiContext& ui, GsmModule& gsm, QWidget* owner)
    : QDialog(owner), ui_(ui), gsm_(gsm), model_(gsm.pairs()) {
  ui::LoadTemplate<Ui::GsmTaskSmsDialog>(this);
  auto* list = ui::Control<QTreeWidget>(this, kPairList);
  SetUpList(list, {QStringLiteral("Телефон"), QStringLiteral("Текст SMS")});
  ui::DisableControls(this, {kPairList, kAdd, kChange, kDelete});
  DigitsOnly(ui::Control<QLineEdit>(this, kLabelEdit));
  // The listener goes in before Open, so a change reported from within Open already finds the
  // dialog.
  model_.SetListener(this);
  model_.Open();
  ui::Control<QLabel>(this, kCaption)->setText(Text(model_.caption()));
  auto* purpose = ui::Control<QLineEdit>(this, kPurposeEdit);
  purpose->setText(Text(model_.purpose()));
  ui::FitEditToText(purpose);
  auto* label = ui::Control<QLineEdit>(this, kLabelEdit);
  label->setText(Text(model_.LabelText()));
  ui::FitEditToDigits(label, kLabelDigits + 1);
  OnClick(this, kAdd, [this] {
    if (model_.Add()) Pick();
  });
  OnClick(this, kChange, [this] {
    if (model_.Change(SelectedRow())) Pick();
  });
  OnClick(this, kDelete, [this] { model_.Delete(SelectedRow()); });
  OnClick(this, kOk, [this] {
    model_.Ok(Std(ui::Control<QLineEdit>(this, kLabelEdit)->text()));
    done(1);
  });
  OnClick(this, kCancel, [this] { done(0); });
  PairsChanged();
}

PairDialog::~PairDialog() { model_.Close(); }

// Escape ends here too, so the model is closed before the window goes. The destructor closes it
// once more, so Close must bear repeating.
void PairDialog::done(int result) {
  model_.Close();
  QDialog::done(result);
}

void PairDialog::SizeColumns() {
  ui::FitColumns(ui::Control<QTreeWidget>(this, kPairList), {{}, {{}, kTextChars}});
}

int PairDialog::SelectedRow() const {
  return CurrentRow(ui::Control<QTreeWidget>(this, kPairList));
}

void PairDialog::Pick() {
  PickerDialog picker(ui_, gsm_.picker(), this);
  ui_.host.RunModal(picker);
  // Needed after Cancel as well as OK: the picker's result is not looked at here.
  model_.EndPick();
}

void PairDialog::PairsChanged() {
  auto* list = ui::Control<QTreeWidget>(this, kPairList);
  const int selected = SelectedRow();
  list->clear();
  for (const PairRowView& row : model_.rows())
    list->addTopLevelItem(new QTreeWidgetItem({Text(row.phone), Text(row.text)}));
  SizeColumns();
  // When the last row was deleted there is nothing to reselect: with index 4 of 5 rows gone, 4 < 4
  // fails.
  if (selected >= 0 && selected < list->topLevelItemCount())
    list->topLevelItem(selected)->setSelected(true);
  if (model_.ready()) ui::EnableControls(this, {kPairList, kAdd, kChange, kDelete});
}

}  // namespace tvm::gsm
