// The map of every device memory: for each device type, each block the program reads or
// writes, by space and address range, with its record layout where it is a table. Code that
// moves a block takes its addresses from the constants here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/device_table.h"
#include "link/bus_vocabulary.h"

namespace tvm {

// A block's addresses, first..last both included; a job that moves it uses start = first and
// end = last + 1.
struct AddressRange {
  int32_t first = 0;
  int32_t last = 0;
  constexpr int32_t start() const { return first; }
  constexpr int32_t end() const { return last + 1; }
  constexpr int32_t size() const { return last - first + 1; }
  constexpr bool Contains(int32_t address) const { return address >= first && address <= last; }
};

// Device pointers (event pointers, ring start, key table end) use their low 18 bits.
inline constexpr uint32_t kDevicePointerMask = 0x3FFFF;

// Z90 controller (type 4).
namespace z90 {
// ParamMemory (the program's copy: ParamImage, offset = address).
inline constexpr AddressRange kSensorTypes{0, 31};
inline constexpr AddressRange kGsmPollEnable{59, 59};
inline constexpr AddressRange kSmsSendEnable{60, 60};
inline constexpr AddressRange kGsmAddress{61, 61};
inline constexpr AddressRange kDoorOpenLimit{62, 62};
inline constexpr AddressRange kArmState{63, 66};
inline constexpr AddressRange kSensorRecords4{67, 194};
inline constexpr AddressRange kLockOptions{195, 195};
inline constexpr AddressRange kTimerTable{200, 223};
inline constexpr AddressRange kIntervalTimerTable{224, 233};
inline constexpr AddressRange kLoopMode{235, 235};
inline constexpr AddressRange kSensorAlarmDelay{236, 236};
inline constexpr AddressRange kAlarmDelayMask{237, 240};
inline constexpr AddressRange kLockTime{241, 241};
inline constexpr AddressRange kAlarmDuration{242, 242};
inline constexpr AddressRange kPassTime{243, 243};
inline constexpr AddressRange kArmDelay{244, 244};
inline constexpr AddressRange kForcedArmTime{245, 245};
inline constexpr AddressRange kForcedDisarmTime{246, 246};
inline constexpr AddressRange kEventRingStart{247, 249};
inline constexpr AddressRange kVersionByte{252, 252};
inline constexpr AddressRange kAddressByte{253, 253};
inline constexpr AddressRange kTypeByte{254, 254};
inline constexpr AddressRange kMemorySizeCode{255, 255};
inline constexpr AddressRange kSensorRecords6{256, 447};
inline constexpr AddressRange kAccessZoneSchedules{448, 495};
inline constexpr AddressRange kGsmTaskBinding{496, 540};
inline constexpr AddressRange kReactionIndex{574, 767};
inline constexpr AddressRange kReactionProgram{768, 1023};
// The reads of the first reading that carry the uninterpreted bytes along.
inline constexpr AddressRange kFirstParamRead{0, 66};
inline constexpr AddressRange kControllerOptions{195, 255};
inline constexpr AddressRange kSchedulesAndBinding{448, 540};

// StateMemory.
inline constexpr AddressRange kStatusWord{120, 122};
inline constexpr AddressRange kLiveState{128, 159};
inline constexpr AddressRange kSensorPresence{192, 223};
inline constexpr AddressRange kLiveState2{256, 319};

// RegMemory.
inline constexpr AddressRange kClock{0, 6};
inline constexpr AddressRange kEventReadPointer{11, 13};
inline constexpr AddressRange kEventWritePointer{14, 16};
inline constexpr AddressRange kEventPointers{11, 16};  // both, read together

// ExtMemory.
inline constexpr AddressRange kKeyTableEnd{10, 12};
inline constexpr AddressRange kKeyGroups{32, 227};
inline constexpr int32_t kKeyTableStart = 3070;  // KeyTable: 3070 .. KeyTableEnd - 1
inline constexpr int kKeyRecordSize = 12;
inline constexpr int kKeyGroupRecordSize = 49;
inline constexpr int kEventRecordSize = 8;
// End of the event ring: (MemorySizeCode AND 0xF8) x 4096.
inline constexpr uint8_t kMemorySizeMask = 0xF8;
inline constexpr int32_t kMemorySizeUnit = 4096;

inline constexpr int kSensorCount = 32;
}  // namespace z90

// Z7100 (type 38) and Z7200 (type 40) zone controllers: the same blocks at different places.
struct ZoneControllerMap {
  AddressRange sensorTypes;   // ParamMemory ZoneSensorTypes, 64 x 1
  AddressRange sensorGroups;  // ParamMemory ZoneSensorGroups, 64 x 1 (group 0..31, 32 = none)
  AddressRange groupTypes;    // ParamMemory ZoneGroupTypes, 32 x 1
  AddressRange zoneStatus;    // StateMemory ZoneStatus
  AddressRange groupStates;   // StateMemory GroupStates, 32 x 1
  AddressRange sensorStates;  // StateMemory SensorStates, 64 x 1
};

namespace z7100 {
inline constexpr ZoneControllerMap kMap{{16, 79},   {80, 143},  {144, 175},
                                        {125, 125}, {384, 415}, {256, 319}};
}
namespace z7200 {
inline constexpr ZoneControllerMap kMap{{48, 111},  {112, 175}, {176, 207},
                                        {121, 122}, {320, 351}, {256, 319}};
}
inline constexpr int kZoneSensorCount = 64;
inline constexpr int kZoneGroupCount = 32;
inline constexpr uint8_t kZoneNoGroup = 32;

// GSM module (type 5).
namespace gsm {
// ParamMemory (the program's copy: GsmImage, offset = address).
inline constexpr AddressRange kSmsCenterNumber{0, 13};
inline constexpr AddressRange kPhoneBook{14, 223};
inline constexpr AddressRange kStatusCheckInterval{249, 249};
inline constexpr AddressRange kWhiteListEnable{250, 250};
inline constexpr AddressRange kAddressByte{253, 253};
inline constexpr AddressRange kTypeByte{254, 254};
// ExtMemory.
inline constexpr AddressRange kSmsTexts{256, 2879};
inline constexpr AddressRange kGsmTasks{3670, 3957};
inline constexpr AddressRange kGsmTaskLabels{5467, 5482};
inline constexpr AddressRange kWhiteList{5593, 5732};
// StateMemory.
inline constexpr AddressRange kModemStatus{0, 1};
}  // namespace gsm

// PU70 console (type 16).
namespace pu70 {
inline constexpr AddressRange kClock{0, 6};
inline constexpr AddressRange kConsoleSettings{8, 9};
inline constexpr AddressRange kGroupNamesEnd{14, 16};
inline constexpr int32_t kGroupNamesStart = 0;  // GroupNames: 0 .. GroupNamesEnd - 1
inline constexpr int kGroupNameRecordSize = 22;
}  // namespace pu70

// Every device: its own bus address and its type code.
inline constexpr AddressRange kAddressByte{253, 253};
inline constexpr AddressRange kTypeByte{254, 254};
inline constexpr AddressRange kClockBlock{0, 6};
inline constexpr AddressRange kEventPointerBlock{11, 16};

// One named block of one device type.
struct MemoryBlock {
  uint8_t type;  // DeviceType
  MemorySpace space;
  // A table of variable length has an empty range {first, first - 1}: first is its fixed start
  // (0 for the event ring, whose start is given by EventRingStart).
  AddressRange range;
  std::string_view name;  // the block's name
  int recordSize;         // bytes per record (1 for plain bytes and numbers)
  int recordCount;        // records in the block; 0 for a table of variable length
  int headerSize = 0;     // bytes before the first record
  // For a table of variable length: the block whose value gives its bounds.
  std::string_view boundsFrom = {};

  constexpr bool VariableLength() const { return recordCount == 0; }
};

// The whole map, as data.
std::span<const MemoryBlock> MemoryBlocks();
// The block of `type` called `name`; null when the type has no such block.
const MemoryBlock* FindBlock(uint8_t type, std::string_view name);
// The fixed block of `type` in `space` that holds `address`; null when none does (the bytes
// that are not interpreted, and tables of variable length, are not found here).
const MemoryBlock* FindBlockAt(uint8_t type, MemorySpace space, int32_t address);

}  // namespace tvm
