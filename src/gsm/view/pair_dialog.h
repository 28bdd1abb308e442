// The dialog "Параметры SMS сообщения задачи" over the PairEditor: the purpose and label of the
// current task and its pairs of phone and text, each chosen in the phone and text choice.
#pragma once

#include <QDialog>

#include "gsm/gsm_module.h"
#include "ui/context.h"

namespace tvm::gsm {

class PairDialog final : public QDialog, private PairEditorListener {
 public:
  PairDialog(ui::UiContext& ui, GsmModule& gsm, QWidget* owner);
  ~PairDialog() override;
  void done(int result) override;


 private:
  void PairsChanged() override;
  void Pick();
  void SizeColumns();
  int SelectedRow() const;
  ui::UiContext& ui_;
  GsmModule& gsm_;
  PairEditor& model_;
};

}  // namespace tvm::gsm
