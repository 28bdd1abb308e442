// The window "Состояние линии" and the tree's mark of a poor line, on the offscreen platform with
// the bus in virtual time: one device loses 5 % of its reply bytes, the others none.
#include "engine/view/line_health_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "app/view/main_window.h"
#include "sim/scene.h"
#include "sim/simulated_port.h"
#include "sim/virtual_bus.h"
#include "sim/virtual_scheduler.h"
#include "testing/view/scripted_dialog_host.h"
#include "ui/controls.h"

namespace tvm {
namespace {

// Builds a main window over a simulated bus of three devices and lets it search and poll in
// virtual time. Each test therefore starts with about five minutes of line statistics already
// gathered, without waiting for them in real time.
class LineHealthWindowTest : public ::testing::Test {
 protected:
  // The bus needs the scheduler, the port needs the bus and the clock needs the scheduler, so the
  // fields are declared in that order: C++ constructs them by declaration, whatever the order
  // written here.
  LineHealthWindowTest()
      : bus(scheduler), port(bus), clock(scheduler, {2026, 12, 31, 9, 0, 0, 4}), ui(host) {}

  void SetUp() override {
    // Only address 9 loses bytes, 5 % of them. The other two devices are the control group that
    // must show zero losses.
    const sim::SceneResult scene = sim::ParseScene(R"({"bus": {"seed": 5}, "devices": [
      {"type": "Z90", "address": 5},
      {"type": "Z7100", "address": 9, "loss": 0.05},
      {"type": "Z7200", "address": 10}]})");
    ASSERT_TRUE(scene) << scene.error;
    sim::PopulateBus(*scene.scene, bus);
    bus.SetRecording(false);
    MainWindowOptions options;
    // The window's ticks come from the virtual scheduler instead of a Qt timer, so the engine
    // moves on only while a test or SetUp runs the scheduler.
    options.makeTicks = [this](std::function<void()> onTick) {
      return std::make_unique<sim::VirtualTickSource>(scheduler, std::move(onTick));
    };
    options.fixedBus = FixedBus{&port, &clock};
    window = std::make_unique<MainWindow>(ui, options);
    window->show();
    ui::Control<QPushButton>(window.get(), kButtonCom)->click();
    // The search gets at most 600 virtual seconds; the wait ends as soon as the tree is enabled,
    // and running out of time fails the set-up.
    ASSERT_TRUE(scheduler.RunUntil([&] { return window->connection().session().treeEnabled; },
                                   int64_t{600} * 1000 * 1000));
    scheduler.RunFor(int64_t{300} * 1000 * 1000);  // five minutes of polling
  }
  // The window works on the port, the clock and the scheduler, so it is destroyed while they still
  // exist.
  void TearDown() override { window.reset(); }

  static double Cell(QTableWidget* table, int row, int column) {
    return table->item(row, column)->text().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
  }
  // The index in rows() is also the table's row. The whole line's row is not in rows(), and an
  // address that is missing gives -1.
  static int RowOf(const LineHealthWindow& w, uint8_t address) {
    for (size_t i = 0; i < w.rows().size(); ++i)
      if (w.rows()[i] == address) return static_cast<int>(i);
    return -1;
  }
  // Finds the device's top-level item by way of the model, as the view keeps only the item's id. A
  // missing item gives a text of its own, so it cannot pass for a device with an empty tip.
  QString TipOf(uint8_t address) {
    auto* tree = ui::Control<QTreeWidget>(window.get(), kTree);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* view = tree->topLevelItem(i);
      const TreeItem* item =
          window->connection().tree().Item(view->data(0, Qt::UserRole).value<quint32>());
      if (item != nullptr && ItemAddress(item->data) == address) return view->toolTip(0);
    }
    return QStringLiteral("(no item)");
  }

  sim::VirtualScheduler scheduler;
  sim::VirtualBus bus;
  sim::SimulatedPort port;
  sim::VirtualClock clock;
  ui::ScriptedDialogHost host;
  ui::UiContext ui;
  std::unique_ptr<MainWindow> window;
};

