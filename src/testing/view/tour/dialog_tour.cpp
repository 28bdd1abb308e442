#include "testing/view/tour/dialog_tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "app/commands.h"
#include "app/view/main_window.h"
#include "engine/engine_ui.h"
#include "engine/view/event_viewer.h"
#include "engine/view/line_health_window.h"
#include "site/view/site_dialogs.h"
#include "testing/view/fit_check.h"
#include "ui/controls.h"

namespace tvm {

// ---------------------------------------------------------------------------------------------
// The table: one row per dialog, in the order the tour opens them. The demo bus has a Z90 at 5,
// a Z7100 at 20, a Z7200 at 30, a GSM module at 12 and a PU70 at 40.

namespace {

constexpr int kButtonEvents = 4132;  // "Просмотр событий"
// The controller dialog's buttons of the automation editors, and "Добавить" of the reactions.
constexpr int kButtonReactions = 4092;
constexpr int kButtonTimers = 4093;
constexpr int kButtonIntervalTimers = 4094;
constexpr int kButtonAddReaction = 4084;

const std::vector<TourRow>& Table() {
  static const std::vector<TourRow> rows = {
      {1002, "датчик дыма 5 контроллера Z90", {Select(SensorItem(5, 5)), Press(kButtonConfigure)}},
      {1003, "контроллер Z90", {Select(DeviceItem(5)), Press(kButtonConfigure)}},
      {1004,
       "таймеры контроллера Z90",
       {Select(DeviceItem(5)), Press(kButtonConfigure), Await(1003), Press(kButtonTimers)},
       true,
       300,
       ui::kIdCancel},
      {1005,
       "интервальные таймеры контроллера Z90",
       {Select(DeviceItem(5)), Press(kButtonConfigure), Await(1003), Press(kButtonIntervalTimers)},
       true,
       300,
       ui::kIdCancel},
      {1006,
       "реакции контроллера Z90",
       {Select(DeviceItem(5)), Press(kButtonConfigure), Await(1003), Press(kButtonReactions)},
       true,
       300,
       ui::kIdCancel},
      {1007,
       "событие и источник новой реакции",
       {Select(DeviceItem(5)), Press(kButtonConfigure), Await(1003), Press(kButtonReactions),
        Await(1006), Press(kButtonAddReaction)},
       true,
       300,
       ui::kIdCancel},
      // The demo Z90 presents an unknown key at its entry reader once the key dialog waits: the
      // picture shows it as a new key, selected.
      {1016,
       "ключи контроллера Z90",
       {Select(DeviceItem(5)), Press(kButtonKeys)},
       true,
       2500,
       ui::kIdCancel},
      // The viewer shows the events that come while it is open: the picture waits for the first
      // line (the demo Z90 records one every half minute or so).
      {1017,
       "просмотр событий",
       {Press(kButtonEvents)},
       true,
       300,
       0,
       false,
       kEventViewerList},
      {1019,
       "пульт PU70, группы Z7100",
       {Select(DeviceItem(40)), Press(kButtonConfigure), Await(1019), Pick(4140, "20")}},
      // OK in the controller dialog writes its parameters: the write indicator shows while the
      // write runs and closes by itself.
      {1014,
       "индикатор записи (OK в параметрах Z90)",
       {Select(DeviceItem(5)), Press(kButtonConfigure), Await(1003), Press(ui::kIdOk)},
       /*waitForReads=*/false,
       /*settleMs=*/0,
       /*closeButton=*/0,
       /*closesItself=*/true},
      // The Z90's bindings of events to GSM tasks ("SMS" in its controller dialog) and one
      // binding's event and source.
      {1020,
       "привязка задач GSM модуля (SMS в параметрах Z90)",
       {Select(DeviceItem(5)), Press(kButtonConfigure), Await(1003), Press(4150)}},
      {1021,
       "событие и источник первой привязки",
       {Select(DeviceItem(5)), Press(kButtonConfigure), Await(1003), Press(4150), Await(1020),
        SelectRow(4113, 0), Press(4135)}},
      // The GSM module at 12: its task list, a task's pairs, the choice of phone and text, the
      // number editor, the white list and the call test. The module's status is polled only
      // once the list's reads are done (a row can be selected then), one read per poll cycle.
      {1008, "задачи GSM модуля", {Select(DeviceItem(12)), Press(kButtonConfigure)}},
      {1012,
       "задача 1 GSM модуля",
       {Select(DeviceItem(12)), Press(kButtonConfigure), Await(1008), SelectRow(4133, 1),
        Press(4135)}},
      {1010,
       "выбор телефона и текста (Добавить в задаче 1)",
       {Select(DeviceItem(12)), Press(kButtonConfigure), Await(1008), SelectRow(4133, 1),
        Press(4135), Await(1012), Press(4084)}},
      {1011,
       "номер телефона (Добавить в выборе телефона)",
       {Select(DeviceItem(12)), Press(kButtonConfigure), Await(1008), SelectRow(4133, 1),
        Press(4135), Await(1012), Press(4084), Await(1010), Press(4136)}},
      {1009, "\"белый\" список GSM модуля",
       {Select(DeviceItem(12)), Press(kButtonConfigure), Await(1008), Press(4130)}},
      {1018,
       "тест GSM",
       {Select(DeviceItem(12)), Press(kButtonConfigure), Await(1008), SelectRow(4133, 0),
        Press(4127)},
       /*waitForReads=*/false,
       /*settleMs=*/3000},
      // The line's figures of the whole tour so far, the plot of its last ten minutes under them.
      {kLineHealthDialog,
       "состояние линии",
       {OpenLineHealthWindow()},
       /*waitForReads=*/true,
       /*settleMs=*/1500},
      // The site backup: the menu bar's "Объект", the reading of every device into a backup
      // folder of the tour's own (its window closes by itself, the outcome's box is
      // acknowledged), that backup compared with the bus, and the restore's choice of devices
      // (closed with "Отмена": nothing is written).
      {kSiteMenu, "меню «Объект»", {OpenMenu("Объект")}, /*waitForReads=*/false},
      {kSiteProgressDialog,
       "чтение устройств в копию объекта",
       {SiteWork(kSiteBackup, "site_backup")},
       /*waitForReads=*/false,
       /*settleMs=*/500,
       /*closeButton=*/0,
       /*closesItself=*/true},
      {kSiteDiffDialog,
       "сравнение с копией объекта",
       {SiteWork(kSiteCompare, "site_backup"), AwaitPast(kSiteProgressDialog)}},
      {kSiteRestoreDialog,
       "восстановление из копии объекта",
       {SiteWork(kSiteRestore, "site_backup"), AwaitPast(kSiteProgressDialog)},
       true,
       300,
       ui::kIdCancel},
      // COM closes the port (after the restore write) and opens it again: a new search, whose
      // dialog the engine closes when the search is over.
      {1013,
       "поиск (COM дважды)",
       {Press(kButtonCom), AwaitPortClosed(), Press(kButtonCom)},
       /*waitForReads=*/false,
       /*settleMs=*/1500,
       /*closeButton=*/0,
       /*closesItself=*/true},
  };
  return rows;
}

// Limits, so that a dialog that never opens or never fills cannot hold the tour.
constexpr int kTimerMs = 50;
constexpr qint64 kReadyLimitMs = 60000;
// The search of the whole bus and every first reading, before the first dialog.
constexpr qint64 kFirstReadyLimitMs = 180000;
constexpr qint64 kLinesLimitMs = 60000;
// After the tour is given up: how long the windows get to close before the program ends anyway.
constexpr int kQuitLimitMs = 15000;
constexpr qint64 kStepLimitMs = 15000;
constexpr qint64 kFillLimitMs = 20000;
constexpr qint64 kCloseLimitMs = 60000;

QElapsedTimer& TourClock() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock;
}

// A picture with more than one colour: a window that painted nothing is one flat colour.
bool HasContent(const QImage& image) {
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (image.pixel(x, y) != first) return true;
  return false;
}

}  // namespace

