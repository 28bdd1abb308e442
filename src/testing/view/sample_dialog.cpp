/*
 * A dialog that exercises the window helpers: a text field, a number field, a file choice and a
 * nested copy of itself. The constructor loads the template first, because the controls are then
 * looked up by number to connect their handlers. Questions, errors and the nested run go through
 * ui_.host, and a chosen file's path is read from ui_.fileName.
 */
#include "testing/view/sample_dialog.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "ui/controls.h"
#include "ui/notify.h"
#include "ui_ui_layer_sample.h"

namespace tvm::ui {
namespace {

enum SampleControl : int {
  kButtonFile = 4003,
  kEditText = 4009,
  kSpinInterval = 4110,
  kButtonNested = 4154,
};

}  // namespace

UiLayerSampleDialog::UiLayerSampleDialog(UiContext& ui, QWidget* parent)
    : QDialog(parent), ui_(ui) {
  LoadTemplate<Ui::UiLayerSample>(this);
  OnTextChange(Control<QLineEdit>(this, kEditText), [this] {
    if (!filling_) ++textChanges_;
  });
  OnUserClick(Control<QPushButton>(this, kIdOk), [this] { OnOk(); });
  OnUserClick(Control<QPushButton>(this, kIdCancel), [this] { reject(); });
  OnUserClick(Control<QPushButton>(this, kButtonFile), [this] { OnFile(); });
  OnUserClick(Control<QPushButton>(this, kButtonNested), [this] { OnNested(); });
}

void UiLayerSampleDialog::Fill(const QString& text, int interval) {
  // Text callbacks that run while the fields are being set find filling_ true and leave
  // textChanges_ alone.
  filling_ = true;
  Control<QLineEdit>(this, kEditText)->setText(text);
  Control<QSpinBox>(this, kSpinInterval)->setValue(interval);
  filling_ = false;
}

void UiLayerSampleDialog::OnOk() {
  // Without a yes the dialog stays open with its contents unchanged.
  if (ui_.host.AskYesNo(QStringLiteral("Сохранить изменения?"), QStringLiteral("Внимание"),
                        BoxIcon::kQuestion)) {
    done(kIdOk);
  }
}

void UiLayerSampleDialog::OnFile() {
  if (!AskFileName(ui_, kAskOpen | kAskHex)) return;
  // The path is held as bytes, and decodeName turns them into a QString by Qt's file name
  // encoding.
  const QString path = QFile::decodeName(QByteArray::fromStdString(ui_.fileName.path));
  if (!QFile::exists(path)) {
    ui_.host.ShowError(QStringLiteral("Нет файла"));
    return;
  }
  Control<QLineEdit>(this, kEditText)->setText(path);
}

void UiLayerSampleDialog::OnNested() {
  UiLayerSampleDialog nested(ui_, this);
  // Any result other than kIdOk leaves the field as it was. The text is read while `nested` still
  // exists, as its controls go with it on return.
  if (ui_.host.RunModal(nested) != kIdOk) return;
  Control<QLineEdit>(this, kEditText)->setText(Control<QLineEdit>(&nested, kEditText)->text());
}

}  // namespace tvm::ui
