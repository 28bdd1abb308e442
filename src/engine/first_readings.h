// What the engine reads from each device it finds (its first reading), and the completion
// steps that turn the answers into tree items and state icons. The Z90s' first readings pass
// through the one ParamImage, so they run one after the other.
#pragma once

#include <array>
#include <cstdint>

namespace tvm {

class Engine;

// The state bits of a zone controller's root item, from its `ZoneStatus` and poll status.
uint32_t Z7100StateBits(uint8_t zoneStatus, uint32_t pollStatus);
uint32_t Z7200StateBits(uint8_t zoneStatus0, uint8_t zoneStatus1, uint32_t pollStatus);

class FirstReadings {
 public:
  // Registers the steps of the first readings on `engine`, which owns this object.
  explicit FirstReadings(Engine& engine);

  // A new search begins: no Z90 is being read or waits.
  void Reset();
  // The device at `address` stopped answering.
  void DeviceWentAbsent(uint8_t address);

 private:
  void AddFoundDevice(uint8_t address);
  void CompleteSensorTypes(uint8_t address);
  void StartZ90FirstReading(uint8_t address);
  void NextZ90FirstReading();
  void TakeConnectionParams(uint8_t address);
  void QueueZoneFirstReading(uint8_t address, bool z7200);
  void QueueZoneStateReads(uint8_t address, bool z7200);
  void BuildZoneTree(uint8_t address, bool z7200);
  void RegisterSteps();

  Engine& engine_;
  // The Z90 being read (0: none) and those found since, in order.
  uint8_t z90Reading_ = 0;
  std::array<uint8_t, 256> z90Waiting_{};
  int z90WaitingCount_ = 0;
};

}  // namespace tvm
