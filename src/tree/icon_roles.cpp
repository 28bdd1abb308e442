/*
 * Works out what each picture of the tree's image list shows, going backwards from the icon tables
 * that pick the pictures. The constructor lists a use for each table cell and for the pictures
 * chosen without a table, groups the uses by picture, and lets them vote on its kind, state and
 * mark. Uses that contradict the chosen state are kept as conflicts, and pictures with equal roles
 * are told apart by a variant number. The tables hold bare numbers, so the row functions supply
 * their meaning and must stay in step with the tables' rows. The finished table is built at the
 * first request and shared afterwards.
 */
#include "tree/icon_roles.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace tvm {

namespace {

using K = IconKind;
using S = IconState;

// The states of the state columns 1..4 of a sensor row (or 2..3 of a group row) whose picture
// differs from the row's quiet picture.
using ActiveStates = std::array<S, 4>;
// For rows whose columns have no meaning of their own: even a column with a different picture
// would be listed as normal, unless it is the armed one.
constexpr ActiveStates kNoStates = {S::kNormal, S::kNormal, S::kNormal, S::kNormal};
constexpr ActiveStates kAlarms = {S::kAlarm, S::kAlarm, S::kAlarm, S::kAlarm};
// Loop-monitored sensors: the first two states are the loop's (short, break), the others alarms.
constexpr ActiveStates kLoopStates = {S::kFault, S::kFault, S::kAlarm, S::kAlarm};
constexpr ActiveStates kActives = {S::kActive, S::kActive, S::kActive, S::kActive};
constexpr ActiveStates kFaults = {S::kFault, S::kFault, S::kFault, S::kFault};
// Extinguishing groups: attention first, then the launch.
constexpr ActiveStates kExtinguishingStates = {S::kActive, S::kAlarm, S::kAlarm, S::kAlarm};

// The meaning of one table row: the kind of item, and the states its non-quiet columns show,
// indexed by column minus the first state column.
struct RowFamily {
  IconKind kind;
  ActiveStates states;
};

constexpr RowFamily kUnknownRow = {K::kUnknownSensor, kNoStates};

// The sensor families of the rows of the Z90 table (by sensor type code; 22 is the relay variant).
RowFamily Z90Row(int r) {
  switch (r) {
    case 1:
    case 2:
    case 3:
    case 17:
      return {K::kReader, kNoStates};
    case 4:
    case 5:
    case 12:
    case 13:
    case 18:
      return {K::kDoorContact, kActives};
    case 6:
      return {K::kFire, kLoopStates};  // smoke sensor
    case 7:
      return {K::kFire, kAlarms};
    case 8:
    case 19:
    case 20:
      return {K::kGuard, kAlarms};
    case 9:
    case 16:
    case 21:
    case 22:
      return {K::kActuator, kActives};
    case 10:
      return {K::kPowerSupply, kFaults};
    case 11:
    case 15:
      return {K::kClimate, kAlarms};
    // A guard sensor like row 8, but with a monitored loop, so columns 1 and 2 mean a fault here
    // where row 8 has an alarm.
    case 14:
      return {K::kGuard, kLoopStates};
    default:
      return kUnknownRow;
  }
}

// Z7100 rows by type byte & 7; 8 is the executor variant.
RowFamily Z7100Row(int r) {
  switch (r) {
    case 1:
      return {K::kGuard, kAlarms};
    case 2:
      return {K::kGuard, kLoopStates};
    case 3:
      return {K::kFire, kAlarms};
    case 4:
      return {K::kFire, kLoopStates};
    case 5:
      return {K::kReader, kNoStates};
    case 6:
      return {K::kClimate, kAlarms};
    case 7:
    // Type byte & 7 ends at 7, so row 8 is reached only as the variant.
    case 8:
      return {K::kActuator, kActives};
    default:
      return kUnknownRow;
  }
}

// Z7200 rows by type byte & 0x3F; 48 is the executor variant.
RowFamily Z7200Row(int r) {
  switch (r) {
    case 1:
    case 13:
      return {K::kFire, kLoopStates};  // smoke sensors
    case 2:
      return {K::kReader, kNoStates};
    case 3:
    case 7:
      return {K::kClimate, kAlarms};
    case 8:
      return {K::kPowerSupply, kFaults};
    case 9:
      return {K::kGuard, kLoopStates};
    case 10:
    case 34:
    case 48:
      return {K::kActuator, kActives};
    case 32:
      return {K::kGuard, kAlarms};
    case 33:
      return {K::kFire, kAlarms};
    case 35:
      return {K::kCallPoint, kAlarms};
    case 36:
      return {K::kDoorControl, kActives};
    case 37:
    case 38:
    case 39:
      return {K::kSignBoard, kActives};
    case 40:
    case 41:
    case 44:
    case 45:
      return {K::kExtinguisher, kActives};
    case 42:
    case 43:
      return {K::kLaunch, kAlarms};
    case 46:
      return {K::kRouter, kFaults};
    case 47:
      return {K::kControlLine, kFaults};
    default:
      return kUnknownRow;
  }
}

// For group rows without a group type; they take the kind of the free-sensors item and show no
// states.
constexpr RowFamily kNoGroupRow = {K::kFreeSensors, kNoStates};

// Z7100 group rows (group type code >> 1).
RowFamily Z7100GroupRow(int r) {
  // The shift drops the lowest bit of the code, so two codes share a row: 4 and 5 both give row 2,
  // the fire group. Z7200 codes are used unshifted.
  switch (r) {
    case 1:
      return {K::kGuardGroup, kAlarms};
    case 2:
      return {K::kFireGroup, kAlarms};
    case 3:
      return {K::kAutomationGroup, kActives};
    case 4:
      return {K::kHiddenCallGroup, kAlarms};
    default:
      return kNoGroupRow;
  }
}

// Z7200 group rows (group type code).
RowFamily Z7200GroupRow(int r) {
  switch (r) {
    case 1:
      return {K::kHiddenCallGroup, kAlarms};
    case 2:
    case 3:
      return {K::kGuardGroup, kAlarms};
    case 4:
      return {K::kFireGroup, kAlarms};
    case 5:
      return {K::kAutomationGroup, kActives};
    case 6:
    case 7:
    case 8:
      // Group rows have two state columns, so column 2 gives kActive and column 3 kAlarm; the last
      // two entries of the array are not reached.
      return {K::kExtinguishingGroup, kExtinguishingStates};
    default:
      return kNoGroupRow;
  }
}

// Indexed by the row of the device table, without a range check: the order must match
// DeviceIconRow, and a further row needs a further entry.
constexpr IconKind kDeviceKinds[4] = {K::kZ90, K::kPu70, K::kGsm, K::kZoneController};

IconUse MakeUse(IconUseSource source, IconTable table, int row, int column, int index,
                IconKind kind, IconState state = S::kUnused, uint8_t mark = 0) {
  IconUse u;
  u.source = source;
  u.table = table;
  u.row = row;
  u.column = column;
  u.index = index;
  u.kind = kind;
  u.state = state;
  u.mark = mark;
  return u;
}

// Decides the column layout in AddSensorOrGroupUses and who votes in ChosenKind. The device table
// also gives false, so it must not be passed to AddSensorOrGroupUses, which would read it as a
// group table.
bool IsSensorTable(IconTable t) {
  return t == IconTable::kZ90SensorIcons || t == IconTable::kZ7100SensorIcons ||
         t == IconTable::kZ7200SensorIcons;
}

RowFamily FamilyOf(IconTable t, int row) {
  switch (t) {
    case IconTable::kZ90SensorIcons:
      return Z90Row(row);
    case IconTable::kZ7100SensorIcons:
      return Z7100Row(row);
    case IconTable::kZ7200SensorIcons:
      return Z7200Row(row);
    case IconTable::kZ7100GroupIcons:
      return Z7100GroupRow(row);
    case IconTable::kZ7200GroupIcons:
      return Z7200GroupRow(row);
    case IconTable::kDeviceIcons:
      break;
  }
  return {kDeviceKinds[row], kNoStates};
}

// A device row: column 12 absent; a row that shows one picture in every other column shows no
// state; otherwise column c1 + c2 gives c1 (0 quiet, 1 armed, 2 alarm, 3 fault) and the mark c2.
void AddDeviceUses(std::vector<IconUse>& uses) {
  constexpr IconTable t = IconTable::kDeviceIcons;
  const int width = IconTableWidth(t);
  constexpr S kC1States[4] = {S::kNormal, S::kArmed, S::kAlarm, S::kFault};
  for (int row = 0; row < IconTableRows(t); ++row) {
    // Columns from kAbsentColumn on are left out of the comparison, so a row with its own picture
    // for an absent device can still count as stateless.
    bool stateless = true;
    for (int c = 1; c < kAbsentColumn; ++c)
      stateless = stateless && IconTableEntry(t, row, c) == IconTableEntry(t, row, 0);
    for (int c = 0; c < width; ++c) {
      IconUse use =
          MakeUse(IconUseSource::kTable, t, row, c, IconTableEntry(t, row, c), kDeviceKinds[row]);
      // Tested first: by the rule below, column 12 would come out as quiet with mark 12.
      if (c == kAbsentColumn) {
        use.state = S::kAbsent;
      } else if (stateless) {
        use.state = S::kNormal;
      } else {
        // Column 6, for example, is 4 + 2: 6 % 4 = 2 gives kAlarm, and the remaining 4 is the
        // mark.
        use.state = kC1States[c % 4];
        use.mark = static_cast<uint8_t>(c - c % 4);
      }
      uses.push_back(use);
    }
  }
}

// A sensor row (width 6): column 0 quiet, 1..4 the states st & 7, 5 armed; a column that shows
// the row's quiet picture shows no state of its own. A group row (width 4): column 0 quiet,
// 1 armed, 2 and 3 the group's active states.
void AddSensorOrGroupUses(IconTable t, std::vector<IconUse>& uses) {
  const int width = IconTableWidth(t);
  const int armedColumn = IsSensorTable(t) ? 5 : 1;
  const int firstState = IsSensorTable(t) ? 1 : 2;
  for (int row = 0; row < IconTableRows(t); ++row) {
    const RowFamily family = FamilyOf(t, row);
    const int quiet = IconTableEntry(t, row, 0);
    for (int c = 0; c < width; ++c) {
      const int entry = IconTableEntry(t, row, c);
      // Sensor and group tables hold offsets, so the base is added to get the picture's index;
      // device table entries are used as they stand. The comparisons with quiet below work on the
      // raw entries on both sides.
      IconUse use = MakeUse(IconUseSource::kTable, t, row, c, entry + kSensorIconBase, family.kind);
      // The quiet test comes before the armed one, so an armed column that repeats the quiet
      // picture counts as normal. What reaches the last branch is column 1..4 of a sensor row or
      // 2..3 of a group row, which keeps the index within 0..3: sensor column 3 reads states[2],
      // group column 3 reads states[1].
      if (c == 0 || entry == quiet)
        use.state = S::kNormal;
      else if (c == armedColumn)
        use.state = S::kArmed;
      else
        use.state = family.states[static_cast<size_t>(c - firstState)];
      uses.push_back(use);
    }
  }
}

// Adds the pictures that are shown without looking up a state in a table. A root's first icon is
// column 0 of its device row, so that picture gets further votes for the normal state.
void AddFixedUses(std::vector<IconUse>& uses) {
  constexpr uint8_t kRootTypes[] = {kTypeZ90, kTypeGsm, kTypePu70, kTypeZ7100, kTypeZ7200};
  for (uint8_t type : kRootTypes) {
    const int row = DeviceIconRow(type);
    uses.push_back(MakeUse(IconUseSource::kRootInitial, IconTable::kDeviceIcons, row, 0,
                           IconTableEntry(IconTable::kDeviceIcons, row, 0), kDeviceKinds[row],
                           S::kNormal));
  }
  // Row and column 0 are mere fillers here and in the next use, as no table cell is involved;
  // UseText does not print them, but the column still counts when variants are ordered.
  uses.push_back(MakeUse(IconUseSource::kFreeSensors, IconTable::kDeviceIcons, 0, 0,
                         kFreeSensorsIcon, K::kFreeSensors, S::kNormal));
  uses.push_back(MakeUse(IconUseSource::kDisconnected, IconTable::kDeviceIcons, 0, 0,
                         kDisconnectedClassIcon, K::kDisconnectedClass, S::kDisconnected));
  // SensorIconIndex gives these whatever the table and row.
  constexpr std::pair<uint8_t, S> kSpecial[] = {
      {0x10, S::kAlarm}, {0x20, S::kFault}, {0x30, S::kAlarmFault}};
  for (auto [st, state] : kSpecial) {
    // The column field carries st >> 4, so 0x30 is stored as 3, and UseText puts the digit back
    // between "0x" and "0".
    uses.push_back(MakeUse(IconUseSource::kSensorAlarm, IconTable::kZ90SensorIcons, 0, st >> 4,
                           SensorIconIndex(IconTable::kZ90SensorIcons, 0, st) + kSensorIconBase,
                           K::kSensorState, state));
  }
}

// The order of the IconState enumerators is the ranking, so moving one of them changes how ties
// are decided.
int Severity(S s) { return static_cast<int>(s); }

// The state most uses give; a tie goes to the more severe state.
S ChosenState(const std::vector<const IconUse*>& uses) {
  std::map<S, int> counts;
  for (const IconUse* u : uses) ++counts[u->state];
  S best = S::kUnused;
  int bestCount = 0;
  for (auto [state, count] : counts) {
    // With two uses for each of two states, the one with the higher enumerator wins. The starting
    // count of 0 lets the first state in whatever its severity.
    if (count > bestCount || (count == bestCount && Severity(state) > Severity(best))) {
      best = state;
      bestCount = count;
    }
  }
  return best;
}

// One kind when every use agrees. A sensor picture that groups also show keeps the sensors'
// kind; sensor kinds that disagree give the kind most of them name, or the shared kind when none
// has a majority; group kinds that disagree give the generic group.
IconKind ChosenKind(const std::vector<const IconUse*>& uses) {
  // uses must not be empty; the constructor skips pictures without uses before it asks.
  const IconKind first = uses.front()->kind;
  if (std::all_of(uses.begin(), uses.end(), [first](const IconUse* u) { return u->kind == first; }))
    return first;
  std::map<IconKind, int> sensorCounts;
  int sensorUses = 0;
  for (const IconUse* u : uses) {
    // Table cells of sensors alone have a vote. Group rows and the fixed uses, such as the special
    // alarm pictures, neither name a kind nor raise the total.
    if (u->source == IconUseSource::kTable && IsSensorTable(u->table)) {
      ++sensorCounts[u->kind];
      ++sensorUses;
    }
  }
  // Also reached when the free-sensors item and a group row share a picture, as neither is a
  // sensor cell.
  if (sensorUses == 0) return K::kGroup;
  // More than half is required: 3 of 5 wins because 6 > 5, while 2 of 4 does not. At most one kind
  // can pass, so the order of the map does not matter.
  for (auto [kind, count] : sensorCounts)
    if (2 * count > sensorUses) return kind;
  return K::kSharedSensorState;
}

// Unlike the state, a mark needs agreement: one use with a different mark gives 0, and the
// disagreement is not recorded as a conflict.
uint8_t ChosenMark(const std::vector<const IconUse*>& uses) {
  const uint8_t first = uses.front()->mark;
  for (const IconUse* u : uses)
    if (u->mark != first) return 0;
  return first;
}

std::string UseText(const IconUse& u) {
  switch (u.source) {
    case IconUseSource::kTable:
      return std::string(IconTableName(u.table)) + "[" + std::to_string(u.row) + "][" +
             std::to_string(u.column) + "] " + IconStateName(u.state);
    case IconUseSource::kRootInitial:
      return "first icon of a device root";
    case IconUseSource::kFreeSensors:
      return "free-sensors item";
    case IconUseSource::kDisconnected:
      return "disconnected class / first icon of a sensor";
    case IconUseSource::kSensorAlarm:
      return std::string("sensor state st & 0x30 = 0x") + std::to_string(u.column) + "0";
  }
  return {};
}

}  // namespace