TEST_F(LineHealthWindowTest, TheTableShowsTheLossyDeviceAndTheOthersClean) {
  window->OpenLineHealth();
  LineHealthWindow* w = window->lineHealthWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Состояние линии"));
  EXPECT_EQ(ui::DialogNumber(w), kLineHealthDialog);
  window->OpenLineHealth();  // raised, not a second one
  EXPECT_EQ(window->lineHealthWindow(), w);
  w->Refresh();
  QTableWidget* table = w->table();
  ASSERT_EQ(w->rows(), (std::vector<uint8_t>{5, 9, 10}));
  ASSERT_EQ(table->rowCount(), 4);  // and the whole line
  const int lossy = RowOf(*w, 9);
  EXPECT_EQ(table->item(lossy, kColType)->text(), QStringLiteral("Z7100"));
  // With 5 % set in the scene, anything from 3.5 to 6.5 passes, since the bytes lost are a random
  // sample.
  EXPECT_NEAR(Cell(table, lossy, kColLoss), 5.0, 1.5);
  EXPECT_TRUE(table->item(lossy, kColVerdict)->text().startsWith(QStringLiteral("потери ")));
  for (const uint8_t address : {5, 10}) {
    const int row = RowOf(*w, address);
    EXPECT_GT(Cell(table, row, kColFrames), 500);
    EXPECT_EQ(Cell(table, row, kColMissing), 0);
    EXPECT_EQ(Cell(table, row, kColDamaged), 0);
    EXPECT_EQ(table->item(row, kColLoss)->text(), QStringLiteral("0,0"));
    EXPECT_EQ(table->item(row, kColVerdict)->text(), QStringLiteral("связь в норме"));
  }
  // Rows 0 to 2 are the devices 5, 9 and 10, so the whole line is row 3.
  EXPECT_EQ(table->item(3, kColType)->text(), QStringLiteral("вся линия"));
  EXPECT_GT(Cell(table, 3, kColFrames), Cell(table, lossy, kColFrames));

  // The tree marks the lossy device alone.
  window->UpdateHealthTips();
  EXPECT_TRUE(TipOf(9).startsWith(QStringLiteral("Плохая связь: за последнюю минуту потеряно ")))
      << TipOf(9).toStdString();
  EXPECT_EQ(TipOf(5), QString());
  EXPECT_EQ(TipOf(10), QString());
}

TEST_F(LineHealthWindowTest, KeysChooseTheRowOfThePlotAndTheSpanOfTheFigures) {
  window->OpenLineHealth();
  LineHealthWindow* w = window->lineHealthWindow();
  w->Refresh();
  QTableWidget* table = w->table();
  // At first the whole line is plotted; the user goes up to the Z7100 with the arrow keys.
  EXPECT_EQ(table->currentRow(), 3);
  table->setFocus();
  // Two steps up from row 3 lead to row 1, the place of address 9 among 5, 9 and 10.
  QTest::keyClick(table, Qt::Key_Up);
  QTest::keyClick(table, Qt::Key_Up);
  EXPECT_EQ(table->currentRow(), RowOf(*w, 9));
  const std::vector<HealthSecond>& plotted = w->plot()->series();
  ASSERT_GT(plotted.size(), 250u);  // one entry per second of the five minutes
  int64_t lost = 0, expected = 0;
  for (const HealthSecond& s : plotted) {
    lost += s.counts.lostBytes;
    expected += s.counts.expectedBytes;
  }
  // The plotted seconds are summed before dividing, so quiet seconds weigh little and the result
  // is comparable with the table's loss figure.
  EXPECT_NEAR(100.0 * lost / expected, 5.0, 1.5);
  // The selection stays on the device when the figures are read again.
  w->Refresh();
  EXPECT_EQ(table->currentRow(), RowOf(*w, 9));

  // The last minute has fewer frames than the session.
  const double session = Cell(table, RowOf(*w, 5), kColFrames);
  auto* span = ui::Control<QComboBox>(w, kLineHealthSpan);
  span->setFocus();
  QTest::keyClick(span, Qt::Key_Down);
  EXPECT_EQ(span->currentIndex(), 1);
  const double minute = Cell(table, RowOf(*w, 5), kColFrames);
  EXPECT_GT(minute, 50);
  // One minute is about a fifth of the five minutes polled, so less than half leaves a wide
  // margin.
  EXPECT_LT(minute, session / 2);
}

TEST_F(LineHealthWindowTest, TheWindowIsResizableAndTheTableFollows) {
  window->OpenLineHealth();
  LineHealthWindow* w = window->lineHealthWindow();
  const int before = w->table()->width();
  w->resize(w->width() + 300, w->height() + 200);
  // Lets the layout handle the resize before the sizes are compared.
  QCoreApplication::processEvents();
  EXPECT_GT(w->table()->width(), before);
  EXPECT_GT(w->plot()->height(), 100);
}

}  // namespace
}  // namespace tvm