std::span<const TourRow> TourRows() { return Table(); }

// ---------------------------------------------------------------------------------------------
// The tour

DialogTour::DialogTour(MainWindow& window, QString dir, std::span<const TourRow> rows)
    : QObject(&window), window_(window), dir_(std::move(dir)), rows_(rows) {}

DialogTour::~DialogTour() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

void DialogTour::Start() {
  QDir().mkpath(dir_);
  qApp->installEventFilter(this);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  timer_->start(kTimerMs);
  Enter(Phase::kOpenPort);
}

qint64 DialogTour::Elapsed() const { return TourClock().elapsed() - phaseStartMs_; }

void DialogTour::Enter(Phase phase) {
  phase_ = phase;
  phaseStartMs_ = TourClock().elapsed();
}

bool DialogTour::Ready() const {
  const Session& s = const_cast<MainWindow&>(window_).connection().session();
  return s.treeEnabled && s.jobs.Empty() && s.pendingDeviceLoads == 0;
}

QWidget* DialogTour::ShownDialog(int number) const {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && ui::DialogNumber(w) == number) return w;
  return nullptr;
}

bool DialogTour::eventFilter(QObject* watched, QEvent* event) {
  if (phase_ != Phase::kAwaitTarget && phase_ != Phase::kFill && phase_ != Phase::kRoute)
    return false;
  if (row_ >= rows_.size()) return false;
  const TourRow& row = rows_[row_];
  if (!watched->isWidgetType() || ui::DialogNumber(watched) != row.dialog) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (!widget->isWindow() || pictureTaken_) return false;
  // A window that closes by itself may be gone before the next timer tick: it is taken as it
  // shows (when nothing is to be waited for) or as it hides.
  if (event->type() == QEvent::Show && !row.waitForReads && row.settleMs == 0) {
    target_ = widget;
    TakePicture(widget);
  } else if (event->type() == QEvent::Hide && (phase_ == Phase::kFill || target_ == widget)) {
    TakePicture(widget);
  }
  return false;
}

