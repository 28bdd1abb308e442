/*
 * Lets the user choose one phone and one SMS text from two lists kept by the picker model. Adding
 * or changing an entry first asks for its place in the model, then runs the modal text editor, and
 * stores the result only if that was confirmed. The model reports back through ListsChanged, which
 * refills both lists.
 */
#include "gsm/view/picker_dialog.h"

#include <QListWidget>

#include "gsm/view/dialog_widgets.h"
#include "gsm/view/text_edit_dialog.h"
#include "ui/controls.h"
#include "ui/text_fit.h"
#include "ui_gsm_phone_text_dialog.h"

namespace tvm::gsm {

using namespace picker_ui;

namespace {
constexpr int kTextChars = 40;  // an SMS text beyond this needs the scroll bar; whole in its tooltip
}  // namespace

PickerDialog::PickerDialog(ui::UiContext& ui, PhoneTextPicker& model, QWidget* owner)
    : QDialog(owner), ui_(ui), model_(model) {
  ui::LoadTemplate<Ui::GsmPhoneTextDialog>(this);
  model_.SetListener(this);
  // The constructor does not fill the lists itself: they get their rows when the model calls
  // ListsChanged, so the listener must be set by now.
  model_.Open();
  OnClick(this, kAddText, [this] { AddText(); });
  OnClick(this, kChangeText, [this] { ChangeText(); });
  OnClick(this, kAddPhone, [this] { AddPhone(); });
  OnClick(this, kChangePhone, [this] { ChangePhone(); });
  // Both selections are handed over before done, which closes the model. A list without a
  // selection gives a negative number.
  OnClick(this, kOk, [this] {
    model_.Ok(SelectedData(ui::Control<QListWidget>(this, kPhoneList)),
              SelectedData(ui::Control<QListWidget>(this, kTextList)));
    done(1);
  });
  OnClick(this, kCancel, [this] { done(0); });
}

PickerDialog::~PickerDialog() { model_.Close(); }

void PickerDialog::done(int result) {
  model_.Close();
  QDialog::done(result);
}

void PickerDialog::ListsChanged() {
  FillListBox(ui::Control<QListWidget>(this, kPhoneList), model_.phones(), model_.selectedPhone());
  FillListBox(ui::Control<QListWidget>(this, kTextList), model_.texts(), model_.selectedText());
  ui::FitListBox(ui::Control<QListWidget>(this, kPhoneList));
  ui::FitListBox(ui::Control<QListWidget>(this, kTextList), kTextChars);
}

void PickerDialog::AddText() {
  // The place is settled before the editor opens; a negative one means the text could not be
  // stored, so nothing is asked.
  const int slot = model_.SlotForNewText();
  if (slot < 0) return;
  if (auto text = EditText(ui_, TextEditor::Mode::kText, "", this))
    model_.StoreText(slot, *text, true);
}

void PickerDialog::ChangeText() {
  auto* list = ui::Control<QListWidget>(this, kTextList);
  const int slot = SelectedData(list);
  if (slot < 0) return;
  // The item's own text seeds the editor, so the list must hold texts whole and not shortened.
  // front() relies on the check above: a slot of 0 or more means an item is selected.
  const std::string current = Std(list->selectedItems().front()->text());
  if (auto text = EditText(ui_, TextEditor::Mode::kText, current, this))
    model_.StoreText(slot, *text, false);
}

void PickerDialog::AddPhone() {
  const int entry = model_.EntryForNewPhone();
  if (entry < 0) return;
  // A new number starts from "+7"; a changed one starts from its present text.
  if (auto number = EditText(ui_, TextEditor::Mode::kPhone, "+7", this))
    model_.StorePhone(entry, *number);
}

void PickerDialog::ChangePhone() {
  auto* list = ui::Control<QListWidget>(this, kPhoneList);
  const int entry = SelectedData(list);
  if (entry < 0) return;
  const QString current = list->selectedItems().front()->text();
  if (auto number = EditText(ui_, TextEditor::Mode::kPhone, Std(current), this))
    model_.StorePhone(entry, *number);
}

}  // namespace tvm::gsm
