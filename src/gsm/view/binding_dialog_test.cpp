// The binding dialog and the event and source dialog over the binding model, against the demo
// bus in virtual time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <algorithm>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "engine/engine.h"
#include "engine/steps.h"
#include "gsm/gsm_module.h"
#include "gsm/view/binding_dialog.h"
#include "sim/scene.h"
#include "testing/sim_rig.h"
#include "testing/view/scripted_dialog_host.h"
#include "ui/controls.h"
#include "testing/view/gui_test_support.h"

namespace tvm::gsm {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kZ90 = 5;

// Opens the demo bus and waits for the first readings, so each test starts with the controllers
// known to the engine.
class BindingDialogs : public ::testing::Test {
 protected:
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  BindingDialogs() {
    const sim::SceneResult scene = sim::ParseScene(sim::DemoSceneText());
    EXPECT_TRUE(scene);
    sim::PopulateBus(*scene.scene, rig.bus);
    EXPECT_TRUE(rig.Open().ok);
    EXPECT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 120000));
  }
  // Runs virtual time until the job queue is empty. A failed ASSERT here leaves this helper but
  // not the test that called it.
  void Run() { ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 60000)); }

  // The order of the members matters: gsm is built on rig.engine and ui on host, and destruction
  // runs the other way round.
  sim::SimRig rig;
  GsmModule gsm{rig.engine};
  ui::ScriptedDialogHost host;
  ui::UiContext ui{host};
};

TEST_F(BindingDialogs, TheListFillsWithTheFirstTextsAndAnEntryIsChangedInItsDialog) {
  BindingDialog d(ui, gsm.bindings(), kZ90, nullptr);
  d.show();
  EXPECT_EQ(ui::DialogNumber(&d), 1020);
  auto* list = ui::Control<QTreeWidget>(&d, binding_ui::kBindingList);
  // Nothing can be edited before the reads have run.
  EXPECT_FALSE(list->isEnabled());
  EXPECT_FALSE(ui::Control<QWidget>(&d, binding_ui::kAdd)->isEnabled());
  EXPECT_EQ(list->headerItem()->text(1), "Событие и датчик");
  Run();
  EXPECT_TRUE(list->isEnabled());
  ASSERT_EQ(list->topLevelItemCount(), 4);
  // This row names one sensor after its event; the row is changed below.
  EXPECT_EQ(list->topLevelItem(3)->text(1), "ВЗЛОМ ДВЕРИ (  02(0x02) Геркон двери )");
  EXPECT_EQ(list->topLevelItem(3)->text(2), "Охрана: тревога!");
  EXPECT_EQ(list->topLevelItem(0)->text(0), "1");
  // Events with their sensors and the first texts show whole, without a horizontal scroll bar.
  QCoreApplication::processEvents();
  // The measured text has to fit its column in all four rows and three columns.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      EXPECT_LE(list->fontMetrics().horizontalAdvance(list->topLevelItem(row)->text(column)),
                list->columnWidth(column))
          << row << "," << column;
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  list->setCurrentItem(list->topLevelItem(3));
  // The script is set before the click on Change, because that click runs the entry dialog and
  // returns after it has ended.
  host.InModal([&](QDialog& entry) {
    EXPECT_EQ(ui::DialogNumber(&entry), 1021);
    auto* events = ui::Control<QListWidget>(&entry, entry_ui::kEventList);
    auto* sources = ui::Control<QListWidget>(&entry, entry_ui::kSourceList);
    ASSERT_NE(events->currentItem(), nullptr);
    EXPECT_EQ(events->currentItem()->text(), "ВЗЛОМ ДВЕРИ");
    // Row 0 of the sources stands for all sensors, so a binding to one sensor selects a later row.
    EXPECT_EQ(sources->item(0)->text(), "Все датчики");
    ASSERT_NE(sources->currentItem(), nullptr);
    EXPECT_EQ(sources->currentItem()->text(), " 02(0x02) Геркон двери");
    EXPECT_EQ(ui::Control<QSpinBox>(&entry, entry_ui::kTask)->value(), 1);
    // Both lists as wide as their widest entry: no horizontal scroll bar is needed.
    for (QListWidget* box : {events, sources}) {
      int widest = 0;
      for (int row = 0; row < box->count(); ++row)
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->item(row)->text()));
      // Strictly greater, since the box also needs room around its widest text.
      EXPECT_GT(box->minimumWidth(), widest);
    }
    // Both the task and the source change, so that the list, and later the controller's memory,
    // can show each of them.
    ui::Control<QSpinBox>(&entry, entry_ui::kTask)->setValue(2);
    sources->setCurrentRow(0);
    ui::Control<QPushButton>(&entry, ui::kIdOk)->click();
  });
  ui::Control<QPushButton>(&d, binding_ui::kChange)->click();
  // With all sensors chosen the event stands without a sensor in brackets.
  EXPECT_EQ(list->topLevelItem(3)->text(1), "ВЗЛОМ ДВЕРИ");
  // The first text now comes from task 2 instead of task 1.
  EXPECT_EQ(list->topLevelItem(3)->text(2), "Fire alarm, building 2");
  ui::Control<QPushButton>(&d, ui::kIdOk)->click();
  EXPECT_FALSE(d.isVisible());
  // OK closes the window first; the write to the controller goes through the job queue and needs
  // time to run.
  Run();
  // The last of the three bytes is 2, the task set in the entry dialog.
  EXPECT_EQ(rig.bus.Find(kZ90)->Read(sim::Space::kParam, 496 + 9, 3), (Bytes{0x54, 0xFE, 2}));
  // A dialog that no script expected would be listed here.
  EXPECT_TRUE(host.unexpected().empty());
}

