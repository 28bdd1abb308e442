// The key dialog over its model, against a Z90 on the virtual bus: the template, the list filled by
// the steps, the editors reaching the rows, a presented key, the key files through a scripted
// host, and OK keeping the dialog out of sight until the save has written the table.
#include "keys/view/key_dialog_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "base/windows1251.h"
#include "sim/models/z90_model.h"
#include "testing/sim_rig.h"
#include "testing/view/scripted_dialog_host.h"
#include "ui/controls.h"
#include "testing/view/gui_test_support.h"
#include "testing/view/fit_check.h"
#include "testing/view/font_size.h"
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QAbstractSpinBox>
#include <QApplication>

namespace tvm {
namespace {

using namespace keys_ui;
using sim::Space;
namespace fs = std::filesystem;

constexpr uint8_t kA = 5;

template <typename T>
T* C(const QWidget* dialog, int id) {
  return ui::Control<T>(dialog, id);
}

KeyRecordBytes Key(uint32_t sortValue, uint8_t byte4) {
  return {static_cast<uint8_t>(sortValue >> 24), static_cast<uint8_t>(sortValue >> 16),
          static_cast<uint8_t>(sortValue >> 8), static_cast<uint8_t>(sortValue), byte4, 0x10,
          0, 0, 0, 0, 0, 0};
}

class KeyDialogView : public ::testing::Test {
 protected:
  KeyDialogView() {
    auto model = std::make_unique<sim::Z90Model>(kA);
    z90 = model.get();
    rig.bus.Add(std::move(model));
    rig.bus.SetRecording(false);
    std::vector<uint8_t> group(49, 0);
    std::fill(group.begin(), group.begin() + 7, uint8_t{3});
    z90->Load(Space::kExt, 32, group);  // group record 0: pass
    z90->StoreKeys({Key(0x10000000, 0xC1), Key(0x20000000, 0x02)});
    EXPECT_TRUE(rig.Open().ok);
    EXPECT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 600000));
    file = (fs::temp_directory_path() / ("tm_keyview_" + std::to_string(getpid()) + ".txt")).string();
    fs::remove(file);
  }
  ~KeyDialogView() override { fs::remove(file); }

  bool Run(const std::function<bool()>& done) {
    return rig.RunUntil(
        [&] {
          keys.Poll();
          return done();
        },
        600000);
  }
  std::unique_ptr<KeyDialog> Open() {
    auto dialog = std::make_unique<KeyDialog>(ui, keys, kA, nullptr);
    EXPECT_TRUE(Run([&] { return dialog->model().loaded(); }));
    return dialog;
  }
  QTreeWidget* List(const KeyDialog& d) { return C<QTreeWidget>(&d, kKeyList); }

  sim::SimRig rig;
  sim::Z90Model* z90 = nullptr;
  AccessKeys keys{rig.engine, rig.eventLog};
  ui::ScriptedDialogHost host;
  ui::UiContext ui{host};
  std::string file;
};

