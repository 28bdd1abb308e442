#include "ui/notify.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <vector>

namespace tvm::ui {
namespace {

// A key pressed and released on `widget` as the user would.
void PressKey(QWidget* widget, Qt::Key key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &release);
}

TEST(UiLayerNotify, EditTextSetFromCodeRaisesTheChangeNotification) {
  QLineEdit edit;
  int changes = 0;
  OnTextChange(&edit, [&] { ++changes; });

  edit.setText(QStringLiteral("12"));
  EXPECT_EQ(changes, 1);
  PressKey(&edit, Qt::Key_3, QStringLiteral("3"));
  EXPECT_EQ(edit.text(), QStringLiteral("123"));
  EXPECT_EQ(changes, 2);
}

TEST(UiLayerNotify, UpDownPositionSetFromCodeRaisesTheChangeNotification) {
  QSpinBox spin;
  spin.setRange(0, 255);
  int changes = 0;
  OnTextChange(&spin, [&] { ++changes; });

  spin.setValue(30);
  EXPECT_EQ(changes, 1);
  PressKey(&spin, Qt::Key_Up);
  EXPECT_EQ(spin.value(), 31);
  EXPECT_EQ(changes, 2);
}

TEST(UiLayerNotify, ComboSelectionFromCodeIsNotAUserChoice) {
  QComboBox combo;
  combo.addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  std::vector<int> chosen;
  OnUserSelect(&combo, [&](int index) { chosen.push_back(index); });

  combo.setCurrentIndex(2);
  EXPECT_TRUE(chosen.empty());
  PressKey(&combo, Qt::Key_Up);
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(chosen, std::vector<int>{1});
}

TEST(UiLayerNotify, CheckSetFromCodeIsNotAUserClick) {
  QCheckBox check;
  int clicks = 0;
  OnUserClick(&check, [&] { ++clicks; });

  check.setChecked(true);
  EXPECT_EQ(clicks, 0);
  PressKey(&check, Qt::Key_Space);
  EXPECT_FALSE(check.isChecked());
  EXPECT_EQ(clicks, 1);
}

TEST(UiLayerNotify, PickerSetFromCodeIsNotAUserChange) {
  QTimeEdit picker;
  picker.setDisplayFormat(QStringLiteral("HH:mm"));
  int picks = 0;
  OnUserPick(&picker, [&] { ++picks; });

  SetPickerTime(&picker, QTime(7, 30));
  SetPickerDateTime(&picker, QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
  EXPECT_EQ(picker.time(), QTime(8, 0));
  EXPECT_EQ(picks, 0);
  PressKey(&picker, Qt::Key_Up);  // steps the hour
  EXPECT_EQ(picker.time(), QTime(9, 0));
  EXPECT_EQ(picks, 1);
}

}  // namespace
}  // namespace tvm::ui
