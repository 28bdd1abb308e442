// The controller dialog "Параметры контроллера Z90": the window of a Z90's own parameters. It
// mirrors the ControllerParams model of the connection, passes every user edit to it, and runs the
// HEX load
// ("Загрузить в память" kLoadMemoryButton) and save ("Сохранить память" kSaveMemoryButton) of the
// controller's memory through the connection's Z90 MemoryImageFlow, for which it asks the
// questions, shows the messages and chooses the files. A save goes on after the dialog has closed;
// it then no longer talks to the dialog.
//
// The buttons of the reactions, timers and interval timers editors (kReactionsButton,
// kTimersButton, kIntervalTimersButton) and the SMS task binding button (kTaskBindingButton) open
// what the caller hands in with SetOpeners: those windows live in libraries above this one. A
// button without an opener opens nothing.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/controller_params.h"
#include "config/memory_image_flow.h"
#include "config/view/dialog_flow_ui.h"
#include "ui/context.h"

class QTimer;

namespace tvm {

// Opens a window of a library above the dialog's, modally, over `owner`.
using DialogOpener = std::function<void(QWidget* owner)>;

// What the controller dialog's buttons open.
struct ControllerDialogOpeners {
  DialogOpener reactions;       // kReactionsButton: the reactions dialog "Реакции"
  DialogOpener timers;          // kTimersButton: the timers dialog "Таймеры"
  DialogOpener intervalTimers;  // kIntervalTimersButton: the interval timers dialog
  DialogOpener taskBinding;     // kTaskBindingButton "SMS": the task binding dialog
};

class ControllerDialog final : public QDialog, private DialogFlowUi {
 public:
  // How often the dialog's timer lets the flow watch a running save or load.
  static constexpr int kPollIntervalMs = 100;

  // Opens the model for the Z90 at `address`; `images` runs the dialog's HEX load and save.
  ControllerDialog(ui::UiContext& ui, ControllerParams& model, MemoryImageFlow& images,
                   uint8_t address, QWidget* owner);
  ~ControllerDialog() override;

  // What OK did; nothing when the dialog was closed another way ("Отмена" closes with result 1
  // too, so the result code does not tell). The caller enables the main window's tamper buttons
  // kButtonTamperArm and kButtonTamperDisarm when tamperButtonsEnabled holds, else disables them.
  const std::optional<ControllerOkResult>& lastResult() const { return lastResult_; }

  // What the editors' buttons and the "SMS" button open.
  void SetOpeners(ControllerDialogOpeners openers) { openers_ = std::move(openers); }

  // Stops watching the flow and lets a running save go on without this window, then closes.
  void done(int result) override;

 private:
  // FlowUi: the buttons a running save disables, and the refill after a load.
  void SetButtonsEnabled(bool enabled) override;
  void Refill() override;

  void ConnectControls();
  void ConnectUpDowns();
  void ConnectTexts();
  // Shows every value of the model; the dialog's own fills are not passed back as user edits.
  void Refresh();
  void RefreshChecks();
  void RefreshDoorOpenLimit();
  void RefreshAddressWarning();
  void OnDoorOpenLimitChanged(int value);
  void OnOk();
  void Detach();

  ControllerParams& model_;
  MemoryImageFlow& images_;
  QTimer* pollTimer_ = nullptr;
  bool attached_ = true;
  bool filling_ = false;
  // The text of kDoorOpenLimitEdit was typed since the dialog last showed the door time: the next
  // change of the up-down's value takes the typed value rather than a step.
  bool doorOpenLimitTyped_ = false;
  int doorOpenLimitShown_ = 0;
  std::optional<ControllerOkResult> lastResult_;
  ControllerDialogOpeners openers_;
};

}  // namespace tvm
