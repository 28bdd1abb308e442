#include "ui/notify.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QSpinBox>
#include <utility>

namespace tvm::ui {
namespace {

// Marks a picker while code changes it, so that OnUserPick can tell its change from the user's.
constexpr char kSettingFromCode[] = "tmSettingFromCode";

template <typename Set>
void SetFromCode(QDateTimeEdit* picker, const Set& set) {
  const QVariant before = picker->property(kSettingFromCode);
  picker->setProperty(kSettingFromCode, true);
  set();
  picker->setProperty(kSettingFromCode, before.isValid() ? before : QVariant(false));
}

}  // namespace

QMetaObject::Connection OnUserClick(QAbstractButton* button, std::function<void()> handler) {
  return QObject::connect(button, &QAbstractButton::clicked, button,
                          [handler = std::move(handler)] { handler(); });
}

QMetaObject::Connection OnUserSelect(QComboBox* combo, std::function<void(int)> handler) {
  return QObject::connect(combo, &QComboBox::activated, combo,
                          [handler = std::move(handler)](int index) { handler(index); });
}

QMetaObject::Connection OnTextChange(QLineEdit* edit, std::function<void()> handler) {
  return QObject::connect(edit, &QLineEdit::textChanged, edit,
                          [handler = std::move(handler)] { handler(); });
}

QMetaObject::Connection OnTextChange(QSpinBox* spin, std::function<void()> handler) {
  return QObject::connect(spin, &QSpinBox::textChanged, spin,
                          [handler = std::move(handler)] { handler(); });
}

QMetaObject::Connection OnUserPick(QDateTimeEdit* picker, std::function<void()> handler) {
  return QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, picker,
                          [picker, handler = std::move(handler)] {
                            if (!picker->property(kSettingFromCode).toBool()) handler();
                          });
}

void SetPickerDateTime(QDateTimeEdit* picker, const QDateTime& value) {
  SetFromCode(picker, [&] { picker->setDateTime(value); });
}

void SetPickerDate(QDateTimeEdit* picker, QDate value) {
  SetFromCode(picker, [&] { picker->setDate(value); });
}

void SetPickerTime(QDateTimeEdit* picker, QTime value) {
  SetFromCode(picker, [&] { picker->setTime(value); });
}

}  // namespace tvm::ui
