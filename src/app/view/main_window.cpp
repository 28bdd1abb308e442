/*
 * Connects the main window's buttons, tree and menus to one connection, which holds the session,
 * the engine, the tree model and the ports. A tick source drives everything: each tick runs the
 * engine and then polls the transfers and dialogs that wait for it. The engine and the tree model
 * answer through callbacks on the window, which keeps a map from model ids to view items and a
 * decoded copy of the selection for the buttons to act on. Site backup, comparison and restore run
 * inside modal progress dialogs, and they start only when the first readings are over and no other
 * transfer is running.
 */
#include "app/view/main_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "app/cli/usage.h"
#include "automation/view/automation_editors.h"
#include "config/view/controller_dialog.h"
#include "config/view/sensor_dialog.h"
#include "console/view/console_dialog.h"
#include "engine/view/event_viewer.h"
#include "engine/view/line_health_window.h"
#include "engine/view/search_dialog.h"
#include "engine/view/write_indicator.h"
#include "gsm/view/binding_dialog.h"
#include "gsm/view/task_list_dialog.h"
#include "keys/view/key_dialog_view.h"
#include "site/site_decode.h"
#include "site/site_diff.h"
#include "site/site_folder.h"
#include "site/site_transfer.h"
#include "site/view/site_dialogs.h"
#include "tree/health_tip.h"
#include "tree/view/tree_images.h"
#include "ui/controls.h"
#include "ui/notify.h"
#include "ui_main_window.h"

