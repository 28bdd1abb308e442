// The console dialog over its model, against a PU70 on the virtual bus: what the reads fill in, the
// controller choice and its group list, "Default", and the round trip of an edit through OK.
#include "console/view/console_dialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "engine/engine.h"
#include "sim/models/pu70_model.h"
#include "testing/sim_rig.h"
#include "testing/view/scripted_dialog_host.h"
#include "tree/device_tree.h"
#include "ui/controls.h"
#include "testing/view/gui_test_support.h"

namespace tvm {
namespace {

using namespace console_ui;
using sim::Space;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kPu70 = 40;
constexpr uint8_t kZ7100 = 20;
constexpr uint8_t kZ90 = 5;

template <typename T>
T* C(const QWidget* dialog, int id) {
  return ui::Control<T>(dialog, id);
}

class ConsoleDialogTest : public ::testing::Test {
 protected:
  ConsoleDialogTest() {
    auto device = std::make_unique<sim::Pu70Model>(kPu70);
    // Taken before the move, after which the bus owns the device.
    pu70 = device.get();
    rig.bus.Add(std::move(device));
    EXPECT_TRUE(rig.Open().ok);
    rig.session.linkFlags.Clear(LF_SEARCH);
    for (auto [address, type] :
         {std::pair{kZ90, kTypeZ90}, std::pair{kZ7100, kTypeZ7100}, std::pair{kPu70, kTypePu70}}) {
      rig.session.devices[address].type = type;
      tree.InsertDeviceRoot(address, type);
    }
    const uint8_t settings[] = {0x85, 10};
    pu70->Write(Space::kReg, kConsoleSettingsAt, settings, 2);
    pu70->AddGroupName(kZ7100, 0, "\xCE\xF4\xE8\xF1");  // "Офис"
    // The Z90's record lies between the two of the Z7100, so the filter has to skip one in the
    // middle of the table.
    pu70->AddGroupName(kZ90, 1, "\xD1\xEA\xEB\xE0\xE4");
    // Twenty bytes fill the name field to its end and leave no NUL; this is also the widest name
    // for the column check.
    pu70->AddGroupName(kZ7100, 5, std::string(20, '\xC0'));
  }
  void Run() {
    ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 60000));
  }
  std::unique_ptr<ConsoleDialog> OpenDialog() {
    // The dialog's constructor opens the model and so starts the reads; after Run the returned
    // dialog already shows the console's values.
    auto dialog = std::make_unique<ConsoleDialog>(ui, model, tree, kPu70, nullptr);
    Run();
    return dialog;
  }
  void Choose(ConsoleDialog& dialog, uint8_t controller) {
    auto* combo = C<QComboBox>(&dialog, kControllerList);
    for (int i = 0; i < combo->count(); ++i)
      if (LeadingNumber(combo->itemText(i).toStdString()) == controller) {
        combo->setCurrentIndex(i);
        // Qt emits `activated` only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand to reach the dialog's handler.
        Q_EMIT combo->activated(i);
        return;
      }
    ADD_FAILURE() << "no entry for " << int{controller};
  }
  std::vector<QString> Column(const ConsoleDialog& dialog, int column) {
    auto* list = C<QTableWidget>(&dialog, kGroupList);
    std::vector<QString> out;
    // Each cell must have an item, the empty middle column included, or `item` would return null.
    for (int r = 0; r < list->rowCount(); ++r) out.push_back(list->item(r, column)->text());
    return out;
  }
  std::vector<bool> Boxes(const ConsoleDialog& dialog) {
    std::vector<bool> out;
    for (const ConsoleSwitch& s : kConsoleSwitches)
      out.push_back(C<QCheckBox>(&dialog, s.control)->isChecked());
    return out;
  }

  // The fixture's members outlive the dialogs of the tests, whose destructor may still call the
  // model to detach. Within the fixture, `rig` comes first because the tree and the model are
  // built from it.
  sim::SimRig rig;
  sim::Pu70Model* pu70 = nullptr;
  DeviceTreeModel tree{rig.session};
  ui::ScriptedDialogHost host;
  ui::UiContext ui{host};
  ConsoleParams model{rig.engine};
};

