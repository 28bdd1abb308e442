// The site backup from the main window's menu bar, on the demo bus in virtual time: the menu's
// entries follow the bus; a backup made from the menu holds what the `backup` command writes;
// a compare after one edit of a device shows exactly that edit; a restore writes the checked
// devices back and leaves the unchecked ones; Cancel leaves no folder.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/view/main_window.h"
#include "engine/view/line_health_window.h"
#include "sim/scene.h"
#include "sim/simulated_port.h"
#include "sim/virtual_bus.h"
#include "sim/virtual_scheduler.h"
#include "site/site_folder.h"
#include "site/view/site_dialogs.h"
#include "testing/folder_test.h"
#include "testing/shell_run.h"
#include "testing/view/scripted_dialog_host.h"
#include "ui/controls.h"

namespace tvm {
namespace {

namespace fs = std::filesystem;
using sim::Space;

constexpr int64_t kLimitUs = int64_t{1800} * 1000 * 1000;  // virtual: costs no real time

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every row of a tree, depth-first, indented by two blanks a level.
QStringList TreeLines(const QTreeWidget& tree) {
  QStringList lines;
  std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
    lines << QString(depth * 2, QLatin1Char(' ')) + item->text(0);
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
  };
  for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i), 0);
  return lines;
}

class SiteWindowTest : public testing::FolderTest {
 protected:
  SiteWindowTest()
      : FolderTest("site_window_"),
        bus(scheduler),
        port(bus),
        clock(scheduler, {2026, 12, 31, 10, 15, 30, 4}),
        ui(host) {}

  void SetUp() override {
    FolderTest::SetUp();
    const sim::SceneResult scene = sim::ParseScene(sim::DemoSceneText());
    ASSERT_TRUE(scene) << scene.error;
    sim::PopulateBus(*scene.scene, bus);
    bus.SetRecording(false);
    MainWindowOptions options;
    options.makeTicks = [this](std::function<void()> onTick) {
      return std::make_unique<sim::VirtualTickSource>(scheduler, std::move(onTick));
    };
    options.fixedBus = FixedBus{&port, &clock};
    options.fast = true;
    for (int a : {5, 12, 20, 30, 40}) options.search.only.set(a);
    window = std::make_unique<MainWindow>(ui, options);
    window->show();
  }
  void TearDown() override {
    window.reset();
    FolderTest::TearDown();
  }

  void OpenBus() {
    ui::Control<QPushButton>(window.get(), kButtonCom)->click();
    ASSERT_TRUE(scheduler.RunUntil([&] { return window->SiteReady(); }, kLimitUs));
  }
  QMenu* Menu(const QString& title) {
    for (QAction* a : window->menuBar()->actions())
      if (a->text().remove(QLatin1Char('&')) == title) return a->menu();
    return nullptr;
  }
  // Opens `title` in the menu bar with a click and chooses its entry `row` with the arrow keys
  // and Enter, as the user does.
  void Choose(const QString& title, int row) {
    QMenu* menu = Menu(title);
    ASSERT_NE(menu, nullptr) << title.toStdString();
    QMenuBar* bar = window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(menu->isVisible());
    for (int i = 0; i <= row; ++i) QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  }
  // Answers the folder dialog with `dir` and lets the reading run in its progress window.
  void ResetHost() { host = ui::ScriptedDialogHost(); }
  void ScriptRead(const fs::path& folder) {
    host.ChooseFile(QString::fromStdString(folder.string())).InModal([this](QDialog& d) {
      EXPECT_EQ(ui::DialogNumber(&d), kSiteProgressDialog);
      scheduler.RunUntil([&] { return !d.isVisible(); }, kLimitUs);
    });
  }
  void Backup(const fs::path& folder) {
    ScriptRead(folder);
    Choose(QStringLiteral("Объект"), 0);
    EXPECT_TRUE(host.unexpected().empty()) << host.unexpected().front().toStdString();
  }
  // The difference tree of "Сравнить с копией…", and its note.
  QStringList Compare(const fs::path& folder, QString* note = nullptr) {
    QStringList lines;
    ResetHost();
    ScriptRead(folder);
    host.InModal([&](QDialog& d) {
      EXPECT_EQ(ui::DialogNumber(&d), kSiteDiffDialog);
      lines = TreeLines(*ui::Control<QTreeWidget>(&d, kSiteDiffTree));
      if (note) *note = ui::Control<QLabel>(&d, kSiteDiffNote)->text();
      QTest::keyClick(&d, Qt::Key_Return);  // "Закрыть"
    });
    Choose(QStringLiteral("Объект"), 1);
    EXPECT_TRUE(host.unexpected().empty()) << host.unexpected().front().toStdString();
    EXPECT_EQ(host.pending(), 0u);
    for (const auto& box : host.boxes()) ADD_FAILURE() << box.text.toStdString();
    return lines;
  }
  uint8_t Byte(uint8_t address, Space space, uint32_t at) {
    return bus.Find(address)->Read(space, at, 1).at(0);
  }
  void SetByte(uint8_t address, Space space, uint32_t at, uint8_t value) {
    bus.Find(address)->Write(space, at, &value, 1);
  }

