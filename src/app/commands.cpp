/*
 * Works out the button plan for a selected item and, separately, the jobs for a press. Both depend
 * on the device's type and presence in the session and on the item's level, and a press reads
 * these again instead of consulting the plan. Arming, connecting and tamper control share the
 * switch-on and switch-off commands, so the argument alone tells the controller what is meant.
 * That makes the argument ranges below the part to keep consistent.
 */
#include "app/commands.h"

#include <algorithm>
#include <initializer_list>

namespace tvm {

namespace {

constexpr uint8_t kWholeController = 255;
constexpr uint8_t kSensorArgBase = 16;
// No row of kSensorClasses yields 3, so a connect press cannot be taken for a tamper press.
constexpr uint8_t kZ90TamperClass = 3;
// Lies above the group arguments 0..15 that a zone controller gets with the same commands.
constexpr uint8_t kZoneTamper = 64;
// Index into the session's parameter image; a value other than 0 there withholds the tamper
// buttons of a Z90.
constexpr int kLoopModeByte = 235;

bool In(uint8_t value, std::initializer_list<uint8_t> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

bool IsZone(uint8_t type) { return type == kTypeZ7100 || type == kTypeZ7200; }

struct ClassRow {
  uint8_t typeCode, sensorClass;
};
// Several type codes may share a class: 8 and 14 both give 1, so connecting either one sends the
// same argument.
constexpr ClassRow kSensorClasses[] = {{8, 1}, {14, 1}, {6, 2}, {7, 2}, {10, 4},
                                       {4, 5}, {11, 6}, {9, 7}, {15, 8}};

}  // namespace

uint8_t SensorClassOf(uint8_t typeCode) {
  for (const ClassRow& row : kSensorClasses)
    if (row.typeCode == typeCode) return row.sensorClass;
  // The controller item, with type code 0, also ends here, and callers take 0 to mean that no
  // class command is queued.
  return 0;
}

// Captions list changes only: a button without an entry keeps the text of the previous selection.
// Enabled ids are appended in branch order, not sorted.
ButtonPlan PlanCommandButtons(const Session& s, const CommandTarget& t) {
  ButtonPlan plan;
  const DeviceEntry& device = s.devices[t.address];
  if (device.presence == 0) return plan;
  auto enable = [&plan](std::initializer_list<int> ids) {
    plan.enabled.insert(plan.enabled.end(), ids.begin(), ids.end());
  };
  auto caption = [&plan](int id, std::string_view text) { plan.captions.emplace_back(id, text); };
  switch (device.type) {
    case kTypeZ90:
      if (t.level == 0) {
        caption(kButtonRelayOn, "Открыть замок");
        caption(kButtonRelayOff, "Открыть замок надолго");
        caption(kButtonConnect, "Закрыть замок");
        caption(kButtonDisconnect, "Выключить сирену");
        enable({kButtonConfigure, kButtonKeys, kButtonArm, kButtonDisarm, kButtonRelayOn,
                kButtonRelayOff, kButtonConnect, kButtonDisconnect});
        if (s.images.paramImage[kLoopModeByte] == 0)
          enable({kButtonTamperArm, kButtonTamperDisarm});
      } else {
        caption(kButtonRelayOn, "Включить реле");
        caption(kButtonRelayOff, "Выключить реле");
        caption(kButtonConnect, "Подключить");
        caption(kButtonDisconnect, "Отключить");
        enable({kButtonConfigure, kButtonKeys});
        if (In(t.typeCode, {8, 14})) enable({kButtonArm, kButtonDisarm});
        if (In(t.typeCode, {4, 5, 7, 8, 9, 12, 13, 18, 21}))
          enable({kButtonRelayOn, kButtonRelayOff});
        // This test is independent of SensorClassOf: type 21 passes it although it has no class.
        if (t.typeCode >= 4 && t.typeCode != 17) enable({kButtonConnect, kButtonDisconnect});
      }
      break;
    case kTypeGsm:
    case kTypePu70:
      enable({kButtonConfigure});
      break;
    case kTypeZ7100:
    case kTypeZ7200:
      // Bit 1 is tested before bit 0, so an item with both set counts as the lower level. Such an
      // item gets captions but no enabled button.
      if (t.level & 0x2) {
        caption(kButtonRelayOn, "Включить реле");
        caption(kButtonRelayOff, "Выключить реле");
      } else if (t.level & 0x1) {
        // The command argument carries four bits of the group: groups 16..31 would arm or
        // disarm group g - 16, so their arm buttons stay off.
        if (t.typeCode != 0) enable({kButtonConfigure});
        if (t.typeCode != 0 && t.itemGroup < 16) enable({kButtonArm, kButtonDisarm});
      } else {
        caption(kButtonDisconnect, "Выключить сирену");
        enable({kButtonConfigure, kButtonDisconnect, kButtonTamperArm, kButtonTamperDisarm});
      }
      break;
    default:
      break;
  }
  return plan;
}

namespace {

// The caller has already checked presence; `kind` gives the direction, and the branches choose the
// argument. A target that fits no branch queues nothing.
void ArmOrDisarm(Engine& e, Cmd kind, const CommandTarget& t) {
  Session& s = e.session();
  const uint8_t a = t.address;
  const uint8_t type = s.devices[a].type;
  if (type == kTypeZ90 && t.level == 0) {
    e.EnqueueCommand(kind, Step::kNone, a, kWholeController);
  } else if (type == kTypeZ90) {
    // Sensor 5 becomes argument 21; the sum is reduced to the one byte the argument holds.
    e.EnqueueCommand(kind, Step::kNone, a, static_cast<uint8_t>((t.number + kSensorArgBase) % 256));
    // Queued behind the command, so the reads come after the change they are to show. Arming the
    // whole controller queues no such reads.
    e.QueueZ90StateReads(a);
  } else if (IsZone(type) && (t.level & 0x1) && t.itemGroup < 16) {
    e.EnqueueCommand(kind, Step::kNone, a, t.group);
  }
}

}  // namespace

void PressCommandButton(Engine& e, int button, const CommandTarget& t) {
  Session& s = e.session();
  const uint8_t a = t.address;
  const uint8_t type = s.devices[a].type;
  const bool present = s.devices[a].presence != 0;
  const bool z90 = present && type == kTypeZ90;
  const uint8_t sensorClass = SensorClassOf(t.typeCode);
  // Relay commands take the plain number, without the offset of 16 used for arming.
  const uint8_t n = static_cast<uint8_t>(t.number);
  switch (button) {
    case kButtonArm:
      if (present) ArmOrDisarm(e, Cmd::kSwitchOn, t);
      break;
    case kButtonDisarm:
      if (present) ArmOrDisarm(e, Cmd::kSwitchOff, t);
      break;
    case kButtonRelayOn:
      if (z90)
        t.level == 0 ? e.EnqueueCommand(Cmd::kLockOpen, Step::kNone, a, 255)
                     : e.EnqueueCommand(Cmd::kRelayOn, Step::kNone, a, n);
      break;
    case kButtonRelayOff:
      if (z90)
        t.level == 0 ? e.EnqueueCommand(Cmd::kLockLongOpen, Step::kNone, a, 255)
                     : e.EnqueueCommand(Cmd::kRelayOff, Step::kNone, a, n);
      break;
    case kButtonConnect:
      if (!z90) break;
      if (t.level == 0) e.EnqueueCommand(Cmd::kLockClose, Step::kNone, a, 255);
      // Not an else branch: for the controller item the type code is 0, the class is 0, and the
      // lock command stays alone.
      if (sensorClass != 0) e.EnqueueCommand(Cmd::kSwitchOn, Step::kNone, a, sensorClass);
      break;
    case kButtonDisconnect:
      if (z90) {
        if (t.level == 0) e.EnqueueCommand(Cmd::kSirenOff, Step::kNone, a, 0);
        if (sensorClass != 0) e.EnqueueCommand(Cmd::kSwitchOff, Step::kNone, a, sensorClass);
      }
      // The siren of a zone controller is switched off even when it does not answer.
      if (IsZone(type)) e.EnqueueCommand(Cmd::kSirenOff, Step::kNone, a, 0);
      break;
    case kButtonTamperArm:
    case kButtonTamperDisarm: {
      if (!present) break;
      // Tamper has no command of its own; it is switched like a sensor class on a Z90 and like a
      // group on a zone controller.
      const Cmd kind = button == kButtonTamperArm ? Cmd::kSwitchOn : Cmd::kSwitchOff;
      if (type == kTypeZ90)
        e.EnqueueCommand(kind, Step::kNone, a, kZ90TamperClass);
      else if (IsZone(type))
        e.EnqueueCommand(kind, Step::kNone, a, kZoneTamper);
      break;
    }
    default:
      break;
  }
}

}  // namespace tvm
