// The console dialog "Параметы PU70": the window of a PU70 console's settings and group names. It
// mirrors the ConsoleParams model, passes every user action to it and shows what the model's
// steps kConsoleSettingsRead..kGroupNamesRead fill in while the dialog is open. After it has
// closed, a late answer only updates the model.
#pragma once

#include <QDialog>
#include <cstdint>

#include "console/console_params.h"
#include "ui/context.h"

namespace tvm {

class DeviceTreeModel;

class ConsoleDialog final : public QDialog, private ConsoleParamsView {
 public:
  // Opens the model for the PU70 at `address`; the controller list comes from `tree`.
  ConsoleDialog(ui::UiContext& ui, ConsoleParams& model, const DeviceTreeModel& tree,
                uint8_t address, QWidget* owner);
  ~ConsoleDialog() override;

  // True when OK queued the write of the settings.
  bool written() const { return written_; }

  // Detaches from the model (steps no longer reach this window), then closes.
  void done(int result) override;

 private:
  void OnConsoleStepFilled(Step step) override;
  void ConnectControls();
  void SetUpGroupList();
  void SizeColumns();
  // Shows the model in the controls; the dialog's own fills are not passed back as user edits.
  void Refresh();
  void RefreshGroupList();
  void Detach();

  ui::UiContext& ui_;
  ConsoleParams& model_;
  bool attached_ = false;
  bool filling_ = false;
  bool written_ = false;
};

}  // namespace tvm
