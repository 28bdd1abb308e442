// The command buttons of the main window: which are enabled and what four of them are called
// for the selected item, and the jobs each button queues. Qt-free, so every rule is tested
// without a window.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"

namespace tvm {

enum CommandButton : int {
  kButtonConfigure = 4002,
  kButtonArm = 4078,
  kButtonDisarm = 4111,
  kButtonRelayOn = 4117,
  kButtonRelayOff = 4118,
  kButtonConnect = 4120,
  kButtonDisconnect = 4121,
  kButtonTamperArm = 4122,
  kButtonTamperDisarm = 4123,
  kButtonKeys = 4124,
};

// The ten buttons a selection change disables before enabling those the selection allows.
inline constexpr int kCommandButtons[] = {
    kButtonConfigure, kButtonArm,        kButtonDisarm,    kButtonRelayOn,      kButtonRelayOff,
    kButtonConnect,   kButtonDisconnect, kButtonTamperArm, kButtonTamperDisarm, kButtonKeys};

// The decoded parts of the selected item the commands depend on.
struct CommandTarget {
  uint8_t address = 0;   // Selection.address
  uint8_t typeCode = 0;  // Selection.typeCode
  uint8_t level = 0;     // Selection.level
  uint8_t group = 0;     // Selection.group (bits 16..19 of the item's ItemData)
  int number = 0;        // Selection.number
  uint8_t itemGroup = 0;  // the item's whole group number (bits 16..23): 0..31
};

struct ButtonPlan {
  std::vector<int> enabled;
  std::vector<std::pair<int, std::string_view>> captions;
};

// Captions and enabled buttons for `target`; nothing when its device is absent.
ButtonPlan PlanCommandButtons(const Session& session, const CommandTarget& target);

// The Z90 sensor class (1..8) of a sensor type code, or 0 when it has none.
uint8_t SensorClassOf(uint8_t typeCode);

// Queues the jobs of one button press.
void PressCommandButton(Engine& engine, int button, const CommandTarget& target);

}  // namespace tvm
