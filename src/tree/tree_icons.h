// The icons of the device tree: the fixed icon tables and the rules that turn a device's, a
// group's or a sensor's state into an index of the tree's image list. Image list indices:
// 0..85 first bitmap, 86..105 third, 106..208 second; sensor and group tables hold offsets to
// which kSensorIconBase is added.
#pragma once

#include <cstdint>

#include "engine/device_table.h"

namespace tvm {

inline constexpr int kSensorIconBase = 106;
inline constexpr int kDisconnectedClassIcon = 55;  // also the first icon of every sensor item
inline constexpr int kFreeSensorsIcon = 110;
inline constexpr int kAbsentColumn = 12;  // DeviceIcons column of a device that does not answer

// The icon tables. They lie one after the other in one array, in this order, so that a lookup
// in the last row of a sensor table with column 6 or 7 reads the first entries of the group
// table that follows (the value 4), as the controllers' firmware tables were laid out.
enum class IconTable : uint8_t {
  kDeviceIcons,       // width 13, rows: Z90, PU70, GSM module, Z7100/Z7200
  kZ90SensorIcons,    // width 6, rows 0..22 (22: types 9 and 21 with state bit 7)
  kZ7100SensorIcons,  // width 6, rows 0..8 (8: type 7 with state bit 7)
  kZ7100GroupIcons,   // width 4, rows 0..4 (group type code >> 1)
  kZ7200SensorIcons,  // width 6, rows 0..48 (48: type 34 with state bit 7)
  kZ7200GroupIcons,   // width 4, rows 0..8 (group type code)
};

int IconTableRows(IconTable table);
int IconTableWidth(IconTable table);

// table[row * width + column] read in the contiguous storage. A row outside the table is read
// as row 0 (the tables end with the codes they name); column may run past the row's width.
int IconTableEntry(IconTable table, int row, int column);

// DeviceIcons row of a device type; -1 for a type without a tree item.
int DeviceIconRow(uint8_t deviceType);

// The device root's icon: column 12 when the device's presence countdown is 0, otherwise
// c1 + c2 (c1 = 2 for state bit 1, else 3 for bit 2, else 1 for bit 0, else 0; c2 = 8 for bit 5,
// else 4 for bit 4, else 0). -1 when the address holds no type with a tree item.
int DeviceIconIndex(const DeviceTable& devices, uint8_t address, uint32_t stateBits);

// The state bits of a Z90 root from its 24-bit status word: bit 0 = w bit 3, bit 1 = w bit 7,
// bit 2 = w bit 2 or 9, bit 4 = w bit 18 (applied with mask 0x1F).
uint32_t Z90StateBits(uint32_t statusWord);
inline constexpr uint32_t kZ90StateMask = 0x1F;
// Z7100StateBits and Z7200StateBits (engine/engine.h) are applied with this mask.
inline constexpr uint32_t kZoneStateMask = 0x3E;

// A sensor icon offset from its state bits st: 39 for alarm and fault together (st & 0x30 =
// 0x30), 96 for alarm (0x10), 97 for fault (0x20); otherwise column 5 when st & 0x0F is 8, else
// st & 7, looked up in the table's row. Callers add kSensorIconBase.
int SensorIconIndex(IconTable table, int row, uint8_t st);

struct SensorIcon {
  uint8_t stateBits;
  int icon;
};

// A Z90 sensor of type t with state byte s (LiveState), the controller's status word and
// whether the sensor's ArmState bit is set.
SensorIcon Z90SensorIcon(uint8_t typeCode, uint8_t state, uint32_t statusWord, bool armed);

// A zone controller's sensor (deviceType 38 or 40) with state byte s (SensorStates) in a group
// whose item has state bits groupBits.
SensorIcon ZoneSensorIcon(uint8_t deviceType, uint8_t typeCode, uint8_t state, uint8_t groupBits);

// A zone controller sensor's icon from state bits already computed (the variant row is taken
// when bit 7 is set and the type is 7 on a Z7100 or 34 on a Z7200).
int ZoneSensorIconFromBits(uint8_t deviceType, uint8_t typeCode, uint8_t st);

// The group type code of a group descriptor byte b and whether the group exists.
uint8_t ZoneGroupTypeCode(uint8_t deviceType, uint8_t descriptor);
bool ZoneGroupExists(uint8_t deviceType, uint8_t groupTypeCode);

// A group item's icon (with kSensorIconBase added) for group type code k and column idx.
int ZoneGroupIcon(uint8_t deviceType, uint8_t groupTypeCode, int column);
// The icon a group item gets when the tree is built from its descriptor byte.
int ZoneGroupInitialIcon(uint8_t deviceType, uint8_t descriptor);

// The column of a group's state byte z and whether the group counts as armed.
struct GroupState {
  int column;
  bool armed;
};
GroupState ZoneGroupState(uint8_t deviceType, uint8_t groupState);

}  // namespace tvm
