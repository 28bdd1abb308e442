// Tree icons: the tables, the device, sensor and group rules, and their refresh on the model.
#include "tree/tree_icons.h"

#include <gtest/gtest.h>

#include <array>

#include "tree/device_tree.h"
#include "engine/engine.h"

namespace tvm {
namespace {

constexpr uint32_t Bit(int n) { return 1u << n; }

TEST(TreeIconsTables, ReadPastASensorTablesLastRowYieldsTheGroupTablesFour) {
  for (int column : {6, 7}) {
    EXPECT_EQ(SensorIconIndex(IconTable::kZ7100SensorIcons, 8, static_cast<uint8_t>(column)), 4);
    EXPECT_EQ(SensorIconIndex(IconTable::kZ7200SensorIcons, 48, static_cast<uint8_t>(column)), 4);
  }
  // Inside a table, columns 6 and 7 read the next row.
  EXPECT_EQ(SensorIconIndex(IconTable::kZ7100SensorIcons, 7, 6), 70);
  EXPECT_EQ(SensorIconIndex(IconTable::kZ90SensorIcons, 11, 7), 56);
  // Rows past a table read row 0 instead of whatever follows.
  EXPECT_EQ(IconTableEntry(IconTable::kZ7200SensorIcons, 60, 0), 36);
  EXPECT_EQ(IconTableEntry(IconTable::kZ7200GroupIcons, 15, 3), 4);
  EXPECT_EQ(IconTableEntry(IconTable::kZ7200GroupIcons, 8, 3), 98);
  EXPECT_EQ(ZoneGroupIcon(kTypeZ7100, 12, 2), 4 + kSensorIconBase);
}

TEST(TreeIconsTables, SensorIconIndexAlarmAndFault) {
  const std::pair<uint8_t, int> cases[] = {
      {0x30, 39}, {0x3F, 39}, {0x10, 96}, {0x17, 96}, {0x20, 97}, {0x08, 37},  // column 5
      {0x09, 38},                                                              // column 1
      {0x03, 38},
  };
  for (auto [st, icon] : cases)
    EXPECT_EQ(SensorIconIndex(IconTable::kZ90SensorIcons, 8, st), icon) << int{st};
}

TEST(TreeIconsDevice, DeviceIconIndexColumns) {
  DeviceTable devices;
  devices[1].type = kTypeZ90;
  devices[2].type = kTypePu70;
  devices[3].type = kTypeGsm;
  devices[4].type = kTypeZ7100;
  devices[5].type = kTypeZ7200;
  struct Case {
    uint8_t address;
    uint32_t bits;
    int icon;
  };
  const Case cases[] = {
      {1, 0x00, 10},  {1, 0x12, 16},  {1, 0x01, 44},  {1, 0x05, 14},  {1, 0x31, 16},  {1, 0x10, 72},
      {4, 0x01, 135}, {4, 0x22, 122}, {4, 0x14, 139}, {5, 0x27, 122}, {2, 0x3F, 197}, {3, 0x02, 90},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DeviceIconIndex(devices, c.address, c.bits), c.icon)
        << int{c.address} << " " << c.bits;
  const std::pair<uint8_t, int> absent[] = {{1, 18}, {2, 199}, {3, 87}, {4, 130}, {5, 130}};
  for (auto [address, icon] : absent) {
    devices[address].presence = 0;
    EXPECT_EQ(DeviceIconIndex(devices, address, 0x12), icon) << int{address};
  }
  EXPECT_EQ(DeviceIconIndex(devices, 9, 0), -1);  // no type
}

TEST(TreeIconsDevice, Z90StateBitsFromTheStatusWord) {
  EXPECT_EQ(Z90StateBits(Bit(7) | Bit(18)), 0x12u);
  EXPECT_EQ(Z90StateBits(Bit(3)), 0x01u);
  EXPECT_EQ(Z90StateBits(Bit(2)), 0x04u);
  EXPECT_EQ(Z90StateBits(Bit(9)), 0x04u);
  EXPECT_EQ(Z90StateBits(0x00FFFFFFu & ~(Bit(2) | Bit(3) | Bit(7) | Bit(9) | Bit(18))), 0u);
}

TEST(TreeIconsSensor, Z90SensorRules) {
  const uint32_t classes = 0x00FF0000u;  // every class connected
  struct Case {
    uint8_t type, state;
    uint32_t w;
    bool armed;
    uint8_t st;
    int icon;
  };
  const Case cases[] = {
      {8, 0x10, 0, false, 0x30, 55},  // class bit 16 clear: 55 even in alarm
      {8, 0x00, Bit(16), false, 0x00, 141},
      {8, 0x00, Bit(16), true, 0x08, 143},  // ArmState bit: column 5
      {8, 0x00, Bit(16) | Bit(3), false, 0x08, 143},
      {8, 0x10, classes, false, 0x30, 145},
      {8, 0x01, classes, false, 0x10, 202},
      {8, 0x02, classes, false, 0x20, 203},
      {8, 0xE0, classes, false, 0x03, 144},   // bit 2 cleared for type 8
      {10, 0x80, classes, false, 0x04, 180},  // type 10 keeps bit 2
      {11, 0xC0, classes, true, 0x0E, 161},   // column 6 reads row 12
      {9, 0x80, classes, false, 0x00, 176},   // row 22
      {9, 0x00, classes, false, 0x00, 175},
      {21, 0x80, classes & ~Bit(22), false, 0x00, 55},
      {4, 0x00, classes & ~Bit(20), false, 0x00, 55},
      {15, 0x00, classes & ~Bit(23), false, 0x00, 55},
      {1, 0x00, 0, false, 0x00, 169},   // readers belong to no class
      {23, 0x00, 0, false, 0x00, 142},  // past the table: the unknown type's row
  };
  for (const Case& c : cases) {
    const SensorIcon got = Z90SensorIcon(c.type, c.state, c.w, c.armed);
    EXPECT_EQ(got.stateBits, c.st) << int{c.type} << " " << int{c.state};
    EXPECT_EQ(got.icon, c.icon) << int{c.type} << " " << int{c.state};
  }
}

TEST(TreeIconsSensor, ZoneSensorRules) {
  struct Case {
    uint8_t deviceType, type, state, groupBits, st;
    int icon;
  };
  const Case cases[] = {
      {kTypeZ7100, 1, 0x00, 0, 0xFF, 145},  // v = 0: every bit set
      {kTypeZ7100, 1, 0x20, 0, 0x30, 145},  // v = 1
      {kTypeZ7100, 1, 0x40, 0, 0x01, 141},
      {kTypeZ7100, 1, 0x50, 0, 0x09, 141},
      {kTypeZ7100, 1, 0x00, 1, 0x07, 166},  // armed group: v = 8
      {kTypeZ7100, 1, 0x20, 1, 0x08, 143},
      {kTypeZ7100, 7, 0x48, 0, 0x81, 176},  // row 8
      {kTypeZ7100, 7, 0x40, 0, 0x01, 175},
      {kTypeZ7100, 7, 0xE8, 0, 0x86, 110},  // row 8, column 6: past the last row
      {kTypeZ7200, 32, 0x04, 0, 0x04, 144},
      {kTypeZ7200, 32, 0x00, 1, 0x08, 143},
      {kTypeZ7200, 32, 0x10, 0, 0x10, 202},
      {kTypeZ7200, 34, 0x40, 0, 0x80, 176},  // row 48
      {kTypeZ7200, 34, 0x47, 0, 0x87, 110},  // row 48, column 7
      {kTypeZ7200, 60, 0x00, 0, 0x00, 142},  // past the table
  };
  for (const Case& c : cases) {
    const SensorIcon got = ZoneSensorIcon(c.deviceType, c.type, c.state, c.groupBits);
    EXPECT_EQ(got.stateBits, c.st)
        << int{c.deviceType} << " " << int{c.type} << " " << int{c.state};
    EXPECT_EQ(got.icon, c.icon) << int{c.deviceType} << " " << int{c.type} << " " << int{c.state};
  }
}

TEST(TreeIconsGroup, GroupStateColumns) {
  struct Case {
    uint8_t deviceType, z;
    int column;
    bool armed;
  };
  const Case cases[] = {
      {kTypeZ7100, 0x00, 0, false}, {kTypeZ7100, 0x40, 1, true},  {kTypeZ7100, 0x80, 2, false},
      {kTypeZ7100, 0xC0, 3, true},  {kTypeZ7200, 0x00, 0, false}, {kTypeZ7200, 0x80, 1, true},
      {kTypeZ7200, 0x83, 2, true},  {kTypeZ7200, 0x01, 2, false}, {kTypeZ7200, 0x04, 3, false},
  };
  for (const Case& c : cases) {
    const GroupState got = ZoneGroupState(c.deviceType, c.z);
    EXPECT_EQ(got.column, c.column) << int{c.deviceType} << " " << int{c.z};
    EXPECT_EQ(got.armed, c.armed) << int{c.deviceType} << " " << int{c.z};
  }
}

class TreeIconsModelTest : public ::testing::Test {
 protected:
  void AddDevice(uint8_t address, uint8_t type) {
    session.devices[address].type = type;
    tree.InsertDeviceRoot(address, type);
  }
  const TreeItem& Root(uint8_t address) const { return *tree.Item(tree.FindDeviceRoot(address)); }
  const TreeItem& At(std::initializer_list<size_t> path, uint8_t address) const {
    TreeItemId id = tree.FindDeviceRoot(address);
    for (size_t i : path) id = tree.Children(id)[i];
    return *tree.Item(id);
  }

