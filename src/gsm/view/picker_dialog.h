// The dialog "Выбор телефона и текста SMS" over the PhoneTextPicker: the phone book and the
// SMS texts, each added and changed in the text and number editor.
#pragma once

#include <QDialog>

#include "gsm/phone_text_picker.h"
#include "ui/context.h"

namespace tvm::gsm {

class PickerDialog final : public QDialog, private PickerListener {
 public:
  PickerDialog(ui::UiContext& ui, PhoneTextPicker& model, QWidget* owner);
  ~PickerDialog() override;
  void done(int result) override;

 private:
  void ListsChanged() override;
  void AddText();
  void ChangeText();
  void AddPhone();
  void ChangePhone();
  ui::UiContext& ui_;
  PhoneTextPicker& model_;
};

}  // namespace tvm::gsm
