// The number fields of the GSM dialogs (the phone numbers of the editor and of the call test).
#pragma once

#include <QObject>

class QLineEdit;
class QPlainTextEdit;

namespace tvm::gsm {

// The key filter of the number fields: of the characters only the digits and '+' are typed;
// every key that edits, moves or leaves a field (Backspace, Delete, the arrows, Home and End,
// Tab, Escape, Enter, the clipboard and undo shortcuts) works as in any field. Keys are judged
// by their key code, as the window system gives several of them a text (Delete U+007F, Tab
// U+0009, Escape U+001B, Ctrl+V U+0016). Enter reaches the dialog, also from a multi-line edit:
// a number has no second line.
class PhoneKeyFilter final : public QObject {
 public:
  explicit PhoneKeyFilter(QObject* parent) : QObject(parent) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Makes `edit` a number field: the key filter, and after every change (a paste, a drop, a key)
// only the digits and '+' of its text, at most 13 of them. Of characters beyond that, those
// just before the caret go (those just typed or pasted), never the ones already there.
void MakeNumberField(QLineEdit* edit);
void MakeNumberField(QPlainTextEdit* edit);

}  // namespace tvm::gsm
