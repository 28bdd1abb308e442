// What the engine needs from the windows around it. The GUI implements this with the main
// window, the search dialog and the write indicator; headless commands print messages and
// keep no windows; tests record what was asked. Every method has a harmless default.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/frame_observer.h"

namespace tvm {

class EngineUi {
 public:
  virtual ~EngineUi() = default;

  // An error box: error icon, no caption text of its own, no owner window.
  virtual void ShowError(std::string_view /*text*/) {}

  // The port: opened; not opened, with the reason; closed (the tree and its selection go
  // with it), or released for another port number with the queue and the tree kept.
  virtual void OnPortOpened() {}
  virtual void OnPortOpenFailed(std::string_view /*reason*/) {}
  virtual void OnPortClosed() {}
  virtual void OnPortReleased() {}
  // The search: started (the tree is cleared and nothing may change the port until it is
  // over); over for the user, every device found having had its first reading or been given up.
  virtual void OnSearchStarted() {}
  virtual void OnSearchFinished() {}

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
