// The dialog "Привязка задач GSM модуля" over the BindingEditor of the connection's GSM module. It
// opens from the "SMS" button of the controller dialog; OK with the controller offline keeps it
// open and says so.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

#include "gsm/task_binding.h"
#include "ui/context.h"

class QTimer;

namespace tvm::gsm {

class BindingDialog final : public QDialog, private BindingListener {
 public:
  static constexpr int kPollIntervalMs = 100;

  BindingDialog(ui::UiContext& ui, BindingEditor& model, uint8_t controller, QWidget* owner);
  ~BindingDialog() override;
  void done(int result) override;
  QString note() const;


 private:
  void BindingsChanged() override;
  void EditEntry();
  void SizeColumns();
  int SelectedRow() const;

  ui::UiContext& ui_;
  BindingEditor& model_;
  QTimer* pollTimer_ = nullptr;
};

}  // namespace tvm::gsm