IconRoleTable::IconRoleTable() {
  AddDeviceUses(uses_);
  for (IconTable t :
       {IconTable::kZ90SensorIcons, IconTable::kZ7100SensorIcons, IconTable::kZ7100GroupIcons,
        IconTable::kZ7200SensorIcons, IconTable::kZ7200GroupIcons})
    AddSensorOrGroupUses(t, uses_);
  AddFixedUses(uses_);

  // byIndex holds pointers into uses_, so the list must be complete by now: a later push_back
  // could move its elements. The conflicts hold copies and can outlast this constructor.
  std::array<std::vector<const IconUse*>, kTreeImageCount> byIndex;
  // A use whose index lies outside the image list gets no role but stays in uses_.
  for (const IconUse& u : uses_)
    if (u.index >= 0 && u.index < kTreeImageCount)
      byIndex[static_cast<size_t>(u.index)].push_back(&u);

  // Lowest column among the uses that show the chosen state: orders the variants.
  std::array<int, kTreeImageCount> firstColumn{};
  for (int i = 0; i < kTreeImageCount; ++i) {
    const auto& here = byIndex[static_cast<size_t>(i)];
    if (here.empty()) continue;
    IconRole& role = roles_[static_cast<size_t>(i)];
    role.kind = ChosenKind(here);
    role.state = ChosenState(here);
    role.mark = ChosenMark(here);
    // Larger than the columns of the tables. It gets replaced, because the chosen state comes from
    // at least one of these uses.
    int column = 99;
    IconRoleConflict conflict{i, role.state, {}};
    for (const IconUse* u : here) {
      if (u->state == role.state)
        column = std::min(column, u->column);
      else
        conflict.disagreeing.push_back(*u);
    }
    firstColumn[static_cast<size_t>(i)] = column;
    if (!conflict.disagreeing.empty()) conflicts_.push_back(std::move(conflict));
  }

  // Number the pictures of one kind, state and mark.
  std::map<std::tuple<IconKind, IconState, uint8_t>, std::vector<std::pair<int, int>>> families;
  for (int i = 0; i < kTreeImageCount; ++i) {
    const IconRole& r = roles_[static_cast<size_t>(i)];
    if (r.kind == K::kUnused) continue;
    families[{r.kind, r.state, r.mark}].push_back({firstColumn[static_cast<size_t>(i)], i});
  }
  for (auto& [key, members] : families) {
    // Sorts by column, then by picture index, which makes the numbering repeatable. If picture 40
    // has first column 3 and picture 52 has first column 1 in the same family, 52 becomes variant
    // 0 and 40 variant 1.
    std::sort(members.begin(), members.end());
    for (size_t v = 0; v < members.size(); ++v)
      roles_[static_cast<size_t>(members[v].second)].variant = static_cast<uint8_t>(v);
  }
}

