// The notifications dialogs react to, with the meaning the dialogs rely on:
// - an edit's text, and the number of an up-down box, set from code raise the change
//   notification just as typing does (which is why LF_FILLING exists: a dialog that fills its
//   own edits ignores the notifications meanwhile);
// - selecting a combo entry, checking a box or setting a date or time picker from code does
//   not raise the user notification; only the user's choice, click or change does.
// Dialog code connects through these helpers so that it reads alike everywhere. Each
// connection lives as long as the control.
#pragma once

#include <QDateTime>
#include <QMetaObject>
#include <functional>

class QAbstractButton;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QSpinBox;

namespace tvm::ui {

// "User clicked": a button, check box or radio button pressed by the user (or through click()).
// setChecked from code does not raise it.
QMetaObject::Connection OnUserClick(QAbstractButton* button, std::function<void()> handler);

// "User changed the combo": the user picked an entry (`index`), even the one already selected.
// setCurrentIndex from code does not raise it.
QMetaObject::Connection OnUserSelect(QComboBox* combo, std::function<void(int index)> handler);

// "Edit text changed": every change of the text, typed or set from code.
QMetaObject::Connection OnTextChange(QLineEdit* edit, std::function<void()> handler);
// The same for an up-down box with its number field: setValue from code raises it too.
QMetaObject::Connection OnTextChange(QSpinBox* spin, std::function<void()> handler);

// "User changed the picker": the user stepped or typed a new date or time. Code sets a picker
// through SetPicker* below, which does not raise it.
QMetaObject::Connection OnUserPick(QDateTimeEdit* picker, std::function<void()> handler);
void SetPickerDateTime(QDateTimeEdit* picker, const QDateTime& value);
void SetPickerDate(QDateTimeEdit* picker, QDate value);
void SetPickerTime(QDateTimeEdit* picker, QTime value);

}  // namespace tvm::ui
