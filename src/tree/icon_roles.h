// What each of the 209 pictures of the tree's image list stands for. The icon tables decide which
// picture an item shows; this file reads those tables back, cell by cell, and gives every picture
// the role its cells give it: which kind of device, sensor or group it shows and in which state.
// The painter (app/view/tree_images) draws from these roles, so a picture always says what the
// tables make it mean.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tree/tree_icons.h"

namespace tvm {

inline constexpr int kTreeImageCount = 209;
// The three bitmaps of the image list by resource number, in list order: 8004 (0..85),
// 8006 (86..105) and 8005 (106..208), with their first index and picture count.
inline constexpr int kTreeBitmapResources[3] = {8004, 8006, 8005};
inline constexpr int kTreeBitmapFirst[3] = {0, 86, 106};
inline constexpr int kTreeBitmapCount[3] = {86, 20, 103};

// The thing a picture shows, one shape each.
enum class IconKind : uint8_t {
  kUnused,             // no table cell shows this picture
  kZ90,                // controller box
  kPu70,               // console
  kGsm,                // GSM module
  kZoneController,     // Z7100 / Z7200
  kUnknownSensor,      // sensor of unknown type
  kReader,             // key reader
  kDoorContact,        // door contact and the door buttons and locks
  kGuard,              // guard (intrusion) sensor, with or without loop control
  kFire,               // fire and smoke detectors
  kActuator,           // relay, dimmer, executor
  kPowerSupply,        // power supply
  kClimate,            // temperature and humidity sensors
  kCallPoint,          // manual fire call point
  kDoorControl,        // door control of a zone controller
  kSignBoard,          // the "Табло" sign boards
  kExtinguisher,       // extinguishing agent cylinders and launch readiness
  kLaunch,             // extinguishing launch
  kRouter,             // router
  kControlLine,        // remote control device line
  kSharedSensorState,  // a state picture sensors of several kinds share (loop states)
  kSensorState,        // the alarm / fault pictures of every sensor type
  kDisconnectedClass,  // a Z90 sensor whose class is disconnected
  kFreeSensors,        // the free-sensors item and a group without a type
  kGroup,              // a group picture that groups of several kinds share
  kGuardGroup,
  kFireGroup,
  kAutomationGroup,
  kHiddenCallGroup,
  kExtinguishingGroup,
};

// The state a picture shows, which decides its colour.
enum class IconState : uint8_t {
  kUnused,
  kNormal,        // present, quiet
  kArmed,         // on guard
  kActive,        // on, open, lit: an active state that is no alarm
  kFault,         // fault, loop fault, power problem
  kAlarm,         // alarm
  kAlarmFault,    // alarm and fault together
  kAbsent,        // the device does not answer
  kDisconnected,  // the sensor's class is disconnected
};

struct IconRole {
  IconKind kind = IconKind::kUnused;
  IconState state = IconState::kUnused;
  // Device pictures: the second state column (0, 4 for state bit 4, 8 for state bit 5) when all
  // cells showing the picture agree on it, else 0.
  uint8_t mark = 0;
  // Numbers the pictures of one kind, state and mark (0, 1, ...), ordered by the lowest table
  // column that shows them: distinct pictures for the distinct states of one kind.
  uint8_t variant = 0;

  bool operator==(const IconRole&) const = default;
};

// Where a picture is used: one cell of an icon table, or a fixed use by the tree's rules.
enum class IconUseSource : uint8_t {
  kTable,         // table[row][column] (with kSensorIconBase added for sensor and group tables)
  kRootInitial,   // the first icon of a device root
  kFreeSensors,   // the free-sensors item
  kDisconnected,  // a Z90 sensor of a disconnected class, and the first icon of a sensor item
  kSensorAlarm,   // the results of SensorIconIndex for st & 0x30 (row and column unused;
                  // column holds st & 0x30 >> 4: 1 alarm, 2 fault, 3 both)
};

// One use of a picture with the kind and state that use gives it.
struct IconUse {
  IconUseSource source = IconUseSource::kTable;
  IconTable table = IconTable::kDeviceIcons;
  int row = 0;
  int column = 0;
  int index = 0;  // the image list index shown
  IconKind kind = IconKind::kUnused;
  IconState state = IconState::kUnused;
  uint8_t mark = 0;  // device cells: c2 of the column
};

// Cells that show one picture but give it different states; the picture takes the state that
// most of its cells give it (ties go to the more severe state).
struct IconRoleConflict {
  int index = 0;
  IconState chosen = IconState::kUnused;
  std::vector<IconUse> disagreeing;  // the uses whose state is not the chosen one
};

// The roles of all pictures, derived from the icon tables when constructed.
class IconRoleTable {
 public:
  IconRoleTable();

  const IconRole& RoleOf(int index) const;
  // Every use of every picture, in table order.
  const std::vector<IconUse>& Uses() const { return uses_; }
  const std::vector<IconRoleConflict>& Conflicts() const { return conflicts_; }
  // One line for debugging: "144 guard sensor, alarm, variant 0: Z90SensorIcons[8][1] ...".
  std::string Describe(int index) const;

 private:
  std::vector<IconUse> uses_;
  std::vector<IconRoleConflict> conflicts_;
  std::array<IconRole, kTreeImageCount> roles_{};
};

// The roles derived once from the fixed tables (an immutable table, built on first use).
const IconRoleTable& TreeIconRoles();
// The role of picture index; the unused role for an index outside 0..208.
IconRole RoleOf(int index);
std::string DescribeIconRole(int index);

const char* IconKindName(IconKind kind);
const char* IconStateName(IconState state);
const char* IconTableName(IconTable table);

}  // namespace tvm
