// What opens the automation editors of a Z90 from its controller dialog: the engine, the
// connection's reaction program, and the device tree whose sensor items dialog 1007 offers as
// sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "automation/reactions.h"
#include "tree/device_tree.h"
#include "ui/context.h"

class QWidget;

namespace tvm {

class Engine;

struct AutomationEditors {
  Engine* engine = nullptr;
  Reactions* reactions = nullptr;
  const DeviceTreeModel* tree = nullptr;
};

// The texts of the child items of the controller's item in the tree, in tree order.
std::vector<std::string> SensorSources(const DeviceTreeModel* tree, uint8_t address);

// Run dialogs 1004, 1005 and 1006 modally for the Z90 at `address`.
void RunTimerDialog(ui::UiContext& ui, const AutomationEditors& editors, uint8_t address,
                    QWidget* owner);
void RunIntervalTimerDialog(ui::UiContext& ui, const AutomationEditors& editors, uint8_t address,
                            QWidget* owner);
void RunReactionDialog(ui::UiContext& ui, const AutomationEditors& editors, uint8_t address,
                       QWidget* owner);

}  // namespace tvm
