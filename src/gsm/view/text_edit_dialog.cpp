/*
 * Edits one SMS text or phone number in a frameless window and leaves the decision on the result
 * to the TextEditor model. A refused text keeps the window open with the model's message, and an
 * accepted one closes it with 1. EditText wraps the model, the window and the modal run into one
 * call for the other dialogs.
 */
#include "gsm/view/text_edit_dialog.h"

#include <qdrawutil.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>

#include "gsm/view/dialog_widgets.h"
#include "gsm/view/number_field.h"
#include "ui/controls.h"
#include "ui/notify.h"
#include "ui_gsm_text_edit_dialog.h"

namespace tvm::gsm {

using namespace text_edit_ui;

TextEditDialog::TextEditDialog(TextEditor& model, QWidget* owner) : QDialog(owner), model_(model) {
  ui::LoadTemplate<Ui::GsmTextEditDialog>(this);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  auto* edit = ui::Control<QPlainTextEdit>(this, kTextEdit);
  edit->setPlainText(Text(model_.initial()));
  // Typing goes on after the initial text, for example after the "+7" of a new number.
  edit->moveCursor(QTextCursor::End);
  edit->setFocus();
  // After the text it opens with, which stays as it came.
  if (model_.mode() == TextEditor::Mode::kPhone) MakeNumberField(edit);
  findChild<QLabel*>(QStringLiteral("textMessage"))->clear();
  OnClick(this, kOk, [this] { OnOk(); });
  OnClick(this, kCancel, [this] { done(0); });
}

void TextEditDialog::showEvent(QShowEvent* event) {
  // In the middle of the screen its owner is on, not of the owner.
  const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : this->screen();
  // The owner's screen comes first, then the dialog's own if there is no owner, then the primary
  // one; with none at all the position is left alone.
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    QRect frame = frameGeometry();
    // A 400x200 frame on an available area of 1920x1040 at 0,0 is centred on 959,519, so its top
    // left corner goes to 760,420.
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

void TextEditDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // Without a title bar the window manager draws no frame: the dialog draws its own.
  QPainter painter(this);
  // Drawn after the base class has painted, along the inside edge of the window; false asks for a
  // raised panel, not a sunken one.
  qDrawWinPanel(&painter, rect(), palette(), false);
}

QString TextEditDialog::message() const {
  return findChild<QLabel*>(QStringLiteral("textMessage"))->text();
}

// Accept returns a message only when it refuses, so done(1) is reached only with an accepted text.
void TextEditDialog::OnOk() {
  const std::optional<std::string> refused =
      model_.Accept(Std(ui::Control<QPlainTextEdit>(this, kTextEdit)->toPlainText()));
  if (refused) {
    findChild<QLabel*>(QStringLiteral("textMessage"))->setText(Text(*refused));
    return;
  }
  done(1);
}

std::optional<std::string> EditText(ui::UiContext& ui, TextEditor::Mode mode,
                                    std::string_view initialUtf8, QWidget* owner) {
  // Declared before the dialog, which keeps a reference to it, and still alive when the result is
  // taken. Any outcome other than 1, Escape included, yields nothing.
  TextEditor model(mode, initialUtf8);
  TextEditDialog dialog(model, owner);
  if (ui.host.RunModal(dialog) != 1) return std::nullopt;
  return model.result();
}

}  // namespace tvm::gsm
