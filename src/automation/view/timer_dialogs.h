// The timers dialog "Таймеры" and the interval timers dialog "Интервальные таймеры": the windows of
// a Z90's timers and interval timers. Each mirrors its editor model (TimerEditor, IntervalEditor),
// passes every user edit to it and shows the result; OK writes through the model and closes. A
// field the user is typing or stepping in is never set back from the model meanwhile: what is typed
// key by key is what the model gets. While the controller's bytes are still being read, the
// dialog's controls stay disabled, and it looks again every 100 ms until they have arrived.
#pragma once

#include <QDialog>
#include <cstdint>

#include "automation/interval_editor.h"
#include "automation/timer_editor.h"
#include "ui/context.h"

namespace tvm {

class Engine;

// The control whose own change is being handled, which a refresh leaves as the user has it.
inline constexpr int kNoSourceControl = 0;

class TimerDialog final : public QDialog {
 public:
  TimerDialog(ui::UiContext& ui, Engine& engine, uint8_t address, QWidget* owner);
  TimerEditor& model() { return model_; }
  // Whether OK queued the write.
  bool written() const { return written_; }

 private:
  void Connect();
  void Refresh(int source = kNoSourceControl);

  TimerEditor model_;
  bool written_ = false;
};

class IntervalTimerDialog final : public QDialog {
 public:
  IntervalTimerDialog(ui::UiContext& ui, Engine& engine, uint8_t address, QWidget* owner);
  IntervalEditor& model() { return model_; }
  bool written() const { return written_; }

 private:
  void Connect();
  void Refresh(int source = kNoSourceControl);

  IntervalEditor model_;
  bool filling_ = false;
  bool written_ = false;
};

}  // namespace tvm
