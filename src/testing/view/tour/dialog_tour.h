// The dialog tour, a test harness over the whole window: `tm_dialog_tour DIR [window options]`
// runs the program's window (with `--demo` and the other window options) and, once the search
// and every first reading are done, opens each dialog of the tour table in turn the way a user
// reaches it from the main window (select a tree item, press a button, press a button inside the
// dialog that opened), waits until the dialog's reads have filled it, saves
// DIR/dialog_<number>.png, closes it and goes on with the next row. When the table is done the
// program ends; its exit status is non-zero when a dialog of the table did not open, and each of
// those is named on stderr. The main window itself is saved first, as DIR/dialog_1001.png. The
// GuiSmoke.DialogTour test runs it under a virtual display and checks the pictures; with
// --fit-check it also checks that every control of each dialog shows its whole text (the
// GuiFit.* tests, at two font sizes and two scale factors).
//
// The table is kTourRows in dialog_tour.cpp: one row per dialog.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

#include "tree/device_tree.h"

class QTimer;
class QWidget;

namespace tvm {

class MainWindow;

// A tree item by what it stands for: a device by its address, a group of a zone controller by
// its number, a sensor by its number (the leading number of its text).
struct TourItem {
  uint8_t address = 0;
  uint8_t level = kLevelDevice;
  int number = -1;  // group: the group number; sensor: the sensor number; device: unused
};
inline TourItem DeviceItem(uint8_t address) { return {address, kLevelDevice, -1}; }
inline TourItem GroupItem(uint8_t address, int group) { return {address, kLevelGroup, group}; }
inline TourItem SensorItem(uint8_t address, int number) { return {address, kLevelSensor, number}; }

// One thing the tour does on the way to a dialog.
struct TourAction {
  enum Kind {
    kSelect,           // select `item` in the main window's tree
    kPress,            // press button `number` of the current window (at first the main window)
    kAwait,            // wait until dialog `number` is shown; it becomes the current window
    kAwaitPortClosed,  // wait until the port is closed
    kPick,             // choose the entry of combo box `number` of the current window that
                       // begins with `text` (once the combo is enabled)
    kSelectRow,        // select row item.number of list `number` of the current window
    kOpenLineHealth,   // open the window "Состояние линии" (MainWindow::OpenLineHealth)
    kOpenMenu,         // open the main window's menu `text` of its menu bar
    kSiteWork,         // the site backup's work `number` (kSiteBackup, ...) on the folder
                       // `text` under the tour's folder, as chosen in its folder dialog
    kAwaitPast,        // wait while dialog `number` (a progress window) is shown, until the
                       // row's own dialog shows
  };
  Kind kind = kPress;
  int number = 0;
  TourItem item;
  const char* text = "";
};
inline TourAction Select(TourItem item) { return {TourAction::kSelect, 0, item}; }
inline TourAction Press(int button) { return {TourAction::kPress, button, {}}; }
inline TourAction Await(int dialog) { return {TourAction::kAwait, dialog, {}}; }
inline TourAction AwaitPortClosed() { return {TourAction::kAwaitPortClosed, 0, {}}; }
inline TourAction Pick(int combo, const char* text) { return {TourAction::kPick, combo, {}, text}; }
inline TourAction OpenLineHealthWindow() { return {TourAction::kOpenLineHealth, 0, {}}; }
inline TourAction OpenMenu(const char* title) { return {TourAction::kOpenMenu, 0, {}, title}; }
// The site backup's works, by the menu entry they stand for.
inline constexpr int kSiteBackup = 0;
inline constexpr int kSiteCompare = 1;
inline constexpr int kSiteRestore = 2;
inline TourAction SiteWork(int work, const char* folder) {
  return {TourAction::kSiteWork, work, {}, folder};
}
inline TourAction AwaitPast(int dialog) { return {TourAction::kAwaitPast, dialog, {}}; }
inline TourAction SelectRow(int list, int row) {
  return {TourAction::kSelectRow, list, {0, kLevelDevice, row}};
}

struct TourRow {
  int dialog = 0;                 // the number; its window is the shown one that carries it
  const char* what = "";          // for messages: which dialog on which device
  std::vector<TourAction> route;  // from the main window to the dialog; then it is awaited
  // When the picture is taken: once the engine has no job left (the dialog's reads are done)
  // and settleMs more have passed; with waitForReads false, as soon as the dialog is shown
  // (for windows that close by themselves). A dialog that closes before is taken as it closes.
  bool waitForReads = true;
  int settleMs = 300;
  // How the tour closes it: press `closeButton` (0: its close box), or, with closesItself,
  // wait until it has closed by itself.
  int closeButton = 0;
  bool closesItself = false;
  // A list of the dialog that fills as things happen on the bus (the event viewer's lines): the
  // picture waits until it shows a line, for at most kLinesLimitMs.
  int linesOf = 0;
};

// The table of the tour, in the order the dialogs are opened.
std::span<const TourRow> TourRows();

class DialogTour final : public QObject {
 public:
  DialogTour(MainWindow& window, QString dir, std::span<const TourRow> rows);
  ~DialogTour() override;

  // Runs on the window's event loop from now on: opens the port selected in the main window
  // (as COM does), waits for the search and the first readings, then opens every dialog in
  // turn; the main window is closed when it is done. A port that does not open, or a program
  // that does not come to rest within a fixed time before a dialog, ends the tour at once.
  void Start();
  // With the fit check, each dialog (the main window too) is checked as its picture is taken:
  // every control that shows less than its text, overlaps a sibling or lies past the edge is a
  // failure of the tour, told on stderr as "не помещается: DIALOG (WHAT): CONTROL: REASON".
  void SetFitCheck(bool on) { fitCheck_ = on; }
  // The dialogs that did not open (or whose picture could not be saved), with the reason; each
  // is also written to standard error as it happens.
  const QStringList& failures() const { return failures_; }
  bool done() const { return phase_ == Phase::kDone; }
  // Given up, with the reason told on stderr.
  bool aborted() const { return phase_ == Phase::kAborted; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Phase {
    kOpenPort,
    kWaitReady,
    kRoute,
    kAwaitTarget,
    kFill,
    kClosing,
    kDone,
    kAborted
  };

  void OnTimer();
  bool Ready() const;
  void BeginRow();
  void StepRoute();
  void Fail(const QString& reason);
  void Note(const QString& failure);
  void Abort(const QString& reason);
  void EndRow();
  void CloseOpened();
  QWidget* ShownDialog(int number) const;
  bool TakePicture(QWidget* dialog);
  void CheckFitOf(QWidget* dialog, int number, const QString& what);
  // Presses OK in the message boxes shown (a work's outcome); an error box is a failure.
  void AcknowledgeBoxes();
  void Enter(Phase phase);
  qint64 Elapsed() const;

  MainWindow& window_;
  QString dir_;
  std::span<const TourRow> rows_;
  QTimer* timer_ = nullptr;
  Phase phase_ = Phase::kWaitReady;
  size_t row_ = 0;
  size_t action_ = 0;
  QPointer<QWidget> current_;              // the window the next press goes to; null: main
  std::vector<QPointer<QWidget>> opened_;  // the dialogs the route awaited, in order
  QPointer<QWidget> target_;
  bool pictureTaken_ = false;
  bool mainTaken_ = false;
  bool pressPending_ = false;
  bool comPressed_ = false;
  bool fitCheck_ = false;
  qint64 phaseStartMs_ = 0;
  qint64 readsDoneMs_ = -1;
  QStringList failures_;
};

}  // namespace tvm