TEST_F(KeyDialogView, TemplateAndTheStateBeforeTheTableArrives) {
  KeyDialog dialog(ui, keys, kA, nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ключи"));
  EXPECT_TRUE(ui::DuplicateControlIds(&dialog).empty());
  for (int id : {kKeyList, kLevel, kLongCheck, kRangeCheck, kStartDate, kStartTime, kEndDate,
                 kEndTime, kPassCheck, kPassUpDown, kLoadFile, kSaveFile})
    EXPECT_FALSE(C<QWidget>(&dialog, id)->isEnabled()) << id;
  EXPECT_EQ(C<QComboBox>(&dialog, kLevel)->count(), 12);
  EXPECT_EQ(C<QComboBox>(&dialog, kLevel)->itemText(11), QStringLiteral("Вход и снятие с охраны"));
  EXPECT_EQ(List(dialog)->columnCount(), 5);
  EXPECT_EQ(List(dialog)->headerItem()->text(2), QStringLiteral("Время действия"));
  EXPECT_EQ(List(dialog)->columnWidth(4), 0);
  EXPECT_EQ(C<QSpinBox>(&dialog, kPassUpDown)->maximum(), 255);
  EXPECT_NE(ui::FindControl(&dialog, kPassEdit), nullptr);
  EXPECT_TRUE(C<QLineEdit>(&dialog, kTotal)->text().isEmpty());
}

TEST_F(KeyDialogView, ListFillsAndTheEditorsWriteIntoTheSelectedRow) {
  auto dialog = Open();
  QTreeWidget* list = List(*dialog);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Генеральный"));
  EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("Проход через дверь"));
  EXPECT_EQ(C<QLineEdit>(dialog.get(), kTotal)->text(), QStringLiteral("2"));
  EXPECT_TRUE(list->isEnabled());
  EXPECT_TRUE(C<QPushButton>(dialog.get(), kSaveFile)->isEnabled());

  list->setCurrentItem(list->topLevelItem(1));  // the user clicks the second key
  EXPECT_EQ(dialog->model().selected(), 1);
  auto* combo = C<QComboBox>(dialog.get(), kLevel);
  EXPECT_TRUE(combo->isEnabled());
  EXPECT_EQ(combo->currentIndex(), 0);
  combo->setCurrentIndex(3);
  Q_EMIT combo->activated(3);
  EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("Выход"));

  auto* range = C<QCheckBox>(dialog.get(), kRangeCheck);
  EXPECT_FALSE(C<QDateEdit>(dialog.get(), kStartDate)->isEnabled());
  range->click();
  EXPECT_TRUE(C<QDateEdit>(dialog.get(), kStartDate)->isEnabled());
  // Today at the rig's clock (31.12.26 10h): the range is switched on around the present hour.
  EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("с 31.12.26 00:00:00 по 31.12.26 23:59:59"));

  C<QCheckBox>(dialog.get(), kPassCheck)->click();
  EXPECT_TRUE(C<QSpinBox>(dialog.get(), kPassUpDown)->isEnabled());
  EXPECT_EQ(list->topLevelItem(1)->text(3), QStringLiteral("1"));
  C<QSpinBox>(dialog.get(), kPassUpDown)->setValue(42);
  EXPECT_EQ(list->topLevelItem(1)->text(3), QStringLiteral("42"));
  C<QCheckBox>(dialog.get(), kLongCheck)->click();
  EXPECT_EQ(list->topLevelItem(1)->text(4), QStringLiteral("1"));

  // OK: out of sight but not closed until the save has written the table.
  C<QPushButton>(dialog.get(), kOk)->click();
  EXPECT_TRUE(dialog->waitingForSave());
  EXPECT_FALSE(dialog->isEnabled());
  ASSERT_TRUE(Run([&] { return dialog->model().closed(); }));
  EXPECT_EQ(dialog->model().outcome(), KeySaveOutcome::kWritten);
  const auto stored = z90->Keys();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1][4], 0x03);  // group record 1 (number 3) created for the exit
  EXPECT_EQ(stored[1][5], 0x10 | 0x20 | 0x40 | 0x80 | (26 >> 4));
  EXPECT_EQ(stored[1][11], 42);
  EXPECT_EQ(z90->memory(Space::kExt)[81], 2);
}

// While the table is being read nothing in the dialog takes an edit: the list, the editors,
// the delete and file buttons are disabled.
TEST_F(KeyDialogView, EditingWaitsForTheTableRead) {
  KeyDialog dialog(ui, keys, kA, nullptr);
  dialog.show();
  const int editing[] = {kKeyList,   kDeleteKey, kDeleteAll, kLoadFile, kSaveFile,
                         kLevel,     kLongCheck, kRangeCheck, kPassCheck, kStartDate,
                         kStartTime, kEndDate,   kEndTime,    kPassUpDown};
  for (int id : editing) EXPECT_FALSE(C<QWidget>(&dialog, id)->isEnabled()) << id;
  QTest::mouseClick(C<QPushButton>(&dialog, kDeleteAll), Qt::LeftButton);
  QTest::mouseClick(C<QPushButton>(&dialog, kLoadFile), Qt::LeftButton);
  QTest::keyClick(List(dialog), Qt::Key_Down);
  QTest::keyClick(C<QCheckBox>(&dialog, kPassCheck), Qt::Key_Space);
  EXPECT_TRUE(host.fileRequests().empty());

  ASSERT_TRUE(Run([&] { return dialog.model().loaded(); }));
  EXPECT_EQ(List(dialog)->topLevelItemCount(), 2);  // the table as read
  EXPECT_EQ(dialog.model().selected(), -1);
  EXPECT_FALSE(C<QCheckBox>(&dialog, kPassCheck)->isChecked());
  for (int id : {kKeyList, kDeleteKey, kDeleteAll, kLoadFile, kSaveFile})
    EXPECT_TRUE(C<QWidget>(&dialog, id)->isEnabled()) << id;
  EXPECT_TRUE(host.fileRequests().empty());
  EXPECT_TRUE(host.unexpected().empty());
}

