/*
 * Connects the call test window to its CallTest model: the number typed goes to Dial(), and
 * StatusChanged() brings the modem's state back into the check boxes, labels and dial button. The
 * window deletes itself on closing and leaves the model exactly once.
 */
#include "gsm/view/call_test_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gsm/view/dialog_widgets.h"
#include "gsm/view/number_field.h"
#include "ui/controls.h"
#include "ui_gsm_test_dialog.h"

namespace tvm::gsm {

using namespace call_test_ui;

CallTestDialog::CallTestDialog(CallTest& model, uint8_t address, QWidget* owner)
    : QDialog(owner), model_(model) {
  ui::LoadTemplate<Ui::GsmTestDialog>(this);
  // The dialog must therefore be created with new, not on the stack.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* edit = ui::Control<QLineEdit>(this, kNumberEdit);
  MakeNumberField(edit);
  for (const StatusFlag& flag : kStatusFlags) {
    // Plain check boxes that only the status updates change.
    auto* box = ui::Control<QCheckBox>(this, flag.control);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
  }
  auto* cancel = ui::Control<QPushButton>(this, kCancel);
  cancel->setDefault(true);  // Enter closes the window too
  OnClick(this, kDial, [this, edit] {
    // Shut at once after a successful dial; StatusChanged() decides when it opens again.
    if (model_.Dial(Std(edit->text()))) ui::DisableControls(this, {kDial});
  });
  OnClick(this, kCancel, [this] { close(); });
  // Last, so that a status report finds the controls ready.
  model_.Open(address, this);
}

CallTestDialog::~CallTestDialog() { Detach(); }

// Reached from done() and again from the destructor; the flag lets Close() run once.
void CallTestDialog::Detach() {
  if (!attached_) return;
  attached_ = false;
  model_.Close(this);
}

void CallTestDialog::done(int result) {
  Detach();
  QDialog::done(result);
}

void CallTestDialog::StatusChanged() {
  const ModemStatus& st = model_.status();
  // The position in kStatusFlags is also the number given to Flag(), so reordering that table
  // changes which box shows which flag.
  for (int k = 0; k < static_cast<int>(kStatusFlags.size()); ++k)
    ui::Control<QCheckBox>(this, kStatusFlags[k].control)->setChecked(st.Flag(k));
  ui::Control<QLabel>(this, kResultText)->setText(Text(st.ResultText()));
  ui::Control<QLabel>(this, kModemText)->setText(Text(st.StateText()));
  ui::Control<QWidget>(this, kDial)->setEnabled(model_.dialEnabled());
}

}  // namespace tvm::gsm
