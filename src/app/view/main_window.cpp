#include "app/view/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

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
#include "tree/health_tip.h"
#include "tree/view/tree_images.h"
#include "ui/controls.h"
#include "ui/notify.h"
#include "ui_main_window.h"

namespace tvm {

namespace {

constexpr int kFirstPortNumber = 1;
constexpr int kLastPortNumber = 49;
constexpr int kEngineStartMs = 10;
constexpr int kIdOk = 1;

// The line next to the port: fast mode (with its search wait) and verification, when on.
QString BusModeText(const MainWindowOptions& options) {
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

MainWindow::MainWindow(ui::UiContext& ui, const MainWindowOptions& options, QWidget* parent)
    : QDialog(parent), ui_(ui) {
  auto onTick = [this] { OnTick(); };
  if (options.makeTicks)
    ticks_ = options.makeTicks(onTick);
  else
    ticks_ = std::make_unique<ui::QtTickSource>(onTick);
  ui::LoadTemplate<Ui::MainWindow>(this);
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowIcon(ApplicationIcon());
  treeView_ = ui::Control<QTreeWidget>(this, kTree);
  // The tree's one column as wide as its widest item: a long text scrolls, it is never cut.
  treeView_->header()->setStretchLastSection(false);
  treeView_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

  // The port numbers 1 to 49; the first (or the one asked for) selected.
  auto* combo = ui::Control<QComboBox>(this, kComboPort);
  for (int n = kFirstPortNumber; n <= kLastPortNumber; ++n) combo->addItem(QString::number(n));
  // The connection: session, device table, engine, tree model, ports.
  std::unique_ptr<OfflineCopy> offline;
  if (!options.offlineDir.empty()) {
    std::string error;
    offline = OfflineCopy::Open(options.offlineDir, error);
    if (!offline) ShowError(error);
  }
  const bool offered = offline != nullptr;
  connection_ = std::make_unique<AppConnection>(*ticks_, *this, options.ports, options.fixedBus,
                                                std::move(offline));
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
  for (int n = kFirstPortNumber; n <= kLastPortNumber; ++n)
    combo->setItemData(n - 1, QString::fromStdString(connection_->ports().Describe(n)),
                       Qt::ToolTipRole);
  // A backup asked for on the command line is the port the window starts with.
  const int initial = offered ? connection_->ports().NumberOf(PortCatalog::kOfflineDevice)
                              : options.initialPortNumber;
  combo->setCurrentIndex(std::clamp(initial, kFirstPortNumber, kLastPortNumber) -
                         kFirstPortNumber);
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
  const int portIcon = std::max(24, line * 3 / 2);
  ui::Control<QLabel>(this, kIconPortOpen)->setPixmap(PortOpenIcon(portIcon));
  ui::Control<QLabel>(this, kIconPortFailed)->setPixmap(PortFailedIcon(portIcon));

  ui::OnUserClick(ui::Control<QPushButton>(this, kButtonCom), [this] { OnComButton(); });
  ui::OnUserSelect(combo, [this](int index) { OnPortPicked(index); });
  connect(treeView_, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
  for (int button : kCommandButtons) {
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
}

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

void MainWindow::UpdateHealthTips() {
  const LineHealth& health = connection_->engine().lineHealth();
  const int64_t nowUs = connection_->engine().clock().MonotonicUs();
  for (int i = 0; i < treeView_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* view = treeView_->topLevelItem(i);
    const TreeItem* item = connection_->tree().Item(view->data(0, Qt::UserRole).value<quint32>());
    if (item == nullptr) continue;
    const QString tip =
        QString::fromStdString(DeviceHealthTip(health, ItemAddress(item->data), nowUs));
    if (view->toolTip(0) != tip) view->setToolTip(0, tip);
  }
}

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
  connection_->engine().Tick();
  // A save or load of a memory image is watched here too, so that it ends cleanly even when
  // its dialog was closed before the controller stopped answering.
  connection_->z90Images().Poll();
  connection_->gsmImages().Poll();
  connection_->keys().Poll();
}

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

void MainWindow::done(int result) {
  if (connection_ && connection_->offline() != nullptr && !offlineFinished_) {
    offlineFinished_ = true;
    const OfflineCopy::WriteBack back = connection_->FinishOffline();
    if (!back.ok) {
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
    ticks_->Stop();
    done(kIdOk);
    return;
  }
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void MainWindow::EndMainDialog(int result) {
  closing_ = false;
  ticks_->Stop();
  done(result);
}

// ---------------------------------------------------------------------------------------------
// The tree

void MainWindow::ApplyItem(QTreeWidgetItem* view, const TreeItem& item) {
  view->setText(0, QString::fromStdString(item.text));
  if (item.image >= 0 && item.image < images_.size()) view->setIcon(0, images_[item.image]);
}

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
    if (ItemAddress(item->data) != selection_.address)
      selection_ = connection_->tree().SelectionOf(id);
  }
}

void MainWindow::OnAllItemsDeleted() {
  views_.clear();
  treeView_->clear();
  // Nothing is selected any more: no button may act on the items that are gone.
  selection_ = SelectionRecord{};
  for (int button : kCommandButtons) ui::Control<QWidget>(this, button)->setEnabled(false);
  ui::Control<QLineEdit>(this, kEditSelection)->setText(QStringLiteral("Элемент не выбран"));
}

CommandTarget MainWindow::Target() const {
  return CommandTarget{selection_.address, selection_.typeCode, selection_.level,
                       selection_.group,   selection_.number,   ItemGroup(selection_.itemData)};
}

void MainWindow::OnSelectionChanged() {
  QTreeWidgetItem* current = treeView_->currentItem();
  if (current == nullptr) return;
  const TreeItemId id = current->data(0, Qt::UserRole).value<quint32>();
  selection_ = connection_->tree().SelectionOf(id);
  ui::Control<QLineEdit>(this, kEditSelection)->setText(QString::fromStdString(selection_.text));
  for (int button : kCommandButtons) ui::Control<QWidget>(this, button)->setEnabled(false);
  Session& s = connection_->session();
  s.selection.address = selection_.address;
  const ButtonPlan plan = PlanCommandButtons(s, Target());
  for (const auto& [button, caption] : plan.captions)
    ui::Control<QPushButton>(this, button)
        ->setText(QString::fromUtf8(caption.data(), static_cast<int>(caption.size())));
  for (int button : plan.enabled) ui::Control<QWidget>(this, button)->setEnabled(true);
}

void MainWindow::OnCommand(int button) {
  PressCommandButton(connection_->engine(), button, Target());
}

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
    if (dialog.lastResult() && dialog.lastResult()->treeUpdate)
      selection_ = connection_->tree().SelectionOf(selection_.item);
    return;
  }
  switch (s.devices[selection_.address].type) {
    case kTypeZ90: {
      ControllerDialog dialog(ui_, connection_->controllerParams(), connection_->z90Images(),
                              selection_.address, this);
      const uint8_t controller = selection_.address;
      ControllerDialogOpeners openers = EditorOpeners(
          ui_, {&connection_->engine(), &connection_->reactions(), &connection_->tree()},
          controller);
      openers.taskBinding = [this, controller](QWidget* owner) {
        gsm::BindingDialog binding(ui_, connection_->gsm().bindings(), controller, owner);
        ui_.host.RunModal(binding);
      };
      dialog.SetOpeners(std::move(openers));
      ui_.host.RunModal(dialog);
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
  ui_.host.ShowError(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}
// The port icons: the open port's, or the failed one's with the reason as its tip.
void MainWindow::OnPortOpened() {
  ui::HideControls(this, {kIconPortFailed});
  ui::ShowControls(this, {kIconPortOpen});
}
void MainWindow::OnPortOpenFailed(std::string_view reason) {
  ui::HideControls(this, {kIconPortOpen});
  ui::ShowControls(this, {kIconPortFailed});
  ui::Control<QLabel>(this, kIconPortFailed)
      ->setToolTip(QString::fromUtf8(reason.data(), static_cast<int>(reason.size())));
}
void MainWindow::OnPortClosed() {
  ui::DisableControls(this, {kTree, kEditSelection});
  ui::HideControls(this, {kIconPortOpen});
}
void MainWindow::OnPortReleased() { ui::HideControls(this, {kIconPortOpen}); }
// While the search runs, the tree, the selection and the port stay as they are.
void MainWindow::OnSearchStarted() {
  ui::DisableControls(this, {kTree, kEditSelection, kComboPort, kButtonCom, kButtonConfigure});
}
void MainWindow::OnSearchFinished() {
  ui::EnableControls(this, {kTree, kEditSelection, kComboPort, kButtonCom});
}

bool MainWindow::WriteIndicatorOpen() const { return writeIndicator_->IsOpen(); }
void MainWindow::OpenWriteIndicator() { writeIndicator_->Open(); }
void MainWindow::CloseWriteIndicator() { writeIndicator_->Close(); }

void MainWindow::OpenSearchDialog() { searchDialog_->Open(); }
void MainWindow::StepSearchProgress() { searchDialog_->StepProgress(); }
void MainWindow::ShowReadingLabel(bool shown) { searchDialog_->ShowReadingLabel(shown); }
void MainWindow::CloseSearchDialog() {
  if (searchDialog_) searchDialog_->Close();
}

}  // namespace tvm
