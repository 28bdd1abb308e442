#include "ui/file_name.h"

#include <QFile>

#include "ui/context.h"

namespace tvm::ui {

bool AskFileName(UiContext& ui, int flags) {
  FileRequest request;
  request.save = (flags & kAskSave) != 0;
  request.filter = QString::fromUtf8((flags & kAskHex) != 0 ? kHexFileFilter : kKeyFileFilter);
  request.initial = QFile::decodeName(QByteArray::fromStdString(ui.fileName.path));
  request.defaultSuffix = QString::fromUtf8(kDefaultFileSuffix);
  const std::optional<QString> chosen = ui.host.AskFileName(request);
  if (!chosen || chosen->isEmpty()) return false;
  ui.fileName.path = QFile::encodeName(*chosen).toStdString();
  return true;
}

}  // namespace tvm::ui