  sim::VirtualScheduler scheduler;
  sim::VirtualBus bus;
  sim::SimulatedPort port;
  sim::VirtualClock clock;
  ui::ScriptedDialogHost host;
  ui::UiContext ui;
  std::unique_ptr<MainWindow> window;
};

TEST_F(SiteWindowTest, TheObjectEntriesWaitForTheBusAndTheLineHealthEntryOpensItsWindow) {
  QMenu* site = Menu(QStringLiteral("Объект"));
  ASSERT_NE(site, nullptr);
  const QList<QAction*> entries = site->actions();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0]->text().remove(QLatin1Char('&')), QStringLiteral("Сохранить копию объекта…"));
  EXPECT_EQ(entries[1]->text().remove(QLatin1Char('&')), QStringLiteral("Сравнить с копией…"));
  EXPECT_EQ(entries[2]->text().remove(QLatin1Char('&')), QStringLiteral("Восстановить из копии…"));
  auto enabled = [&] {
    return entries[0]->isEnabled() && entries[1]->isEnabled() && entries[2]->isEnabled();
  };
  auto disabled = [&] {
    return !entries[0]->isEnabled() && !entries[1]->isEnabled() && !entries[2]->isEnabled();
  };
  EXPECT_TRUE(disabled());  // the port is closed
  window->BackupSite();      // nor does the entry's work run
  EXPECT_TRUE(host.fileRequests().empty());
  ui::Control<QPushButton>(window.get(), kButtonCom)->click();
  scheduler.RunFor(50 * 1000);
  EXPECT_TRUE(disabled());  // the search runs
  ASSERT_TRUE(scheduler.RunUntil([&] { return window->SiteReady(); }, kLimitUs));
  scheduler.RunFor(50 * 1000);
  EXPECT_TRUE(enabled());

  EXPECT_EQ(window->lineHealthWindow(), nullptr);
  Choose(QStringLiteral("Окна"), 0);
  ASSERT_NE(window->lineHealthWindow(), nullptr);
  EXPECT_TRUE(window->lineHealthWindow()->isVisible());
}

TEST_F(SiteWindowTest, ABackupFromTheMenuHoldsWhatTheBackupCommandWrites) {
  OpenBus();
  const fs::path mine = At("window");
  EXPECT_TRUE(window->lineHealthWindow() == nullptr);
  Backup(mine);
  ASSERT_EQ(host.fileRequests().size(), 1u);
  EXPECT_TRUE(host.fileRequests()[0].folder);
  ASSERT_EQ(host.boxes().size(), 1u);
  EXPECT_EQ(host.boxes()[0].icon, ui::BoxIcon::kInformation);
  EXPECT_TRUE(host.boxes()[0].text.contains(QStringLiteral("устройств 5"))) <<
      host.boxes()[0].text.toStdString();

  const fs::path theirs = At("command");
  const testing::ShellRun run = testing::RunCli("backup --demo " + theirs.string());
  ASSERT_EQ(run.status, 0) << run.out;
  const auto a = nlohmann::ordered_json::parse(ReadAll(mine / "site.json"));
  const auto b = nlohmann::ordered_json::parse(ReadAll(theirs / "site.json"));
  ASSERT_EQ(a["devices"].size(), 5u);
  EXPECT_EQ(a["devices"], b["devices"]);  // addresses, types, files and their SHA-256
  EXPECT_EQ(a["program"], b["program"]);
  for (const auto& device : a["devices"])
    for (const auto& [name, sum] : device["files"].items())
      if (!name.ends_with(".json")) {
        EXPECT_EQ(ReadAll(mine / name), ReadAll(theirs / name)) << name;
      }
}

