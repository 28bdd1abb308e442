/*
 * Edits the white list numbers and the filter switch through the WhiteListEditor. Opening queues a
 * read of the list, and the controls stay disabled until WhiteListChanged finds the model ready.
 * Numbers go through the modal number editor into the model, which calls back to have the list
 * redrawn. OK queues the writes of both list and switch.
 */
#include "gsm/view/white_list_dialog.h"

#include <QCheckBox>
#include <QListWidget>

#include "gsm/device_text.h"
#include "gsm/view/dialog_widgets.h"
#include "gsm/view/text_edit_dialog.h"
#include "ui/controls.h"
#include "ui/text_fit.h"
#include "ui_gsm_white_list_dialog.h"

namespace tvm::gsm {

using namespace white_list_ui;

WhiteListDialog::WhiteListDialog(ui::UiContext& ui, WhiteListEditor& model, QWidget* owner)
    : QDialog(owner), ui_(ui), model_(model) {
  ui::LoadTemplate<Ui::GsmWhiteListDialog>(this);
  model_.SetListener(this);
  model_.Open();
  // Taken after Open, which sets enabled() from the session's stored image and does not wait for
  // the list read.
  ui::Control<QCheckBox>(this, kFilterCheck)->setChecked(model_.enabled());
  // The switch too: OK writes it only together with the list, once that is read.
  ui::DisableControls(this, {kFilterCheck, kAdd, kChange, kDelete, kNumberList});
  OnClick(this, kAdd, [this] {
    // Refuses before the read is done or when the list already holds kWhiteListCount numbers, so
    // nobody types a number that has no place.
    if (!model_.CanAdd()) return;
    if (auto number = EditText(ui_, TextEditor::Mode::kPhone, "+7", this)) model_.Add(*number);
  });
  OnClick(this, kChange, [this] {
    const int row = SelectedRow();
    if (row < 0) return;
    if (auto number =
            EditText(ui_, TextEditor::Mode::kPhone, Utf8FromDevice(model_.rows()[row]), this))
      model_.Change(row, *number);
  });
  OnClick(this, kDelete, [this] { model_.Delete(SelectedRow()); });
  // Ok returns false if the module is offline, the list was never read or a transfer could not be
  // queued. The dialog then reports the error and still closes, with 0.
  OnClick(this, kOk, [this] {
    const bool written = model_.Ok(ui::Control<QCheckBox>(this, kFilterCheck)->isChecked());
    if (!written) ui_.host.ShowError(Text(kWhiteListNotWritten));
    done(written ? 1 : 0);
  });
  OnClick(this, kCancel, [this] { done(0); });
  WhiteListChanged();
}

WhiteListDialog::~WhiteListDialog() { model_.Close(); }

void WhiteListDialog::done(int result) {
  model_.Close();
  QDialog::done(result);
}

// The row doubles as the index into the model's rows, since WhiteListChanged adds them in the same
// order; -1 means no selection.
int WhiteListDialog::SelectedRow() const {
  auto* list = ui::Control<QListWidget>(this, kNumberList);
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.front());
}

void WhiteListDialog::WhiteListChanged() {
  auto* list = ui::Control<QListWidget>(this, kNumberList);
  // This drops the selection and it is not restored, so after an edit a number has to be selected
  // again before Change will act.
  list->clear();
  for (const std::string& number : model_.rows()) list->addItem(Text(Utf8FromDevice(number)));
  ui::FitListBox(list);
  if (model_.ready()) ui::EnableControls(this, {kFilterCheck, kNumberList, kAdd, kChange, kDelete});
}

}  // namespace tvm::gsm