  // A Z7100 at 7: group 0 (type code 2) with sensors 1 (type 1) and 2 (type 7), group 1
  // (type code 5) with sensor 3 (type 1), and free sensor 0 (type 1).
  void AddZ7100() {
    AddDevice(7, kTypeZ7100);
    std::array<uint8_t, 32> groupTypes{};
    std::array<uint8_t, 64> groups{}, types{};
    groups.fill(0xFF);
    groupTypes[0] = 0x08;
    groupTypes[1] = 0x11;
    groups[0] = kFreeSensorGroup;
    types[0] = 1;
    groups[1] = 0;
    types[1] = 1;
    groups[2] = 0;
    types[2] = 7;
    groups[3] = 1;
    types[3] = 1;
    tree.BuildZoneSubtree(7, kTypeZ7100, groupTypes.data(), groups.data(), types.data());
  }

  Session session;
  DeviceTreeModel tree{session};
};

TEST_F(TreeIconsModelTest, Z90StatusBitsAndAbsence) {
  AddDevice(5, kTypeZ90);
  tree.SetDeviceStateBits(5, 0x20, 0x20);  // a bit outside the Z90 mask stays
  tree.SetDeviceStateBits(5, Z90StateBits(Bit(7) | Bit(18)), kZ90StateMask);
  EXPECT_EQ(ItemStateBits(Root(5).data), 0x32);
  EXPECT_EQ(Root(5).image, 16);
  tree.SetDeviceStateBits(5, Z90StateBits(Bit(2)), kZ90StateMask);
  EXPECT_EQ(ItemStateBits(Root(5).data), 0x24);
  EXPECT_EQ(Root(5).image, 14);  // column 3 + 8
  session.devices[5].presence = 0;
  tree.SetDeviceStateBits(5, 0, 0);
  EXPECT_EQ(Root(5).image, 18);
  EXPECT_EQ(Root(5).selectedImage, 18);
  EXPECT_EQ(ItemStateBits(Root(5).data), 0x24);  // the bits stay for the return
  session.devices[5].presence = kPresenceFresh;
  tree.SetDeviceStateBits(5, 0, 0);
  EXPECT_EQ(Root(5).image, 14);

  const std::string before = tree.DumpTree();
  tree.SetDeviceStateBits(6, 0xFF, 0xFF);  // no such root
  EXPECT_EQ(tree.DumpTree(), before);
}

TEST_F(TreeIconsModelTest, RefreshZ90SensorIcons) {
  AddDevice(5, kTypeZ90);
  std::array<uint8_t, 32> types{};
  types[0] = 8;
  types[3] = 8;
  types[4] = 6;
  tree.BuildZ90SensorItems(5, types.data());
  session.devices[5].status = Bit(16) | Bit(17);
  session.images.liveState[4] = 0x10;       // sensor 4 in alarm
  session.images.paramImage[63] = 1u << 3;  // ArmState: sensor 3
  tree.RefreshSensorIcons(5);
  EXPECT_EQ(At({0}, 5).image, 141);
  EXPECT_EQ(At({1}, 5).image, 143);
  EXPECT_EQ(ItemStateBits(At({1}, 5).data), 0x08);
  EXPECT_EQ(At({2}, 5).image, 145);
  EXPECT_EQ(ItemStateBits(At({2}, 5).data), 0x30);

  // A sensor whose text no longer starts with a number 0..31 has no state byte: left alone.
  tree.SetItemText(tree.Children(tree.FindDeviceRoot(5))[0], " 40(0x28) Охранный датчик");
  session.devices[5].status = 0;
  tree.RefreshSensorIcons(5);
  EXPECT_EQ(At({0}, 5).image, 141);
  EXPECT_EQ(At({1}, 5).image, 55);
}

TEST_F(TreeIconsModelTest, Z7100GroupsSensorsAndRoot) {
  AddZ7100();
  session.devices[7].status = 0x80;
  tree.SetDeviceStateBits(7, Z7100StateBits(0x36, session.devices[7].status), kZoneStateMask);
  EXPECT_EQ(ItemStateBits(Root(7).data), 0x36);

  session.images.groupStates[0] = 0x40;  // armed
  session.images.groupStates[1] = 0x00;  // bit 6 clear: not armed
  tree.RefreshGroupIcons(7);
  EXPECT_EQ(At({1}, 7).image, 108);  // Z7100GroupIcons[1][1] + 106
  EXPECT_EQ(ItemStateBits(At({1}, 7).data), 1);
  EXPECT_EQ(At({2}, 7).image, 112);
  EXPECT_EQ(ItemStateBits(Root(7).data), 0x36);  // bit 0 lost, bit 1 from the status
  // The sensors of the armed group took bit 3 and their icons followed.
  EXPECT_EQ(ItemStateBits(At({1, 0}, 7).data), 0x08);
  EXPECT_EQ(At({1, 0}, 7).image, 143);
  EXPECT_EQ(At({2, 0}, 7).image, 55);  // unchanged bits: icon not recomputed
  EXPECT_EQ(At({0, 0}, 7).image, 55);  // the free sensors are not in a group

  session.images.groupStates[1] = 0xC0;
  session.devices[7].status = 0;
  tree.RefreshGroupIcons(7);
  EXPECT_EQ(ItemStateBits(Root(7).data), 0x35);
  EXPECT_EQ(Root(7).image, DeviceIconIndex(session.devices, 7, 0x35));

  // The sensor refresh takes the group's bit 0 as the sensors' armed base.
  session.images.sensorStates[1] = 0x20;  // v = 9 in an armed group
  session.images.sensorStates[2] = 0x48;  // type 7 with bit 3: the variant row
  session.images.sensorStates[0] = 0x40;
  tree.RefreshSensorIcons(7);
  EXPECT_EQ(At({1, 0}, 7).image, 143);
  EXPECT_EQ(ItemStateBits(At({1, 0}, 7).data), 0x08);
  EXPECT_EQ(ItemStateBits(At({1, 1}, 7).data), 0x89);
  EXPECT_EQ(At({1, 1}, 7).image, 70 + kSensorIconBase);  // row 8, column 1
  EXPECT_EQ(At({0, 0}, 7).image, 141);
}

TEST_F(TreeIconsModelTest, Z7200GroupRefreshAndStateBits) {
  AddDevice(9, kTypeZ7200);
  std::array<uint8_t, 32> groupTypes{};
  std::array<uint8_t, 64> groups{}, types{};
  groups.fill(kFreeSensorGroup);
  groupTypes[3] = 0x06;  // type code 6
  groups[5] = 3;
  types[5] = 34;
  tree.BuildZoneSubtree(9, kTypeZ7200, groupTypes.data(), groups.data(), types.data());
  EXPECT_EQ(At({1}, 9).image, 86 + kSensorIconBase);

  tree.SetDeviceStateBits(9, Z7200StateBits(0x10, 0x02, 0), kZoneStateMask);
  EXPECT_EQ(ItemStateBits(Root(9).data), 0x14);

  session.images.groupStates[3] = 0x85;  // armed, low nibble above 3
  tree.RefreshGroupIcons(9);
  EXPECT_EQ(At({1}, 9).image, 98 + kSensorIconBase);
  EXPECT_EQ(ItemStateBits(At({1}, 9).data), 3);
  EXPECT_EQ(ItemStateBits(Root(9).data), 0x15);
  EXPECT_EQ(ItemStateBits(At({1, 0}, 9).data), 0x08);
  EXPECT_EQ(At({1, 0}, 9).image, 71 + kSensorIconBase);  // row 34, column 5
}

TEST_F(TreeIconsModelTest, RefreshOfOtherKindsChangesNothing) {
  AddDevice(5, kTypeZ90);
  AddDevice(6, kTypeGsm);
  const std::string before = tree.DumpTree();
  tree.RefreshGroupIcons(5);
  tree.RefreshGroupIcons(6);
  tree.RefreshSensorIcons(6);
  tree.RefreshSensorIcons(77);
  EXPECT_EQ(tree.DumpTree(), before);
}

}  // namespace
}  // namespace tvm
