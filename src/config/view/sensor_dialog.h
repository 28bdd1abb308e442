// The sensor dialog "Параметры датчика": the window of one sensor's parameters. It mirrors the
// SensorParams model of the connection (which controls the sensor's type shows, their values,
// ranges and the type list), passes every user action to the model and shows what the model's
// steps kSensorConfig..kHumidityRecord fill in while the dialog is open. After it has closed, a
// late answer only updates the model.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>

#include "tree/device_tree.h"
#include "config/sensor_params.h"
#include "ui/context.h"

namespace tvm {

class SensorDialog final : public QDialog, private SensorParamsView {
 public:
  // Opens the model for the sensor item `selection`; a type change is applied to `tree`, which
  // may be null (no tree to update).
  SensorDialog(ui::UiContext& ui, SensorParams& model, DeviceTreeModel* tree,
               const SelectionRecord& selection, QWidget* owner);
  ~SensorDialog() override;

  // What OK did; nothing when the dialog was closed another way. A type change has already been
  // applied to the tree given to the dialog; the caller takes the selection's new type code from
  // treeUpdate (or re-reads the item).
  const std::optional<SensorOkResult>& lastResult() const { return lastResult_; }

  // Detaches from the model (steps no longer reach this window), then closes.
  void done(int result) override;

 private:
  // SensorParamsView: a step has filled the model.
  void OnSensorStepFilled(Step step) override;

  void ConnectControls();
  // Shows the model in the controls; the dialog's own fills are not passed back as user edits.
  void Refresh();
  void OnOk();
  void Detach();

  ui::UiContext& ui_;
  SensorParams& model_;
  DeviceTreeModel* tree_;
  bool attached_ = false;
  bool filling_ = false;
  std::optional<SensorOkResult> lastResult_;
};

}  // namespace tvm