// The pass limit typed key by key: the field keeps the digits as typed and OK writes that
// number. A digit that would take it past 255 is refused, so the field never shows a limit that
// is not the one written.
TEST_F(KeyDialogView, PassLimitTypedKeyByKeyIsTheLimitWritten) {
  for (const ui::TypedByte& c : ui::kTypedBytes) {
    SCOPED_TRACE(c.typed);
    z90->StoreKeys({Key(0x10000000, 0xC1), Key(0x20000000, 0x02)});  // no limit yet
    auto dialog = Open();
    dialog->show();
    QTreeWidget* list = List(*dialog);
    list->setCurrentItem(list->topLevelItem(1));
    QTest::keyClick(C<QCheckBox>(dialog.get(), kPassCheck), Qt::Key_Space);
    auto* spin = C<QSpinBox>(dialog.get(), kPassUpDown);
    ASSERT_TRUE(spin->isEnabled());
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QString::fromLatin1(c.typed));
    EXPECT_EQ(spin->text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(list->topLevelItem(1)->text(3), QString::fromLatin1(c.shown));
    QTest::mouseClick(C<QPushButton>(dialog.get(), kOk), Qt::LeftButton);
    ASSERT_TRUE(Run([&] { return dialog->model().closed(); }));
    const auto stored = z90->Keys();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1][5] & 0x40, 0x40);
    EXPECT_EQ(stored[1][11], c.value);
  }
}

// A date or an hour typed key by key into a picker: nothing corrects the picker while it is
// being typed in; the range is composed when the user leaves it (here by clicking OK) or
// presses Enter (which then also means OK), and OK writes it. An end before the present is raised to the present hour then.
TEST_F(KeyDialogView, DatesAndHoursTypedKeyByKeyAreTheRangeWritten) {
  struct Case {
    int picker;
    const char* typed;
    const char* shown;  // by the picker once left
    const char* range;
  };
  // The rig's clock: 31.12.2026 10:15.
  for (const Case& c : {
           Case{kEndDate, "15032027", "15.03.2027", "с 31.12.26 00:00:00 по 15.03.27 23:59:59"},
           Case{kEndTime, "15", "15:59:59", "с 31.12.26 00:00:00 по 31.12.26 15:59:59"},
           Case{kStartDate, "15102026", "15.10.2026", "с 15.10.26 00:00:00 по 31.12.26 23:59:59"},
           Case{kStartTime, "07", "07:00:00", "с 31.12.26 07:00:00 по 31.12.26 23:59:59"},
           Case{kEndDate, "01122026", "31.12.2026", "с 31.12.26 00:00:00 по 31.12.26 10:59:59"},
       }) {
    SCOPED_TRACE(std::string(c.typed) + " into " + std::to_string(c.picker));
    z90->StoreKeys({Key(0x10000000, 0xC1), Key(0x20000000, 0x02)});  // no range yet
    auto dialog = Open();
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QTreeWidget* list = List(*dialog);
    list->setCurrentItem(list->topLevelItem(1));
    QTest::keyClick(C<QCheckBox>(dialog.get(), kRangeCheck), Qt::Key_Space);
    auto* picker = C<QDateTimeEdit>(dialog.get(), c.picker);
    ASSERT_TRUE(picker->isEnabled());
    picker->setFocus();
    picker->setSelectedSection(picker->sectionAt(0));  // the user clicks into its first field
    QTest::keyClicks(picker, QString::fromLatin1(c.typed));
    if (c.picker == kEndTime) {
      QTest::keyClick(picker, Qt::Key_Return);  // Enter: the hour, then OK
    } else {
      QTest::mouseClick(C<QPushButton>(dialog.get(), kOk), Qt::LeftButton);
    }
    EXPECT_EQ(picker->text().toStdString(), c.shown);
    EXPECT_EQ(list->topLevelItem(1)->text(2).toStdString(), c.range);
    ASSERT_TRUE(Run([&] { return dialog->model().closed(); }));
    ASSERT_EQ(z90->Keys().size(), 2u);
    EXPECT_EQ(z90->Keys()[1][5] & 0x20, 0x20);
    // The record written reads back as the range shown.
    auto again = Open();
    EXPECT_EQ(List(*again)->topLevelItem(1)->text(2).toStdString(), c.range);
    again->reject();
  }
}

