// The zone controllers Z7100 (type 38) and Z7200 (type 40): up to 64 sensors in up to 32
// groups, the zone status, one state byte per group and per sensor, and the poll status byte
// that tells the PC what to read. Both have the same blocks at different places and with
// different bits.
#pragma once

#include <cstdint>

#include "sim/models/sim_model.h"

namespace tvm::sim {

// Where a zone controller keeps its blocks and what its state bits mean.
struct ZoneLayout {
  uint32_t sensorTypesAt;   // ParamMemory, 64 x 1
  uint32_t sensorGroupsAt;  // ParamMemory, 64 x 1 (group 0..31, 32 = none)
  uint32_t groupTypesAt;    // ParamMemory, 32 x 1
  uint32_t zoneStatusAt;    // StateMemory
  int zoneStatusSize;       // 1 (Z7100) or 2 (Z7200)
  uint32_t groupStatesAt;   // StateMemory, 32 x 1
  uint32_t sensorStatesAt;  // StateMemory, 64 x 1
  uint8_t groupArmedBit;    // in a group state byte
  uint8_t groupAlarmMask;   // in a group state byte
  int tamperByte;           // byte of ZoneStatus whose bit 1 is the tamper's armed state
};

class ZoneControllerModel : public SimModel {
 public:
  static constexpr int kSensors = 64;
  static constexpr int kGroups = 32;
  static constexpr uint8_t kNoGroup = 32;
  static constexpr uint8_t kArgTamper = 64;
  static constexpr uint8_t kTamperArmed = 0x02;  // ZoneStatus bit
  // Poll status bits that stay the scene's (alarm).
  static constexpr uint8_t kAlarmBits = 0xC0;
  // The ring of a zone controller: the PC only reads its pointers.
  static constexpr uint32_t kRingStart = 0x1000;
  static constexpr uint32_t kRingEnd = 0x10000;

  ZoneControllerModel(uint8_t type, uint8_t address, const ZoneLayout& layout);

  const ZoneLayout& layout() const { return layout_; }
  uint8_t GroupState(int group) const;
  uint8_t SensorState(int sensor) const;
  uint8_t ZoneStatus(int i = 0) const;
  // Changes of the live state, as the controller's own inputs would make them; the poll
  // status byte shows them (Z7200).
  void SetGroupState(int group, uint8_t state);
  void SetSensorState(int sensor, uint8_t state);
  void SetZoneStatus(int i, uint8_t value);

  bool HasEventRing() const override { return true; }
  RingBounds EventRing() const override { return {kRingStart, kRingEnd}; }

  // The poll answer: the scene's status byte with the bits this controller derives.
  uint8_t StatusByte() const override;

 protected:
  bool OnCommand(Cmd kind, uint8_t arg, const uint8_t* data, int n) override;
  void BeforeRead(Space space, uint32_t first, int n) override;

  // Bits of the poll status byte derived from the state, and which bits they are.
  virtual uint8_t DerivedStatus() const = 0;
  virtual uint8_t DerivedMask() const = 0;

  bool zoneChanged_ = false;
  bool sensorsChanged_ = false;
  bool groupsChanged_ = false;

 private:
  void SwitchOn(uint8_t arg, bool on);

  ZoneLayout layout_;
};

// Z7100: poll status bit 0 = events waiting. Group state bit 6 = armed, bit 7 = alarm.
class Z7100Model : public ZoneControllerModel {
 public:
  static const ZoneLayout kLayout;
  static constexpr uint8_t kEventsWaiting = 0x01;
  explicit Z7100Model(uint8_t address);

 protected:
  uint8_t DerivedStatus() const override;
  uint8_t DerivedMask() const override { return kEventsWaiting; }
};

// Z7200: poll status bit 1 = zone status changed, bit 2 = sensor states changed, bit 3 = group
// states changed; each clears when the PC has read its block. Group state bit 7 = armed, bits
// 0..3 = alarm.
class Z7200Model : public ZoneControllerModel {
 public:
  static const ZoneLayout kLayout;
  static constexpr uint8_t kZoneChanged = 0x02;
  static constexpr uint8_t kSensorsChanged = 0x04;
  static constexpr uint8_t kGroupsChanged = 0x08;
  explicit Z7200Model(uint8_t address);

 protected:
  uint8_t DerivedStatus() const override;
  uint8_t DerivedMask() const override { return kZoneChanged | kSensorsChanged | kGroupsChanged; }
};

}  // namespace tvm::sim