// An existing backup is replaced only after a Yes; a folder that is not a backup is refused
// before the bus is read; Cancel in the progress window leaves no folder, whole or half.
TEST_F(SiteWindowTest, AnExistingFolderIsAskedOrRefusedAndCancelLeavesNothing) {
  OpenBus();
  const fs::path site = At("site");
  Backup(site);
  const std::string first = ReadAll(site / "site.json");
  scheduler.RunFor(int64_t{5} * 1000 * 1000);  // "created" would differ

  ResetHost();
  host.ChooseFile(QString::fromStdString(site.string())).AnswerNo();
  Choose(QStringLiteral("Объект"), 0);
  EXPECT_TRUE(host.unexpected().empty());
  ASSERT_EQ(host.boxes().size(), 1u);
  EXPECT_EQ(host.boxes()[0].buttons, ui::BoxButtons::kYesNo);
  EXPECT_TRUE(host.boxes()[0].text.contains(QStringLiteral("уже есть резервная копия")));
  EXPECT_EQ(ReadAll(site / "site.json"), first);

  ResetHost();
  host.ChooseFile(QString::fromStdString(site.string())).AnswerYes();
  host.InModal([this](QDialog& d) { scheduler.RunUntil([&] { return !d.isVisible(); }, kLimitUs); });
  Choose(QStringLiteral("Объект"), 0);
  EXPECT_TRUE(host.unexpected().empty());
  EXPECT_NE(ReadAll(site / "site.json"), first);  // written anew

  const fs::path other = At("other");
  fs::create_directories(other);
  std::ofstream(other / "notes.txt") << "x";
  ResetHost();
  host.ChooseFile(QString::fromStdString(other.string()));
  Choose(QStringLiteral("Объект"), 0);
  EXPECT_TRUE(host.unexpected().empty());  // no progress window: nothing read
  ASSERT_EQ(host.boxes().size(), 1u);
  EXPECT_EQ(host.boxes()[0].icon, ui::BoxIcon::kError);
  EXPECT_TRUE(host.boxes()[0].text.contains(QStringLiteral("site.json")));

  const fs::path cancelled = At("cancelled");
  ResetHost();
  QString shown;
  host.ChooseFile(QString::fromStdString(cancelled.string())).InModal([&](QDialog& d) {
    auto* bar = ui::Control<QProgressBar>(&d, kSiteProgressBar);
    scheduler.RunUntil([&] { return bar->value() >= 1; }, kLimitUs);
    scheduler.RunFor(200 * 1000);
    shown = ui::Control<QLabel>(&d, kSiteProgressText)->text();
    QTest::keyClick(&d, Qt::Key_Escape);  // as "Отмена"
  });
  Choose(QStringLiteral("Объект"), 0);
  EXPECT_TRUE(host.unexpected().empty());
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Устройство 2 из 5: адрес 12, GSM"))) <<
      shown.toStdString();
  EXPECT_TRUE(host.boxes().empty());
  EXPECT_FALSE(fs::exists(cancelled));
  for (const auto& entry : fs::directory_iterator(cancelled.parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos);
  // The bus is idle again: the entries are back.
  scheduler.RunUntil([&] { return window->SiteReady(); }, kLimitUs);
  EXPECT_TRUE(window->SiteReady());
}

TEST_F(SiteWindowTest, ACompareShowsExactlyTheEditAndADamagedFolderIsNamed) {
  OpenBus();
  const fs::path site = At("site");
  Backup(site);
  QString note;
  EXPECT_TRUE(Compare(site, &note).isEmpty());
  EXPECT_EQ(note, QStringLiteral("Копия и объект не различаются"));

  // Timer 2's minute, in the controller itself.
  SetByte(5, Space::kParam, 204, static_cast<uint8_t>(Byte(5, Space::kParam, 204) ^ 0x01));
  const QStringList lines = Compare(site, &note);
  ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("05(0x05) Контроллер Z90"));
  EXPECT_EQ(lines[1], QStringLiteral("  Таймеры"));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("    Таймер2: "))) << lines[2].toStdString();
  EXPECT_TRUE(lines[2].contains(QStringLiteral(" → ")));
  EXPECT_NE(note, QStringLiteral("Копия и объект не различаются"));

  // One byte of a HEX file changed: refused before the bus is read, the file named.
  std::string hex = ReadAll(site / "05-z90.hex");
  hex[12] = hex[12] == '0' ? '1' : '0';
  std::ofstream(site / "05-z90.hex", std::ios::binary) << hex;
  ResetHost();
  host.ChooseFile(QString::fromStdString(site.string()));
  Choose(QStringLiteral("Объект"), 1);
  EXPECT_TRUE(host.unexpected().empty());
  ASSERT_EQ(host.boxes().size(), 1u);
  EXPECT_EQ(host.boxes()[0].icon, ui::BoxIcon::kError);
  EXPECT_TRUE(host.boxes()[0].text.contains(QStringLiteral("05-z90.hex")))
      << host.boxes()[0].text.toStdString();
}

