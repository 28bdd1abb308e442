#include "automation/view/automation_editors.h"

#include "automation/view/reaction_dialogs.h"
#include "automation/view/timer_dialogs.h"

namespace tvm {

std::vector<std::string> SensorSources(const DeviceTreeModel* tree, uint8_t address) {
  std::vector<std::string> sources;
  if (tree == nullptr) return sources;
  const TreeItemId root = tree->FindDeviceRoot(address);
  if (root == kTreeRoot) return sources;
  for (TreeItemId child : tree->Children(root))
    if (const TreeItem* item = tree->Item(child)) sources.push_back(item->text);
  return sources;
}

void RunTimerDialog(ui::UiContext& ui, const AutomationEditors& editors, uint8_t address,
                    QWidget* owner) {
  if (editors.engine == nullptr) return;
  TimerDialog dialog(ui, *editors.engine, address, owner);
  ui.host.RunModal(dialog);
}

void RunIntervalTimerDialog(ui::UiContext& ui, const AutomationEditors& editors, uint8_t address,
                            QWidget* owner) {
  if (editors.engine == nullptr) return;
  IntervalTimerDialog dialog(ui, *editors.engine, address, owner);
  ui.host.RunModal(dialog);
}

void RunReactionDialog(ui::UiContext& ui, const AutomationEditors& editors, uint8_t address,
                       QWidget* owner) {
  if (editors.reactions == nullptr) return;
  ReactionDialog dialog(ui, *editors.reactions, SensorSources(editors.tree, address), address,
                        owner);
  ui.host.RunModal(dialog);
}

}  // namespace tvm
