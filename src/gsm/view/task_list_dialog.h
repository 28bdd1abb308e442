// The dialog "Задачи GSM модуля" over the TaskList: the tasks of the module, the SMS centre, the
// interval and the address; it opens the task editor, the white list and the call test, and runs
// the HEX load and save of the module's memory through the connection's GSM MemoryImageFlow.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/memory_image_flow.h"
#include "config/view/dialog_flow_ui.h"
#include "gsm/gsm_module.h"
#include "ui/context.h"

class QTimer;

namespace tvm::gsm {

class TaskListDialog final : public QDialog, private TaskListListener, private DialogFlowUi {
 public:
  static constexpr int kPollIntervalMs = 100;

  TaskListDialog(ui::UiContext& ui, GsmModule& gsm, MemoryImageFlow& images, uint8_t address,
                 QWidget* owner);
  ~TaskListDialog() override;
  void done(int result) override;
  // What OK did, when the dialog was closed with OK.
  const std::optional<TaskListOk>& lastResult() const { return lastResult_; }

 private:
  // TaskListListener.
  void FieldsFilled() override;
  void ListChanged() override;
  // FlowUi: the buttons a running save disables, and the refill after a load.
  void SetButtonsEnabled(bool enabled) override;
  void Refill() override;

  void ConnectControls();
  void RefreshHexButtons();
  void SizeColumns();
  int SelectedRow() const;
  void Detach();

  ui::UiContext& ui_;
  GsmModule& gsm_;
  TaskList& model_;
  MemoryImageFlow& images_;
  QTimer* pollTimer_ = nullptr;
  bool attached_ = true;
  bool filling_ = false;
  bool saveRunning_ = false;
  std::optional<TaskListOk> lastResult_;
};

}  // namespace tvm::gsm