// An index out of range gives a reference to a static unused role, so callers need no check of
// their own.
const IconRole& IconRoleTable::RoleOf(int index) const {
  static constexpr IconRole kUnusedRole{};
  if (index < 0 || index >= kTreeImageCount) return kUnusedRole;
  return roles_[static_cast<size_t>(index)];
}

// Scans the whole list of uses for the index. Mark and variant are left out when 0, and a picture
// without uses ends after its state.
std::string IconRoleTable::Describe(int index) const {
  const IconRole& r = RoleOf(index);
  std::string text =
      std::to_string(index) + ": " + IconKindName(r.kind) + ", " + IconStateName(r.state);
  if (r.mark != 0) text += ", mark " + std::to_string(r.mark);
  if (r.variant != 0) text += ", variant " + std::to_string(r.variant);
  bool first = true;
  for (const IconUse& u : uses_) {
    if (u.index != index) continue;
    text += first ? "; " : ", ";
    text += UseText(u);
    first = false;
  }
  return text;
}

// The local static is built at the first call, exactly once even with several threads, and lives
// until the program ends.
const IconRoleTable& TreeIconRoles() {
  static const IconRoleTable kRoles;
  return kRoles;
}

IconRole RoleOf(int index) { return TreeIconRoles().RoleOf(index); }

