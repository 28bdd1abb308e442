// The questions, messages and file choices of a memory image flow (the HEX load and save of a
// device's memory), answered through the dialog host, for the dialogs that run such a flow. Each
// dialog still says which of its buttons a running save disables and how it refills itself
// after a load.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/memory_image_flow.h"
#include "ui/context.h"

namespace tvm {

class DialogFlowUi : public FlowUi {
 public:
  explicit DialogFlowUi(ui::UiContext& ui) : context_(ui) {}

  bool AskYesNo(std::string_view text, std::string_view caption, MessageIcon icon) override;
  void ShowError(std::string_view text) override;
  // The HEX file dialog; the name chosen is remembered in the context as the last one.
  std::optional<std::string> AskFileName(bool save) override;

 private:
  ui::UiContext& context_;
};

}  // namespace tvm