TEST_F(KeyDialogView, PresentedKeyAppearsSelected) {
  auto dialog = Open();
  z90->PushEvent(sim::MakeKeyEvent(98, 0x0A0B0C0D, {}));
  ASSERT_TRUE(Run([&] { return List(*dialog)->topLevelItemCount() == 3; }));
  QTreeWidgetItem* item = List(*dialog)->topLevelItem(2);
  EXPECT_EQ(item->text(0), QStringLiteral("218893066(0xd0c0b0a)"));
  EXPECT_EQ(item->text(1), QStringLiteral("НОВЫЙ КЛЮЧ"));
  EXPECT_TRUE(item->isSelected());
  EXPECT_EQ(C<QComboBox>(dialog.get(), kLevel)->currentIndex(), -1);
  EXPECT_TRUE(C<QComboBox>(dialog.get(), kLevel)->isEnabled());
  EXPECT_TRUE(C<QCheckBox>(dialog.get(), kRangeCheck)->isEnabled());
  EXPECT_EQ(C<QLineEdit>(dialog.get(), kTotal)->text(), QStringLiteral("3"));
  // "Отмена": nothing is written, capture is off.
  C<QPushButton>(dialog.get(), kCancel)->click();
  EXPECT_TRUE(dialog->model().closed());
  EXPECT_FALSE(rig.session.linkFlags.Test(LF_KEY_CAPTURE));
  EXPECT_EQ(z90->KeyCount(), 2);
}

TEST_F(KeyDialogView, KeyFilesThroughTheHost) {
  auto dialog = Open();
  host.ChooseFile(QString::fromStdString(file));
  C<QPushButton>(dialog.get(), kSaveFile)->click();
  ASSERT_TRUE(fs::exists(file));
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, "16(0x10);" + *Utf8ToWindows1251("Генеральный") + ";;;;\r\n32(0x20);" +
                       *Utf8ToWindows1251("Проход через дверь") + ";;;;\r\n");
  // Saving again asks before replacing; loading the file back asks for each key.
  host.ChooseFile(QString::fromStdString(file)).AnswerNo();
  C<QPushButton>(dialog.get(), kSaveFile)->click();
  host.ChooseFile(QString::fromStdString(file)).AnswerNo().AnswerYes();
  C<QPushButton>(dialog.get(), kLoadFile)->click();
  std::vector<QString> questions;
  for (const auto& box : host.boxes()) questions.push_back(box.text + "|" + box.caption);
  ASSERT_EQ(questions.size(), 3u);
  EXPECT_EQ(questions[0], QStringLiteral("Такой файл уже имеется. Перезаписать ?|"));
  EXPECT_EQ(questions[1],
            QStringLiteral("Ключ 16(0x10) уже имеется. Перезаписать ?|Внимание !"));
  EXPECT_EQ(host.boxes()[1].icon, ui::BoxIcon::kWarning);
  EXPECT_TRUE(host.unexpected().empty());
  // A file that is not a key file: its message, the rows stay.
  std::ofstream(file, std::ios::binary) << "\x01\x02;;\r\n";
  host.ChooseFile(QString::fromStdString(file));
  C<QPushButton>(dialog.get(), kLoadFile)->click();
  EXPECT_EQ(host.boxes().back().text, QStringLiteral("Не файл ключей"));
  EXPECT_EQ(List(*dialog)->topLevelItemCount(), 2);
  host.ChooseFile(QString::fromStdString(file + ".missing"));
  C<QPushButton>(dialog.get(), kLoadFile)->click();
  EXPECT_EQ(host.boxes().back().text, QStringLiteral("Нет файла"));
  // A file that cannot be written: its message, and nothing is left behind.
  const fs::path folder = fs::path(file).parent_path() / ("tm_keyview_missing_" + std::to_string(getpid()));
  host.ChooseFile(QString::fromStdString((folder / "keys.txt").string()));
  C<QPushButton>(dialog.get(), kSaveFile)->click();
  EXPECT_TRUE(host.boxes().back().text.startsWith(QStringLiteral("Не могу записать файл «")))
      << host.boxes().back().text.toStdString();
  EXPECT_FALSE(fs::exists(folder));
}