void DialogTour::CheckFitOf(QWidget* dialog, int number, const QString& what) {
  if (!fitCheck_) return;
  const QStringList problems = testing::DescribeFit(testing::CheckFit(*dialog));
  for (const QString& problem : problems) {
    const QString line = QStringLiteral("%1 (%2): %3").arg(number).arg(what, problem);
    failures_ << line;
    std::fprintf(stderr, "не помещается: %s\n", qPrintable(line));
  }
}

bool DialogTour::TakePicture(QWidget* dialog) {
  pictureTaken_ = true;
  const TourRow& row = rows_[row_];
  CheckFitOf(dialog, row.dialog, QString::fromUtf8(row.what));
  const QString path = QDir(dir_).filePath(QStringLiteral("dialog_%1.png").arg(row.dialog));
  const QImage image = dialog->grab().toImage();
  if (!HasContent(image)) {
    failures_
        << QStringLiteral("%1 (%2): окно пустое").arg(row.dialog).arg(QString::fromUtf8(row.what));
    return false;
  }
  if (!image.save(path)) {
    failures_ << QStringLiteral("%1 (%2): не удалось сохранить %3")
                     .arg(row.dialog)
                     .arg(QString::fromUtf8(row.what), path);
    return false;
  }
  std::fprintf(stderr, "tour: %s\n", qPrintable(path));
  return true;
}

void DialogTour::Note(const QString& failure) {
  failures_ << failure;
  std::fprintf(stderr, "окно не открылось: %s\n", qPrintable(failure));
}

void DialogTour::Fail(const QString& reason) {
  const TourRow& row = rows_[row_];
  Note(QStringLiteral("%1 (%2): %3").arg(row.dialog).arg(QString::fromUtf8(row.what), reason));
  CloseOpened();
  EndRow();
}

// The tour cannot go on: it says why and ends the program (exit status 1), its windows closed.
void DialogTour::Abort(const QString& reason) {
  failures_ << reason;
  std::fprintf(stderr, "обход окон прерван: %s\n", qPrintable(reason));
  Enter(Phase::kAborted);
  timer_->stop();
  qApp->removeEventFilter(this);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &window_ && w->isVisible()) w->close();
  window_.close();
  // A window that holds a loop of its own (a modal dialog, the close waiting for the restore
  // write) does not keep the program from ending.
  QTimer::singleShot(kQuitLimitMs, qApp, [] { QCoreApplication::exit(1); });
}

void DialogTour::CloseOpened() {
  if (target_) target_->close();
  for (auto it = opened_.rbegin(); it != opened_.rend(); ++it)
    if (*it && (*it)->isVisible()) (*it)->close();
}

void DialogTour::EndRow() {
  ++row_;
  Enter(Phase::kWaitReady);
}

void DialogTour::BeginRow() {
  action_ = 0;
  current_ = nullptr;
  opened_.clear();
  target_ = nullptr;
  pictureTaken_ = false;
  pressPending_ = false;
  readsDoneMs_ = -1;
  Enter(Phase::kRoute);
}

