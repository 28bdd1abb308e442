// The main window on the offscreen platform, with the bus in virtual time.
#include "app/view/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <optional>

#include "app/view/gui_main.h"
#include "engine/view/event_viewer.h"
#include "sim/models/sim_model.h"
#include "sim/scene.h"
#include "sim/simulated_port.h"
#include "sim/virtual_bus.h"
#include "sim/virtual_scheduler.h"
#include "testing/view/fit_check.h"
#include "testing/view/scripted_dialog_host.h"
#include "testing/view/tour/dialog_tour.h"
#include "ui/controls.h"

namespace tvm {
namespace {

using sim::Space;

// Each test starts with a shown window on an empty simulated bus and a closed port. The usual path
// is AddDevices, PressCom, RunUntilReady, then Select and a click. Bus time moves when a test runs
// the scheduler, so what is checked right after a click is the state before the engine has worked
// on it.
class MainWindowTest : public ::testing::Test {
 protected:
  // The bus and the clock take the scheduler by reference, the port takes the bus and the UI
  // context takes the host, so the initialisation relies on the order in which the fields are
  // declared below.
  MainWindowTest()
      : bus(scheduler), port(bus), clock(scheduler, {2026, 12, 31, 9, 0, 0, 4}), ui(host) {}

  void SetUp() override { MakeWindow(false); }
  // Replaces the window. The old one is destroyed before the new one is built, because both would
  // use the same port and clock; pointers to its controls die with it and must be looked up again.
  void MakeWindow(bool fast) {
    window.reset();
    MainWindowOptions options;
    // The engine's tick is hung on the scheduler, so the window's engine and the simulated devices
    // share one time line and no test has to wait for a real timer.
    options.makeTicks = [this](std::function<void()> onTick) {
      return std::make_unique<sim::VirtualTickSource>(scheduler, std::move(onTick));
    };
    options.fixedBus = FixedBus{&port, &clock};
    options.fast = fast;
    window = std::make_unique<MainWindow>(ui, options);
    window->show();
  }
  // The window keeps working with the port and the clock of the fixture, so it goes first, while
  // both still exist.
  void TearDown() override { window.reset(); }

  // A Z90 at 7 with sensors 0, 3 and 5 (types 8, 14 and 8), a Z7100 at 20 with one group.
  void AddDevices(uint8_t loopMode = 0) {
    // The position of a byte in the text at "0" is the sensor's number and its value the type: 08
    // at 0, 0E (14) at 3 and 08 at 5. The zeros at 1, 2 and 4 give no sensor.
    const sim::SceneResult scene = sim::ParseScene(R"({"devices": [
      {"type": "Z90", "address": 7, "memory": {"param": {"0": "08 00 00 0E 00 08", "235": "00"}}},
      {"type": "Z7100", "address": 20}]})");
    // A failed ASSERT leaves this helper only, not the test that called it; the message of the
    // parser then tells why the devices are not there.
    ASSERT_TRUE(scene) << scene.error;
    sim::PopulateBus(*scene.scene, bus);
    const uint8_t mode = loopMode;
    // Overwrites the 00 which the scene put at 235. It has to happen before the port is opened, so
    // that the window's first readings already find the mode.
    bus.Find(7)->Write(Space::kParam, 235, &mode, 1);
  }
  void PressCom() { ui::Control<QPushButton>(window.get(), kButtonCom)->click(); }
  bool RunUntilReady() {
    // The limit is in microseconds of virtual time: 600 * 1000 * 1000 is ten minutes. Starting
    // from int64_t keeps such products in 64 bits. False means the limit passed with readings
    // still outstanding.
    return scheduler.RunUntil(
        [&] { return window->connection().engine().FirstReadingsDone(); },
        int64_t{600} * 1000 * 1000);
  }
  QTreeWidgetItem* Find(const QString& text) {
    auto* tree = ui::Control<QTreeWidget>(window.get(), kTree);
    // The labels begin with a space and the address, so the start of a label is enough to find an
    // item at any depth. With several matches the first one is taken.
    const auto items = tree->findItems(text, Qt::MatchStartsWith | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
  }
  void Select(const QString& text) {
    QTreeWidgetItem* item = Find(text);
    ASSERT_NE(item, nullptr) << text.toStdString();
    // Making the item current is what a user's click in the tree would do; the window's selection,
    // captions and enabled buttons are expected to follow from it.
    ui::Control<QTreeWidget>(window.get(), kTree)->setCurrentItem(item);
  }
  QPushButton* Button(int id) { return ui::Control<QPushButton>(window.get(), id); }
  // The PC's bytes on the wire since `from`.
  std::vector<uint8_t> PcBytes(size_t from = 0) {
    // `from` counts bytes of the whole wire log, replies included, so take it from
    // bus.wire().size() and not from the size of an earlier result of this function.
    std::vector<uint8_t> out;
    const auto& wire = bus.wire();
    for (size_t i = from; i < wire.size(); ++i)
      if (wire[i].fromPc) out.push_back(wire[i].value);
    return out;
  }
  static bool Contains(const std::vector<uint8_t>& bytes, std::vector<uint8_t> part) {
    // The part must occur as one unbroken run. Searched in the result of PcBytes, bytes of the
    // devices cannot stand in between.
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
  }

  // The order of these fields matters: each is built after those it refers to, and the window,
  // declared last, would be destroyed first even without TearDown.
  sim::VirtualScheduler scheduler;
  sim::VirtualBus bus;
  sim::SimulatedPort port;
  sim::VirtualClock clock;
  ui::ScriptedDialogHost host;
  ui::UiContext ui;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, FastModeIsShownNextToThePortLineAndFindsTheSameDevices) {
  // The label exists in the default mode too and is merely hidden, hence the check for null before
  // the one for visibility.
  auto* label = window->findChild<QLabel*>(QStringLiteral("fastMode"));
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->isVisible());
  EXPECT_FALSE(window->connection().engine().fastMode());
  MakeWindow(true);
  label = window->findChild<QLabel*>(QStringLiteral("fastMode"));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text(), QStringLiteral("быстрый режим"));
  AddDevices();
  PressCom();
  ASSERT_TRUE(RunUntilReady());
  EXPECT_NE(Find(QStringLiteral(" 07(0x07) Контроллер Z90")), nullptr);
  EXPECT_NE(Find(QStringLiteral(" 20(0x14) Контроллер Z7100")), nullptr);
}

