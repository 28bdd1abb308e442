/*
 * Turns the type codes and state bytes of devices, sensors and sensor groups into picture numbers
 * for the tree. Six icon tables lie end to end in one array filled at compile time; a type code
 * picks the row and state bits pick the column. Device cells already hold image list indexes,
 * while sensor and group cells still need kSensorIconBase, which the functions for whole sensors
 * and groups add. Sensor status bytes are first recoded into a common st byte that SensorIconIndex
 * reads. No state changes at run time, so calls may come in any order.
 */
#include "tree/tree_icons.h"

#include <array>
#include <initializer_list>

namespace tvm {

namespace {

// Cell (row, column) of a table lies at offset + row * width + column. The second table starts at
// 4 * 13 = 52, so its cell [8][1] is entry 52 + 8 * 6 + 1 = 101.
struct TableLayout {
  int offset;
  int width;
  int rows;
};

constexpr int kSensorWidth = 6;
constexpr int kGroupWidth = 4;

constexpr std::array<TableLayout, 6> kLayouts = [] {
  std::array<TableLayout, 6> l{};
  // Both lists must follow the order of IconTable, since Layout uses the enumerator's value as the
  // index. The resulting offsets are 0, 52, 190, 244, 264 and 558.
  const int widths[6] = {13, kSensorWidth, kSensorWidth, kGroupWidth, kSensorWidth, kGroupWidth};
  const int rows[6] = {4, 23, 9, 5, 49, 9};
  int offset = 0;
  for (int i = 0; i < 6; ++i) {
    l[i] = {offset, widths[i], rows[i]};
    offset += widths[i] * rows[i];
  }
  return l;
}();

constexpr int kIconDataSize = kLayouts[5].offset + kLayouts[5].width * kLayouts[5].rows;

constexpr const TableLayout& Layout(IconTable t) { return kLayouts[static_cast<int>(t)]; }

// All icon tables in one storage, in the order of IconTable.
class IconData {
 public:
  constexpr IconData() {
    using T = IconTable;
    // Columns 0 to 11 are the sum c1 + c2 from DeviceIconIndex, in groups of four; column 12 lies
    // beyond any such sum and serves the absent device.
    Row(T::kDeviceIcons, {0}, {10, 44, 16, 14, 72, 73, 16, 14, 16, 16, 16, 14, 18});
    Row(T::kDeviceIcons, {1}, {197, 197, 197, 197, 197, 197, 197, 197, 197, 197, 197, 197, 199});
    Row(T::kDeviceIcons, {2}, {90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 87});
    Row(T::kDeviceIcons, {3}, {116, 135, 134, 138, 118, 119, 121, 139, 117, 120, 122, 140, 130});

    Row(T::kZ90SensorIcons, {0}, {36, 36, 36, 36, 36, 36});
    Row(T::kZ90SensorIcons, {1, 2, 3, 17}, {63, 63, 63, 63, 63, 63});
    Row(T::kZ90SensorIcons, {4, 5, 12, 13, 18}, {55, 56, 56, 56, 56, 55});
    Row(T::kZ90SensorIcons, {6}, {46, 60, 59, 41, 41, 46});
    Row(T::kZ90SensorIcons, {7}, {46, 41, 41, 41, 41, 46});
    Row(T::kZ90SensorIcons, {8, 19, 20}, {35, 38, 38, 38, 38, 37});
    Row(T::kZ90SensorIcons, {9, 21}, {69, 58, 58, 69, 69, 69});
    Row(T::kZ90SensorIcons, {10}, {73, 75, 74, 74, 74, 74});
    Row(T::kZ90SensorIcons, {11, 15}, {66, 67, 65, 68, 64, 66});
    Row(T::kZ90SensorIcons, {14}, {35, 60, 59, 38, 38, 37});
    Row(T::kZ90SensorIcons, {16}, {69, 69, 69, 69, 70, 69});
    Row(T::kZ90SensorIcons, {22}, {70, 57, 57, 70, 70, 70});

    Row(T::kZ7100SensorIcons, {0}, {36, 36, 36, 36, 36, 36});
    Row(T::kZ7100SensorIcons, {1}, {35, 35, 35, 38, 38, 37});
    Row(T::kZ7100SensorIcons, {2}, {35, 60, 59, 38, 38, 37});
    Row(T::kZ7100SensorIcons, {3}, {42, 42, 42, 41, 41, 46});
    Row(T::kZ7100SensorIcons, {4}, {42, 60, 59, 41, 41, 46});
    Row(T::kZ7100SensorIcons, {5}, {63, 63, 63, 63, 63, 63});
    Row(T::kZ7100SensorIcons, {6}, {66, 67, 65, 68, 64, 66});
    Row(T::kZ7100SensorIcons, {7}, {69, 69, 69, 68, 58, 71});
    Row(T::kZ7100SensorIcons, {8}, {70, 70, 70, 57, 57, 72});

    Row(T::kZ7100GroupIcons, {0}, {4, 4, 4, 4});
    Row(T::kZ7100GroupIcons, {1}, {1, 2, 38, 38});
    Row(T::kZ7100GroupIcons, {2}, {6, 7, 41, 41});
    Row(T::kZ7100GroupIcons, {3}, {1, 2, 3, 3});
    Row(T::kZ7100GroupIcons, {4}, {1, 5, 49, 49});

    // This filler has to run before the rows below, which overwrite some of it. A type below 32
    // without a row of its own keeps 36, the same as row 0.
    for (int r = 0; r < 32; ++r) Row(T::kZ7200SensorIcons, {r}, {36, 36, 36, 36, 36, 36});
    Row(T::kZ7200SensorIcons, {1}, {42, 60, 59, 41, 41, 46});
    Row(T::kZ7200SensorIcons, {2}, {63, 63, 63, 63, 63, 63});
    Row(T::kZ7200SensorIcons, {3, 7}, {66, 67, 65, 68, 64, 66});
    Row(T::kZ7200SensorIcons, {8}, {73, 75, 74, 74, 74, 74});
    Row(T::kZ7200SensorIcons, {9}, {35, 60, 59, 38, 38, 37});
    Row(T::kZ7200SensorIcons, {10}, {69, 69, 69, 69, 69, 69});
    Row(T::kZ7200SensorIcons, {13}, {42, 61, 62, 41, 47, 46});
    Row(T::kZ7200SensorIcons, {32}, {35, 35, 35, 38, 38, 37});
    Row(T::kZ7200SensorIcons, {33}, {42, 42, 42, 41, 41, 46});
    Row(T::kZ7200SensorIcons, {34}, {69, 69, 69, 68, 58, 71});
    Row(T::kZ7200SensorIcons, {35}, {76, 76, 76, 77, 77, 76});
    Row(T::kZ7200SensorIcons, {36}, {80, 80, 80, 81, 81, 80});
    Row(T::kZ7200SensorIcons, {37, 38, 39}, {84, 84, 84, 85, 85, 84});
    Row(T::kZ7200SensorIcons, {40, 41, 44, 45}, {78, 78, 78, 79, 79, 78});
    Row(T::kZ7200SensorIcons, {42, 43}, {101, 101, 101, 102, 102, 101});
    Row(T::kZ7200SensorIcons, {46}, {99, 99, 99, 100, 100, 99});
    Row(T::kZ7200SensorIcons, {47}, {82, 82, 82, 83, 83, 82});
    Row(T::kZ7200SensorIcons, {48}, {70, 70, 70, 57, 57, 72});

    Row(T::kZ7200GroupIcons, {0}, {4, 4, 4, 4});
    Row(T::kZ7200GroupIcons, {1}, {1, 5, 49, 49});
    Row(T::kZ7200GroupIcons, {2, 3}, {1, 2, 38, 38});
    Row(T::kZ7200GroupIcons, {4}, {6, 7, 41, 41});
    Row(T::kZ7200GroupIcons, {5}, {1, 2, 3, 3});
    Row(T::kZ7200GroupIcons, {6, 7, 8}, {86, 87, 88, 98});
  }

