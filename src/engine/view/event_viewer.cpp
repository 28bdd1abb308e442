#include "engine/view/event_viewer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <algorithm>
#include <string>

#include "ui/controls.h"
#include "ui/notify.h"
#include "ui_event_viewer.h"

namespace tvm {
namespace {

// A dialog window, so that the window manager keeps it above its owner, the main window (under
// X11 a plain window with an owner is not marked as belonging to it and falls behind it); a
// window of its own all the same, resizable, with minimise and maximise boxes.
constexpr Qt::WindowFlags kViewerFlags = Qt::Dialog | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                         Qt::WindowCloseButtonHint;

// The longest line the viewer shows: "dd.mm.yy hh:mm:ss " (18), a text of at most 127
// characters, and " " with the address in the ItemPrefix form "nnn(0xHH)" (10); with a few
// characters to spare for wide letters.
constexpr int kLongestLineChars = 18 + 127 + 10 + 4;

}  // namespace

EventViewer::EventViewer(EventLog& log, QWidget* owner) : QDialog(owner, kViewerFlags), log_(log) {
  ui::LoadTemplate<Ui::EventViewer>(this);
  setModal(false);
  list_ = ui::Control<QListWidget>(this, kEventViewerList);
  clear_ = ui::Control<QPushButton>(this, kEventViewerButtonClear);
  list_->setSortingEnabled(false);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // Each line as wide as its text: a line longer than the list scrolls sideways, never cut.
  list_->setUniformItemSizes(false);
  list_->setTextElideMode(Qt::ElideNone);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The list and its button follow the window through its layout; the window opens wide
  // enough for the longest line as far as the screen allows.
  const int longest =
      list_->fontMetrics().horizontalAdvance(QString(kLongestLineChars, QLatin1Char('0')));
  const int frame = 2 * list_->frameWidth() + list_->verticalScrollBar()->sizeHint().width() +
                    layout()->contentsMargins().left() + layout()->contentsMargins().right() +
                    2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 8;
  int width = std::max(sizeHint().width(), longest + frame);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    width = std::min(width, screen->availableGeometry().width() * 9 / 10);
  resize(std::max(width, minimumSizeHint().width()), std::max(height(), sizeHint().height()));

  ui::OnUserClick(clear_, [this] { ClearLines(); });
  log_.SetSink(this);
}

EventViewer::~EventViewer() {
  if (log_.sink() == this) log_.SetSink(nullptr);
}

void EventViewer::AddEventLine(std::string_view line) {
  const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  if (QThread::currentThread() == thread()) {
    AddLineNow(text);
    return;
  }
  // Queued calls from one thread run in the order they were made.
  QMetaObject::invokeMethod(
      this, [this, text] { AddLineNow(text); }, Qt::QueuedConnection);
}

void EventViewer::AddLineNow(const QString& line) {
  if (closed_) return;
  const int before = static_cast<int>(lines_.lines().size());
  lines_.Add(line.toStdString());
  // The list mirrors EventLineList: the oldest line goes when the limit is reached.
  while (list_->count() >= static_cast<int>(lines_.lines().size())) delete list_->takeItem(0);
  list_->addItem(line);
  if (before >= EventLineList::kVisibleRows) {
    if (QListWidgetItem* top = list_->item(lines_.topLine()))
      list_->scrollToItem(top, QAbstractItemView::PositionAtTop);
  }
}

void EventViewer::ClearLines() {
  lines_.Clear();
  list_->clear();
}

void EventViewer::closeEvent(QCloseEvent* event) {
  done(Rejected);
  event->accept();
}

void EventViewer::done(int result) {
  if (closed_) return;
  closed_ = true;
  // From here on no event reaches this viewer.
  if (log_.sink() == this) log_.SetSink(nullptr);
  QDialog::done(result);
  if (auto onClosed = std::move(onClosed_)) onClosed();
  deleteLater();
}

// ---------------------------------------------------------------------------------------------

EventViewerSlot::EventViewerSlot(ui::UiContext& ui, EventLog& log, QWidget* owner)
    : ui_(ui), log_(log), owner_(owner) {}

EventViewerSlot::~EventViewerSlot() {
  if (viewer_ != nullptr) {
    viewer_->SetOnClosed(nullptr);
    delete viewer_.data();
  }
}

bool EventViewerSlot::Open() {
  if (viewer_ != nullptr) return false;
  viewer_ = new EventViewer(log_, owner_);
  viewer_->SetOnClosed([this] { viewer_ = nullptr; });
  ui_.host.ShowModeless(*viewer_);
  return true;
}

}  // namespace tvm