// The search wait given once is remembered with fast mode, in a settings file of the test's
// own: it reaches the engine and the line next to the port; --search-wait 0 forgets it, and
// without fast mode it has no effect.
TEST_F(MainWindowTest, TheSearchWaitIsRememberedAndShownInFastMode) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  const struct {
    std::optional<bool> fast;
    std::optional<int> wait;
    bool fastAfter;
    int waitAfter;
  } runs[] = {
      {true, 20, true, 20},                    // --fast --search-wait 20
      {std::nullopt, std::nullopt, true, 20},  // nothing given: both remembered
      {false, std::nullopt, false, 0},         // --no-fast: the wait stays, without effect
      {true, std::nullopt, true, 20},          // --fast again: the stored wait with it
      {std::nullopt, 0, true, 0},              // --search-wait 0 forgets it
  };
  // The rows are successive program starts and must stay in this order. The options are new in
  // each turn, so only the settings file carries anything over: the third row yields 0, yet the
  // fourth gets 20 back, which shows that the wait was kept.
  for (const auto& run : runs) {
    MainWindowOptions options;
    ApplyRememberedBusChoices(settings, run.fast, run.wait, options);
    EXPECT_EQ(options.fast, run.fastAfter);
    EXPECT_EQ(options.search.searchWaitMs, run.waitAfter);
  }

  window.reset();
  MainWindowOptions options;
  options.makeTicks = [this](std::function<void()> onTick) {
    return std::make_unique<sim::VirtualTickSource>(scheduler, std::move(onTick));
  };
  options.fixedBus = FixedBus{&port, &clock};
  // The last row above has forgotten the wait, so 20 is given again here, this time to see it
  // arrive in a real window.
  ApplyRememberedBusChoices(settings, true, 20, options);
  window = std::make_unique<MainWindow>(ui, options);
  window->show();
  EXPECT_EQ(window->connection().engine().searchOptions().searchWaitMs, 20);
  auto* label = window->findChild<QLabel*>(QStringLiteral("fastMode"));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  // Verification follows fast mode until it is chosen.
  EXPECT_TRUE(window->connection().engine().verify());
  EXPECT_EQ(label->text(), QStringLiteral("быстрый режим, ожидание при поиске 20 мс, проверка"));
  AddDevices();
  PressCom();
  ASSERT_TRUE(RunUntilReady());
  EXPECT_NE(Find(QStringLiteral(" 07(0x07) Контроллер Z90")), nullptr);
  EXPECT_NE(Find(QStringLiteral(" 20(0x14) Контроллер Z7100")), nullptr);
}

