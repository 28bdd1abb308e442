/*
 * Shows a small frameless notice and makes sure that each way of closing it passes once through
 * done(). WriteIndicatorWindow holds at most one such notice; its pointer is cleared by the
 * callback when the user closes the notice, or directly by Close(), after which Open() creates a
 * new one.
 */
#include "engine/view/write_indicator.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "ui/controls.h"
#include "ui_write_indicator.h"

namespace tvm {

WriteIndicator::WriteIndicator() : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
  ui::LoadTemplate<Ui::WriteIndicator>(this);
  setModal(false);
  adjustSize();  // the size its layout fixes, from the font
  CentreOnScreen();
}

void WriteIndicator::CentreOnScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The area's origin is added because a taskbar or panel can shift it: a 300x100 window in a
  // 1920x1040 area at (0, 40) goes to (810, 510).
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void WriteIndicator::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      accept();
      return;
    case Qt::Key_Escape:
      reject();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void WriteIndicator::closeEvent(QCloseEvent* event) {
  done(Rejected);
  event->accept();
}

void WriteIndicator::done(int result) {
  // Closing can arrive twice, for example a close event after Enter; the flag keeps the callback
  // and the deletion to a single run.
  if (closed_) return;
  closed_ = true;
  QDialog::done(result);
  if (auto onClosed = std::move(onClosed_)) onClosed();
  deleteLater();
}

// ---------------------------------------------------------------------------------------------

WriteIndicatorWindow::WriteIndicatorWindow(ui::DialogHost* host) : host_(host) {}

WriteIndicatorWindow::~WriteIndicatorWindow() {
  if (window_ != nullptr) {
    window_->SetOnClosed(nullptr);
    delete window_.data();
  }
}

void WriteIndicatorWindow::Open() {
  if (window_ != nullptr) return;
  window_ = new WriteIndicator();
  window_->SetOnClosed([this] { window_ = nullptr; });
  if (host_ != nullptr) {
    host_->ShowModeless(*window_);
  } else {
    window_->show();
    window_->raise();
    window_->activateWindow();
  }
}

void WriteIndicatorWindow::Close() {
  if (window_ == nullptr) return;
  WriteIndicator* window = window_;
  window_ = nullptr;
  // The pointer is already cleared, so done() has nothing to report to this holder.
  window->SetOnClosed(nullptr);
  window->done(QDialog::Accepted);
}

}  // namespace tvm
