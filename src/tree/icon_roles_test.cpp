// The roles of the tree's pictures: every icon the tree rules can pick shows the kind and state
// the tables give it.
#include "tree/icon_roles.h"

#include <gtest/gtest.h>

#include <set>

#include "tree/tree_names.h"

namespace tvm {
namespace {

using K = IconKind;
using S = IconState;

bool IsSensorKind(IconKind k) { return k >= K::kUnknownSensor && k <= K::kSensorState; }
bool IsGroupKind(IconKind k) { return k >= K::kFreeSensors && k <= K::kExtinguishingGroup; }
bool IsActiveState(IconState s) { return s == S::kActive || s == S::kFault || s == S::kAlarm; }

TEST(IconRolesDevices, EveryDeviceColumnShowsItsKindAndState) {
  struct Device {
    uint8_t type;
    IconKind kind;
    bool showsState;
  };
  const Device devices[] = {{kTypeZ90, K::kZ90, true},
                            {kTypePu70, K::kPu70, false},
                            {kTypeGsm, K::kGsm, false},
                            {kTypeZ7100, K::kZoneController, true},
                            {kTypeZ7200, K::kZoneController, true}};
  DeviceTable table;
  for (const Device& d : devices) {
    table[1].type = d.type;
    table[1].presence = 0;
    const int absent = DeviceIconIndex(table, 1, 0);
    EXPECT_EQ(RoleOf(absent).kind, d.kind) << int{d.type};
    EXPECT_EQ(RoleOf(absent).state, S::kAbsent) << int{d.type};
    table[1].presence = 3;
    for (uint32_t bits = 0; bits < 64; ++bits) {
      const int icon = DeviceIconIndex(table, 1, bits);
      const IconRole role = RoleOf(icon);
      EXPECT_EQ(role.kind, d.kind) << int{d.type} << " " << bits;
      EXPECT_NE(icon, absent);
      S expected = (bits & 2)   ? S::kAlarm
                   : (bits & 4) ? S::kFault
                   : (bits & 1) ? S::kArmed
                                : S::kNormal;
      // A Z90 never sets state bit 5 (its mask is 0x1F); its table shows the alarm picture there.
      if (d.type == kTypeZ90 && (bits & 0x20) && expected != S::kFault) expected = S::kAlarm;
      if (!d.showsState) expected = S::kNormal;
      EXPECT_EQ(role.state, expected) << int{d.type} << " bits " << bits << " icon " << icon;
    }
  }
  // The second column group shows as a mark on the pictures that keep it.
  EXPECT_EQ(RoleOf(72).mark, 4);
  EXPECT_EQ(RoleOf(73).mark, 4);
  EXPECT_EQ(RoleOf(117).mark, 8);
  EXPECT_EQ(RoleOf(16).mark, 0);  // the Z90 alarm picture stands for every mark
}

TEST(IconRolesSensors, EveryCellShowsQuietArmedOrAStateAsItsColumnSays) {
  // Cells whose picture other cells give another state (see IconRolesConflicts).
  const std::set<int> conflicting = {152, 174, 176, 180};
  for (IconTable t :
       {IconTable::kZ90SensorIcons, IconTable::kZ7100SensorIcons, IconTable::kZ7200SensorIcons}) {
    for (int row = 0; row < IconTableRows(t); ++row) {
      const int quiet = SensorIconIndex(t, row, 0) + kSensorIconBase;
      for (int st = 0; st < 256; ++st) {
        if (st & 0x30) continue;
        const int column = (st & 0x0F) == 8 ? 5 : (st & 7);
        if (column > 5) continue;  // reads the next row
        const int icon = SensorIconIndex(t, row, static_cast<uint8_t>(st)) + kSensorIconBase;
        const IconRole role = RoleOf(icon);
        SCOPED_TRACE(DescribeIconRole(icon));
        EXPECT_TRUE(IsSensorKind(role.kind)) << row << " st " << st;
        if (conflicting.count(icon)) continue;
        if (icon == quiet)
          EXPECT_EQ(role.state, S::kNormal) << row << " st " << st;
        else if (column == 5)
          EXPECT_EQ(role.state, S::kArmed) << row << " st " << st;
        else
          EXPECT_TRUE(IsActiveState(role.state)) << row << " st " << st;
      }
      // The alarm and fault results, whatever the row.
      EXPECT_EQ(RoleOf(SensorIconIndex(t, row, 0x10) + kSensorIconBase).state, S::kAlarm);
      EXPECT_EQ(RoleOf(SensorIconIndex(t, row, 0x20) + kSensorIconBase).state, S::kFault);
      EXPECT_EQ(RoleOf(SensorIconIndex(t, row, 0x30) + kSensorIconBase).state, S::kAlarmFault);
    }
  }
}

TEST(IconRolesSensors, SensorTypesShowTheirKind) {
  struct Case {
    IconTable table;
    int row;
    std::string_view name;
    IconKind kind;
  };
  const Case cases[] = {
      {IconTable::kZ90SensorIcons, 0, SensorTypeNames[0], K::kUnknownSensor},
      {IconTable::kZ90SensorIcons, 1, SensorTypeNames[1], K::kReader},
      {IconTable::kZ90SensorIcons, 4, SensorTypeNames[4], K::kDoorContact},
      {IconTable::kZ7100SensorIcons, 4, Z7100SensorTypeNames[4], K::kFire},  // smoke
      {IconTable::kZ90SensorIcons, 8, SensorTypeNames[8], K::kGuard},
      {IconTable::kZ90SensorIcons, 9, SensorTypeNames[9], K::kActuator},
      {IconTable::kZ90SensorIcons, 10, SensorTypeNames[10], K::kPowerSupply},
      {IconTable::kZ90SensorIcons, 11, SensorTypeNames[11], K::kClimate},
      {IconTable::kZ90SensorIcons, 15, SensorTypeNames[15], K::kClimate},
      {IconTable::kZ7100SensorIcons, 3, Z7100SensorTypeNames[3], K::kFire},
      {IconTable::kZ7100SensorIcons, 7, Z7100SensorTypeNames[7], K::kActuator},
      {IconTable::kZ7200SensorIcons, 35, Z7200SensorTypeNames[35], K::kCallPoint},
      {IconTable::kZ7200SensorIcons, 36, Z7200SensorTypeNames[36], K::kDoorControl},
      {IconTable::kZ7200SensorIcons, 37, Z7200SensorTypeNames[37], K::kSignBoard},
      {IconTable::kZ7200SensorIcons, 40, Z7200SensorTypeNames[40], K::kExtinguisher},
      {IconTable::kZ7200SensorIcons, 42, Z7200SensorTypeNames[42], K::kLaunch},
      {IconTable::kZ7200SensorIcons, 46, Z7200SensorTypeNames[46], K::kRouter},
      {IconTable::kZ7200SensorIcons, 47, Z7200SensorTypeNames[47], K::kControlLine},
  };
  for (const Case& c : cases) {
    const int quiet = SensorIconIndex(c.table, c.row, 0) + kSensorIconBase;
    EXPECT_EQ(RoleOf(quiet).kind, c.kind) << c.name;
    EXPECT_EQ(RoleOf(quiet).state, S::kNormal) << c.name;
  }
  // A guard sensor in alarm and its alarm on an armed Z90 show the guard's alarm picture.
  EXPECT_EQ(RoleOf(Z90SensorIcon(8, 0x20, 0x00FF0000u, false).icon),
            (IconRole{K::kGuard, S::kAlarm, 0, 0}));
  EXPECT_EQ(RoleOf(Z90SensorIcon(8, 0x00, 0x00FF0000u, true).icon).state, S::kArmed);
  // Loop states of loop-controlled guard sensors and of smoke sensors share their pictures.
  EXPECT_EQ(RoleOf(Z90SensorIcon(14, 0x20, 0x00FF0000u, false).icon).kind, K::kSharedSensorState);
  EXPECT_EQ(RoleOf(Z90SensorIcon(14, 0x20, 0x00FF0000u, false).icon).state, S::kFault);
}

TEST(IconRolesSensors, DisconnectedClassAndFirstSensorIcon) {
  // Type 8 with class bit 16 clear shows the disconnected picture even in alarm.
  const SensorIcon icon = Z90SensorIcon(8, 0x10, 0, false);
  EXPECT_EQ(icon.icon, kDisconnectedClassIcon);
  EXPECT_EQ(RoleOf(icon.icon), (IconRole{K::kDisconnectedClass, S::kDisconnected, 0, 0}));
}

TEST(IconRolesGroups, EveryGroupStateShowsItsColumn) {
  for (uint8_t type : {kTypeZ7100, kTypeZ7200}) {
    for (int k = 0; k < 16; ++k) {
      if (!ZoneGroupExists(type, static_cast<uint8_t>(k))) continue;
      for (int z = 0; z < 256; ++z) {
        const GroupState g = ZoneGroupState(type, static_cast<uint8_t>(z));
        const int icon = ZoneGroupIcon(type, static_cast<uint8_t>(k), g.column);
        const IconRole role = RoleOf(icon);
        SCOPED_TRACE(DescribeIconRole(icon));
        // Group pictures, or the sensors' alarm pictures that alarmed groups show.
        EXPECT_TRUE(IsGroupKind(role.kind) || (IsSensorKind(role.kind) && g.column >= 2))
            << int{type} << " k " << k << " z " << z;
        // Type codes past the tables read row 0: no group picture.
        if (role.kind == K::kFreeSensors) {
          EXPECT_EQ(role.state, S::kNormal);
          continue;
        }
        if (g.column == 0)
          EXPECT_EQ(role.state, S::kNormal);
        else if (g.column == 1)
          EXPECT_EQ(role.state, S::kArmed);
        else
          EXPECT_TRUE(role.state == S::kActive || role.state == S::kAlarm);
      }
    }
  }
  EXPECT_EQ(RoleOf(kFreeSensorsIcon), (IconRole{K::kFreeSensors, S::kNormal, 0, 0}));
  EXPECT_EQ(RoleOf(ZoneGroupIcon(kTypeZ7200, 2, 2)).kind, K::kGuard);  // guard group in alarm
  EXPECT_EQ(RoleOf(ZoneGroupIcon(kTypeZ7200, 2, 0)).kind, K::kGroup);  // shared by group kinds
  EXPECT_EQ(RoleOf(ZoneGroupIcon(kTypeZ7200, 6, 3)).kind, K::kExtinguishingGroup);
}

TEST(IconRolesConflicts, TheTablesDisagreeOnFivePictures) {
  const IconRoleTable roles;
  std::set<int> indexes;
  for (const IconRoleConflict& c : roles.Conflicts()) {
    indexes.insert(c.index);
    EXPECT_EQ(roles.RoleOf(c.index).state, c.chosen);
    for (const IconUse& u : c.disagreeing) EXPECT_NE(u.state, c.chosen) << roles.Describe(c.index);
  }
  // 16: Z90 columns 8 and 9 (bit 5, never set by a Z90). 152: a Z90 fire or smoke sensor at rest
  // shows the picture zone controllers use for an armed one. 174: a zone executor's state 3 shows
  // a climate picture. 176: a Z90 dimmer's state 4 shows the relay variant at rest. 180: a power
  // supply on guard shows its fault picture.
  EXPECT_EQ(indexes, (std::set<int>{16, 152, 174, 176, 180}));
  EXPECT_EQ(roles.RoleOf(152).state, S::kArmed);
  EXPECT_EQ(roles.RoleOf(180).state, S::kFault);
}

TEST(IconRolesTable, UnusedPicturesAndDistinctRoles) {
  const IconRoleTable& roles = TreeIconRoles();
  std::set<int> used;
  for (const IconUse& u : roles.Uses()) used.insert(u.index);
  EXPECT_EQ(used.size(), 83u);
  for (int i = 0; i < kTreeImageCount; ++i) {
    const IconRole role = roles.RoleOf(i);
    EXPECT_EQ(role.kind == K::kUnused, used.count(i) == 0) << i;
    EXPECT_EQ(role.state == S::kUnused, used.count(i) == 0) << i;
  }
  // Every used picture has a role of its own, so the painter can draw them all apart.
  for (int i : used)
    for (int j : used)
      if (i < j) {
        EXPECT_NE(roles.RoleOf(i), roles.RoleOf(j)) << i << " " << j;
      }
  EXPECT_EQ(RoleOf(-1), IconRole{});
  EXPECT_EQ(RoleOf(kTreeImageCount), IconRole{});
  EXPECT_EQ(DescribeIconRole(0), "0: unused, unused");
  EXPECT_NE(DescribeIconRole(144).find("guard sensor, alarm"), std::string::npos);
  EXPECT_NE(DescribeIconRole(144).find("Z90SensorIcons[8][1]"), std::string::npos);
}

}  // namespace
}  // namespace tvm
