// What every dialog receives in its constructor: the host through which it shows boxes, file
// dialogs and nested dialogs, and the window state the dialogs share. No window reaches these
// through a global.
#pragma once

#include "ui/dialog_host.h"
#include "ui/file_name.h"

namespace tvm::ui {

struct UiContext {
  explicit UiContext(DialogHost& dialogHost) : host(dialogHost) {}

  DialogHost& host;
  FileName fileName;  // `FileName`, shared by the HEX and key file dialogs
};

}  // namespace tvm::ui
