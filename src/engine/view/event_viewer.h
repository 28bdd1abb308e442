// The event viewer (dialog 1017): the controllers' events as lines of text, at most 501, the
// newest kept on the last of 16 visible rows. While it is open it is the event log's sink;
// closing it (close box or Escape) unregisters it, and events arriving then are not shown.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <functional>
#include <string_view>

#include "engine/event_log.h"
#include "ui/context.h"

class QCloseEvent;
class QListWidget;
class QPushButton;
class QResizeEvent;

namespace tvm {

// Control numbers of the event viewer.
enum EventViewerControl : int {
  kEventViewerButtonClear = 1,
  kEventViewerList = 4130,
};

class EventViewer final : public QDialog, public EventSink {
 public:
  // A modeless, resizable window owned by `owner` (the main window); registers itself as the
  // sink of `log`.
  EventViewer(EventLog& log, QWidget* owner);
  ~EventViewer() override;

  // EventSink. Adds the line on the window thread: called from another thread, the line is
  // handed over to the window thread in the order of the calls.
  void AddEventLine(std::string_view line) override;

  // "Очистить": deletes all lines; the next line is shown at the top again.
  void ClearLines();

  const EventLineList& lines() const { return lines_; }

  // Called once when the viewer closes; the viewer deletes itself afterwards.
  void SetOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

  // The close box and Escape end here: unregister, notify, delete.
  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void AddLineNow(const QString& line);
  // Keeps the list's offsets and margins and the button's size and distance from the bottom,
  // the button centred horizontally.

  EventLog& log_;
  EventLineList lines_;
  QListWidget* list_ = nullptr;
  QPushButton* clear_ = nullptr;
  // Recorded on creation, within the client area.
  std::function<void()> onClosed_;
  bool closed_ = false;
};

// The main window's hold on the event viewer: button kButtonEvents opens one, and a second press
// does nothing while it is open.
class EventViewerSlot {
 public:
  EventViewerSlot(ui::UiContext& ui, EventLog& log, QWidget* owner);
  ~EventViewerSlot();
  EventViewerSlot(const EventViewerSlot&) = delete;
  EventViewerSlot& operator=(const EventViewerSlot&) = delete;

  // Button kButtonEvents "Просмотр событий": opens a viewer unless one is open. True when it opened
  // one.
  bool Open();
  bool IsOpen() const { return viewer_ != nullptr; }
  EventViewer* viewer() const { return viewer_; }

 private:
  ui::UiContext& ui_;
  EventLog& log_;
  QWidget* owner_;
  QPointer<EventViewer> viewer_;
};

}  // namespace tvm
