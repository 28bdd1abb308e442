// What opens the automation editors of a Z90 from its controller dialog: the engine, the
// connection's reaction program, and the device tree whose sensor items the event and source dialog
// offers as sources; and the controller dialog's openers of the timers, interval timers and
// reactions dialogs made from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "automation/reactions.h"
#include "config/view/controller_dialog.h"
#include "tree/device_tree.h"
#include "ui/context.h"

namespace tvm {

class Engine;

struct AutomationEditors {
  Engine* engine = nullptr;
  Reactions* reactions = nullptr;
  const DeviceTreeModel* tree = nullptr;
};

// The texts of the child items of the controller's item in the tree, in tree order.
std::vector<std::string> SensorSources(const DeviceTreeModel* tree, uint8_t address);

// The controller dialog's openers of the timers, interval timers and reactions editors for the
// Z90 at `address`, each run modally; an editor whose access is missing from `editors` opens
// nothing. The task binding opener is left empty.
ControllerDialogOpeners EditorOpeners(ui::UiContext& ui, const AutomationEditors& editors,
                                      uint8_t address);

}  // namespace tvm