// Verification follows fast mode until --verify or --no-verify is given once; that choice is
// remembered, and the line next to the port says "проверка" while it is on.
TEST_F(MainWindowTest, VerificationFollowsFastModeUntilChosenAndIsShownNextToThePort) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  const struct {
    std::optional<bool> fast;
    std::optional<bool> verify;
    bool verifyAfter;
    const char* line;
  } runs[] = {
      {false, std::nullopt, false, ""},                      // default mode: off
      {true, std::nullopt, true, "быстрый режим, проверка"},  // fast mode: on with it
      {std::nullopt, false, false, "быстрый режим"},         // --no-verify: remembered
      {false, std::nullopt, false, ""},
      {std::nullopt, true, true, "проверка"},                // --verify without fast mode
  };
  // Each row builds on what earlier rows stored. The third gives no fast mode and still expects
  // "быстрый режим", remembered from the second; the fifth expects "проверка" alone, because the
  // fourth switched fast mode off.
  for (const auto& run : runs) {
    MainWindowOptions options;
    ApplyRememberedBusChoices(settings, run.fast, std::nullopt, options, run.verify);
    EXPECT_EQ(options.verify, run.verifyAfter);
    options.fixedBus = FixedBus{&port, &clock};
    options.makeTicks = [this](std::function<void()> onTick) {
      return std::make_unique<sim::VirtualTickSource>(scheduler, std::move(onTick));
    };
    window.reset();
    window = std::make_unique<MainWindow>(ui, options);
    EXPECT_EQ(window->connection().engine().verify(), run.verifyAfter);
    auto* label = window->findChild<QLabel*>(QStringLiteral("fastMode"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8(run.line));
    // The window is not shown in this loop, so isVisible() would be false in every row;
    // isVisibleTo() asks for the label's own state. An empty expected line means a hidden label.
    EXPECT_EQ(label->isVisibleTo(window.get()), run.line[0] != 0);
  }
}

TEST_F(MainWindowTest, ResizingMovesTheRightColumnAndGrowsOnlyTheTreeTaller) {
  window->resize(700, 500);
  const auto geometry = [this](int id) {
    return ui::Control<QWidget>(window.get(), id)->geometry();
  };
  // Taken once at 700 by 500; both later sizes are compared with these rectangles and not with
  // each other.
  const QRect settings = geometry(4002), events = geometry(4132), arm = geometry(4078),
              keys = geometry(4124), edit = geometry(kEditSelection), tree = geometry(kTree);
  const int d = 37;
  window->resize(700 + d, 500);
  // translated() expects a control that moved and kept its size, adjusted() one whose left and top
  // edges stayed while its right or bottom edge moved by d.
  EXPECT_EQ(geometry(4002), settings.translated(d, 0));
  EXPECT_EQ(geometry(4132), events.translated(d, 0));
  EXPECT_EQ(geometry(4078), arm.translated(d, 0));
  EXPECT_EQ(geometry(4124), keys.translated(d, 0));
  EXPECT_EQ(geometry(kEditSelection), edit.adjusted(0, 0, d, 0));
  EXPECT_EQ(geometry(kTree), tree.adjusted(0, 0, d, 0));
  window->resize(700 + d, 500 + d);
  EXPECT_EQ(geometry(4002), settings.translated(d, 0));
  EXPECT_EQ(geometry(4124), keys.translated(d, 0));
  EXPECT_EQ(geometry(kEditSelection), edit.adjusted(0, 0, d, 0));
  EXPECT_EQ(geometry(kTree), tree.adjusted(0, 0, d, d));
}