void DialogTour::StepRoute() {
  const TourRow& row = rows_[row_];
  if (pressPending_) return;  // the press runs on its own event; a modal dialog may hold it
  if (action_ >= row.route.size()) {
    Enter(Phase::kAwaitTarget);
    return;
  }
  const TourAction& a = row.route[action_];
  QWidget* window = current_ ? current_.data() : static_cast<QWidget*>(&window_);
  switch (a.kind) {
    case TourAction::kSelect: {
      auto* tree = ui::Control<QTreeWidget>(&window_, kTree);
      QTreeWidgetItem* found = nullptr;
      for (QTreeWidgetItemIterator it(tree); *it != nullptr && found == nullptr; ++it) {
        const TreeItemId id = (*it)->data(0, Qt::UserRole).value<quint32>();
        const SelectionRecord s = window_.connection().tree().SelectionOf(id);
        if (s.address != a.item.address || s.level != a.item.level) continue;
        if (a.item.level == kLevelSensor && s.number != a.item.number) continue;
        if (a.item.level == kLevelGroup && ItemGroup(s.itemData) != a.item.number) continue;
        found = *it;
      }
      if (found == nullptr) {
        Fail(QStringLiteral("в дереве нет элемента (адрес %1, уровень %2, номер %3)")
                 .arg(a.item.address)
                 .arg(a.item.level)
                 .arg(a.item.number));
        return;
      }
      tree->scrollToItem(found);
      tree->setCurrentItem(found);
      ++action_;
      return;
    }
    case TourAction::kPress: {
      auto* button = ui::TryControl<QAbstractButton>(window, a.number);
      if (button == nullptr || !button->isVisible()) {
        Fail(QStringLiteral("нет кнопки %1 в окне %2").arg(a.number).arg(window->objectName()));
        return;
      }
      if (!button->isEnabled()) {
        if (Elapsed() > kStepLimitMs) Fail(QStringLiteral("кнопка %1 недоступна").arg(a.number));
        return;
      }
      ++action_;
      Enter(Phase::kRoute);
      // Pressed from an event of its own: a modal dialog it opens runs its loop inside it, and
      // the tour's timer goes on meanwhile.
      pressPending_ = true;
      QTimer::singleShot(0, button, [this, button] {
        pressPending_ = false;
        button->click();
      });
      return;
    }
    case TourAction::kAwait: {
      if (QWidget* dialog = ShownDialog(a.number)) {
        opened_.emplace_back(dialog);
        current_ = dialog;
        ++action_;
        Enter(Phase::kRoute);
      } else if (Elapsed() > kStepLimitMs) {
        Fail(QStringLiteral("окно %1 на пути не открылось").arg(a.number));
      }
      return;
    }
    case TourAction::kPick: {
      auto* combo = ui::TryControl<QComboBox>(window, a.number);
      if (combo == nullptr) {
        Fail(QStringLiteral("нет списка %1 в окне %2").arg(a.number).arg(window->objectName()));
        return;
      }
      // The entries' texts as the user reads them, leading blanks left aside.
      int index = -1;
      for (int i = 0; combo->isEnabled() && index < 0 && i < combo->count(); ++i)
        if (combo->itemText(i).trimmed().startsWith(QString::fromUtf8(a.text))) index = i;
      if (index < 0) {
        if (Elapsed() > kStepLimitMs)
          Fail(QStringLiteral("в списке %1 нет доступной строки «%2»")
                   .arg(a.number)
                   .arg(QString::fromUtf8(a.text)));
        return;
      }
      combo->setCurrentIndex(index);
      Q_EMIT combo->activated(index);  // as the user's choice
      ++action_;
      Enter(Phase::kRoute);
      return;
    }
    case TourAction::kSelectRow: {
      // A row of a list: enabled once the dialog's reads have filled it.
      QWidget* list = ui::FindControl(window, a.number);
      auto* tree = qobject_cast<QTreeWidget*>(list);
      auto* box = qobject_cast<QListWidget*>(list);
      const int rows = tree ? tree->topLevelItemCount() : box ? box->count() : 0;
      if (list == nullptr || !list->isEnabled() || a.item.number >= rows) {
        if (Elapsed() > kStepLimitMs)
          Fail(QStringLiteral("в списке %1 нет строки %2").arg(a.number).arg(a.item.number));
        return;
      }
      if (tree) tree->setCurrentItem(tree->topLevelItem(a.item.number));
      if (box) box->setCurrentRow(a.item.number);
      ++action_;
      Enter(Phase::kRoute);
      return;
    }
    case TourAction::kOpenLineHealth: {
      ++action_;
      Enter(Phase::kRoute);
      window_.OpenLineHealth();
      return;
    }
    case TourAction::kOpenMenu: {
      QMenuBar* bar = window_.menuBar();
      QMenu* menu = nullptr;
      for (QAction* action : bar->actions())
        if (action->menu() != nullptr &&
            action->text().remove(QLatin1Char('&')) == QString::fromUtf8(a.text))
          menu = action->menu();
      if (menu == nullptr) {
        Fail(QStringLiteral("в строке меню нет меню «%1»").arg(QString::fromUtf8(a.text)));
        return;
      }
      ++action_;
      Enter(Phase::kRoute);
      bar->setActiveAction(menu->menuAction());
      return;
    }
    case TourAction::kSiteWork: {
      if (!window_.SiteReady()) {
        if (Elapsed() > kStepLimitMs) Fail(QStringLiteral("меню «Объект» недоступно"));
        return;
      }
      ++action_;
      Enter(Phase::kRoute);
      const QString folder = QDir(dir_).filePath(QString::fromUtf8(a.text));
      const int work = a.number;
      // From an event of its own, as a press: its windows run their loops inside it.
      pressPending_ = true;
      QTimer::singleShot(0, &window_, [this, folder, work] {
        pressPending_ = false;
        if (work == kSiteBackup) window_.BackupSiteTo(folder);
        if (work == kSiteCompare) window_.CompareWithSiteAt(folder);
        if (work == kSiteRestore) window_.RestoreFromSiteAt(folder);
      });
      return;
    }
    case TourAction::kAwaitPast: {
      if (ShownDialog(row.dialog) != nullptr) {
        ++action_;
        Enter(Phase::kRoute);
      } else if (Elapsed() > kCloseLimitMs) {
        Fail(QStringLiteral("окно %1 не сменилось окном %2").arg(a.number).arg(row.dialog));
      }
      return;
    }
    case TourAction::kAwaitPortClosed: {
      const Session& s = window_.connection().session();
      if (!s.linkFlags.Test(LF_PORT_OPEN)) {
        ++action_;
        Enter(Phase::kRoute);
      } else if (Elapsed() > kStepLimitMs) {
        Fail(QStringLiteral("порт не закрылся"));
      }
      return;
    }
  }
}

