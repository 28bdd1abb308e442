/*
 * Turns the engine, the reaction program and the device tree into callbacks that the controller
 * dialog can call later. Each callback builds its dialog on the stack and runs it modally, so the
 * dialog is gone when the call returns.
 */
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

ControllerDialogOpeners EditorOpeners(ui::UiContext& ui, const AutomationEditors& editors,
                                      uint8_t address) {
  ControllerDialogOpeners openers;
  if (editors.engine != nullptr) {
    Engine& engine = *editors.engine;
    // The UI context and the engine are captured by reference, so both must outlive the opener.
    openers.timers = [&ui, &engine, address](QWidget* owner) {
      TimerDialog dialog(ui, engine, address, owner);
      ui.host.RunModal(dialog);
    };
    openers.intervalTimers = [&ui, &engine, address](QWidget* owner) {
      IntervalTimerDialog dialog(ui, engine, address, owner);
      ui.host.RunModal(dialog);
    };
  }
  if (editors.reactions != nullptr) {
    // `editors` is copied, but what it points to must still exist at the call. The sources are
    // read from the tree at each opening.
    openers.reactions = [&ui, editors, address](QWidget* owner) {
      ReactionDialog dialog(ui, *editors.reactions, SensorSources(editors.tree, address), address,
                            owner);
      ui.host.RunModal(dialog);
    };
  }
  return openers;
}

}  // namespace tvm