  constexpr int At(int index) const {
    return index >= 0 && index < kIconDataSize ? data_[index] : 0;
  }

 private:
  // Each list in values must be exactly as long as the table is wide: a longer one would spill
  // into the next row, and a shorter one would leave zeros.
  constexpr void Row(IconTable t, std::initializer_list<int> rows,
                     std::initializer_list<int> values) {
    const TableLayout& l = Layout(t);
    for (int r : rows) {
      int column = 0;
      for (int v : values) data_[l.offset + r * l.width + column++] = static_cast<uint8_t>(v);
    }
  }

  std::array<uint8_t, kIconDataSize> data_{};
};

constexpr IconData kIcons{};

// A sensor row is looked up with a column up to 7, so the table after it must hold at least
// two entries for the read past a sensor table's last row to stay inside the storage.
static_assert(Layout(IconTable::kZ7200GroupIcons).offset + kGroupWidth * 9 == kIconDataSize);
// Both cells read here belong to row 0 of the group table that follows, which holds 4 throughout,
// so these checks also pin the order of the tables.
static_assert(kIcons.At(Layout(IconTable::kZ7100SensorIcons).offset + 8 * 6 + 6) == 4);
static_assert(kIcons.At(Layout(IconTable::kZ7200SensorIcons).offset + 48 * 6 + 7) == 4);

bool IsZ7200(uint8_t deviceType) { return deviceType == kTypeZ7200; }

// The row of a sensor type in a sensor table; a code past the table's rows reads row 0.
int SensorRow(IconTable table, int typeCode) {
  return typeCode < IconTableRows(table) ? typeCode : 0;
}

}  // namespace

int IconTableRows(IconTable table) { return Layout(table).rows; }
int IconTableWidth(IconTable table) { return Layout(table).width; }

// A bad row falls back to row 0, but the column is not limited to the width: column 6 of a sensor
// row reads the first cell of the next row. Sensor lookups can reach this with columns 6 and 7.
int IconTableEntry(IconTable table, int row, int column) {
  const TableLayout& l = Layout(table);
  if (row < 0 || row >= l.rows) row = 0;
  return kIcons.At(l.offset + row * l.width + column);
}

int DeviceIconRow(uint8_t deviceType) {
  switch (deviceType) {
    case kTypeZ90:
      return 0;
    case kTypePu70:
      return 1;
    case kTypeGsm:
      return 2;
    case kTypeZ7100:
    case kTypeZ7200:
      return 3;
    default:
      return -1;
  }
}

int DeviceIconIndex(const DeviceTable& devices, uint8_t address, uint32_t stateBits) {
  const DeviceEntry& device = devices[address];
  const int row = DeviceIconRow(device.type);
  if (row < 0) return -1;
  int column = kAbsentColumn;
  if (device.presence != 0) {
    // The order of the tests sets the priority: 0x02 beats 0x04, which beats 0x01. With stateBits
    // 0x11, c1 is 1 and c2 is 4, so a Z90 reads column 5 and shows 73.
    const int c1 = (stateBits & 0x02) ? 2 : (stateBits & 0x04) ? 3 : (stateBits & 0x01) ? 1 : 0;
    const int c2 = (stateBits & 0x20) ? 8 : (stateBits & 0x10) ? 4 : 0;
    column = c1 + c2;
  }
  return IconTableEntry(IconTable::kDeviceIcons, row, column);
}

// Gathers scattered bits of the status word into the layout DeviceIconIndex expects. Bits 2 and 9
// both lead to 0x04, and 0x20 is never set, so a Z90 fed from here stays within columns 0 to 7.
uint32_t Z90StateBits(uint32_t w) {
  uint32_t bits = 0;
  if (w & (1u << 3)) bits |= 0x01;
  if (w & (1u << 7)) bits |= 0x02;
  if (w & ((1u << 2) | (1u << 9))) bits |= 0x04;
  if (w & (1u << 18)) bits |= 0x10;
  return bits;
}

int SensorIconIndex(IconTable table, int row, uint8_t st) {
  // These two bits override table and row alike. The results lack kSensorIconBase, just like table
  // cells, so callers add it in either case.
  switch (st & 0x30) {
    case 0x30:
      return 39;
    case 0x10:
      return 96;
    case 0x20:
      return 97;
    default:
      break;
  }
  // Only a low nibble of exactly 8 selects column 5. With any other state bit set, 0x08 has no
  // effect: 9 gives column 1, the same as 1.
  const int column = (st & 0x0F) == 8 ? 5 : (st & 7);
  return IconTableEntry(table, row, column);
}

namespace {

// Whether the class of sensors that row r belongs to is disconnected in the Z90's status word
// (the classes of the connect and disconnect commands).
bool Z90ClassDisconnected(int r, uint32_t w) {
  // A class counts as disconnected when its bit is clear, so w = 0 disconnects all classes listed
  // here. r is the table row and not the raw type, which is why row 22 appears beside 9 and 21.
  auto clear = [w](int bit) { return (w & (1u << bit)) == 0; };
  switch (r) {
    case 8:
    case 14:
      return clear(16);
    case 6:
    case 7:
      return clear(17);
    case 10:
      return clear(19);
    case 4:
      return clear(20);
    case 11:
      return clear(21);
    case 9:
    case 21:
    case 22:
      return clear(22);
    case 15:
      return clear(23);
    default:
      return false;
  }
}

}  // namespace

SensorIcon Z90SensorIcon(uint8_t t, uint8_t s, uint32_t w, bool armed) {
  uint8_t st = (s >> 5) & 7;
  // Bit 2 of st comes from 0x80 of s. Only these four types use it as a state; the others drop it,
  // which keeps them off columns 4, 6 and 7.
  if (t != 10 && t != 11 && t != 15 && t != 16) st = static_cast<uint8_t>(st & ~0x04);
  if (s & 0x10)
    st |= 0x30;
  else if (s & 0x01)
    st |= 0x10;
  else if (s & 0x02)
    st |= 0x20;
  if ((w & (1u << 3)) || armed) st |= 0x08;
  // For types 9 and 21 the 0x80 bit dropped from st picks the row instead: t = 9 with s = 0xA0
  // gives st = 1 in row 22, cell 57.
  const int r = ((t == 9 || t == 21) && (s & 0x80)) ? 22 : SensorRow(IconTable::kZ90SensorIcons, t);
  // This check precedes the lookup, so a disconnected class hides even an alarm, while the
  // returned st still carries the alarm bits.
  if (Z90ClassDisconnected(r, w)) return {st, kDisconnectedClassIcon};
  return {st, SensorIconIndex(IconTable::kZ90SensorIcons, r, st) + kSensorIconBase};
}

int ZoneSensorIconFromBits(uint8_t deviceType, uint8_t t, uint8_t st) {
  const bool z7200 = IsZ7200(deviceType);
  const IconTable table = z7200 ? IconTable::kZ7200SensorIcons : IconTable::kZ7100SensorIcons;
  const uint8_t variantType = z7200 ? 34 : 7;
  const int variantRow = z7200 ? 48 : 8;
  // Bit 0x80 of st only selects the variant row here; SensorIconIndex ignores it.
  const int row = (t == variantType && (st & 0x80)) ? variantRow : SensorRow(table, t);
  return SensorIconIndex(table, row, st) + kSensorIconBase;
}

SensorIcon ZoneSensorIcon(uint8_t deviceType, uint8_t t, uint8_t s, uint8_t groupBits) {
  const uint8_t base = static_cast<uint8_t>((groupBits & 1) << 3);
  uint8_t st = 0;
  if (IsZ7200(deviceType)) {
    // Mask 0x37 drops bit 0x08 of s, because that place in st is taken from the group's bit 0
    // instead.
    st = static_cast<uint8_t>((s & 0x37) | base);
    if (s & 0x40) st |= 0x80;
  } else {
    // The top three bits of s hold the state plus one. For s = 0x20 in a group with bit 0 set, v
    // is 9 and st becomes 8, which selects column 5.
    const uint8_t v = static_cast<uint8_t>(((s >> 5) & 7) | base);
    st = v == 1 ? 0x30 : static_cast<uint8_t>(v - 1);  // v = 0 gives all bits set
    if (s & 0x10) st |= 0x08;
    if (s & 0x08) st |= 0x80;
  }
  return {st, ZoneSensorIconFromBits(deviceType, t, st)};
}

uint8_t ZoneGroupTypeCode(uint8_t deviceType, uint8_t b) {
  if (IsZ7200(deviceType)) return b & 0x0F;
  // Moves bits 3 to 5 of b to bits 1 to 3 and keeps bit 0. For b = 0x59 the code is 7, which
  // ZoneGroupIcon halves to row 3.
  return static_cast<uint8_t>(((b >> 2) & 0x0E) | (b & 1));
}

// Outside Z7200, codes 0 and 1 both halve to row 0, the row without a group type, so neither
// counts as a group.
bool ZoneGroupExists(uint8_t deviceType, uint8_t k) { return IsZ7200(deviceType) ? k != 0 : k > 1; }

int ZoneGroupIcon(uint8_t deviceType, uint8_t k, int column) {
  if (IsZ7200(deviceType))
    return IconTableEntry(IconTable::kZ7200GroupIcons, k, column) + kSensorIconBase;
  return IconTableEntry(IconTable::kZ7100GroupIcons, k >> 1, column) + kSensorIconBase;
}

int ZoneGroupInitialIcon(uint8_t deviceType, uint8_t b) {
  const uint8_t k = ZoneGroupTypeCode(deviceType, b);
  // For the other type the top two bits of b are the column, as in ZoneGroupState; b = 0x59 gives
  // column 1.
  return ZoneGroupIcon(deviceType, k, IsZ7200(deviceType) ? 0 : b >> 6);
}

GroupState ZoneGroupState(uint8_t deviceType, uint8_t z) {
  if (IsZ7200(deviceType)) {
    const int low = z & 0x0F;
    // The low nibble outranks bit 0x80: z = 0x85 gives column 3, and z = 0x80 gives column 1. The
    // second member reports bit 0x80 in both cases, so it is not lost when the column shows
    // something else.
    const int column = low > 3 ? 3 : low != 0 ? 2 : (z & 0x80) ? 1 : 0;
    return {column, (z & 0x80) != 0};
  }
  return {(z >> 6) & 3, (z & 0x40) != 0};
}

}  // namespace tvm