TEST_F(ConsoleDialogTest, OpensDisabledThenShowsTheSettingsAndTheChosenControllersGroups) {
  // Built directly and not with OpenDialog, which would already have run the reads; the next
  // checks need the state before them.
  ConsoleDialog dialog(ui, model, tree, kPu70, nullptr);
  EXPECT_FALSE(C<QComboBox>(&dialog, kControllerList)->isEnabled());
  EXPECT_FALSE(C<QTableWidget>(&dialog, kGroupList)->isEnabled());
  EXPECT_EQ(C<QSpinBox>(&dialog, kMinutes)->value(), 1);
  Run();
  // 0x85: "Отключить звуковую индикацию", "Шеснадцатеичные адреса при индикации" and
  // "Разрешить индикацию скрытого вызова" (the boxes in the order of kConsoleSwitches).
  EXPECT_EQ(Boxes(dialog), (std::vector<bool>{true, false, true, false, true}));
  EXPECT_EQ(C<QSpinBox>(&dialog, kMinutes)->value(), 10);
  auto* combo = C<QComboBox>(&dialog, kControllerList);
  ASSERT_TRUE(combo->isEnabled());
  // All three devices are listed, also the Z90 and the PU70, whose records the group list does not
  // show.
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->currentIndex(), -1);

  Choose(dialog, kZ7100);
  EXPECT_TRUE(C<QTableWidget>(&dialog, kGroupList)->isEnabled());
  // Group 1 is missing because its record belongs to the Z90.
  EXPECT_EQ(Column(dialog, 0), (std::vector<QString>{"0", "5"}));
  EXPECT_EQ(Column(dialog, 1), (std::vector<QString>{"", ""}));
  EXPECT_EQ(Column(dialog, 2),
            (std::vector<QString>{QString::fromUtf8("Офис"), QString(20, QChar(0x0410))}));
  // The longest name shows whole and the three columns fit the list's inside: the list, which
  // never scrolls sideways, hides none of them.
  dialog.show();
  // The layout of the shown window is done while events are processed; before that the widths
  // compared below would not be those the user sees.
  QCoreApplication::processEvents();
  auto* groups = C<QTableWidget>(&dialog, kGroupList);
  EXPECT_GE(groups->columnWidth(2),
            groups->fontMetrics().horizontalAdvance(QString(20, QChar(0x0410))));
  EXPECT_GE(groups->columnWidth(1),
            groups->fontMetrics().horizontalAdvance(QStringLiteral("Тип группы")));
  EXPECT_LE(groups->columnWidth(0) + groups->columnWidth(1) + groups->columnWidth(2),
            groups->viewport()->width());
  // The table does hold a record for this address; the list stays empty because of the
  // controller's type.
  Choose(dialog, kZ90);
  EXPECT_EQ(C<QTableWidget>(&dialog, kGroupList)->rowCount(), 0);
  EXPECT_FALSE(C<QTableWidget>(&dialog, kGroupList)->isEnabled());

  auto* header = C<QTableWidget>(&dialog, kGroupList)->horizontalHeader();
  EXPECT_FALSE(header->sectionsClickable());
}

TEST_F(ConsoleDialogTest, DefaultThenCancelLeavesTheConsoleAsItWas) {
  auto dialog = OpenDialog();
  C<QPushButton>(dialog.get(), kDefault)->click();
  EXPECT_EQ(Boxes(*dialog), (std::vector<bool>(5, false)));
  EXPECT_EQ(C<QSpinBox>(dialog.get(), kMinutes)->value(), 5);
  C<QPushButton>(dialog.get(), kCancel)->click();
  // Would send a write if one had been queued, so the unchanged bytes below show that Cancel left
  // none behind.
  Run();
  EXPECT_FALSE(dialog->written());
  EXPECT_EQ(pu70->Read(Space::kReg, kConsoleSettingsAt, 2), (Bytes{0x85, 10}));
}

// OK clicked, or Enter (OK is the default button).
TEST_F(ConsoleDialogTest, AnEditWrittenWithOkIsExactlyWhatTheNextOpeningShows) {
  for (const bool enter : {false, true}) {
    SCOPED_TRACE(enter ? "Enter" : "OK");
    // The first pass leaves 0x86 and 42 in the console, so each pass puts the starting values
    // back.
    const uint8_t settings[] = {0x85, 10};  // as the console came
    pu70->Write(Space::kReg, kConsoleSettingsAt, settings, 2);
    {
      // The inner block ends this dialog before `fresh` opens on the same model, which therefore
      // serves one window at a time.
      auto dialog = OpenDialog();
      // The two clicks take 0x01 out of 0x85 and put 0x02 in, which gives the 0x86 read back
      // below.
      C<QCheckBox>(dialog.get(), 4098)->click();  // off
      C<QCheckBox>(dialog.get(), 4106)->click();  // on
      auto* minutes = C<QSpinBox>(dialog.get(), kMinutes);
      minutes->setValue(42);
      if (enter) {
        dialog->show();
        // Return typed in the spin box reaches the dialog, which clicks its default button.
        QTest::keyClick(minutes, Qt::Key_Return);
      }
      else
        C<QPushButton>(dialog.get(), kOk)->click();
      EXPECT_TRUE(dialog->written());
      // The dialog is closed by now; the queued write needs only the engine and still goes out.
      Run();
    }
    EXPECT_EQ(pu70->Read(Space::kReg, kConsoleSettingsAt, 2), (Bytes{0x86, 42}));
    auto fresh = OpenDialog();
    EXPECT_EQ(Boxes(*fresh), (std::vector<bool>{false, true, true, false, true}));
    EXPECT_EQ(C<QSpinBox>(fresh.get(), kMinutes)->value(), 42);
  }
}

