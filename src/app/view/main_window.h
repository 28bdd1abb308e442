// The main window (dialog 1001): the port selector and the COM button, the device tree, the
// selection text, the command buttons and the buttons that open the other windows. Its timer
// is the engine's tick; it is also what the engine shows messages and windows through.
#pragma once

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_connection.h"
#include "app/commands.h"
#include "site/site_restore.h"
#include "site/site_snapshot.h"
#include "tree/device_tree.h"
#include "ui/context.h"
#include "ui/qt_tick_source.h"

class QAction;
class QMenu;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace tvm {

class LineHealthWindow;
class SiteProgressDialog;
class SearchDialogSlot;
class WriteIndicatorWindow;
class EventViewerSlot;

// Controls of the main window that follow the port and the search (with kButtonConfigure).
enum MainControl : int {
  kComboPort = 4001,
  kButtonCom = 4003,
  kIconPortOpen = 4005,
  kIconPortFailed = 4006,
  kEditSelection = 4009,
  kTree = 4011,
};

// The menu "Объект" of the menu bar: its number for the dialog tour, which shows it opened.
inline constexpr int kSiteMenu = 1026;

struct MainWindowOptions {
  PortScanOptions ports;
  int initialPortNumber = 1;  // the number selected at start (1..49)
  SearchOptions search;       // which addresses the search polls, and its short wait
  bool fast = false;          // fast mode, shown next to the port line
  bool verify = false;        // verified reads and writes, shown there as "проверка"
  // --offline: a site backup folder read and checked at once and, when whole, offered (and
  // selected) as a port; a faulty one is told in an error box and not offered.
  std::string offlineDir;
  // For tests: the engine's timer and the bus in virtual time. `makeTicks` gets the tick
  // handler and returns the timer that calls it.
  std::function<std::unique_ptr<TickSource>(std::function<void()>)> makeTicks;
  FixedBus fixedBus;
};

class MainWindow final : public QDialog, public EngineUi, public TreeListener {
 public:
  MainWindow(ui::UiContext& ui, const MainWindowOptions& options, QWidget* parent = nullptr);
  ~MainWindow() override;

  AppConnection& connection() { return *connection_; }
  const SelectionRecord& selection() const { return selection_; }
  SearchDialogSlot& searchDialog() { return *searchDialog_; }
  EventViewerSlot& eventViewer() { return *eventViewer_; }
  WriteIndicatorWindow& writeIndicator() { return *writeIndicator_; }
  bool closing() const { return closing_; }
  // Opens the window "Состояние линии", or raises it when it is open.
  void OpenLineHealth();
  LineHealthWindow* lineHealthWindow() const;
  // Sets the tooltips of the device items: a device that lost more than kTreeMarkPercent of its
  // reply bytes in the last minute is marked (a timer does it every second).
  void UpdateHealthTips();
  // The site backup ("Объект" in the menu bar), each after its folder dialog: every device found
  // read into a new backup folder; a backup compared with the bus; a backup written back into
  // the devices chosen. The ...To forms take the folder as chosen (the dialog tour has no file
  // dialog to answer). Each does nothing unless SiteReady().
  void BackupSite();
  void CompareWithSite();
  void RestoreFromSite();
  void BackupSiteTo(const QString& folder);
  void CompareWithSiteAt(const QString& folder);
  void RestoreFromSiteAt(const QString& folder);
  // The port is open, the search is over, no first reading waits or runs and no backup work
  // runs: the bus may be read whole.
  bool SiteReady() const;
  QMenuBar* menuBar() const { return menuBar_; }
  // A backup opened as a bus whose changes could not be written back when the window closed.
  bool offlineWriteFailed() const { return offlineWriteFailed_; }

  // EngineUi.
  void ShowError(std::string_view text) override;
  void OnPortOpened() override;
  void OnPortOpenFailed(std::string_view reason) override;
  void OnPortClosed() override;
  void OnPortReleased() override;
  void OnSearchStarted() override;
  void OnSearchFinished() override;
  bool WriteIndicatorOpen() const override;
  void OpenWriteIndicator() override;
  void CloseWriteIndicator() override;
  void OpenSearchDialog() override;
  void StepSearchProgress() override;
  void ShowReadingLabel(bool shown) override;
  void CloseSearchDialog() override;
  void EndMainDialog(int result) override;

  // TreeListener.
  void OnItemInserted(TreeItemId id) override;
  void OnItemChanged(TreeItemId id) override;
  void OnAllItemsDeleted() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override {}  // Escape does not close the main window
  // Every way the window closes: a backup opened as a bus gets its changes written back first.
  void done(int result) override;

 private:
  void OnComButton();
  void OnPortPicked(int index);
  void OnSelectionChanged();
  void OnCommand(int button);
  void OnSettings();
  void OnKeys();
  void OnEvents();
  void OnTick();
  void ShowPortDevice();
  int PortNumber() const;
  void ApplyItem(QTreeWidgetItem* view, const TreeItem& item);
  CommandTarget Target() const;
  void BuildMenuBar();
  void UpdateSiteActions();
  std::optional<QString> AskSiteFolder();
  // Reads `devices` of the bus under a progress window; false when it failed (told) or was
  // cancelled. `expected`: what a backup of the bus says they hold (see SiteReader::Start).
  bool ReadSiteDevices(const std::vector<std::pair<uint8_t, uint8_t>>& devices,
                       const QString& title, std::vector<site::SiteDevice>& out,
                       const std::vector<site::SiteDevice>* expected = nullptr);
  // The bus as a backup would hold it; false as ReadSiteDevices.
  bool ReadSite(const QString& title, site::SiteSnapshot& snapshot,
                const std::vector<site::SiteDevice>* expected = nullptr);
  // Writes the plans under a progress window and tells the outcome.
  void WriteSitePlans(const std::vector<site::RestorePlan>& plans);
  int CurrentYear();

  ui::UiContext& ui_;
  std::unique_ptr<TickSource> ticks_;
  std::unique_ptr<AppConnection> connection_;
  QTreeWidget* treeView_ = nullptr;
  QList<QIcon> images_;
  QHash<TreeItemId, QTreeWidgetItem*> views_;
  SelectionRecord selection_;
  bool closing_ = false;
  bool offlineFinished_ = false;
  bool offlineWriteFailed_ = false;
  std::unique_ptr<SearchDialogSlot> searchDialog_;
  std::unique_ptr<WriteIndicatorWindow> writeIndicator_;
  std::unique_ptr<EventViewerSlot> eventViewer_;
  QPointer<LineHealthWindow> lineHealth_;
  QMenuBar* menuBar_ = nullptr;
  QMenu* siteMenu_ = nullptr;
  QAction* backupAction_ = nullptr;
  QAction* compareAction_ = nullptr;
  QAction* restoreAction_ = nullptr;
  SiteProgressDialog* siteProgress_ = nullptr;  // while a backup's reading or writing runs
  bool siteBusy_ = false;
  QString siteFolder_;  // the folder last chosen, where the folder dialog opens
  std::string offlineDir_;
  QTimer healthTips_;
};

}  // namespace tvm