std::string DescribeIconRole(int index) { return TreeIconRoles().Describe(index); }

// The switch has no default, so a compiler with that warning on can point out a new kind without a
// name; "?" is left for values outside the enumeration. IconStateName and IconTableName work
// alike.
const char* IconKindName(IconKind kind) {
  switch (kind) {
    case K::kUnused:
      return "unused";
    case K::kZ90:
      return "Z90 controller";
    case K::kPu70:
      return "PU70 console";
    case K::kGsm:
      return "GSM module";
    case K::kZoneController:
      return "zone controller";
    case K::kUnknownSensor:
      return "unknown sensor";
    case K::kReader:
      return "reader";
    case K::kDoorContact:
      return "door contact";
    case K::kGuard:
      return "guard sensor";
    case K::kFire:
      return "fire sensor";
    case K::kActuator:
      return "actuator";
    case K::kPowerSupply:
      return "power supply";
    case K::kClimate:
      return "climate sensor";
    case K::kCallPoint:
      return "call point";
    case K::kDoorControl:
      return "door control";
    case K::kSignBoard:
      return "sign board";
    case K::kExtinguisher:
      return "extinguisher";
    case K::kLaunch:
      return "launch";
    case K::kRouter:
      return "router";
    case K::kControlLine:
      return "control line";
    case K::kSharedSensorState:
      return "shared sensor state";
    case K::kSensorState:
      return "sensor state";
    case K::kDisconnectedClass:
      return "disconnected class";
    case K::kFreeSensors:
      return "free sensors";
    case K::kGroup:
      return "group";
    case K::kGuardGroup:
      return "guard group";
    case K::kFireGroup:
      return "fire group";
    case K::kAutomationGroup:
      return "automation group";
    case K::kHiddenCallGroup:
      return "hidden call group";
    case K::kExtinguishingGroup:
      return "extinguishing group";
  }
  return "?";
}

const char* IconStateName(IconState state) {
  switch (state) {
    case S::kUnused:
      return "unused";
    case S::kNormal:
      return "normal";
    case S::kArmed:
      return "armed";
    case S::kActive:
      return "active";
    case S::kFault:
      return "fault";
    case S::kAlarm:
      return "alarm";
    case S::kAlarmFault:
      return "alarm+fault";
    case S::kAbsent:
      return "absent";
    case S::kDisconnected:
      return "disconnected";
  }
  return "?";
}

const char* IconTableName(IconTable table) {
  switch (table) {
    case IconTable::kDeviceIcons:
      return "DeviceIcons";
    case IconTable::kZ90SensorIcons:
      return "Z90SensorIcons";
    case IconTable::kZ7100SensorIcons:
      return "Z7100SensorIcons";
    case IconTable::kZ7100GroupIcons:
      return "Z7100GroupIcons";
    case IconTable::kZ7200SensorIcons:
      return "Z7200SensorIcons";
    case IconTable::kZ7200GroupIcons:
      return "Z7200GroupIcons";
  }
  return "?";
}

}  // namespace tvm
