// Dialogs 1004 "Таймеры" and 1005 "Интервальные таймеры": the windows of a Z90's timers and
// interval timers. Each mirrors its editor model (TimerEditor, IntervalEditor), passes every
// user edit to it and shows the result; OK writes through the model and closes.
#pragma once

#include <QDialog>
#include <cstdint>

#include "automation/interval_editor.h"
#include "automation/timer_editor.h"
#include "ui/context.h"

namespace tvm {

class Engine;

class TimerDialog final : public QDialog {
 public:
  TimerDialog(ui::UiContext& ui, Engine& engine, uint8_t address, QWidget* owner);
  TimerEditor& model() { return model_; }
  // Whether OK queued the write.
  bool written() const { return written_; }

 private:
  void Connect();
  void Refresh();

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
  void Refresh();

  IntervalEditor model_;
  bool filling_ = false;
  bool written_ = false;
};

}  // namespace tvm
