// The window of the SMS text and phone number editor over its TextEditor.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <string_view>

#include "gsm/text_editor.h"
#include "ui/context.h"

namespace tvm::gsm {

// The editor of one SMS text or one phone number. Returns 1 with model.result() set, or 0. It has
// no title bar: a raised border of its own, and it opens in the middle of its owner's screen.
class TextEditDialog final : public QDialog {
 public:
  TextEditDialog(TextEditor& model, QWidget* owner);
  // The message shown while a refused text stays in the edit.
  QString message() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnOk();
  TextEditor& model_;
};

// Runs the editor over `host`: the edited text (Windows-1251) on OK, nothing otherwise.
std::optional<std::string> EditText(ui::UiContext& ui, TextEditor::Mode mode,
                                    std::string_view initialUtf8, QWidget* owner);

}  // namespace tvm::gsm