// The restore window lists every device of the backup: the ones on the bus checked, one that
// is not unchecked and disabled with the reason. Only the checked ones are written (with
// verification on, as the engine is set).
TEST_F(SiteWindowTest, ARestoreWritesTheCheckedDevicesOnly) {
  // Verified reads and writes, as "проверка" next to the port line sets them.
  window->connection().engine().SetVerify(true);
  OpenBus();
  const fs::path site = At("site");
  Backup(site);
  // The backup with one more controller, at an address where the bus has none.
  site::FolderRead read = site::ReadSiteFolder(site.string());
  ASSERT_TRUE(read.snapshot) << read.error;
  site::SiteDevice extra = read.snapshot->devices[2];
  ASSERT_EQ(extra.address, 20);
  extra.address = 99;
  read.snapshot->devices.push_back(extra);
  const fs::path wider = At("wider");
  ASSERT_TRUE(site::WriteSiteFolder(wider.string(), *read.snapshot, false, 2026).ok);

  const uint8_t timer = Byte(5, Space::kParam, 204);
  const uint8_t gsm = Byte(12, Space::kExt, 300);
  SetByte(5, Space::kParam, 204, static_cast<uint8_t>(timer ^ 0x01));
  SetByte(12, Space::kExt, 300, static_cast<uint8_t>(gsm ^ 0x01));

  ResetHost();
  ScriptRead(wider);
  QStringList rows;
  std::vector<bool> enabled;
  std::vector<Qt::CheckState> checks;
  host.InModal([&](QDialog& d) {
    EXPECT_EQ(ui::DialogNumber(&d), kSiteRestoreDialog);
    auto* tree = ui::Control<QTreeWidget>(&d, kSiteDiffTree);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      rows << tree->topLevelItem(i)->text(0);
      enabled.push_back((tree->topLevelItem(i)->flags() & Qt::ItemIsEnabled) != 0);
      checks.push_back(tree->topLevelItem(i)->checkState(0));
    }
    // The GSM module's row unchecked with the space bar.
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(1));
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(tree->topLevelItem(1)->checkState(0), Qt::Unchecked);
    QTest::mouseClick(ui::Control<QPushButton>(&d, kSiteRestoreButton), Qt::LeftButton);
  });
  host.AnswerYes();
  host.InModal([this](QDialog& d) {
    EXPECT_EQ(ui::DialogNumber(&d), kSiteProgressDialog);
    scheduler.RunUntil([&] { return !d.isVisible(); }, kLimitUs);
  });
  Choose(QStringLiteral("Объект"), 2);
  EXPECT_TRUE(host.unexpected().empty()) << host.unexpected().front().toStdString();
  ASSERT_EQ(rows.size(), 6);
  EXPECT_EQ(rows[0], QStringLiteral("05(0x05) Контроллер Z90"));
  EXPECT_EQ(rows[1], QStringLiteral("12(0x0C) GSM модуль"));
  EXPECT_EQ(rows[5],
            QStringLiteral("99(0x63) Контроллер Z7100: на шине нет, не восстанавливается"));
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(enabled[i]) << i;
    EXPECT_EQ(checks[i], Qt::Checked) << i;
  }
  EXPECT_FALSE(enabled[5]);
  EXPECT_EQ(checks[5], Qt::Unchecked);
  // The question, then the outcome.
  ASSERT_EQ(host.boxes().size(), 2u);
  EXPECT_EQ(host.boxes()[0].buttons, ui::BoxButtons::kYesNo);
  EXPECT_EQ(host.boxes()[1].icon, ui::BoxIcon::kInformation);
  EXPECT_TRUE(host.boxes()[1].text.contains(QStringLiteral("05(0x05) Контроллер Z90")))
      << host.boxes()[1].text.toStdString();
  EXPECT_FALSE(host.boxes()[1].text.contains(QStringLiteral("GSM")));
  EXPECT_EQ(Byte(5, Space::kParam, 204), timer);
  EXPECT_EQ(Byte(12, Space::kExt, 300), static_cast<uint8_t>(gsm ^ 0x01));

  // The second compare shows the module alone; after its own restore, nothing.
  ResetHost();
  QStringList lines = Compare(site);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines[0], QStringLiteral("12(0x0C) GSM модуль"));
  for (const QString& line : lines) EXPECT_FALSE(line.contains(QStringLiteral("Z90")));

  ResetHost();
  ScriptRead(site);
  host.InModal([](QDialog& d) {
    QTest::mouseClick(ui::Control<QPushButton>(&d, kSiteRestoreButton), Qt::LeftButton);
  });
  host.AnswerYes();
  host.InModal([this](QDialog& d) { scheduler.RunUntil([&] { return !d.isVisible(); }, kLimitUs); });
  Choose(QStringLiteral("Объект"), 2);
  EXPECT_TRUE(host.unexpected().empty());
  EXPECT_EQ(Byte(12, Space::kExt, 300), gsm);
  ResetHost();
  QString note;
  EXPECT_TRUE(Compare(site, &note).isEmpty());
  EXPECT_EQ(note, QStringLiteral("Копия и объект не различаются"));
}

