// The Z90 door-access and security controller (type 4): 32 sensors, its status word, the
// arming, relay, lock and siren commands, per-sensor bytes handed out by one-byte commands,
// the key table and the event ring.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/models/sim_model.h"

namespace tvm::sim {

class Z90Model : public SimModel {
 public:
  static constexpr int kSensors = 32;

  // StateMemory.
  static constexpr uint32_t kStatusWordAt = 120;  // 3 bytes
  static constexpr uint32_t kLiveStateAt = 128;   // 32 x 1
  static constexpr uint32_t kSensorPresenceAt = 192;
  static constexpr uint32_t kLiveState2At = 256;  // 64 bytes
  // ParamMemory.
  static constexpr uint32_t kSensorTypesAt = 0;
  static constexpr uint32_t kArmStateAt = 63;  // 32-bit sensor mask
  static constexpr uint32_t kEventRingStartAt = 247;
  static constexpr uint32_t kMemorySizeCodeAt = 255;
  // ExtMemory.
  static constexpr uint32_t kKeyTableEndAt = 10;
  static constexpr uint32_t kKeyGroupsAt = 32;
  static constexpr uint32_t kKeyTableAt = 3070;
  static constexpr int kKeyRecordSize = 12;
  // Factory places of the event ring: above room for 2474 keys, up to the end of 256 KB.
  static constexpr uint32_t kFactoryRingStart = 0x8000;
  static constexpr uint8_t kFactoryMemorySizeCode = 0x40;

  // Status word bits.
  static constexpr uint32_t kEventsWaiting = 1u << 0;
  static constexpr uint32_t kFault = 1u << 2;
  static constexpr uint32_t kArmed = 1u << 3;
  static constexpr uint32_t kAlarm = 1u << 7;
  static constexpr uint32_t kPowerFault = 1u << 9;
  static constexpr uint32_t kSensorStatesChanged = 1u << 11;  // LiveState / ArmState to re-read
  static constexpr uint32_t kLiveState2Changed = 1u << 12;
  // Bit of sensor class c (1..8) being connected; class 3 is the tamper.
  static constexpr uint32_t ClassConnected(int c) { return 1u << (15 + c); }
  static constexpr uint32_t kAllClassesConnected = 0xFF0000;

  // Arguments of the switch-on/off commands 24 and 25.
  static constexpr uint8_t kArgController = 255;
  static constexpr uint8_t kArgFirstSensor = 16;  // 16 + n: sensor n

  enum class Lock { kClosed, kOpen, kLongOpen };

  explicit Z90Model(uint8_t address);

  // The 24-bit status word as the PC reads it (bit 0 follows the event pointers).
  uint32_t StatusWord() const;
  void SetStatusBits(uint32_t set, uint32_t clear = 0);
  uint32_t ArmState() const;
  uint8_t LiveState(int sensor) const;
  // Changes a sensor's state byte and tells the PC through status word bit 11.
  void SetLiveState(int sensor, uint8_t state);
  uint8_t SensorType(int sensor) const;
  Lock lock() const { return lock_; }

  // The per-sensor byte that the one-byte read `readKind` (37, 39, 41, 43, 59) returns.
  uint8_t SensorByte(Cmd kind, uint8_t sensor) const;
  void SetSensorByte(Cmd kind, uint8_t sensor, uint8_t value);

  // The key table: records of 12 bytes from 3070 on, ending at KeyTableEnd.
  int KeyCount() const;
  std::vector<std::array<uint8_t, kKeyRecordSize>> Keys() const;
  // Stores records sorted by key code (bytes 0..3 most significant first) and sets the end.
  void StoreKeys(std::vector<std::array<uint8_t, kKeyRecordSize>> records);

  // An event held back until the PC reads the key groups (ExtMemory 32..227), which it does when
  // a key dialog opens and is about to wait for keys: it is pushed into the ring then, once.
  void PresentWhenKeyDialogOpens(const EventBytes& record) { heldForKeyDialog_.push_back(record); }
  size_t heldForKeyDialog() const { return heldForKeyDialog_.size(); }

  bool HasEventRing() const override { return true; }
  // From EventRingStart (ParamMemory 247..249) and MemorySizeCode (255).
  RingBounds EventRing() const override;

 protected:
  bool OnCommand(Cmd kind, uint8_t arg, const uint8_t* data, int n) override;
  void OnByteWrite(Cmd kind, uint8_t arg, uint8_t value) override;
  uint8_t OnByteRead(Cmd kind, uint8_t arg) override;
  void BeforeRead(Space space, uint32_t first, int n) override;

 private:
  void WriteStatusWord(uint32_t word);
  uint32_t StoredStatusWord() const;
  void SetArmState(uint32_t mask);
  void SwitchOn(uint8_t arg, bool on);
  void SetRelay(uint8_t sensor, bool on);
  // Table of the one-byte command pair that `kind` (a read or a write) belongs to.
  std::array<uint8_t, 256>* ByteTable(Cmd kind);
  const std::array<uint8_t, 256>* ByteTable(Cmd kind) const;

  Lock lock_ = Lock::kClosed;
  std::vector<EventBytes> heldForKeyDialog_;
  // Sensor bytes held by the controller: smoke detector voltage reset, indication and wait
  // times (36/37, 38/39, 40/41), the spare pair 42/43 and the sensor configuration (58/59).
  std::array<uint8_t, 256> resetTime_{}, indicationTime_{}, waitTime_{}, spare_{}, config_{};
};

}  // namespace tvm::sim
