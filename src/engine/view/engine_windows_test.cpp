/*
 * Tests the search dialog, the write indicator and the event viewer as real Qt widgets, with no
 * engine running. The tests open and close the windows through their slots, press keys and
 * buttons, and then read the widgets, the session, the event log and the host's list of modeless
 * windows. Closing has two stages that the tests keep apart: the owner forgets the window at once,
 * while the object lives on until RunDeferredDeletes. QPointer variables watch for that second
 * stage, because they turn null when the object dies.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <memory>
#include <string>
#include <thread>

#include "engine/event_log.h"
#include "engine/session.h"
#include "engine/view/event_viewer.h"
#include "engine/view/search_dialog.h"
#include "engine/view/write_indicator.h"
#include "testing/view/fit_check.h"
#include "testing/view/gui_test_support.h"
#include "testing/view/scripted_dialog_host.h"
#include "ui/context.h"
#include "ui/controls.h"

namespace tvm {
namespace {

// sendEvent delivers the key before it returns, so a test can check the effect on its next line.
// No release follows the press.
void PressKey(QWidget* window, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &press);
}

// Runs the deletions the windows asked for with deleteLater.
void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QString LabelText(QWidget* window, int id) { return ui::Control<QLabel>(window, id)->text(); }

// The rows of `list` that the user can see.
bool RowVisible(QListWidget* list, int row) {
  // The row must lie wholly inside the viewport, in width as well as height; one that is partly
  // scrolled out counts as not visible.
  const QRect rect = list->visualItemRect(list->item(row));
  return !rect.isEmpty() && list->viewport()->rect().contains(rect);
}

// The order of members matters: `ui_` is built on `host_`, and `mainWindow_`, declared last, is
// destroyed first, taking its child windows with it while the session and the host still exist.
class EngineWindowsTest : public ::testing::Test {
 protected:
  ui::ScriptedDialogHost host_;
  ui::UiContext ui_{host_};
  std::unique_ptr<Session> session_ = std::make_unique<Session>();
  QWidget mainWindow_;
};

// ---------------------------------------------------------------------------------------------
// The search dialog

class EngineWindowsSearch : public EngineWindowsTest {
 protected:
  // Puts the session in the state of a running search. The cursor is not 0, so a test can tell a
  // stopped search, which has 0 there, from one left alone.
  void StartSearch() {
    session_->linkFlags.Set(LF_PORT_OPEN | LF_SEARCH);
    session_->searchCursor = 77;
  }
  SearchDialogSlot slot_{ui_, *session_, &mainWindow_};
};

TEST_F(EngineWindowsSearch, OpensModelessOwnedByTheMainWindowWithItsTemplate) {
  slot_.Open();
  SearchDialog* dialog = slot_.dialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(host_.modeless().size(), 1u);
  EXPECT_EQ(host_.modeless()[0], dialog);
  EXPECT_EQ(dialog->parentWidget(), &mainWindow_);
  EXPECT_FALSE(dialog->isModal());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Поиск устройств"));
  EXPECT_EQ(LabelText(dialog, kSearchText), QStringLiteral("Поиск устройств"));
  EXPECT_EQ(LabelText(dialog, kSearchReadingLabel), QStringLiteral("      Чтение параметров"));
  EXPECT_EQ(ui::Control<QPushButton>(dialog, kSearchButtonCancel)->text(),
            QStringLiteral("Отмена"));
  auto* bar = ui::Control<QProgressBar>(dialog, kSearchProgress);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 255);
  EXPECT_EQ(bar->value(), 0);
  // isHidden reports the label's own state and does not depend on whether the dialog around it is
  // shown.
  EXPECT_TRUE(ui::FindControl(dialog, kSearchReadingLabel)->isHidden());
}

// By default Escape rejects and hides a QDialog; here it must act like the cancel button and leave
// the dialog on screen.
TEST_F(EngineWindowsSearch, CancelAndEscapeStopTheSearchAndTheDialogStaysOpen) {
  slot_.Open();
  SearchDialog* dialog = slot_.dialog();
  const std::function<void()> ways[] = {
      [&] { ui::Control<QPushButton>(dialog, kSearchButtonCancel)->click(); },
      [&] { PressKey(dialog, Qt::Key_Escape); },
  };
  // Both ways run on the same dialog, so the second round also shows that it still works after a
  // cancel. The search is started anew each time because cancelling clears it.
  for (const auto& cancel : ways) {
    StartSearch();
    cancel();
    EXPECT_EQ(session_->searchCursor, 0);
    EXPECT_FALSE(session_->linkFlags.Test(LF_SEARCH));
    EXPECT_TRUE(session_->linkFlags.Test(LF_PORT_OPEN));  // only the search bit goes
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(slot_.dialog(), dialog);
  }
}

TEST_F(EngineWindowsSearch, CloseBoxStopsTheSearchAndEndsTheDialog) {
  StartSearch();
  slot_.Open();
  QPointer<SearchDialog> dialog = slot_.dialog();
  // Unlike the cancel button, the close box also makes the slot let go of the dialog.
  dialog->close();
  EXPECT_EQ(session_->searchCursor, 0);
  EXPECT_FALSE(session_->linkFlags.Test(LF_SEARCH));
  EXPECT_FALSE(slot_.IsOpen());
  // Stepping the forgotten dialog is harmless; it goes away.
  slot_.StepProgress();
  // These calls come before the deferred deletion on purpose: the dialog object still exists, but
  // the slot no longer has it.
  slot_.ShowReadingLabel(true);
  // The test does not return to an event loop here, so the deletion has to be sent by hand.
  RunDeferredDeletes();
  EXPECT_TRUE(dialog.isNull());
  // The next search shows a new one.
  slot_.Open();
  EXPECT_TRUE(slot_.IsOpen());
  EXPECT_NE(slot_.dialog(), nullptr);
}

// Closing through the slot differs from the user's close box: the dialog goes, but the search flag
// and the cursor at 77 must stay, so the search can run on without its window.
TEST_F(EngineWindowsSearch, EngineCloseLeavesTheSearchStateAlone) {
  StartSearch();
  slot_.Open();
  QPointer<SearchDialog> dialog = slot_.dialog();
  slot_.Close();
  EXPECT_FALSE(slot_.IsOpen());
  EXPECT_TRUE(session_->linkFlags.Test(LF_SEARCH));
  EXPECT_EQ(session_->searchCursor, 77);
  RunDeferredDeletes();
  EXPECT_TRUE(dialog.isNull());
  slot_.Close();  // nothing open: nothing happens
}

TEST_F(EngineWindowsSearch, ProgressStepsAndTheReadingLabelFollowsTheEngine) {
  slot_.Open();
  SearchDialog* dialog = slot_.dialog();
  QWidget* label = ui::FindControl(dialog, kSearchReadingLabel);
  // Three steps from 0 must read exactly 3; the loop further down counts on from there.
  for (int i = 0; i < 3; ++i) slot_.StepProgress();
  EXPECT_EQ(dialog->progress(), 3);
  slot_.ShowReadingLabel(true);
  EXPECT_FALSE(label->isHidden());
  slot_.ShowReadingLabel(false);
  EXPECT_TRUE(label->isHidden());

  // A whole search steps 255 times and ends at the top of the range; one more starts over.
  for (int i = 3; i < 255; ++i) slot_.StepProgress();
  // The loop made 252 steps, which with the first three makes 255, the bar's maximum.
  EXPECT_EQ(dialog->progress(), 255);
  // The step past the maximum wraps to 0 instead of staying at 255.
  slot_.StepProgress();
  EXPECT_EQ(dialog->progress(), 0);

  // Opening again while open (a new search) reuses the dialog from the start.
  slot_.StepProgress();
  // One step and a visible label give the second Open something to reset; without them the checks
  // below would pass even if it reset nothing.
  slot_.ShowReadingLabel(true);
  slot_.Open();
  EXPECT_EQ(slot_.dialog(), dialog);
  EXPECT_EQ(dialog->progress(), 0);
  EXPECT_TRUE(label->isHidden());
}

// ---------------------------------------------------------------------------------------------
// The write indicator

class EngineWindowsWriteIndicator : public EngineWindowsTest {
 protected:
  WriteIndicatorWindow indicator_{&host_};
};

// The second Open must find the first window and show no other, so the host's list stays at one
// entry.
TEST_F(EngineWindowsWriteIndicator, OpensOnceFramelessAndCentredOnTheScreen) {
  indicator_.Open();
  indicator_.Open();
  ASSERT_EQ(host_.modeless().size(), 1u);
  WriteIndicator* window = indicator_.window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(indicator_.IsOpen());
  EXPECT_TRUE(window->isVisible());
  // With no parent, the window's place is measured against the screen below and not against the
  // main window.
  EXPECT_EQ(window->parentWidget(), nullptr);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  auto* text = ui::Control<QLabel>(window, kWriteIndicatorText);
  EXPECT_EQ(text->text(), QStringLiteral("Запись параметров"));
  EXPECT_TRUE(text->alignment().testFlag(Qt::AlignHCenter));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint centre = window->frameGeometry().center();
  // One pixel of tolerance covers integer rounding: on an area 1001 wide, a window of 200 placed
  // at 400 has its centre at 499, while the area's is 500.
  EXPECT_LE(std::abs(centre.x() - area.center().x()), 1);
  EXPECT_LE(std::abs(centre.y() - area.center().y()), 1);
}

TEST_F(EngineWindowsWriteIndicator, EnterOrEscapeClosesItAndTheNextWriteShowsItAgain) {
  // Key_Return is the main Enter key and Key_Enter the one on the keypad; Qt reports them as
  // different keys, so both are tried.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    indicator_.Open();
    QPointer<WriteIndicator> window = indicator_.window();
    ASSERT_FALSE(window.isNull());
    PressKey(window, key);
    EXPECT_FALSE(indicator_.IsOpen()) << key;
    // The window may still be asked here, since its deletion has not been carried out yet.
    EXPECT_FALSE(window->isVisible());
    RunDeferredDeletes();
    EXPECT_TRUE(window.isNull());
  }
  indicator_.Open();
  EXPECT_TRUE(indicator_.IsOpen());
  // The host's list also keeps windows that were closed: three from the loop and this last one.
  EXPECT_EQ(host_.modeless().size(), 4u);
}

TEST_F(EngineWindowsWriteIndicator, EngineCloseForgetsItAndCloseTwiceIsHarmless) {
  indicator_.Open();
  QPointer<WriteIndicator> window = indicator_.window();
  indicator_.Close();
  EXPECT_FALSE(indicator_.IsOpen());
  // The second Close comes while the first window still awaits deletion, when a leftover pointer
  // would still lead to a live object.
  indicator_.Close();
  RunDeferredDeletes();
  EXPECT_TRUE(window.isNull());
  // The close box (or any other close) forgets it as well.
  indicator_.Open();
  // This close goes to the window itself, past the indicator, which must still notice it.
  indicator_.window()->close();
  EXPECT_FALSE(indicator_.IsOpen());
}

// ---------------------------------------------------------------------------------------------
// The event viewer

class EngineWindowsEventViewer : public EngineWindowsTest {
 protected:
  EventViewer* OpenViewer() {
    slot_.Open();
    return slot_.viewer();
  }
  QListWidget* List() { return ui::Control<QListWidget>(slot_.viewer(), kEventViewerList); }
  // A line as the engine hands it over: through the log's sink, when there is one.
  bool Deliver(const std::string& line) {
    // False means that no viewer is registered and the line went nowhere; the closing test relies
    // on this answer.
    if (log_.sink() == nullptr) return false;
    log_.sink()->AddEventLine(line);
    return true;
  }

  EventLog log_;
  // Declared after `log_`, which it refers to and which therefore has to be built first.
  EventViewerSlot slot_{ui_, log_, &mainWindow_};
};

TEST_F(EngineWindowsEventViewer, OneViewerForTwoPressesRegisteredAsTheSink) {
  EXPECT_TRUE(slot_.Open());
  EventViewer* viewer = slot_.viewer();
  // Open answers true when it made a viewer and false when one was already there.
  EXPECT_FALSE(slot_.Open());
  EXPECT_EQ(slot_.viewer(), viewer);
  ASSERT_EQ(host_.modeless().size(), 1u);
  EXPECT_EQ(log_.sink(), viewer);
  EXPECT_EQ(viewer->parentWidget(), &mainWindow_);
  EXPECT_FALSE(viewer->isModal());
  EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Просмотр событий"));
  EXPECT_TRUE(viewer->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(viewer->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(List()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(ui::Control<QPushButton>(viewer, kEventViewerButtonClear)->text(),
            QStringLiteral("Очистить"));
}

// The viewer is a window of its own, resizable, with minimise and maximise boxes, that the
// window manager keeps above the main window: a dialog window whose owner is the main window
// (under X11 only dialog windows are marked as belonging to their owner).
TEST_F(EngineWindowsEventViewer, StaysAboveTheMainWindowAsItsOwnResizableWindow) {
  // The main window gets its native window only when shown. Without this, the comparison of
  // transient parents below could pass with null on both sides.
  mainWindow_.show();
  EventViewer* viewer = OpenViewer();
  ASSERT_TRUE(ui::ProcessEventsUntil([&] { return viewer->windowHandle() != nullptr; }));
  EXPECT_TRUE(viewer->isWindow());
  EXPECT_EQ(viewer->windowType(), Qt::Dialog);
  EXPECT_EQ(viewer->windowHandle()->transientParent(), mainWindow_.windowHandle());
  EXPECT_EQ(viewer->windowHandle()->modality(), Qt::NonModal);
  // Equal minimum and maximum sizes would mean a fixed window that the user cannot resize.
  EXPECT_NE(viewer->minimumSize(), viewer->maximumSize());
  EXPECT_TRUE(viewer->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(EngineWindowsEventViewer, KeepsAtMost501LinesInOrderWithTheNewestVisible) {
  OpenViewer();
  for (int i = 0; i < 502; ++i) ASSERT_TRUE(Deliver("строка " + std::to_string(i)));
  QListWidget* list = List();
  ASSERT_EQ(list->count(), 501);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("строка 1"));  // the oldest went
  EXPECT_EQ(list->item(500)->text(), QStringLiteral("строка 501"));
  // Lets pending layout and scrolling finish before the positions of rows are checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(RowVisible(list, 500));
  EXPECT_FALSE(RowVisible(list, 0));
  // The viewer's own store of lines must be trimmed together with the list widget, or the two
  // would drift apart.
  EXPECT_EQ(static_cast<int>(slot_.viewer()->lines().lines().size()), 501);
}

TEST_F(EngineWindowsEventViewer, ClearEmptiesTheListAndLaterLinesStartAtTheTop) {
  OpenViewer();
  for (int i = 0; i < 40; ++i) Deliver("старая " + std::to_string(i));
  // The click runs its handler before it returns, so the list can be checked straight away.
  ui::Control<QPushButton>(slot_.viewer(), kEventViewerButtonClear)->click();
  QListWidget* list = List();
  EXPECT_EQ(list->count(), 0);
  Deliver("новая");
  Deliver("ещё одна");
  QCoreApplication::processEvents();
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("новая"));
  // Scroll position and stored top line must both be back at 0; a position kept from the forty old
  // lines would put the new ones in the wrong place.
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(RowVisible(list, 0));
  EXPECT_EQ(slot_.viewer()->lines().topLine(), 0);
}

TEST_F(EngineWindowsEventViewer, LinesFromAnotherThreadArriveOnTheWindowThreadInOrder) {
  OpenViewer();
  // The sink is fetched on the window's thread; the other thread only calls it.
  EventSink* sink = log_.sink();
  std::thread renderer([sink] {
    for (int i = 0; i < 100; ++i) sink->AddEventLine(std::to_string(i));
  });
  // After the join all 100 calls have returned, so an empty list below shows that the lines are
  // waiting for this thread and are not merely late.
  renderer.join();
  QListWidget* list = List();
  EXPECT_EQ(list->count(), 0);  // nothing touched the list from the other thread
  // Processing events on this thread brings the waiting lines into the list.
  ASSERT_TRUE(ui::ProcessEventsUntil([&] { return list->count() == 100; }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(list->item(i)->text(), QString::number(i));
}

TEST_F(EngineWindowsEventViewer, CloseBoxOrEscapeUnregistersAndForgetsTheViewer) {
  const std::function<void(EventViewer*)> ways[] = {
      [](EventViewer* viewer) { viewer->close(); },
      [](EventViewer* viewer) { PressKey(viewer, Qt::Key_Escape); },
  };
  for (const auto& closeViewer : ways) {
    QPointer<EventViewer> viewer = OpenViewer();
    Deliver("до закрытия");
    closeViewer(viewer);
    EXPECT_FALSE(slot_.IsOpen());
    // The log must drop its sink during the close itself, before the deferred deletion; otherwise
    // a line arriving in between would go to a viewer that is about to die.
    EXPECT_EQ(log_.sink(), nullptr);
    EXPECT_FALSE(Deliver("после закрытия"));  // a later line reaches no viewer
    RunDeferredDeletes();
    EXPECT_TRUE(viewer.isNull());
  }
  // The button opens a new, empty viewer.
  EventViewer* fresh = OpenViewer();
  EXPECT_EQ(log_.sink(), fresh);
  // The line delivered to an earlier viewer must not turn up in the new one.
  EXPECT_EQ(List()->count(), 0);
}

TEST_F(EngineWindowsEventViewer, ResizeKeepsTheListMarginsAndCentresTheButton) {
  EventViewer* viewer = OpenViewer();
  QListWidget* list = List();
  auto* button = ui::Control<QPushButton>(viewer, kEventViewerButtonClear);
  const QRect list0 = list->geometry();
  const QRect button0 = button->geometry();
  // The margins are measured on the viewer as it opened, so the test holds the resized layout to
  // the first one and not to fixed numbers.
  const int rightMargin = viewer->width() - (list0.x() + list0.width());
  const int bottomMargin = viewer->height() - (list0.y() + list0.height());
  const int buttonBottom = viewer->height() - (button0.y() + button0.height());

  // The sizes include a small one and one with odd sides. The viewer must accept each of them: a
  // minimum size above 300 by 240 would fail the wait below.
  for (const QSize size : {QSize(700, 520), QSize(300, 240), QSize(461, 367)}) {
    viewer->resize(size);
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return viewer->size() == size; })) << size.width();
    const QRect l = list->geometry();
    EXPECT_EQ(l.topLeft(), list0.topLeft());
    EXPECT_EQ(size.width() - (l.x() + l.width()), rightMargin);
    EXPECT_EQ(size.height() - (l.y() + l.height()), bottomMargin);
    const QRect b = button->geometry();
    EXPECT_EQ(b.size(), button0.size());
    // The button keeps its size and only moves. When the space left over is odd, the division
    // rounds down, and the layout must round the same way.
    EXPECT_EQ(b.x(), (size.width() - b.width()) / 2);
    EXPECT_EQ(size.height() - (b.y() + b.height()), buttonBottom);
  }
}

// A line of 159 characters (longer than any the viewer gets: a 127-character text between the
// time and the address makes 155) is shown whole: its row is as wide as its text, nothing is
// elided, and a viewer narrower than the line scrolls sideways to its end. The viewer opens wide
// enough for it where the screen allows; at its smallest size its button is still whole and nothing
// overlaps.
TEST_F(EngineWindowsEventViewer, TheLongestLineIsShownWholeAtAnyWidth) {
  EventViewer* viewer = OpenViewer();
  QListWidget* list = List();
  std::string text;
  // The time with its blanks takes 18 characters and the address with its blank 10, so 131 letters
  // make up the 159.
  for (int i = 0; i < 131; ++i) text += "Ж";
  const std::string line = "31.12.26 23:59:59 " + text + " 255(0xFF)";
  // Counted as a QString, because each of these letters takes two bytes in UTF-8 and the
  // std::string is 290 bytes long.
  ASSERT_EQ(QString::fromStdString(line).size(), 159);
  ASSERT_TRUE(Deliver(line));
  Deliver("05.03.10 14:07:00 ЧУЖОЙ(СЧИТЫВАТЕЛЬ ВХОД)  18(0x12)");
  const QString shown = list->item(0)->text();
  EXPECT_EQ(shown.size(), 159);
  const int advance = list->fontMetrics().horizontalAdvance(shown);
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  if (advance + 60 < screen->availableGeometry().width() * 9 / 10) {
    EXPECT_GE(list->viewport()->width(), advance);
  }
  // A size of 1 by 1 is below the minimum, so Qt holds the viewer at its smallest. That is why the
  // loop processes events and does not wait for the requested size, which would never come.
  for (const QSize size : {QSize(1, 1), QSize(460, 366)}) {
    viewer->resize(size);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->textElideMode(), Qt::ElideNone);
    EXPECT_GE(list->visualItemRect(list->item(0)).width(), advance) << size.width();
    if (list->viewport()->width() < advance) {
      EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
      // Maximum plus viewport width is the farthest point that scrolling can show: with a line of
      // 1000 and a viewport of 440, the maximum must be at least 560.
      EXPECT_GE(list->horizontalScrollBar()->maximum() + list->viewport()->width(), advance);
    }
    // An empty result means no misfit was found; otherwise the failure message lists what CheckFit
    // reported.
    EXPECT_TRUE(testing::CheckFit(*viewer).empty())
        << testing::DescribeFit(testing::CheckFit(*viewer)).join("\n").toStdString();
  }
}

}  // namespace
}  // namespace tvm