// Made as small as it goes, the window keeps every control whole and apart: the button of the
// event viewer does not cover COM, and the command column stays beside the tree; at 14 pt too.
TEST_F(MainWindowTest, AtItsSmallestSizeNothingIsCutOrCovered) {
  // 0 stands for the font the window already has. The second pass enlarges the font of the same
  // window, which has to grow again from the smallest size of the first pass.
  for (int pt : {0, 14}) {
    if (pt > 0) {
      QFont font = window->font();
      font.setPointSize(pt);
      window->setFont(font);
    }
    window->show();
    // A size no layout can meet: the window is expected to stop at its smallest size. The events
    // are processed next so that the changed font and the layout have taken effect before anything
    // is measured.
    window->resize(1, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), window->minimumSizeHint()) << pt;
    EXPECT_TRUE(testing::CheckFit(*window).empty())
        << pt << " pt:\n"
        << testing::DescribeFit(testing::CheckFit(*window)).join("\n").toStdString();
    const QRect com = ui::Control<QWidget>(window.get(), kButtonCom)->geometry();
    const QRect events = ui::Control<QWidget>(window.get(), 4132)->geometry();
    EXPECT_FALSE(com.intersects(events)) << pt;
  }
}

TEST_F(MainWindowTest, SearchFillsTheTreeAndArmingASensorQueuesTheCommandAndTheReads) {
  AddDevices();
  PressCom();
  ASSERT_TRUE(RunUntilReady());
  EXPECT_TRUE(ui::Control<QTreeWidget>(window.get(), kTree)->isEnabled());
  Select(QStringLiteral(" 05(0x05) Охранный датчик"));
  EXPECT_EQ(ui::Control<QLineEdit>(window.get(), kEditSelection)->text(),
            QStringLiteral(" 05(0x05) Охранный датчик"));
  ASSERT_TRUE(Button(4078)->isEnabled());
  Button(4078)->click();
  // No virtual time has passed since the click, so the queue still holds all that it added: the
  // command first, then a read, then the refresh of the sensors.
  const JobQueue& q = window->connection().session().jobs;
  ASSERT_EQ(q.Pending(), 3);
  std::vector<Job> jobs;
  // Copied into a vector because the queue hands its jobs out one by one, while the checks below
  // need them by position.
  q.ForEachPending([&jobs](JobId, const Job& job) { jobs.push_back(job); });
  EXPECT_EQ(CommandCode(jobs[0].kind), 24);
  EXPECT_EQ(jobs[0].arg, 21);
  EXPECT_EQ(jobs[1].start, 128);
  EXPECT_TRUE(jobs[2].step == Step::kRefreshSensors);
}

TEST_F(MainWindowTest, CaptionsAndEnablingFollowTheSelection) {
  AddDevices(2);
  PressCom();
  ASSERT_TRUE(RunUntilReady());
  Select(QStringLiteral(" 07(0x07) Контроллер Z90"));
  EXPECT_EQ(Button(4117)->text(), QStringLiteral("Открыть замок"));
  EXPECT_FALSE(Button(4122)->isEnabled()) << "tamper buttons stay off while LoopMode is 2";
  EXPECT_TRUE(Button(4078)->isEnabled());
  // Passes through a sensor on the way, so the captions of the Z7100 must come out right when the
  // item selected before was not a controller.
  Select(QStringLiteral(" 00(0x00) Охранный датчик"));
  Select(QStringLiteral(" 20(0x14) Контроллер Z7100"));
  EXPECT_EQ(Button(4117)->text(), QStringLiteral("Включить реле"));
  EXPECT_EQ(Button(4118)->text(), QStringLiteral("Выключить реле"));
  EXPECT_EQ(Button(4120)->text(), QStringLiteral("Подключить"));
  EXPECT_FALSE(Button(4117)->isEnabled());
  EXPECT_FALSE(Button(4120)->isEnabled());
  EXPECT_TRUE(Button(4121)->isEnabled());
  // This item is a heading and no device or sensor, so there is nothing a command could be sent to
  // and all command buttons must be off.
  Select(QStringLiteral("Свободные датчики"));
  for (int id : kCommandButtons) EXPECT_FALSE(Button(id)->isEnabled()) << id;
}

TEST_F(MainWindowTest, PickingAPortNumberWhileConnectedClosesAtOnceWithoutTheFinalWrite) {
  AddDevices();
  PressCom();
  ASSERT_TRUE(RunUntilReady());
  const size_t before = bus.wire().size();
  auto* combo = ui::Control<QComboBox>(window.get(), kComboPort);
  combo->setCurrentIndex(2);
  // Qt emits activated() only for a choice made by the user, so setCurrentIndex() alone would not
  // count as picking a port.
  Q_EMIT combo->activated(2);
  EXPECT_FALSE(window->connection().PortOpen());
  // Two virtual seconds let a write that was merely delayed reach the wire. The bytes looked for
  // are those that the next test expects to find after an ordinary close.
  scheduler.RunFor(int64_t{2} * 1000 * 1000);
  EXPECT_FALSE(Contains(PcBytes(before), {7, 6, 5, 59, 0}));
}