// The dialog at a small and a large font: every control whole, the range column wide enough
// for a whole range, no horizontal scroll bar, and the window fixed at its layout's size.
TEST_F(KeyDialogView, LaidOutWholeAtTheUsersFont) {
  for (int pt : testing::kFitPointSizes) {
    SCOPED_TRACE(pt);
    testing::AppFontAt font(pt);
    auto dialog = Open();
    dialog->show();
    // The second key gets a date range and a pass limit, so that every column has its text.
    List(*dialog)->setCurrentItem(List(*dialog)->topLevelItem(1));
    C<QCheckBox>(dialog.get(), kRangeCheck)->click();
    C<QCheckBox>(dialog.get(), kPassCheck)->click();
    ASSERT_EQ(List(*dialog)->topLevelItem(1)->text(2),
              QStringLiteral("с 31.12.26 00:00:00 по 31.12.26 23:59:59"));
    QCoreApplication::processEvents();
    for (const QString& problem : testing::DescribeFit(testing::CheckFit(*dialog)))
      ADD_FAILURE() << problem.toStdString();
    QTreeWidget* list = List(*dialog);
    const QFontMetrics fm = list->fontMetrics();
    for (int row = 0; row < list->topLevelItemCount(); ++row)
      for (int column = 0; column < 4; ++column)
        EXPECT_LE(fm.horizontalAdvance(list->topLevelItem(row)->text(column)),
                  list->columnWidth(column))
            << row << "," << column << " " << list->topLevelItem(row)->text(column).toStdString();
    EXPECT_EQ(list->columnWidth(kColumnLong), 0);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    // Shrinking it leaves it as it is: the editors, OK and "Отмена" stay in sight.
    const QSize size = dialog->size();
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    dialog->resize(size / 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->size(), size);
    for (int id : {kOk, kCancel, kEndTime, kPassUpDown})
      EXPECT_TRUE(dialog->rect().contains(C<QWidget>(dialog.get(), id)->geometry().translated(
          C<QWidget>(dialog.get(), id)->parentWidget()->mapTo(dialog.get(), QPoint())))) << id;
    dialog->reject();
  }
}

// What a field shows, with nothing of a date or a number when it is blank.
QString Shown(const QWidget* dialog, int id) {
  return C<QAbstractSpinBox>(dialog, id)->text().trimmed();  // the blank is one space
}

