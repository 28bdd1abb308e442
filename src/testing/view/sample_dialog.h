// A small dialog built from resources/ui_layer_sample.ui, written the way every dialog of the
// program is written: template loaded by number, controls reached by number, notifications
// through ui/notify.h, every box and nested dialog through the host of the UiContext.
#pragma once

#include <QDialog>

#include "ui/context.h"

namespace tvm::ui {

class UiLayerSampleDialog final : public QDialog {
 public:
  explicit UiLayerSampleDialog(UiContext& ui, QWidget* parent = nullptr);

  // Fills the controls from code the way a dialog fills them from device data.
  void Fill(const QString& text, int interval);

  int textChanges() const { return textChanges_; }  // outside Fill only

 private:
  void OnOk();
  void OnFile();
  void OnNested();

  UiContext& ui_;
  bool filling_ = false;
  int textChanges_ = 0;
};

}  // namespace tvm::ui
