/*
 * Answers a memory image flow's questions through the dialog host, converting the flow's UTF-8
 * texts and icons to the host's types.
 */
#include "config/view/dialog_flow_ui.h"

#include "ui/controls.h"
#include "ui/file_name.h"

namespace tvm {
namespace {

ui::BoxIcon BoxIconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kWarning:
      return ui::BoxIcon::kWarning;
    case MessageIcon::kQuestion:
      return ui::BoxIcon::kQuestion;
    case MessageIcon::kError:
      break;
  }
  return ui::BoxIcon::kError;
}

}  // namespace

bool DialogFlowUi::AskYesNo(std::string_view text, std::string_view caption, MessageIcon icon) {
  return context_.host.AskYesNo(ui::Utf8(text), ui::Utf8(caption), BoxIconOf(icon));
}

void DialogFlowUi::ShowError(std::string_view text) { context_.host.ShowError(ui::Utf8(text)); }

std::optional<std::string> DialogFlowUi::AskFileName(bool save) {
  const int flags = (save ? ui::kAskSave : ui::kAskOpen) | ui::kAskHex;
  // An empty optional tells the flow that no file was chosen; otherwise the path is the one left
  // in the shared context.
  if (!ui::AskFileName(context_, flags)) return std::nullopt;
  return context_.fileName.path;
}

}  // namespace tvm
