// The dialog "Тест GSM" over the CallTest: a window of its own (it closes with the task list that
// opened it) that shows the modem status as it is polled and dials the number typed.
#pragma once

#include <QDialog>
#include <cstdint>

#include "gsm/call_test_model.h"

namespace tvm::gsm {

class CallTestDialog final : public QDialog, private CallTestListener {
 public:
  CallTestDialog(CallTest& model, uint8_t address, QWidget* owner);
  ~CallTestDialog() override;
  void done(int result) override;

 private:
  void StatusChanged() override;
  void Detach();
  CallTest& model_;
  bool attached_ = true;
};

}  // namespace tvm::gsm