// The date and hour pickers and the pass limit show nothing before the table arrives (not a
// date of their own such as 01.01.2000) and nothing while they are disabled, so that a key
// without a range never shows the range of the key selected before it.
TEST_F(KeyDialogView, DisabledFieldsShowNoValueBeforeTheTableOrOfAnotherKey) {
  const int fields[] = {kStartDate, kStartTime, kEndDate, kEndTime, kPassUpDown};
  {
    KeyDialog waiting(ui, keys, kA, nullptr);
    waiting.show();
    for (int id : fields) EXPECT_EQ(Shown(&waiting, id), QString()) << id;
    waiting.reject();
  }
  auto dialog = Open();
  dialog->show();
  for (int id : fields) EXPECT_EQ(Shown(dialog.get(), id), QString()) << id;
  QTreeWidget* list = List(*dialog);
  list->setCurrentItem(list->topLevelItem(1));
  QTest::keyClick(C<QCheckBox>(dialog.get(), kRangeCheck), Qt::Key_Space);
  QTest::keyClick(C<QCheckBox>(dialog.get(), kPassCheck), Qt::Key_Space);
  EXPECT_EQ(Shown(dialog.get(), kStartDate), QStringLiteral("31.12.2026"));
  EXPECT_EQ(Shown(dialog.get(), kStartTime), QStringLiteral("00:00:00"));
  EXPECT_EQ(Shown(dialog.get(), kEndDate), QStringLiteral("31.12.2026"));
  EXPECT_EQ(Shown(dialog.get(), kEndTime), QStringLiteral("23:59:59"));
  EXPECT_EQ(Shown(dialog.get(), kPassUpDown), QStringLiteral("1"));
  // The first key has neither: its fields are disabled and blank.
  list->setCurrentItem(list->topLevelItem(0));
  for (int id : fields) {
    EXPECT_FALSE(C<QWidget>(dialog.get(), id)->isEnabled()) << id;
    EXPECT_EQ(Shown(dialog.get(), id), QString()) << id;
  }
  // Back on the second key its range and limit are shown again, as the row holds them.
  list->setCurrentItem(list->topLevelItem(1));
  EXPECT_EQ(Shown(dialog.get(), kEndTime), QStringLiteral("23:59:59"));
  EXPECT_EQ(Shown(dialog.get(), kPassUpDown), QStringLiteral("1"));
  EXPECT_EQ(list->topLevelItem(1)->text(2),
            QStringLiteral("с 31.12.26 00:00:00 по 31.12.26 23:59:59"));
  dialog->reject();
}

// The control that has the focus, by the name of its form; a spin box's or picker's own edit
// stands for the box.
QString FocusName() {
  QWidget* w = QApplication::focusWidget();
  if (w == nullptr) return QString();
  if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) != nullptr) w = w->parentWidget();
  return w->objectName();
}

// Tab walks the enabled controls in reading order (the list and its buttons on the left, the
// editors from top to bottom, then the files, OK and "Отмена"); Enter is OK, Escape "Отмена".
TEST_F(KeyDialogView, KeyboardFollowsReadingOrderEnterIsOkEscapeCancels) {
  auto dialog = Open();
  dialog->show();
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  QTreeWidget* list = List(*dialog);
  list->setCurrentItem(list->topLevelItem(1));
  QTest::keyClick(C<QCheckBox>(dialog.get(), kRangeCheck), Qt::Key_Space);
  QTest::keyClick(C<QCheckBox>(dialog.get(), kPassCheck), Qt::Key_Space);
  list->setFocus();
  QStringList order{FocusName()};
  for (int i = 0; i < 40 && order.size() < 18; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (FocusName() != order.back()) order << FocusName();  // a picker's fields are one stop
  }
  EXPECT_EQ(order.join(' ').toStdString(),
            "listKeys editTotal buttonDeleteKey buttonDeleteAll comboLevel checkLongOpening "
            "checkRange pickerStartDate pickerStartTime pickerEndDate pickerEndTime checkPasses "
            "spinPasses buttonLoadKeys buttonSaveKeys buttonOk buttonCancel listKeys");
  // Escape: "Отмена", nothing written.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Escape);
  EXPECT_TRUE(dialog->model().closed());
  EXPECT_EQ(z90->Keys()[1][5] & 0x60, 0);

  // Enter in the list: OK, which writes the table as edited.
  auto again = Open();
  again->show();
  again->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(again.get()));
  List(*again)->setCurrentItem(List(*again)->topLevelItem(1));
  QTest::keyClick(C<QCheckBox>(again.get(), kPassCheck), Qt::Key_Space);
  List(*again)->setFocus();
  QTest::keyClick(List(*again), Qt::Key_Return);
  EXPECT_TRUE(again->waitingForSave());
  ASSERT_TRUE(Run([&] { return again->model().closed(); }));
  EXPECT_EQ(again->model().outcome(), KeySaveOutcome::kWritten);
  EXPECT_EQ(z90->Keys()[1][5] & 0x40, 0x40);
}

}  // namespace
}  // namespace tvm
