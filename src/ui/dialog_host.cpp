#include "ui/dialog_host.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace tvm::ui {
namespace {

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kError:
      return QMessageBox::Critical;
    case BoxIcon::kWarning:
      return QMessageBox::Warning;
    case BoxIcon::kInformation:
      return QMessageBox::Information;
    case BoxIcon::kQuestion:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

BoxAnswer QtDialogHost::MessageBox(const QString& text, const QString& caption, BoxIcon icon,
                                   BoxButtons buttons) {
  // No owner window: the box stands on its own, application modal.
  const QString title = caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
  QMessageBox box(QtIcon(icon), title, text, QMessageBox::NoButton, nullptr);
  if (buttons == BoxButtons::kOk) {
    QPushButton* ok = box.addButton(QString::fromUtf8(kOkText), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return BoxAnswer::kOk;
  }
  QPushButton* yes = box.addButton(QString::fromUtf8(kYesText), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QString::fromUtf8(kNoText), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes ? BoxAnswer::kYes : BoxAnswer::kNo;
}

std::optional<QString> QtDialogHost::AskFileName(const FileRequest& request) {
  // Owned by the active window; the initial name selects that file in its folder.
  QFileDialog dialog(QApplication::activeWindow(), QString(), request.initial, request.filter);
  if (request.folder) {
    // A folder: an existing one, or one made with the dialog's "new folder" button.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList folders = dialog.selectedFiles();
    if (folders.isEmpty() || folders.front().isEmpty()) return std::nullopt;
    return folders.front();
  }
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Any name may be typed: a missing file is reported by the code that opens it, and an
  // existing one is confirmed by the code that overwrites it ("Такой файл уже имеется...").
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setDefaultSuffix(request.defaultSuffix);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
  return files.front();
}

int QtDialogHost::RunModal(QDialog& dialog) { return dialog.exec(); }

void QtDialogHost::ShowModeless(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace tvm::ui
