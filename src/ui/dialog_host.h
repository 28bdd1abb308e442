// Everything modal goes through one interface: message boxes, the file dialog, modal runs of
// dialogs and the opening of modeless ones. The program uses QtDialogHost; tests use
// ScriptedDialogHost, which answers from a script without blocking and without a display.
#pragma once

#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace tvm::ui {

enum class BoxIcon { kError, kWarning, kInformation, kQuestion };
enum class BoxButtons { kOk, kYesNo };
enum class BoxAnswer { kOk, kYes, kNo };

// The button texts of the message boxes.
inline constexpr char kYesText[] = "Да";
inline constexpr char kNoText[] = "Нет";
inline constexpr char kOkText[] = "OK";

// One request for a file name.
struct FileRequest {
  bool save = false;  // save dialog, else open dialog
  QString filter;     // Qt name filters, "Text (pattern);;Text (pattern)"; the first is preselected
  QString initial;    // the name shown when the dialog opens (the last one chosen)
  QString defaultSuffix;  // appended to a name typed without one
  bool folder = false;    // a folder is chosen (filter and suffix unused)
  bool operator==(const FileRequest&) const = default;
};

class DialogHost {
 public:
  virtual ~DialogHost() = default;

  // A message box with no owner window. An empty caption means the default caption (the
  // program's name), as error boxes have.
  virtual BoxAnswer MessageBox(const QString& text, const QString& caption, BoxIcon icon,
                               BoxButtons buttons) = 0;
  // The file dialog (or, with request.folder, the folder dialog); nullopt when the user
  // cancelled.
  virtual std::optional<QString> AskFileName(const FileRequest& request) = 0;
  // Runs `dialog` modally and returns the result it was closed with (QDialog::done).
  virtual int RunModal(QDialog& dialog) = 0;
  // Shows a modeless window and returns at once.
  virtual void ShowModeless(QWidget& window) = 0;

  // An error box: error icon, default caption, OK.
  void ShowError(const QString& text) {
    MessageBox(text, QString(), BoxIcon::kError, BoxButtons::kOk);
  }
  // A Yes/No question; true only for "Да".
  bool AskYesNo(const QString& text, const QString& caption, BoxIcon icon) {
    return MessageBox(text, caption, icon, BoxButtons::kYesNo) == BoxAnswer::kYes;
  }
};

// The real thing: QMessageBox, QFileDialog, QDialog::exec.
class QtDialogHost final : public DialogHost {
 public:
  BoxAnswer MessageBox(const QString& text, const QString& caption, BoxIcon icon,
                       BoxButtons buttons) override;
  std::optional<QString> AskFileName(const FileRequest& request) override;
  int RunModal(QDialog& dialog) override;
  void ShowModeless(QWidget& window) override;
};

}  // namespace tvm::ui