namespace tvm {

namespace {

// Port numbers start at 1 and the combo box's indexes at 0, so number n is at index n - 1
// throughout.
constexpr int kFirstPortNumber = 1;
constexpr int kLastPortNumber = 49;
constexpr int kEngineStartMs = 10;
constexpr int kIdOk = 1;

// The line next to the port: fast mode (with its search wait) and verification, when on.
QString BusModeText(const MainWindowOptions& options) {
  // The search wait is named only together with fast mode. Fast mode with a wait of 300 and
  // verification gives "быстрый режим, ожидание при поиске 300 мс, проверка"; with both modes off
  // the text is empty.
  QStringList parts;
  if (options.fast && options.search.searchWaitMs > 0)
    parts << QStringLiteral("быстрый режим, ожидание при поиске %1 мс")
                 .arg(options.search.searchWaitMs);
  else if (options.fast)
    parts << QStringLiteral("быстрый режим");
  if (options.verify) parts << QStringLiteral("проверка");
  return parts.join(QStringLiteral(", "));
}

QString BusModeToolTip(const MainWindowOptions& options) {
  QStringList lines;
  if (options.fast)
    lines << QStringLiteral("Ответ принимается, как только он пришёл целиком; выключается ключом "
                            "--no-fast");
  if (options.verify)
    lines << QStringLiteral("Прочитанное читается ещё раз, записанное читается обратно и "
                            "сравнивается; выключается ключом --no-verify");
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

// The order of the steps matters: the controls must exist before the connection, which gets the
// window as its listener, and the connection must exist before the search dialog, the port
// descriptions and the event viewer, which take their data from it.
MainWindow::MainWindow(ui::UiContext& ui, const MainWindowOptions& options, QWidget* parent)
    : QDialog(parent), ui_(ui) {
  // OnTick uses the connection without a check, so the source is created here but armed only after
  // the connection is built.
  auto onTick = [this] { OnTick(); };
  if (options.makeTicks)
    ticks_ = options.makeTicks(onTick);
  else
    ticks_ = std::make_unique<ui::QtTickSource>(onTick);
  ui::LoadTemplate<Ui::MainWindow>(this);
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowIcon(ApplicationIcon());
  // Found once and kept, since the tree callbacks and the health tips use it all the time.
  treeView_ = ui::Control<QTreeWidget>(this, kTree);
  // The tree's one column as wide as its widest item: a long text scrolls, it is never cut.
  treeView_->header()->setStretchLastSection(false);
  treeView_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

  // The port numbers 1 to 49; the first (or the one asked for) selected.
  auto* combo = ui::Control<QComboBox>(this, kComboPort);
  for (int n = kFirstPortNumber; n <= kLastPortNumber; ++n) combo->addItem(QString::number(n));
  // The connection: session, device table, engine, tree model, ports.
  std::unique_ptr<OfflineCopy> offline;
  // A folder that cannot be opened is reported, and the window still starts, without the copy and
  // on the ordinary initial port.
  if (!options.offlineDir.empty()) {
    std::string error;
    offline = OfflineCopy::Open(options.offlineDir, error);
    if (!offline) ShowError(error);
  }
  // Noted before the copy is moved into the connection, because the pointer is null afterwards.
  const bool offered = offline != nullptr;
  connection_ = std::make_unique<AppConnection>(*ticks_, *this, options.ports, options.fixedBus,
                                                std::move(offline));
  // The options are set before the port can be opened, so the first search already runs with them.
  connection_->engine().SetSearchOptions(options.search);
  connection_->engine().SetFastMode(options.fast);
  connection_->engine().SetVerify(options.verify);
  if (auto* modeLabel = findChild<QLabel*>(QStringLiteral("fastMode"))) {
    modeLabel->setVisible(options.fast || options.verify);
    modeLabel->setText(BusModeText(options));
    modeLabel->setToolTip(BusModeToolTip(options));
  }
  searchDialog_ = std::make_unique<SearchDialogSlot>(ui_, connection_->session(), this);
  connection_->tree().SetListener(this);
  // The items were added without tips because the descriptions come from the connection's port
  // catalog, which did not exist yet.
  for (int n = kFirstPortNumber; n <= kLastPortNumber; ++n)
    combo->setItemData(n - 1, QString::fromStdString(connection_->ports().Describe(n)),
                       Qt::ToolTipRole);
  // A backup asked for on the command line is the port the window starts with.
  const int initial = offered ? connection_->ports().NumberOf(PortCatalog::kOfflineDevice)
                              : options.initialPortNumber;
  // A number out of range goes to the nearest end: 0 selects port 1 and 60 selects port 49.
  combo->setCurrentIndex(std::clamp(initial, kFirstPortNumber, kLastPortNumber) -
                         kFirstPortNumber);
  // The combo box's handler is connected further down, so the selection just made has to be shown
  // by hand.
  ShowPortDevice();
  // The focus on the COM button.
  ui::Control<QPushButton>(this, kButtonCom)->setFocus();
  // The tick timer, at the engine's first interval.
  ticks_->Arm(kEngineStartMs);
  // The tree's images.
  // The tree's pictures and the port's icons as large as the font's line, drawn for the
  // screen's pixel ratio.
  images_ = BuildTreeIcons();
  const int line = fontMetrics().height();
  treeView_->setIconSize(QSize(std::max(kTreeImageSize, line), std::max(kTreeImageSize, line)));
  // One and a half text lines, but at least 24: a line of 20 gives 30, while a line of 14 would
  // give 21 and so gets 24.
  const int portIcon = std::max(24, line * 3 / 2);
  ui::Control<QLabel>(this, kIconPortOpen)->setPixmap(PortOpenIcon(portIcon));
  ui::Control<QLabel>(this, kIconPortFailed)->setPixmap(PortFailedIcon(portIcon));

  ui::OnUserClick(ui::Control<QPushButton>(this, kButtonCom), [this] { OnComButton(); });
  ui::OnUserSelect(combo, [this](int index) { OnPortPicked(index); });
  connect(treeView_, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
  for (int button : kCommandButtons) {
    // These two open dialogs through handlers of their own, connected below; without the skip a
    // click would also send them to OnCommand.
    if (button == kButtonConfigure || button == kButtonKeys) continue;
    ui::OnUserClick(ui::Control<QPushButton>(this, button), [this, button] { OnCommand(button); });
  }
  ui::OnUserClick(ui::Control<QPushButton>(this, kButtonConfigure), [this] { OnSettings(); });
  ui::OnUserClick(ui::Control<QPushButton>(this, kButtonKeys), [this] { OnKeys(); });
  ui::OnUserClick(ui::Control<QPushButton>(this, 4132), [this] { OnEvents(); });

  writeIndicator_ = std::make_unique<WriteIndicatorWindow>(&ui_.host);
  eventViewer_ = std::make_unique<EventViewerSlot>(ui_, connection_->events(), this);
  healthTips_.setInterval(1000);
  connect(&healthTips_, &QTimer::timeout, this, [this] { UpdateHealthTips(); });
  healthTips_.start();
  // Kept for ReadSite, which records this folder as the port of a snapshot taken from an opened
  // copy.
  offlineDir_ = options.offlineDir;
  BuildMenuBar();
}

// The window deletes itself when closed, and the guarded pointer then becomes null, so the next
// call builds a new one. While it is open, the same window is only brought to the front.
void MainWindow::OpenLineHealth() {
  if (lineHealth_ == nullptr) {
    lineHealth_ = new LineHealthWindow(connection_->engine(), this);
    lineHealth_->setAttribute(Qt::WA_DeleteOnClose);
  }
  lineHealth_->show();
  lineHealth_->raise();
  lineHealth_->activateWindow();
}

LineHealthWindow* MainWindow::lineHealthWindow() const { return lineHealth_.data(); }

// Runs once a second over the top-level items, which stand for devices. The id stored in each view
// item leads to the model item, whose data holds the address.
void MainWindow::UpdateHealthTips() {
  const LineHealth& health = connection_->engine().lineHealth();
  const int64_t nowUs = connection_->engine().clock().MonotonicUs();
  for (int i = 0; i < treeView_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* view = treeView_->topLevelItem(i);
    const TreeItem* item = connection_->tree().Item(view->data(0, Qt::UserRole).value<quint32>());
    if (item == nullptr) continue;
    const QString tip =
        QString::fromStdString(DeviceHealthTip(health, ItemAddress(item->data), nowUs));
    // Tips that have not changed are left alone, so the view gets no needless updates each second.
    if (view->toolTip(0) != tip) view->setToolTip(0, tip);
  }
}

// The listener goes first so that the tree model no longer calls into a window being taken down.
// The search dialog and the event viewer use the connection's session and events, so they must go
// before the connection.
MainWindow::~MainWindow() {
  connection_->tree().SetListener(nullptr);
  ticks_->Stop();
  searchDialog_.reset();
  eventViewer_.reset();
  connection_.reset();  // closes the port and stops the transmit worker before the timer goes
}

// ---------------------------------------------------------------------------------------------
// The port

int MainWindow::PortNumber() const {
  return ui::Control<QComboBox>(this, kComboPort)->currentIndex() + kFirstPortNumber;
}

void MainWindow::ShowPortDevice() {
  auto* label = findChild<QLabel*>(QStringLiteral("portDevice"));
  if (label) label->setText(QString::fromStdString(connection_->ports().Describe(PortNumber())));
}

// When the opening fails, the reason takes the place of the port's description in the label and
// stays until ShowPortDevice runs again, for example when another number is picked.
void MainWindow::OnComButton() {
  const OpenResult result = connection_->PressCom(PortNumber());
  if (!result.ok) {
    auto* label = findChild<QLabel*>(QStringLiteral("portDevice"));
    if (label) label->setText(QString::fromStdString(result.reason));
  }
}

void MainWindow::OnPortPicked(int /*index*/) {
  // A failed opening's icon belongs to the number it was for.
  if (!connection_->PortOpen()) ui::HideControls(this, {kIconPortFailed});
  connection_->PickPortNumber(PortNumber());
  ShowPortDevice();
}

// ---------------------------------------------------------------------------------------------
// The engine's tick and closing

void MainWindow::OnTick() {
  // The engine goes first, so the polls below already see what this tick has finished.
  connection_->engine().Tick();
  // A save or load of a memory image is watched here too, so that it ends cleanly even when
  // its dialog was closed before the controller stopped answering.
  connection_->z90Images().Poll();
  connection_->gsmImages().Poll();
  connection_->keys().Poll();
  // A backup's reading or writing follows the engine's ticks.
  if (siteProgress_ != nullptr) siteProgress_->Poll();
  // The conditions for a backup change as the engine works, with no signal to follow, so they are
  // checked again on each tick.
  UpdateSiteActions();
}

// Closing may take two steps. If the engine has nothing to write, the window ends at once;
// otherwise the event is ignored, the ticks go on, and EndMainDialog finishes the closing later.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    // A second close request while the restore write waits: close at once. (When the main
    // controller stops answering, the engine closes without the write by itself.)
    connection_->engine().ClosePortNow();
    event->accept();
    done(0);
    return;
  }
  if (!connection_->engine().RequestProgramClose()) {
    // Step::kProgramClose ends the dialog once the controller has acknowledged the write.
    closing_ = true;
    event->ignore();
    return;
  }
  event->accept();
  done(0);
}

// The close event, the Enter key and EndMainDialog all end here, so this is where an opened copy
// is written back.
void MainWindow::done(int result) {
  if (connection_ && connection_->offline() != nullptr && !offlineFinished_) {
    // Set before the write, so that a second call of done neither writes the copy again nor
    // repeats the error.
    offlineFinished_ = true;
    const OfflineCopy::WriteBack back = connection_->FinishOffline();
    if (!back.ok) {
      // RunGui reads this after the window has closed and turns it into exit status 1.
      offlineWriteFailed_ = true;
      ShowError(back.error);
    }
  }
  QDialog::done(result);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // The OK command: the port closes and the program ends at once, without the final write.
    connection_->engine().ClosePortNow();
    // Stopped after the port is closed, so that no further tick runs the engine while the dialog
    // ends.
    ticks_->Stop();
    done(kIdOk);
    return;
  }
  // QDialog would take Escape as a rejection and close the window, so the key is swallowed.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

// Ends the dialog without going through closeEvent, so the engine is not asked again whether it
// may close.
void MainWindow::EndMainDialog(int result) {
  closing_ = false;
  ticks_->Stop();
  done(result);
}

// ---------------------------------------------------------------------------------------------
// The tree

void MainWindow::ApplyItem(QTreeWidgetItem* view, const TreeItem& item) {
  view->setText(0, QString::fromStdString(item.text));
  // An image number outside the list leaves the item's icon as it was.
  if (item.image >= 0 && item.image < images_.size()) view->setIcon(0, images_[item.image]);
}

// Parents must be inserted before their children: an item whose parent has no view yet is not
// shown and does not enter the map.
void MainWindow::OnItemInserted(TreeItemId id) {
  const TreeItem* item = connection_->tree().Item(id);
  if (item == nullptr) return;
  QTreeWidgetItem* view = nullptr;
  if (item->parent == kTreeRoot) {
    view = new QTreeWidgetItem(treeView_);
  } else {
    QTreeWidgetItem* parent = views_.value(item->parent, nullptr);
    if (parent == nullptr) return;
    view = new QTreeWidgetItem(parent);
  }
  // The id is the link back to the model; the selection handler and the health tips find their
  // item through it.
  view->setData(0, Qt::UserRole, QVariant::fromValue<quint32>(id));
  views_.insert(id, view);
  ApplyItem(view, *item);
}

void MainWindow::OnItemChanged(TreeItemId id) {
  const TreeItem* item = connection_->tree().Item(id);
  QTreeWidgetItem* view = views_.value(id, nullptr);
  if (item == nullptr || view == nullptr) return;
  ApplyItem(view, *item);
  // A readdressed device that is selected shows its new text, and the buttons act on its new
  // address.
  if (treeView_->currentItem() == view || id == selection_.item) {
    ui::Control<QLineEdit>(this, kEditSelection)->setText(QString::fromStdString(item->text));
    // The selection is decoded again only when the address differs, for example when device 5
    // becomes 7. After a mere change of text the decoded fields stay as they were.
    if (ItemAddress(item->data) != selection_.address)
      selection_ = connection_->tree().SelectionOf(id);
  }
}

void MainWindow::OnAllItemsDeleted() {
  // The map holds plain pointers to the view items that the next line deletes, so it is emptied
  // first.
  views_.clear();
  treeView_->clear();
  // Nothing is selected any more: no button may act on the items that are gone.
  selection_ = SelectionRecord{};
  for (int button : kCommandButtons) ui::Control<QWidget>(this, button)->setEnabled(false);
  ui::Control<QLineEdit>(this, kEditSelection)->setText(QStringLiteral("Элемент не выбран"));
}

// The group comes from the raw item data, the other fields from the decoded selection. The
// enabling of the buttons and the commands both use this target, so they agree on what is
// selected.
CommandTarget MainWindow::Target() const {
  return CommandTarget{selection_.address, selection_.typeCode, selection_.level,
                       selection_.group,   selection_.number,   ItemGroup(selection_.itemData)};
}

// Decodes the new item, then lets the plan decide which command buttons are on and how they are
// captioned.
void MainWindow::OnSelectionChanged() {
  QTreeWidgetItem* current = treeView_->currentItem();
  // Clearing the tree leaves no current item; OnAllItemsDeleted resets the selection in that case.
  if (current == nullptr) return;
  const TreeItemId id = current->data(0, Qt::UserRole).value<quint32>();
  selection_ = connection_->tree().SelectionOf(id);
  ui::Control<QLineEdit>(this, kEditSelection)->setText(QString::fromStdString(selection_.text));
  // All are switched off first, so a button that the plan does not name cannot stay on from the
  // previous item.
  for (int button : kCommandButtons) ui::Control<QWidget>(this, button)->setEnabled(false);
  Session& s = connection_->session();
  // The session gets the address before the plan is made, because the plan is worked out from the
  // session.
  s.selection.address = selection_.address;
  const ButtonPlan plan = PlanCommandButtons(s, Target());
  // The captions are views without a closing zero byte, so their length is passed along.
  for (const auto& [button, caption] : plan.captions)
    ui::Control<QPushButton>(this, button)
        ->setText(QString::fromUtf8(caption.data(), static_cast<int>(caption.size())));
  for (int button : plan.enabled) ui::Control<QWidget>(this, button)->setEnabled(true);
}

void MainWindow::OnCommand(int button) {
  PressCommandButton(connection_->engine(), button, Target());
}

// Chooses the dialog by the selected level first and the device type second, so a sensor item gets
// the sensor dialog whatever its device is.
void MainWindow::OnSettings() {
  Session& s = connection_->session();
  if (s.devices[selection_.address].presence == 0) return;
  // The item's text and ItemData as they are now (a sensor dialog may have changed them); the
  // decoded fields stay as the selection change left them.
  if (const TreeItem* item = connection_->tree().Item(selection_.item)) {
    selection_.text = item->text;
    selection_.itemData = item->data;
  }
  if (selection_.level & kLevelSensor) {
    SensorDialog dialog(ui_, connection_->sensorParams(), &connection_->tree(), selection_, this);
    ui_.host.RunModal(dialog);
    // The dialog may have changed the item in the tree, so the selection is decoded again and the
    // next command acts on the new data.
    if (dialog.lastResult() && dialog.lastResult()->treeUpdate)
      selection_ = connection_->tree().SelectionOf(selection_.item);
    return;
  }
  switch (s.devices[selection_.address].type) {
    case kTypeZ90: {
      ControllerDialog dialog(ui_, connection_->controllerParams(), connection_->z90Images(),
                              selection_.address, this);
      // The opener below captures this copy, so it stays with the controller the dialog was opened
      // for, even if the selection changes.
      const uint8_t controller = selection_.address;
      ControllerDialogOpeners openers = EditorOpeners(
          ui_, {&connection_->engine(), &connection_->reactions(), &connection_->tree()},
          controller);
      // The nested dialog gets the controller dialog's widget as its owner, not the main window,
      // so it stays on top of the dialog that opened it.
      openers.taskBinding = [this, controller](QWidget* owner) {
        gsm::BindingDialog binding(ui_, connection_->gsm().bindings(), controller, owner);
        ui_.host.RunModal(binding);
      };
      dialog.SetOpeners(std::move(openers));
      ui_.host.RunModal(dialog);
      // The tamper buttons are adjusted only if the dialog left a result; without one they stay as
      // the selection's plan set them.
      if (const auto& result = dialog.lastResult()) {
        if (result->tamperButtonsEnabled)
          ui::EnableControls(this, {kButtonTamperArm, kButtonTamperDisarm});
        else
          ui::DisableControls(this, {kButtonTamperArm, kButtonTamperDisarm});
      }
      break;
    }
    case kTypeGsm: {
      gsm::TaskListDialog dialog(ui_, connection_->gsm(), connection_->gsmImages(),
                                 selection_.address, this);
      ui_.host.RunModal(dialog);
      break;
    }
    case kTypePu70: {
      ConsoleDialog dialog(ui_, connection_->consoleParams(), connection_->tree(),
                           selection_.address, this);
      ui_.host.RunModal(dialog);
      break;
    }
    // Other device types have no settings dialog, so the button does nothing for them.
    default:
      break;
  }
}

void MainWindow::OnKeys() {
  // For a Z90 (its item or one of its sensors), and only while it answers.
  const DeviceEntry& device = connection_->session().devices[selection_.address];
  if (device.presence == 0 || device.type != kTypeZ90) return;
  RunKeyDialog(ui_, connection_->keys(), selection_.address, this);
}

void MainWindow::OnEvents() { eventViewer_->Open(); }

// ---------------------------------------------------------------------------------------------
// EngineUi

void MainWindow::ShowError(std::string_view text) {
  // The view need not end in a zero byte, so its length is passed.
  ui_.host.ShowError(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}
// The port icons: the open port's, or the failed one's with the reason as its tip.
void MainWindow::OnPortOpened() {
  ui::HideControls(this, {kIconPortFailed});
  ui::ShowControls(this, {kIconPortOpen});
}
void MainWindow::OnPortOpenFailed(std::string_view reason) {
  // The two icons exclude each other: showing one hides the other, here and in OnPortOpened.
  ui::HideControls(this, {kIconPortOpen});
  ui::ShowControls(this, {kIconPortFailed});
  ui::Control<QLabel>(this, kIconPortFailed)
      ->setToolTip(QString::fromUtf8(reason.data(), static_cast<int>(reason.size())));
}
void MainWindow::OnPortClosed() {
  ui::DisableControls(this, {kTree, kEditSelection});
  ui::HideControls(this, {kIconPortOpen});
}
// Unlike OnPortClosed, this leaves the tree and the selection field usable.
void MainWindow::OnPortReleased() { ui::HideControls(this, {kIconPortOpen}); }
// While the search runs, the tree, the selection and the port stay as they are.
void MainWindow::OnSearchStarted() {
  ui::DisableControls(this, {kTree, kEditSelection, kComboPort, kButtonCom, kButtonConfigure});
}
void MainWindow::OnSearchFinished() {
  // The settings button is not switched on here; the plan of the next selection change decides
  // about it.
  ui::EnableControls(this, {kTree, kEditSelection, kComboPort, kButtonCom});
}

bool MainWindow::WriteIndicatorOpen() const { return writeIndicator_->IsOpen(); }
void MainWindow::OpenWriteIndicator() { writeIndicator_->Open(); }
void MainWindow::CloseWriteIndicator() { writeIndicator_->Close(); }

void MainWindow::OpenSearchDialog() { searchDialog_->Open(); }
void MainWindow::StepSearchProgress() { searchDialog_->StepProgress(); }
void MainWindow::ShowReadingLabel(bool shown) { searchDialog_->ShowReadingLabel(shown); }
void MainWindow::CloseSearchDialog() {
  // The destructor drops the search dialog before the connection, so a call that comes while the
  // connection closes finds no dialog.
  if (searchDialog_) searchDialog_->Close();
}

}  // namespace tvm

// ---------------------------------------------------------------------------------------------
// The menu bar and the site backup

namespace tvm {

namespace {

// Gives 19 characters, such as "2026-12-31T09:00:00", which fit the buffer together with the
// closing zero.
std::string CreatedText(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

QString SiteCaption() { return QStringLiteral("Резервная копия объекта"); }

// A path from the folder dialog (or the tour) as the file system takes it.
std::string FolderPath(const QString& folder) { return QFile::encodeName(folder).toStdString(); }

}  // namespace

void MainWindow::BuildMenuBar() {
  // Set in code as the top layout's menu bar, so that the form stays as it is.
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName(QStringLiteral("menuBar"));
  siteMenu_ = menuBar_->addMenu(QStringLiteral("&Объект"));
  siteMenu_->setObjectName(QStringLiteral("siteMenu"));
  siteMenu_->setProperty(ui::kDialogNumberProperty, kSiteMenu);
  backupAction_ = siteMenu_->addAction(QStringLiteral("&Сохранить копию объекта…"), this,
                                       [this] { BackupSite(); });
  compareAction_ = siteMenu_->addAction(QStringLiteral("С&равнить с копией…"), this,
                                        [this] { CompareWithSite(); });
  restoreAction_ = siteMenu_->addAction(QStringLiteral("&Восстановить из копии…"), this,
                                        [this] { RestoreFromSite(); });
  QMenu* windows = menuBar_->addMenu(QStringLiteral("О&кна"));
  windows->setObjectName(QStringLiteral("windowsMenu"));
  windows->addAction(QStringLiteral("&Состояние линии"), this, [this] { OpenLineHealth(); });
  // Checked once more as the menu opens, so that it does not show the state of the last tick.
  connect(siteMenu_, &QMenu::aboutToShow, this, [this] { UpdateSiteActions(); });
  layout()->setMenuBar(menuBar_);
  UpdateSiteActions();
}

// Tells whether a backup, comparison or restore may start now. The transfer entry points ask it
// again themselves instead of relying on the state of the menu.
bool MainWindow::SiteReady() const {
  if (siteBusy_ || closing_ || !connection_->PortOpen()) return false;
  // The search is over and no device's first reading waits or runs; the jobs of the bus's
  // ordinary polling (events, states) may be under way: the reading queues behind them.
  const Session& s = connection_->session();
  if (!s.treeEnabled || s.pendingDeviceLoads != 0) return false;
  const FirstReadings& readings = connection_->engine().firstReadings();
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256. Address
  // 0 is left out.
  for (int a = 1; a < 256; ++a) {
    const ReadingState state = readings.StateOf(static_cast<uint8_t>(a));
    if (state == ReadingState::kWaiting || state == ReadingState::kRunning) return false;
  }
  return true;
}

void MainWindow::UpdateSiteActions() {
  // The tick source is armed before BuildMenuBar makes the actions, and OnTick calls this method.
  if (backupAction_ == nullptr) return;
  const bool ready = SiteReady();
  for (QAction* action : {backupAction_, compareAction_, restoreAction_})
    if (action->isEnabled() != ready) action->setEnabled(ready);
}

int MainWindow::CurrentYear() { return connection_->engine().clock().LocalNow().year; }

// Cancelling and an empty name both give nullopt. A folder that was chosen becomes the starting
// point of the next question, whichever of the three actions asks it.
std::optional<QString> MainWindow::AskSiteFolder() {
  ui::FileRequest request;
  request.folder = true;
  request.initial = siteFolder_;
  std::optional<QString> folder = ui_.host.AskFileName(request);
  if (folder && !folder->isEmpty()) siteFolder_ = *folder;
  return folder && !folder->isEmpty() ? folder : std::nullopt;
}

// Readiness is checked before the question and again in BackupSiteTo, because the bus goes on
// working while the folder dialog is open and the port may close meanwhile. The other two actions
// do the same.
void MainWindow::BackupSite() {
  if (!SiteReady()) return;
  if (const std::optional<QString> folder = AskSiteFolder()) BackupSiteTo(*folder);
}

void MainWindow::CompareWithSite() {
  if (!SiteReady()) return;
  if (const std::optional<QString> folder = AskSiteFolder()) CompareWithSiteAt(*folder);
}

void MainWindow::RestoreFromSite() {
  if (!SiteReady()) return;
  if (const std::optional<QString> folder = AskSiteFolder()) RestoreFromSiteAt(*folder);
}

// Reads the listed devices behind a modal progress dialog. The caller gets true and the devices,
// or false with `out` untouched; failures have been shown by then, and cancelling is silent.
bool MainWindow::ReadSiteDevices(const std::vector<std::pair<uint8_t, uint8_t>>& devices,
                                 const QString& title, std::vector<site::SiteDevice>& out,
                                 const std::vector<site::SiteDevice>* expected) {
  site::SiteReader reader(connection_->engine(), connection_->keys());
  SiteProgressDialog dialog(title, this);
  bool portLost = false;
  dialog.SetWork(
      [&] {
        // Without the port the reader could not finish, so it is cancelled and the work reported
        // as over. The flag lets the code after the dialog tell this from an ordinary end.
        if (!connection_->PortOpen()) {
          portLost = true;
          reader.Cancel();
          return true;
        }
        reader.Poll();
        return reader.done();
      },
      [&] { reader.Cancel(); });
  reader.Start(
      devices,
      [&](const site::TransferProgress& p) { dialog.ShowProgress(p, QStringLiteral("прочитано")); },
      expected);
  // From here OnTick polls the dialog. Both fields are set only around the modal run, and the busy
  // flag keeps the menu actions off during it.
  siteProgress_ = &dialog;
  siteBusy_ = true;
  UpdateSiteActions();
  const int result = ui_.host.RunModal(dialog);
  // Cleared as soon as the dialog ends, because the next tick would otherwise poll a local object
  // that is gone.
  siteProgress_ = nullptr;
  siteBusy_ = false;
  // A dialog closed early can leave the reader at work, and it must not go on once this method
  // returns.
  if (!reader.done()) reader.Cancel();
  UpdateSiteActions();
  if (result != QDialog::Accepted) return false;  // cancelled: nothing is kept
  if (portLost) {
    const std::string& lost = connection_->engine().lostReason();
    ShowError(lost.empty() ? std::string("Порт закрыт: устройства не прочитаны")
                           : "Порт закрыт: " + lost);
    return false;
  }
  if (!reader.ok()) {
    ShowError(reader.error());
    return false;
  }
  out = std::move(reader.devices());
  return true;
}

bool MainWindow::ReadSite(const QString& title, site::SiteSnapshot& snapshot,
                          const std::vector<site::SiteDevice>* expected) {
  snapshot.program = cli::ProgramAndVersion();
  snapshot.created = CreatedText(connection_->engine().clock().LocalNow());
  // An unknown number leaves the port empty, an opened copy is named by its folder, and a real
  // port by its device.
  const PortEntry* entry = connection_->ports().ForNumber(PortNumber());
  snapshot.port = entry == nullptr                                ? std::string()
                  : entry->device == PortCatalog::kOfflineDevice ? offlineDir_
                                                                 : entry->device;
  const auto devices = site::BackedUpDevices(connection_->session());
  if (devices.empty()) {
    ShowError("Ни одно устройство на шине не ответило");
    return false;
  }
  return ReadSiteDevices(devices, title, snapshot.devices, expected);
}

void MainWindow::BackupSiteTo(const QString& folder) {
  if (!SiteReady()) return;
  const std::string dir = FolderPath(folder);
  namespace fs = std::filesystem;
  // A folder that cannot take a backup is refused before the bus is read; a backup there is
  // replaced only after a Yes, an empty folder (made in the folder dialog) without a question.
  bool replace = false;
  std::error_code ec;
  // The link itself is tested, not its target, so a link that leads nowhere also counts as
  // existing and goes through the checks.
  if (fs::exists(fs::symlink_status(dir, ec))) {
    if (const std::string refused = site::FolderRefusal(dir, true); !refused.empty()) {
      ShowError(refused);
      return;
    }
    // If the folder cannot be examined, is_empty gives false, so the question is asked rather than
    // skipped.
    if (!fs::is_empty(dir, ec) &&
        !ui_.host.AskYesNo(QStringLiteral("В папке «%1» уже есть резервная копия. Заменить её?")
                               .arg(folder),
                           QStringLiteral("Внимание"), ui::BoxIcon::kWarning))
      return;
    // Set for an empty folder too, since the folder itself already exists.
    replace = true;
  }
  site::SiteSnapshot snapshot;
  if (!ReadSite(QStringLiteral("Сохранение копии объекта"), snapshot)) return;
  const site::FolderWrite written =
      site::WriteSiteFolder(dir, snapshot, replace, CurrentYear());
  if (!written.ok) {
    ShowError("Резервная копия не записана: " + written.error);
    return;
  }
  ui_.host.MessageBox(QStringLiteral("Резервная копия записана в «%1»: устройств %2")
                          .arg(folder)
                          .arg(snapshot.devices.size()),
                      SiteCaption(), ui::BoxIcon::kInformation, ui::BoxButtons::kOk);
}

void MainWindow::CompareWithSiteAt(const QString& folder) {
  if (!SiteReady()) return;
  // The folder is read before the bus, so a bad copy is reported at once and not after a long
  // reading.
  const site::FolderRead read = site::ReadSiteFolder(FolderPath(folder));
  if (!read.snapshot) {
    ShowError(read.error);
    return;
  }
  site::SiteSnapshot live;
  // The backup is what the bus is expected to hold: a verified chunk read equal to it needs no
  // second read.
  if (!ReadSite(QStringLiteral("Сравнение с копией"), live, &read.snapshot->devices)) return;
  const site::SiteDiff diff = site::DiffSnapshots(*read.snapshot, live, CurrentYear());
  SiteDiffDialog dialog(folder, diff, this);
  ui_.host.RunModal(dialog);
}

// Compares the copy with the bus, lets the user choose among the devices, and writes only what
// differs. Nothing is written before the dialog is accepted.
void MainWindow::RestoreFromSiteAt(const QString& folder) {
  if (!SiteReady()) return;
  const site::FolderRead read = site::ReadSiteFolder(FolderPath(folder));
  if (!read.snapshot) {
    ShowError(read.error);
    return;
  }
  const Session& session = connection_->session();
  // Each device of the backup goes to its address, where a device of its type must be.
  std::vector<RestoreRow> rows;
  std::vector<std::pair<uint8_t, uint8_t>> toRead;
  // Maps each device read to its row. With 5, 9 and 10 in the copy and 9 absent from the bus, this
  // holds 0 and 2, so live[1] is device 10 and belongs to rows[2].
  std::vector<size_t> readRows;
  for (const site::SiteDevice& d : read.snapshot->devices) {
    RestoreRow row;
    row.diff.address = d.address;
    row.diff.type = d.type;
    row.diff.label = site::DeviceLabel(d.address, d.type);
    const uint8_t found = session.devices[d.address].type;
    if (found != d.type) {
      row.why = found == kTypeNone
                    ? std::string("на шине нет")
                    : "по этому адресу на шине " + site::DeviceLabel(d.address, found);
    } else {
      row.writable = true;
      toRead.emplace_back(d.address, d.type);
      // The row is appended below, so the present size is the index it will get.
      readRows.push_back(rows.size());
    }
    rows.push_back(std::move(row));
  }
  std::vector<site::SiteDevice> expected;
  for (size_t r : readRows) expected.push_back(read.snapshot->devices[r]);
  std::vector<site::SiteDevice> live;
  // With no matching device the bus is not read, but the dialog still opens and shows why each row
  // cannot be written.
  if (!toRead.empty() &&
      !ReadSiteDevices(toRead, QStringLiteral("Восстановление из копии"), live, &expected))
    return;
  const int year = CurrentYear();
  // One plan for each row, so the dialog's row numbers index it directly; rows that were not read
  // keep an empty plan.
  std::vector<site::RestorePlan> plans(rows.size());
  for (size_t i = 0; i < live.size(); ++i) {
    const size_t r = readRows[i];
    site::RestorePlan plan =
        site::PlanRestore(read.snapshot->devices[r], live[i], session.gsmModuleAddress);
    // The difference is taken against the plan's target and not the copy itself, so the user sees
    // what the bus would hold after the restore.
    rows[r].diff = site::DiffDevices(live[i], plan.target, year);
    rows[r].notWritten = plan.notWritten;
    rows[r].differs = !plan.chunks.empty() || plan.keys;
    plans[r] = std::move(plan);
  }
  SiteRestoreDialog dialog(folder, std::move(rows), ui_.host, this);
  if (ui_.host.RunModal(dialog) != QDialog::Accepted) return;
  std::vector<site::RestorePlan> chosen;
  // A checked device that already matches has neither chunks nor keys to write, so it is left out.
  for (size_t i : dialog.Checked())
    if (!plans[i].chunks.empty() || plans[i].keys) chosen.push_back(std::move(plans[i]));
  if (!chosen.empty()) WriteSitePlans(chosen);
}

// Writes the plans one after another with a single writer behind one progress dialog, and stops at
// the first failure, a lost port or a cancel. The closing message is put together from how far it
// got.
void MainWindow::WriteSitePlans(const std::vector<site::RestorePlan>& plans) {
  // The port may have closed while the restore dialog was open.
  if (!connection_->PortOpen()) {
    ShowError("Порт закрыт: ничего не записано");
    return;
  }
  site::SiteWriter writer(connection_->engine(), connection_->keys());
  SiteProgressDialog dialog(QStringLiteral("Восстановление из копии"), this);
  // The device being written. After the dialog it tells the outcome: equal to the number of plans
  // means all were written, anything less is where the work stopped.
  size_t index = 0;
  bool portLost = false;
  std::vector<std::string> written;  // what each device finished got
  auto label = [&](size_t i) {
    return site::DeviceLabel(plans[i].target.address, plans[i].target.type);
  };
  auto start = [&] {
    const site::RestorePlan& plan = plans[index];
    writer.Start(plan, [&](const site::TransferProgress& p) {
      // The writer knows only its own device, so the position among all the plans is put in here:
      // index 1 of 3 plans is shown as device 2 of 3.
      site::TransferProgress shown = p;
      shown.device = static_cast<int>(index) + 1;
      shown.devices = static_cast<int>(plans.size());
      dialog.ShowProgress(shown, QStringLiteral("записано"));
    });
    dialog.ShowProgress({static_cast<int>(index) + 1, static_cast<int>(plans.size()),
                         plan.target.address, plan.target.type, 0},
                        QStringLiteral("записано"));
  };
  dialog.SetWork(
      [&] {
        if (!connection_->PortOpen()) {
          portLost = true;
          writer.Cancel();
          return true;
        }
        writer.Poll();
        // Three ways on: still busy, so wait for the next poll; failed, so end with index on the
        // failed device; or finished, so note the device and start the next.
        if (!writer.done()) return false;
        if (!writer.ok()) return true;
        const site::RestorePlan& plan = plans[index];
        written.push_back(label(index) + ": кусков памяти " + std::to_string(plan.chunks.size()) +
                          " из " + std::to_string(plan.chunksInAll) +
                          (plan.keys ? ", таблица ключей" : ""));
        // Counted up only after the device is noted as written, so index equals the number of
        // entries in `written`.
        if (++index == plans.size()) return true;
        start();
        return false;
      },
      [&] { writer.Cancel(); });
  // The first plan is started before the dialog runs, because the work function polls the writer
  // from its first call.
  start();
  siteProgress_ = &dialog;
  siteBusy_ = true;
  UpdateSiteActions();
  ui_.host.RunModal(dialog);
  siteProgress_ = nullptr;
  siteBusy_ = false;
  if (!writer.done()) writer.Cancel();
  UpdateSiteActions();

  std::string done;
  // Each entry brings its own line break in front, so the text can follow a heading directly in
  // both messages below.
  for (const std::string& line : written) done += "\n" + line;
  if (index == plans.size()) {
    ui_.host.MessageBox(ui::Utf8("Восстановлено. Записано:" + done), SiteCaption(),
                        ui::BoxIcon::kInformation, ui::BoxButtons::kOk);
    return;
  }
  // Stopped on plans[index]: what of it may be partly written, and what was not begun.
  std::string text = portLost ? std::string("Порт закрыт") : writer.error();
  text += "\nВосстановление прервано на " + label(index);
  // Chunks that were sent but not confirmed may or may not have reached the device, so they are
  // named as possibly written in part.
  const std::vector<site::WriteChunk> partly = writer.Unconfirmed();
  if (!partly.empty() || writer.keysPartial()) {
    text += "; могли быть записаны частично: ";
    if (!partly.empty()) text += site::ChunkRangesText(plans[index].target.type, partly);
    // The comma appears only when chunk ranges stand before it.
    if (writer.keysPartial()) text += std::string(partly.empty() ? "" : ", ") + "таблица ключей";
  }
  if (index + 1 < plans.size()) {
    text += "\nНе записаны:";
    // Starts after the interrupted device, which has been named above.
    for (size_t i = index + 1; i < plans.size(); ++i) text += " " + label(i);
  }
  if (!written.empty()) text += "\nЗаписаны полностью:" + done;
  ShowError(text);
}

}  // namespace tvm
