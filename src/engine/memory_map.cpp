/*
 * Describes where each named block of device memory lies, for the Z90, Z7100 and Z7200
 * controllers, the GSM module and the PU70 console. One constant table holds it all, and the three
 * functions read that table: one hands out the whole of it, one looks up by device type and name,
 * one by device type, memory space and address. Both lookups walk the table from the top and
 * return the first match, so table order decides if two entries fit. Nothing is written after
 * compile time, so calls need no set order and no lock.
 */
#include "engine/memory_map.h"

namespace tvm {

namespace {

using S = MemorySpace;

// Range for a block whose end is known only from the device's own memory. The last address is put
// one before the first, so the range is empty: Variable(0) gives {0, -1}, which is why the
// addresses must be signed.
constexpr AddressRange Variable(int32_t first) { return {first, first - 1}; }

// After the name come the record size and the record count: SensorRecords6 is 32 records of 6
// bytes, 192 in all. A count of 0 goes with a Variable range, and the closing text then names the
// blocks that fix its extent. That text may list several names, as for EventRing, so it can't be
// passed to FindBlock as it stands. Z7100 and Z7200 share block names but keep separate entries,
// since places and sizes differ: ZoneStatus is 1 byte in one and 2 in the other.
constexpr MemoryBlock kBlocks[] = {
    // Z90 controller, ParamMemory.
    {kTypeZ90, S::kParam, z90::kSensorTypes, "SensorTypes", 1, 32},
    {kTypeZ90, S::kParam, z90::kGsmPollEnable, "GsmPollEnable", 1, 1},
    {kTypeZ90, S::kParam, z90::kSmsSendEnable, "SmsSendEnable", 1, 1},
    {kTypeZ90, S::kParam, z90::kGsmAddress, "GsmAddress", 1, 1},
    {kTypeZ90, S::kParam, z90::kDoorOpenLimit, "DoorOpenLimit", 1, 1},
    {kTypeZ90, S::kParam, z90::kArmState, "ArmState", 4, 1},
    {kTypeZ90, S::kParam, z90::kSensorRecords4, "SensorRecords4", 4, 32},
    {kTypeZ90, S::kParam, z90::kLockOptions, "LockOptions", 1, 1},
    {kTypeZ90, S::kParam, z90::kTimerTable, "TimerTable", 3, 8},
    {kTypeZ90, S::kParam, z90::kIntervalTimerTable, "IntervalTimerTable", 5, 2},
    {kTypeZ90, S::kParam, z90::kLoopMode, "LoopMode", 1, 1},
    {kTypeZ90, S::kParam, z90::kSensorAlarmDelay, "SensorAlarmDelay", 1, 1},
    {kTypeZ90, S::kParam, z90::kAlarmDelayMask, "AlarmDelayMask", 4, 1},
    {kTypeZ90, S::kParam, z90::kLockTime, "LockTime", 1, 1},
    {kTypeZ90, S::kParam, z90::kAlarmDuration, "AlarmDuration", 1, 1},
    {kTypeZ90, S::kParam, z90::kPassTime, "PassTime", 1, 1},
    {kTypeZ90, S::kParam, z90::kArmDelay, "ArmDelay", 1, 1},
    {kTypeZ90, S::kParam, z90::kForcedArmTime, "ForcedArmTime", 1, 1},
    {kTypeZ90, S::kParam, z90::kForcedDisarmTime, "ForcedDisarmTime", 1, 1},
    {kTypeZ90, S::kParam, z90::kEventRingStart, "EventRingStart", 3, 1},
    {kTypeZ90, S::kParam, z90::kVersionByte, "VersionByte", 1, 1},
    {kTypeZ90, S::kParam, z90::kAddressByte, "AddressByte", 1, 1},
    {kTypeZ90, S::kParam, z90::kTypeByte, "TypeByte", 1, 1},
    {kTypeZ90, S::kParam, z90::kMemorySizeCode, "MemorySizeCode", 1, 1},
    {kTypeZ90, S::kParam, z90::kSensorRecords6, "SensorRecords6", 6, 32},
    {kTypeZ90, S::kParam, z90::kAccessZoneSchedules, "AccessZoneSchedules", 6, 8},
    {kTypeZ90, S::kParam, z90::kGsmTaskBinding, "GsmTaskBinding", 3, 15},
    {kTypeZ90, S::kParam, z90::kReactionIndex, "ReactionIndex", 3, 64, 2},
    {kTypeZ90, S::kParam, z90::kReactionProgram, "ReactionProgram", 1, 256},
    // Z90, StateMemory.
    {kTypeZ90, S::kState, z90::kStatusWord, "StatusWord", 3, 1},
    {kTypeZ90, S::kState, z90::kLiveState, "LiveState", 1, 32},
    {kTypeZ90, S::kState, z90::kSensorPresence, "SensorPresence", 1, 32},
    {kTypeZ90, S::kState, z90::kLiveState2, "LiveState2", 1, 64},
    // Z90, RegMemory.
    {kTypeZ90, S::kReg, z90::kClock, "Clock", 7, 1},
    {kTypeZ90, S::kReg, z90::kEventReadPointer, "EventReadPointer", 3, 1},
    {kTypeZ90, S::kReg, z90::kEventWritePointer, "EventWritePointer", 3, 1},
    // Z90, ExtMemory.
    {kTypeZ90, S::kExt, z90::kKeyTableEnd, "KeyTableEnd", 3, 1},
    {kTypeZ90, S::kExt, z90::kKeyGroups, "KeyGroups", z90::kKeyGroupRecordSize, 4},
    {kTypeZ90, S::kExt, Variable(z90::kKeyTableStart), "KeyTable", z90::kKeyRecordSize, 0, 0,
     "KeyTableEnd"},
    {kTypeZ90, S::kExt, Variable(0), "EventRing", z90::kEventRecordSize, 0, 0,
     "EventRingStart, MemorySizeCode"},

    // Z7100 controller.
    {kTypeZ7100, S::kParam, z7100::kMap.sensorTypes, "ZoneSensorTypes", 1, 64},
    {kTypeZ7100, S::kParam, z7100::kMap.sensorGroups, "ZoneSensorGroups", 1, 64},
    {kTypeZ7100, S::kParam, z7100::kMap.groupTypes, "ZoneGroupTypes", 1, 32},
    {kTypeZ7100, S::kParam, kAddressByte, "AddressByte", 1, 1},
    {kTypeZ7100, S::kParam, kTypeByte, "TypeByte", 1, 1},
    {kTypeZ7100, S::kState, z7100::kMap.zoneStatus, "ZoneStatus", 1, 1},
    {kTypeZ7100, S::kState, z7100::kMap.groupStates, "GroupStates", 1, 32},
    {kTypeZ7100, S::kState, z7100::kMap.sensorStates, "SensorStates", 1, 64},
    {kTypeZ7100, S::kReg, kClockBlock, "Clock", 7, 1},
    {kTypeZ7100, S::kReg, z90::kEventReadPointer, "EventReadPointer", 3, 1},
    {kTypeZ7100, S::kReg, z90::kEventWritePointer, "EventWritePointer", 3, 1},

    // Z7200 controller.
    {kTypeZ7200, S::kParam, z7200::kMap.sensorTypes, "ZoneSensorTypes", 1, 64},
    {kTypeZ7200, S::kParam, z7200::kMap.sensorGroups, "ZoneSensorGroups", 1, 64},
    {kTypeZ7200, S::kParam, z7200::kMap.groupTypes, "ZoneGroupTypes", 1, 32},
    {kTypeZ7200, S::kParam, kAddressByte, "AddressByte", 1, 1},
    {kTypeZ7200, S::kParam, kTypeByte, "TypeByte", 1, 1},
    {kTypeZ7200, S::kState, z7200::kMap.zoneStatus, "ZoneStatus", 2, 1},
    {kTypeZ7200, S::kState, z7200::kMap.groupStates, "GroupStates", 1, 32},
    {kTypeZ7200, S::kState, z7200::kMap.sensorStates, "SensorStates", 1, 64},
    {kTypeZ7200, S::kReg, kClockBlock, "Clock", 7, 1},
    {kTypeZ7200, S::kReg, z90::kEventReadPointer, "EventReadPointer", 3, 1},
    {kTypeZ7200, S::kReg, z90::kEventWritePointer, "EventWritePointer", 3, 1},

    // GSM module.
    {kTypeGsm, S::kParam, gsm::kSmsCenterNumber, "SmsCenterNumber", 14, 1},
    {kTypeGsm, S::kParam, gsm::kPhoneBook, "PhoneBook", 14, 15},
    {kTypeGsm, S::kParam, gsm::kStatusCheckInterval, "StatusCheckInterval", 1, 1},
    {kTypeGsm, S::kParam, gsm::kWhiteListEnable, "WhiteListEnable", 1, 1},
    {kTypeGsm, S::kParam, gsm::kAddressByte, "AddressByte", 1, 1},
    {kTypeGsm, S::kParam, gsm::kTypeByte, "TypeByte", 1, 1},
    {kTypeGsm, S::kExt, gsm::kSmsTexts, "SmsTexts", 164, 16},
    {kTypeGsm, S::kExt, gsm::kGsmTasks, "GsmTasks", 18, 16},
    {kTypeGsm, S::kExt, gsm::kGsmTaskLabels, "GsmTaskLabels", 1, 16},
    {kTypeGsm, S::kExt, gsm::kWhiteList, "WhiteList", 14, 10},
    {kTypeGsm, S::kState, gsm::kModemStatus, "ModemStatus", 2, 1},

    // PU70 console.
    {kTypePu70, S::kParam, kAddressByte, "AddressByte", 1, 1},
    {kTypePu70, S::kParam, kTypeByte, "TypeByte", 1, 1},
    {kTypePu70, S::kReg, pu70::kClock, "Clock", 7, 1},
    {kTypePu70, S::kReg, pu70::kConsoleSettings, "ConsoleSettings", 2, 1},
    {kTypePu70, S::kReg, pu70::kGroupNamesEnd, "GroupNamesEnd", 3, 1},
    {kTypePu70, S::kExt, Variable(pu70::kGroupNamesStart), "GroupNames", pu70::kGroupNameRecordSize,
     0, 0, "GroupNamesEnd"},
};

}  // namespace

// The span views the static table without copying it, so it stays valid for the whole run.
std::span<const MemoryBlock> MemoryBlocks() { return kBlocks; }

// The type is part of the key because names repeat between devices: "Clock" has an entry for four
// of the five types. The pointer leads into the static table, so the caller must not free it.
const MemoryBlock* FindBlock(uint8_t type, std::string_view name) {
  // Names are compared by content, exactly and with case. A name added twice for one type would
  // leave the second entry out of reach here.
  for (const MemoryBlock& block : kBlocks)
    if (block.type == type && block.name == name) return &block;
  // An unknown type, or a name that this type lacks, ends here, so callers must check before use.
  return nullptr;
}

// Any address inside a block finds the whole block, not the record hit. With the Z90's LiveState
// at StateMemory 128..159, address 130 returns LiveState, and the caller works out the offset 2
// itself.
const MemoryBlock* FindBlockAt(uint8_t type, MemorySpace space, int32_t address) {
  // The space must match too, since the same address number can occur in several memories of one
  // device. Blocks of variable length are passed over, because their stored range says nothing
  // about their real extent.
  for (const MemoryBlock& block : kBlocks)
    if (block.type == type && block.space == space && !block.VariableLength() &&
        block.range.Contains(address))
      return &block;
  // Null therefore doesn't prove the address unused: it may lie within KeyTable, EventRing or
  // GroupNames.
  return nullptr;
}

}  // namespace tvm