TEST_F(MainWindowTest, ClosingWhileConnectedWaitsForTheRestoreWrite) {
  AddDevices();
  PressCom();
  ASSERT_TRUE(RunUntilReady());
  const size_t before = bus.wire().size();
  // With the port open, close() only begins the closing: the window stays visible until the write
  // is done, and that takes bus time, which the scheduler supplies below.
  window->close();
  EXPECT_TRUE(window->isVisible()) << "the window waits for the two-byte write";
  EXPECT_TRUE(window->closing());
  ASSERT_TRUE(scheduler.RunUntil([&] { return !window->isVisible(); }, int64_t{5} * 1000 * 1000));
  EXPECT_TRUE(Contains(PcBytes(before), {7, 6, 5, 59, 0}));
  EXPECT_EQ(window->result(), 0);
}

TEST_F(MainWindowTest, ClosingStillEndsWhenTheMainControllerStopsAnswering) {
  AddDevices();
  PressCom();
  ASSERT_TRUE(RunUntilReady());
  // The Z90 falls silent after the first readings, so the write made on closing gets no answer.
  // The window must give up on it and still close, for which ten virtual seconds are allowed
  // instead of five.
  bus.SetSilentAfter(7, 0);
  window->close();
  ASSERT_TRUE(scheduler.RunUntil([&] { return !window->isVisible(); }, int64_t{10} * 1000 * 1000));
  EXPECT_FALSE(window->connection().PortOpen());
}

TEST_F(MainWindowTest, ClosingWithThePortClosedEndsAtOnce) {
  // The scheduler is not run here: without an open port there is no write to wait for, so the
  // window must be hidden as soon as close() returns.
  window->close();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, SettingsOpensTheDialogOfTheSelection) {
  AddDevices();
  PressCom();
  ASSERT_TRUE(RunUntilReady());
  QString opened;
  // Runs while the dialog is open. It must end the dialog itself, since the click that opened it
  // returns only afterwards.
  auto remember = [&opened](QDialog& dialog) {
    opened = dialog.windowTitle();
    dialog.done(0);
  };
  // One handler for each of the two dialogs, in the order they open. A dialog without a handler
  // would be found by the check of unexpected() at the end.
  host.InModal(remember).InModal(remember);
  Select(QStringLiteral(" 07(0x07) Контроллер Z90"));
  Button(4002)->click();
  EXPECT_EQ(opened, QStringLiteral("Параметры контроллера Z90"));
  Select(QStringLiteral(" 03(0x03) Охранный с контролем шлейфа"));
  Button(4002)->click();
  EXPECT_EQ(opened, QStringLiteral("Параметры датчика"));
  EXPECT_TRUE(host.unexpected().empty());
}

TEST_F(MainWindowTest, AReaddressedSelectedDeviceIsCommandedAtItsNewAddress) {
  AddDevices();
  PressCom();
  ASSERT_TRUE(RunUntilReady());
  Select(QStringLiteral(" 07(0x07) Контроллер Z90"));
  // Static, so that the address handed over as a pointer stays valid however long the job is
  // pending.
  static uint8_t newAddress = 9;
  window->connection().engine().EnqueueTransfer(Cmd::kWriteParam, Step::kReaddress, 7, 253, 254, &newAddress);
  Session& s = window->connection().session();
  // The queue is empty once the device has taken its new address and the follow-up work is done.
  // Only then can the text and the selection be expected to show 9 without a new choice in the
  // tree.
  ASSERT_TRUE(scheduler.RunUntil([&] { return s.jobs.Empty(); }, int64_t{5} * 1000 * 1000));
  EXPECT_EQ(ui::Control<QLineEdit>(window.get(), kEditSelection)->text(),
            QStringLiteral(" 09(0x09) Контроллер Z90"));
  EXPECT_EQ(window->selection().address, 9);
  Button(4078)->click();
  ASSERT_FALSE(s.jobs.Empty());
  // The selection record and the queued job are checked separately: a button that had kept the old
  // address would still send to 7.
  EXPECT_EQ(s.jobs.Head().address, 9);
}

