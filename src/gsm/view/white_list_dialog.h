// The dialog "\"Белый\" список" over the WhiteListEditor: the numbers are added and changed in
// the number editor; OK writes the list and the switch.
#pragma once

#include <QDialog>

#include "gsm/white_list_editor.h"
#include "ui/context.h"

namespace tvm::gsm {

class WhiteListDialog final : public QDialog, private WhiteListListener {
 public:
  WhiteListDialog(ui::UiContext& ui, WhiteListEditor& model, QWidget* owner);
  ~WhiteListDialog() override;
  void done(int result) override;

 private:
  void WhiteListChanged() override;
  int SelectedRow() const;
  ui::UiContext& ui_;
  WhiteListEditor& model_;
};

}  // namespace tvm::gsm