// "Отмена" while the restore writes: the outcome names the device it stopped on and what of it
// may be partly written; the device after it is not begun.
TEST_F(SiteWindowTest, ARestoreCancelledWhileWritingSaysWhereItStopped) {
  OpenBus();
  const fs::path site = At("site");
  Backup(site);
  SetByte(5, Space::kParam, 204, static_cast<uint8_t>(Byte(5, Space::kParam, 204) ^ 0x01));
  SetByte(12, Space::kExt, 300, static_cast<uint8_t>(Byte(12, Space::kExt, 300) ^ 0x01));
  ResetHost();
  ScriptRead(site);
  host.InModal([](QDialog& d) {
    QTest::mouseClick(ui::Control<QPushButton>(&d, kSiteRestoreButton), Qt::LeftButton);
  });
  host.AnswerYes();
  host.InModal([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });  // at once
  Choose(QStringLiteral("Объект"), 2);
  EXPECT_TRUE(host.unexpected().empty());
  ASSERT_EQ(host.boxes().size(), 2u);
  const QString outcome = host.boxes()[1].text;
  EXPECT_EQ(host.boxes()[1].icon, ui::BoxIcon::kError);
  EXPECT_TRUE(outcome.contains(QStringLiteral("Восстановление прервано на 05(0x05) Контроллер Z90")))
      << outcome.toStdString();
  EXPECT_TRUE(outcome.contains(QStringLiteral("могли быть записаны частично: ParamMemory")))
      << outcome.toStdString();
  EXPECT_TRUE(outcome.contains(QStringLiteral("Не записаны: 12(0x0C) GSM модуль")))
      << outcome.toStdString();
  scheduler.RunUntil([&] { return window->SiteReady(); }, kLimitUs);
  EXPECT_TRUE(window->SiteReady());
}

}  // namespace
}  // namespace tvm
