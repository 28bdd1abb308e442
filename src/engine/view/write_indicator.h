// The write indicator (dialog 1014): a small window without caption, centred on the screen,
// saying "Запись параметров" while a write sequence runs. The engine opens it when a job with
// step kWriteDone is queued and closes it when the sequence is done; the user can close it with
// Enter or Escape. However it is closed it is forgotten, so that the next write sequence shows it
// again.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "ui/dialog_host.h"

class QCloseEvent;
class QKeyEvent;

namespace tvm {

// Control numbers of the write indicator.
enum WriteIndicatorControl : int {
  kWriteIndicatorText = 4127,
};

class WriteIndicator final : public QDialog {
 public:
  // A window of its own (no owner), frameless, centred on the screen.
  WriteIndicator();

  // Called once when the window closes, by the user or by the code; the window deletes itself
  // afterwards.
  void SetOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

  // Every way of closing (Enter, Escape, close(), accept(), reject()) ends here.
  void done(int result) override;

 protected:
  // Enter and Escape close the window.
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CentreOnScreen();

  std::function<void()> onClosed_;
  bool closed_ = false;
};

// The one write indicator of the program. The main window's EngineUi methods map onto it:
// WriteIndicatorOpen -> IsOpen, OpenWriteIndicator -> Open, CloseWriteIndicator -> Close.
class WriteIndicatorWindow {
 public:
  // `host` shows the window (tests pass their scripted host); without one it is shown directly.
  explicit WriteIndicatorWindow(ui::DialogHost* host = nullptr);
  ~WriteIndicatorWindow();
  WriteIndicatorWindow(const WriteIndicatorWindow&) = delete;
  WriteIndicatorWindow& operator=(const WriteIndicatorWindow&) = delete;

  // ShowWriteIndicator: creates and shows the window unless it is open already.
  void Open();
  // Closes and forgets the window; nothing when it is not open.
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  WriteIndicator* window() const { return window_; }

 private:
  ui::DialogHost* host_;
  QPointer<WriteIndicator> window_;
};

}  // namespace tvm