// Until the settings have been read, the switches, the minutes and "Default" take nothing: an
// edit made then would be replaced by the settings as read.
TEST_F(ConsoleDialogTest, EditingWaitsForTheSettingsRead) {
  ConsoleDialog dialog(ui, model, tree, kPu70, nullptr);
  dialog.show();
  // The same seven controls are checked twice: disabled before the settings arrive and enabled
  // after.
  std::vector<QWidget*> editors{C<QSpinBox>(&dialog, kMinutes), C<QPushButton>(&dialog, kDefault)};
  for (const ConsoleSwitch& s : kConsoleSwitches) editors.push_back(C<QCheckBox>(&dialog, s.control));
  for (QWidget* w : editors) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  // The input is sent to disabled controls on purpose. If one of them took it, a box would be
  // ticked or the minutes would no longer be 1.
  QTest::keyClick(C<QCheckBox>(&dialog, 4106), Qt::Key_Space);
  QTest::mouseClick(C<QPushButton>(&dialog, kDefault), Qt::LeftButton);
  QTest::keyClicks(C<QSpinBox>(&dialog, kMinutes), QStringLiteral("42"));
  EXPECT_EQ(Boxes(dialog), (std::vector<bool>(5, false)));
  EXPECT_EQ(C<QSpinBox>(&dialog, kMinutes)->value(), 1);

  Run();
  for (QWidget* w : editors) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_EQ(Boxes(dialog), (std::vector<bool>{true, false, true, false, true}));
  EXPECT_EQ(C<QSpinBox>(&dialog, kMinutes)->value(), 10);
  // The same key on the same box now counts: 0x85 with bit 0x02 added is 0x87, and the minutes
  // stay 10.
  QTest::keyClick(C<QCheckBox>(&dialog, 4106), Qt::Key_Space);
  QTest::mouseClick(C<QPushButton>(&dialog, kOk), Qt::LeftButton);
  Run();
  EXPECT_EQ(pu70->Read(Space::kReg, kConsoleSettingsAt, 2), (Bytes{0x87, 10}));
}

// The minutes typed key by key: the field keeps the digits as typed and OK writes that number;
// a digit that would take it past 255 is refused.
TEST_F(ConsoleDialogTest, MinutesTypedKeyByKeyAreTheMinutesWritten) {
  for (const ui::TypedByte& c : ui::kTypedBytes) {
    SCOPED_TRACE(c.typed);
    // Opened anew for each case, since OK closes the dialog. The minutes it starts with are those
    // the case before has written.
    auto dialog = OpenDialog();
    dialog->show();
    auto* minutes = C<QSpinBox>(dialog.get(), kMinutes);
    // Selects the number already shown, so that the first digit typed replaces it instead of
    // joining it.
    QTest::keyClick(minutes, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(minutes, QString::fromLatin1(c.typed));
    EXPECT_EQ(minutes->text(), QString::fromLatin1(c.shown));
    QTest::mouseClick(C<QPushButton>(dialog.get(), kOk), Qt::LeftButton);
    EXPECT_TRUE(dialog->written());
    Run();
    // No box was clicked in any case, so the flags must still be 0x85: OK writes both bytes
    // together.
    EXPECT_EQ(pu70->Read(Space::kReg, kConsoleSettingsAt, 2), (Bytes{0x85, static_cast<uint8_t>(c.value)}));
  }
}

TEST_F(ConsoleDialogTest, StepsAfterTheDialogClosedOnlyUpdateTheModel) {
  {
    ConsoleDialog dialog(ui, model, tree, kPu70, nullptr);
    // Closed before anything has run, so every answer arrives when the dialog is already detached
    // and destroyed.
    dialog.reject();
  }
  Run();
  // The chain goes on to its last read with no view registered.
  EXPECT_TRUE(model.settingsRead());
  EXPECT_TRUE(model.tableLoaded());
}

}  // namespace
}  // namespace tvm
