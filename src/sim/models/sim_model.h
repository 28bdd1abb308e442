// What every simulated device model shares: its own bus address and type byte in ParamMemory
// (a write of the address byte moves the device to the new address once it has acknowledged
// the write), the event ring of the controllers with its read and write pointers in RegMemory,
// the device clock, and the way a scene loads memory into a model.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "sim/sim_device.h"

namespace tvm::sim {

// ParamMemory bytes with the same meaning in every device.
inline constexpr uint32_t kAddressByte = 253;
inline constexpr uint32_t kTypeByte = 254;

// RegMemory of the controllers: the clock and the two event pointers (3 bytes each, least
// significant first, low 18 bits used).
inline constexpr uint32_t kClockAt = 0;
inline constexpr int kClockSize = 7;
inline constexpr uint32_t kEventReadPointerAt = 11;
inline constexpr uint32_t kEventWritePointerAt = 14;
inline constexpr uint32_t kPointerMask = 0x3FFFF;

// A time of day on a date, as a device clock holds it (year: two digits, 0..99).
struct DeviceTime {
  int year = 26;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;  // 0 = Sunday
};

// The 8 bytes of an event record as a controller stores it in its ring.
using EventBytes = std::array<uint8_t, 8>;

// An ordinary event: `number` (a key number for reader events), the source sensor, the event
// code, and the time (the record keeps the last digit of the year; byte 6 holds the seconds).
EventBytes MakeEvent(uint8_t code, uint8_t source, uint16_t number, const DeviceTime& time);
// A key event (codes 1, 98, 111, 200): the 32-bit key code as its sort value (most significant
// byte first) in bytes 0, 1, 2 and 6.
EventBytes MakeKeyEvent(uint8_t code, uint32_t keyCode, const DeviceTime& time);

// Where a controller's event ring lies in its ExtMemory: [start, end).
struct RingBounds {
  uint32_t start = 0;
  uint32_t end = 0;
};

class SimModel : public SimDevice {
 public:
  SimModel(uint8_t type, uint8_t address);

  // Puts bytes into a memory space without the effects of a bus write (scenes, tests). Models
  // whose spaces overlap (the GSM module) keep them consistent.
  virtual void Load(Space space, uint32_t first, std::span<const uint8_t> bytes);
  // Number of addresses a scene may fill in a space.
  virtual uint32_t SpaceSize(Space space) const {
    return static_cast<uint32_t>(memory(space).size());
  }

  // The event ring, for the controllers (Z90, Z7100, Z7200); others have none.
  virtual bool HasEventRing() const { return false; }
  virtual RingBounds EventRing() const { return {}; }
  uint32_t EventReadPointer() const;
  uint32_t EventWritePointer() const;
  void SetEventPointers(uint32_t read, uint32_t write);
  bool EventsWaiting() const { return EventReadPointer() != EventWritePointer(); }
  // Stores a record at the write pointer and advances it, wrapping to the ring start at the
  // ring end. A full ring drops its oldest record (the read pointer moves on too).
  // False when the model has no ring or the ring holds no record.
  bool PushEvent(const EventBytes& record);

  // Whether the model records the effects of the PC's commands as events (arming and
  // disarming, lock commands). On by default.
  bool log_commands() const { return logCommands_; }
  void set_log_commands(bool on) { logCommands_ = on; }

  // The device clock (RegMemory 0..6, BCD except the weekday).
  DeviceTime Clock() const;
  void SetClock(const DeviceTime& time);

 protected:
  // Call first from the models' OnWrite: the address byte readdresses the device (0 is not an
  // address and is refused), the type byte cannot be changed.
  void OnWrite(Space space, uint32_t first, int n) override;
  // Pushes an event stamped with the device clock, when commands are logged.
  void LogCommandEvent(uint8_t code, uint8_t source);

  uint32_t Pointer(Space space, uint32_t at) const;
  void SetPointer(Space space, uint32_t at, uint32_t value);
  void Fill(Space space, uint32_t first, int n, uint8_t value);
  void Put(Space space, uint32_t first, std::initializer_list<uint8_t> bytes);

 private:
  bool logCommands_ = true;
};

// The models by type code (4, 5, 16, 38, 40); nullptr for another type.
std::unique_ptr<SimModel> MakeModel(uint8_t type, uint8_t address);
// Type names as scenes write them: "Z90", "GSM", "PU70", "Z7100", "Z7200". 0 for none.
uint8_t ModelTypeFromName(std::string_view name);
std::string_view ModelTypeName(uint8_t type);

}  // namespace tvm::sim
