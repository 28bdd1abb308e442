// The main window with --offline: a whole backup is offered and selected as the port "копия
// объекта «DIR»" and written back when the window closes, only when a device changed; a damaged
// one is told in an error box naming the file and not offered.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/offline_copy.h"
#include "app/view/main_window.h"
#include "link/bus_vocabulary.h"
#include "site/site_folder.h"
#include "testing/folder_test.h"
#include "testing/view/scripted_dialog_host.h"
#include "ui/controls.h"

namespace tvm {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> FolderBytes(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

class OfflineWindowTest : public testing::FolderTest {
 protected:
  OfflineWindowTest() : FolderTest("offline_window_"), ui(host) {}
  void SetUp() override {
    FolderTest::SetUp();
    site = At("site");
    const site::SiteSnapshot fresh = FactorySnapshot(
        {{kTypeZ90, 5}, {kTypeGsm, 12}}, {2026, 12, 1, 8, 0, 0, 2}, "tuvik-mirtan 0.1");
    const site::FolderWrite w = site::WriteSiteFolder(site, fresh, false, 2026);
    ASSERT_TRUE(w.ok) << w.error;
  }
  void Open(const std::string& folder, bool onlyTheBackupsAddresses = false) {
    MainWindowOptions options;
    if (onlyTheBackupsAddresses) {
      options.search.only.set(5);
      options.search.only.set(12);
    }
    options.offlineDir = folder;
    options.ports.devRoot = At("no-dev");  // no serial device of this machine is listed
    window = std::make_unique<MainWindow>(ui, options);
    window->show();
  }
  QString PortLine() const {
    return window->findChild<QLabel*>(QStringLiteral("portDevice"))->text();
  }

  ui::ScriptedDialogHost host;
  ui::UiContext ui;
  std::unique_ptr<MainWindow> window;
  std::string site;
};

TEST_F(OfflineWindowTest, TheBackupIsThePortAndOnlyAChangeIsWrittenBackAtClosing) {
  const auto before = FolderBytes(site);
  Open(site);
  EXPECT_TRUE(host.boxes().empty());
  const QString line = QString::fromStdString("копия объекта «" + site + "»");
  EXPECT_EQ(PortLine(), line);
  auto* combo = ui::Control<QComboBox>(window.get(), kComboPort);
  EXPECT_EQ(combo->itemData(combo->currentIndex(), Qt::ToolTipRole).toString(), line);
  window->close();
  EXPECT_EQ(FolderBytes(site), before);
  EXPECT_FALSE(window->offlineWriteFailed());

  // A change in the GSM module's memory is in the folder once the window has closed.
  Open(site);
  static_cast<sim::SimModel*>(window->connection().offlineBus().Find(12))
      ->Load(sim::Space::kExt, 0, std::vector<uint8_t>{'+', '7'});
  window->close();
  const site::FolderRead read = site::ReadSiteFolder(site);
  ASSERT_TRUE(read.snapshot) << read.error;
  EXPECT_EQ(read.snapshot->note, kOfflineNote);
  EXPECT_EQ(read.snapshot->Find(12)->memory[0], '+');
  const auto after = FolderBytes(site);
  EXPECT_EQ(after.at("05-z90.hex"), before.at("05-z90.hex"));
  EXPECT_NE(after.at("12-gsm.hex"), before.at("12-gsm.hex"));
}

// The copy's bus in real time, as the window runs it: a search finds the backup's devices, and
// closing (with the Z90's GSM parameters written back) leaves the folder as it was.
class OfflineWindowRealTime : public OfflineWindowTest {};

TEST_F(OfflineWindowRealTime, TheSearchFindsTheBackupsDevicesAndClosingChangesNothing) {
  const auto before = FolderBytes(site);
  Open(site, true);
  ui::Control<QPushButton>(window.get(), kButtonCom)->click();
  QElapsedTimer real;
  real.start();
  auto& app = window->connection();
  while (real.elapsed() < 60000 &&
         !(app.PortOpen() && app.engine().FirstReadingsDone() &&
           app.session().devices[5].type == kTypeZ90 && app.session().devices[12].type == kTypeGsm))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(app.session().devices[5].type, kTypeZ90);
  ASSERT_EQ(app.session().devices[12].type, kTypeGsm);
  window->close();
  while (real.elapsed() < 90000 && window->isVisible())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->offlineWriteFailed());
  EXPECT_EQ(FolderBytes(site), before);
}

TEST_F(OfflineWindowTest, ADamagedBackupIsToldAndNotOffered) {
  std::ofstream(At("site/12-gsm.hex"), std::ios::app) << ":00000001FF\r\n";
  const auto before = FolderBytes(site);
  Open(site);
  ASSERT_EQ(host.boxes().size(), 1u);
  EXPECT_TRUE(host.boxes()[0].text.contains(QStringLiteral("12-gsm.hex")))
      << host.boxes()[0].text.toStdString();
  EXPECT_EQ(window->connection().offline(), nullptr);
  EXPECT_EQ(window->connection().ports().NumberOf(PortCatalog::kOfflineDevice), 0);
  EXPECT_EQ(PortLine(), QStringLiteral("нет устройства"));
  window->close();
  EXPECT_EQ(FolderBytes(site), before);
}

}  // namespace
}  // namespace tvm