void DialogTour::AcknowledgeBoxes() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box == nullptr || !box->isVisible()) continue;
    if (box->icon() == QMessageBox::Critical) {
      const QString what = row_ > 0 && row_ <= rows_.size()
                               ? QString::fromUtf8(rows_[row_ - 1].what)
                               : QStringLiteral("главное окно");
      Note(QStringLiteral("%1: ошибка «%2»").arg(what, box->text()));
    }
    std::fprintf(stderr, "обход: сообщение «%s» закрыто\n", qPrintable(box->text()));
    if (QAbstractButton* ok = box->defaultButton())
      ok->click();
    else
      box->close();
  }
}

void DialogTour::OnTimer() {
  if (phase_ == Phase::kDone || phase_ == Phase::kAborted) return;
  switch (phase_) {
    case Phase::kOpenPort: {
      // COM, pressed as the user presses it, unless the port is open already; pressed from an
      // event of its own, since the search dialog it opens may run a loop of its own.
      const Session& s = window_.connection().session();
      if (s.linkFlags.Test(LF_PORT_OPEN)) {
        Enter(Phase::kWaitReady);
        return;
      }
      if (comPressed_) {
        const auto* failed = ui::TryControl<QWidget>(&window_, kIconPortFailed);
        const QString reason = failed != nullptr ? failed->toolTip() : QString();
        Abort(QStringLiteral("порт не открыт%1").arg(reason.isEmpty() ? QString()
                                                                      : QStringLiteral(": ") + reason));
        return;
      }
      if (pressPending_) return;
      auto* com = ui::TryControl<QAbstractButton>(&window_, kButtonCom);
      if (com == nullptr || !com->isEnabled()) {
        Abort(QStringLiteral("кнопка COM недоступна"));
        return;
      }
      pressPending_ = true;
      QTimer::singleShot(0, com, [this, com] {
        pressPending_ = false;
        comPressed_ = true;
        com->click();
      });
      return;
    }
    case Phase::kWaitReady: {
      AcknowledgeBoxes();
      // The previous row's windows are gone and the engine is idle again.
      bool anyOpen = false;
      for (const TourRow& r : rows_) anyOpen = anyOpen || ShownDialog(r.dialog) != nullptr;
      if (!anyOpen && Ready()) {
        if (!mainTaken_) {
          // The main window itself (dialog 1001) as the tour finds it, the tree filled.
          mainTaken_ = true;
          CheckFitOf(&window_, ui::DialogNumber(&window_), QStringLiteral("главное окно"));
          const QString path = QDir(dir_).filePath(QStringLiteral("dialog_1001.png"));
          if (window_.grab().save(path))
            std::fprintf(stderr, "tour: %s\n", qPrintable(path));
          else
            failures_ << QStringLiteral("1001 (главное окно): не удалось сохранить %1").arg(path);
        }
        if (row_ >= rows_.size()) {
          Enter(Phase::kDone);
          timer_->stop();
          qApp->removeEventFilter(this);
          window_.close();
          return;
        }
        BeginRow();
      } else if (Elapsed() > (mainTaken_ ? kReadyLimitMs : kFirstReadyLimitMs)) {
        const Session& s = window_.connection().session();
        if (!s.linkFlags.Test(LF_PORT_OPEN)) {
          Abort(QStringLiteral("порт закрыт"));
        } else if (!mainTaken_) {
          Abort(QStringLiteral("поиск и первое чтение устройств не закончились за %1 с")
                    .arg(kFirstReadyLimitMs / 1000));
        } else if (row_ >= rows_.size()) {
          Abort(QStringLiteral("программа не пришла в покой после обхода"));
        } else {
          Abort(QStringLiteral("программа не пришла в покой перед окном %1 (%2) за %3 с")
                    .arg(rows_[row_].dialog)
                    .arg(QString::fromUtf8(rows_[row_].what))
                    .arg(kReadyLimitMs / 1000));
        }
      }
      return;
    }
    case Phase::kRoute:
      StepRoute();
      return;
    case Phase::kAwaitTarget: {
      const TourRow& row = rows_[row_];
      QWidget* dialog = ShownDialog(row.dialog);
      if (dialog == nullptr && target_ == nullptr) {
        if (Elapsed() > kStepLimitMs) Fail(QStringLiteral("окно не открылось"));
        return;
      }
      if (dialog != nullptr) target_ = dialog;
      readsDoneMs_ = -1;
      Enter(Phase::kFill);
      [[fallthrough]];
    }
    case Phase::kFill: {
      const TourRow& row = rows_[row_];
      if (!pictureTaken_) {
        if (!target_ || !target_->isVisible()) {
          Fail(QStringLiteral("окно закрылось раньше снимка"));
          return;
        }
        const Session& s = window_.connection().session();
        // A list that fills as things happen shows a line first.
        const auto* lines = row.linesOf != 0 ? ui::TryControl<QListWidget>(target_, row.linesOf)
                                             : nullptr;
        const bool linesShown = row.linesOf == 0 || (lines != nullptr && lines->count() > 0);
        if (readsDoneMs_ < 0 && (!row.waitForReads || s.jobs.Empty()) && linesShown)
          readsDoneMs_ = TourClock().elapsed();
        if (readsDoneMs_ >= 0 && TourClock().elapsed() - readsDoneMs_ >= row.settleMs) {
          TakePicture(target_);
        } else if (Elapsed() > (row.linesOf != 0 ? kLinesLimitMs : kFillLimitMs)) {
          Fail(linesShown ? QStringLiteral("чтения окна не закончились")
                          : QStringLiteral("список %1 не показал ни одной строки за %2 с")
                                .arg(row.linesOf)
                                .arg(kLinesLimitMs / 1000));
          return;
        }
        if (!pictureTaken_) return;
      }
      Enter(Phase::kClosing);
      if (!row.closesItself && target_) {
        QAbstractButton* button = row.closeButton != 0
                                      ? ui::TryControl<QAbstractButton>(target_, row.closeButton)
                                      : nullptr;
        if (button != nullptr)
          button->click();
        else
          target_->close();
      }
      return;
    }
    case Phase::kClosing: {
      if (target_ && target_->isVisible()) {
        if (Elapsed() > kCloseLimitMs) Fail(QStringLiteral("окно не закрылось"));
        return;
      }
      CloseOpened();
      EndRow();
      return;
    }
    case Phase::kDone:
    case Phase::kAborted:
      return;
  }
}

}  // namespace tvm
