// The dialog "Событие и источник" over the BindingEditor: the event, the source and the task of
// the current binding.
#pragma once

#include <QDialog>

#include "gsm/task_binding.h"

namespace tvm::gsm {

class EntryDialog final : public QDialog {
 public:
  EntryDialog(BindingEditor& model, QWidget* owner);

 private:
  BindingEditor& model_;
};

}  // namespace tvm::gsm