TEST_F(MainWindowTest, ANewSearchLeavesNoButtonActingOnTheOldItems) {
  AddDevices();
  PressCom();
  ASSERT_TRUE(RunUntilReady());
  Select(QStringLiteral(" 07(0x07) Контроллер Z90"));
  ASSERT_TRUE(Button(4078)->isEnabled());
  PressCom();  // closes (the restore write first)
  ASSERT_TRUE(scheduler.RunUntil([&] { return !window->connection().PortOpen(); },
                                 int64_t{5} * 1000 * 1000));
  PressCom();  // opens again: the search empties the tree
  // The window is looked at 300 virtual milliseconds after the reopening, without waiting for the
  // first readings: what was selected in the old tree must already be forgotten by then.
  scheduler.RunFor(int64_t{300} * 1000);
  for (int id : kCommandButtons) EXPECT_FALSE(Button(id)->isEnabled()) << id;
  EXPECT_EQ(ui::Control<QLineEdit>(window.get(), kEditSelection)->text(),
            QStringLiteral("Элемент не выбран"));
}

TEST_F(MainWindowTest, OneEventViewerForTwoPresses) {
  Button(4132)->click();
  Button(4132)->click();
  EXPECT_TRUE(window->eventViewer().IsOpen());
  // Counts the viewer objects below the window, so a second viewer would be noticed even if it
  // were hidden behind the first.
  EXPECT_EQ(window->findChildren<EventViewer*>().size(), 1);
}

TEST_F(MainWindowTest, AFailedOpenShowsTheWarningIcon) {
  // Only the next opening fails, with this text as the reason; the same text has to arrive
  // unchanged in the tooltip of the warning icon.
  port.FailNextOpen("порт занят другой программой");
  PressCom();
  EXPECT_TRUE(ui::Control<QWidget>(window.get(), kIconPortFailed)->isVisibleTo(window.get()));
  EXPECT_FALSE(ui::Control<QWidget>(window.get(), kIconPortOpen)->isVisibleTo(window.get()));
  EXPECT_EQ(ui::Control<QWidget>(window.get(), kIconPortFailed)->toolTip(),
            QStringLiteral("порт занят другой программой"));
}

}  // namespace
}  // namespace tvm

namespace tvm {
namespace {

TEST_F(MainWindowTest, TheSettingsButtonOfTheGsmModuleOpensItsTaskListAndTheCallTestPolls) {
  const sim::SceneResult scene = sim::ParseScene(sim::DemoSceneText());
  ASSERT_TRUE(scene);
  sim::PopulateBus(*scene.scene, bus);
  PressCom();
  ASSERT_TRUE(RunUntilReady());
  auto* tree = ui::Control<QTreeWidget>(window.get(), kTree);
  // Looks at the top level only, where the devices are. Find() also searches nested items, and a
  // sensor with the number 12 would have a label with the same beginning.
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->text(0).startsWith(QStringLiteral(" 12(0x0C)")))
      tree->setCurrentItem(tree->topLevelItem(i));
  bool opened = false;
  // The handler runs inside the click on kButtonConfigure further down. The call test opened from
  // here is a modeless window, so it is taken from the host's list, which must have grown by
  // exactly one.
  host.InModal([&](QDialog& tasks) {
    opened = ui::DialogNumber(&tasks) == 1008;
    const size_t before = host.modeless().size();
    ui::Control<QPushButton>(&tasks, 4127)->click();
    ASSERT_EQ(host.modeless().size(), before + 1);
    QWidget* test = host.modeless().back();
    ASSERT_EQ(ui::DialogNumber(test), 1018);
    // The status label starts empty and is filled by an answer over the bus, so the scheduler has
    // to be run from inside the open dialog.
    EXPECT_TRUE(scheduler.RunUntil(
        [&] { return !ui::Control<QLabel>(test, 4103)->text().isEmpty(); },
        int64_t{20} * 1000 * 1000));
    EXPECT_EQ(ui::Control<QLabel>(test, 4103)->text(), "МОДЕМ СВОБОДЕН");
    tasks.done(0);
  });
  Button(kButtonConfigure)->click();
  EXPECT_TRUE(opened);
  // After the task list has closed, no watch on the modem's status may remain, or the polling
  // would go on without a window to show it.
  EXPECT_EQ(window->connection().session().modemStatusWatch, 0);
}

}  // namespace
}  // namespace tvm

