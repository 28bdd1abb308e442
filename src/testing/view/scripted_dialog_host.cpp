/*
 * Plays the user's part from one queue: boxes with a choice, file dialogs and modal dialogs go
 * through Take, which consumes the front entry only when its kind fits. Entries must therefore be
 * queued in the order the flow asks for them. OK-only boxes and modeless windows bypass the queue.
 */
#include "testing/view/scripted_dialog_host.h"

#include <QDialog>

namespace tvm::ui {

template <typename T>
std::optional<T> ScriptedDialogHost::Take(const QString& what) {
  // An entry of another kind stays at the front, so a FileAnswer queued ahead of a BoxAnswer turns
  // Yes/No boxes away until a file request has consumed it.
  if (script_.empty() || !std::holds_alternative<T>(script_.front())) {
    unexpected_.push_back(what);
    return std::nullopt;
  }
  T value = std::get<T>(std::move(script_.front()));
  script_.pop_front();
  return value;
}

BoxAnswer ScriptedDialogHost::MessageBox(const QString& text, const QString& caption, BoxIcon icon,
                                         BoxButtons buttons) {
  BoxAnswer answer = BoxAnswer::kOk;
  if (buttons == BoxButtons::kYesNo) {
    answer = Take<BoxAnswer>(QStringLiteral("box: ") + text).value_or(BoxAnswer::kNo);
    if (answer == BoxAnswer::kOk) answer = BoxAnswer::kNo;  // a Yes/No box has no OK
  }
  boxes_.push_back(BoxRecord{text, caption, icon, buttons, answer});
  return answer;
}

std::optional<QString> ScriptedDialogHost::AskFileName(const FileRequest& request) {
  fileRequests_.push_back(request);
  const std::optional<FileAnswer> answer = Take<FileAnswer>(QStringLiteral("file dialog"));
  if (!answer || !answer->chosen) return std::nullopt;
  return answer->path;
}

int ScriptedDialogHost::RunModal(QDialog& dialog) {
  std::optional<ModalAction> action =
      Take<ModalAction>(QStringLiteral("modal dialog: ") + dialog.objectName());
  // Set before the action runs, so a dialog it merely hides returns Rejected and not a result left
  // from an earlier run.
  dialog.setResult(QDialog::Rejected);
  dialog.show();
  if (action && *action) (*action)(dialog);
  if (dialog.isVisible()) {
    // The script left the dialog open: a real modal run would never return here.
    if (action) unexpected_.push_back(QStringLiteral("left open: ") + dialog.objectName());
    dialog.done(QDialog::Rejected);
  }
  return dialog.result();
}

void ScriptedDialogHost::ShowModeless(QWidget& window) {
  modeless_.emplace_back(&window);
  window.show();
}

}  // namespace tvm::ui
