// What the engine needs from the windows around it. The GUI implements this with the main
// window, the search dialog and the write indicator; headless commands print messages and
// keep no windows; tests record what was asked. Every method has a harmless default.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "link/frame_observer.h"

namespace tvm {

// Control numbers of the main window that the engine enables and disables.
enum MainControl : int {
  kComboPort = 4001,
  kButtonSettings = 4002,
  kButtonCom = 4003,
  kIconPortOpen = 4005,
  kIconPortFailed = 4006,
  kEditSelection = 4009,
  kTree = 4011,
};

class EngineUi {
 public:
  virtual ~EngineUi() = default;

  // An error box: error icon, no caption text of its own, no owner window.
  virtual void ShowError(std::string_view /*text*/) {}

  virtual void EnableControls(std::initializer_list<int> /*ids*/) {}
  virtual void DisableControls(std::initializer_list<int> /*ids*/) {}
  virtual void ShowControls(std::initializer_list<int> /*ids*/) {}
  virtual void HideControls(std::initializer_list<int> /*ids*/) {}

  // The write indicator: one instance at a time.
  virtual bool WriteIndicatorOpen() const { return false; }
  virtual void OpenWriteIndicator() {}
  virtual void CloseWriteIndicator() {}

  // The search dialog.
  virtual void OpenSearchDialog() {}
  virtual void StepSearchProgress() {}
  virtual void ShowReadingLabel(bool /*shown*/) {}
  virtual void CloseSearchDialog() {}

  // Step kProgramClose: the main dialog ends with this result.
  virtual void EndMainDialog(int /*result*/) {}
};

// What the engine needs from the device tree (kept in the core; see the tree model).
class TreeOps {
 public:
  virtual ~TreeOps() = default;
  virtual void SetDeviceStateBits(uint8_t /*address*/, uint32_t /*bits*/, uint32_t /*mask*/) {}
  virtual void RefreshSensorIcons(uint8_t /*address*/) {}
  virtual void RefreshGroupIcons(uint8_t /*address*/) {}
  virtual void ReaddressDeviceItem(uint8_t /*oldAddress*/, uint8_t /*newAddress*/) {}
  virtual void DeleteAllItems() {}
  // The builders the first readings call: a device's root item, a Z90's sensor items from its
  // 32 `SensorTypes`, and a Z7100/Z7200 subtree from its `ZoneGroupTypes` (32 bytes),
  // `ZoneSensorGroups` (64) and `ZoneSensorTypes` (64).
  virtual void InsertDeviceRoot(uint8_t /*address*/, uint8_t /*type*/) {}
  virtual void BuildZ90SensorItems(uint8_t /*address*/, const uint8_t* /*sensorTypes*/) {}
  virtual void BuildZoneSubtree(uint8_t /*address*/, uint8_t /*type*/,
                                const uint8_t* /*groupTypes*/, const uint8_t* /*sensorGroups*/,
                                const uint8_t* /*sensorTypes*/) {}
};

}  // namespace tvm