namespace tvm {
namespace {

// The dialog tour on a window whose bus runs in virtual time: it opens the port itself, and its
// picture of the event viewer waits until the viewer shows a line (here the Z90 records an
// event a second after the viewer opened), instead of catching the list still empty.
TEST_F(MainWindowTest, TheTourOpensThePortAndTakesTheEventViewerWithItsLines) {
  const sim::SceneResult scene = sim::ParseScene(R"({"devices": [{"type": "Z90", "address": 7}]})");
  ASSERT_TRUE(scene) << scene.error;
  sim::PopulateBus(*scene.scene, bus);
  // The process number keeps test processes running at the same time out of each other's folders;
  // what an earlier run may have left is removed before the tour starts.
  const QString dir = QString::fromStdString(::testing::TempDir() + "tour_1017_" +
                                             std::to_string(QCoreApplication::applicationPid()));
  QDir(dir).removeRecursively();
  std::vector<TourRow> rows;
  for (const TourRow& row : TourRows())
    if (row.dialog == 1017) rows.push_back(row);
  ASSERT_EQ(rows.size(), 1u);
  // The viewer's lines as the tour closes it, right after its picture.
  int linesAtClose = -1;
  // Installed on the application, so it sees the events of every object and picks out the hiding
  // of the viewer. The lines must be counted at that moment, as the list may be gone once the tour
  // is over. Returning false lets each event go on to its receiver.
  struct CloseWatch final : QObject {
    int& lines;
    explicit CloseWatch(int& l) : lines(l) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Hide && watched->objectName() == "EventViewer")
        if (auto* list = ui::TryControl<QListWidget>(static_cast<QWidget*>(watched),
                                                     kEventViewerList))
          lines = list->count();
      return false;
    }
  } watch(linesAtClose);
  qApp->installEventFilter(&watch);
  auto* tour = new DialogTour(*window, dir, rows);
  tour->Start();
  // Real time for the tour's timer; the bus in virtual time, 50 ms a turn, but as fast as real
  // time while the viewer is open.
  auto* z90 = dynamic_cast<sim::SimModel*>(bus.Find(7));
  ASSERT_NE(z90, nullptr);
  QElapsedTimer real, viewerOpen;
  real.start();
  qint64 lastMs = 0;
  bool pushed = false;
  // The tour is driven by real time, so the loop ends after 60 real seconds at the latest; a tour
  // that hangs then fails the check of done() below.
  while (!tour->done() && real.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QWidget* viewer = nullptr;
    // Searched anew in each turn, because the tour opens and closes the viewer while events are
    // processed.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == "EventViewer") viewer = w;
    const qint64 now = real.elapsed();
    // Without the viewer, each turn of the loop gives the bus 50 ms, which passes the search
    // quickly. With it open, the bus gets just the real time elapsed: 12 ms since the last turn
    // become 12000 microseconds.
    if (viewer == nullptr) {
      scheduler.RunFor(int64_t{50} * 1000);
    } else {
      if (!viewerOpen.isValid()) viewerOpen.start();
      // The event comes a real second after the viewer was first seen, so a picture taken at once
      // would show an empty list. When PushEvent returns false, the next turn tries again.
      if (!pushed && viewerOpen.elapsed() >= 1000)
        pushed = z90->PushEvent(sim::MakeKeyEvent(1, 0x0A0B0C0D, {}));
      scheduler.RunFor((now - lastMs) * 1000);
    }
    // Updated in both branches; otherwise the first turn with the viewer open would run the bus
    // through all the real time spent before it.
    lastMs = now;
    QThread::msleep(1);
  }
  qApp->removeEventFilter(&watch);
  EXPECT_TRUE(tour->done());
  EXPECT_TRUE(tour->failures().isEmpty()) << tour->failures().join("; ").toStdString();
  // -1 would mean that the viewer was never hidden, 0 that it was closed while its list was still
  // empty.
  EXPECT_GT(linesAtClose, 0);
  EXPECT_TRUE(QFile::exists(QDir(dir).filePath("dialog_1017.png")));
  QDir(dir).removeRecursively();
}

}  // namespace
}  // namespace tvm