TEST_F(BindingDialogs, NoBindingIsEditedWhileTheTaskTextsAreRead) {
  BindingDialog d(ui, gsm.bindings(), kZ90, nullptr);
  d.show();
  auto* list = ui::Control<QTreeWidget>(&d, binding_ui::kBindingList);
  ASSERT_EQ(list->topLevelItemCount(), 4);  // the table is there; the texts are on their way
  // A row is selected so that a refused change cannot be put down to a missing selection.
  list->setCurrentItem(list->topLevelItem(0));
  // The first task text has not been read yet: every editing button stays shut.
  ASSERT_TRUE(
      rig.RunUntil([&] { return rig.engine.QueueHasStep(GsmStep::kBindingTextRead); }, 60000));
  const int controls[] = {binding_ui::kBindingList, binding_ui::kAdd, binding_ui::kChange,
                          binding_ui::kDelete};
  for (int id : controls) {
    EXPECT_FALSE(ui::Control<QWidget>(&d, id)->isEnabled()) << id;
    if (id != binding_ui::kBindingList) ui::Control<QPushButton>(&d, id)->click();
  }
  // The model is asked directly as well: it has to refuse by itself, not just through the disabled
  // buttons.
  EXPECT_FALSE(gsm.bindings().Add());
  EXPECT_FALSE(gsm.bindings().Change(0));
  gsm.bindings().Delete(0);
  Run();
  for (int id : controls) EXPECT_TRUE(ui::Control<QWidget>(&d, id)->isEnabled()) << id;
  // Four rows and an unchanged last text show that neither Add() nor Delete() took effect.
  ASSERT_EQ(list->topLevelItemCount(), 4);
  EXPECT_EQ(list->topLevelItem(3)->text(2), "Охрана: тревога!");
  EXPECT_TRUE(host.unexpected().empty());  // no event and source dialog was opened
}

TEST_F(BindingDialogs, OkWithTheControllerOfflineKeepsTheDialogOpenAndSaysSo) {
  BindingDialog d(ui, gsm.bindings(), kZ90, nullptr);
  d.show();
  Run();
  // The controller stops answering after the reads are done, and the test waits until the engine
  // has marked it absent.
  rig.bus.SetSilentAfter(kZ90, 0);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.session.devices[kZ90].presence == 0; }, 60000));
  ui::Control<QPushButton>(&d, ui::kIdOk)->click();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.note(), ui::Utf8(kControllerOffline));
  // Cancel still closes the window after OK was refused.
  ui::Control<QPushButton>(&d, ui::kIdCancel)->click();
  EXPECT_FALSE(d.isVisible());
}

}  // namespace
}  // namespace tvm::gsm
