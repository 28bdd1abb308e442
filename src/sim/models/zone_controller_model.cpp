#include "sim/models/zone_controller_model.h"

namespace tvm::sim {

namespace {

constexpr uint8_t kEventArmed = 82;
constexpr uint8_t kEventDisarmed = 83;

bool Overlaps(uint32_t first, int n, uint32_t blockFirst, int blockSize) {
  return n > 0 && first < blockFirst + static_cast<uint32_t>(blockSize) &&
         blockFirst < first + static_cast<uint32_t>(n);
}

}  // namespace

const ZoneLayout Z7100Model::kLayout = {16, 80, 144, 125, 1, 384, 256, 0x40, 0x80, 0};
const ZoneLayout Z7200Model::kLayout = {48, 112, 176, 121, 2, 320, 256, 0x80, 0x0F, 1};

ZoneControllerModel::ZoneControllerModel(uint8_t type, uint8_t address, const ZoneLayout& layout)
    : SimModel(type, address), layout_(layout) {
  // No sensors, every sensor outside any group, no groups; all states quiet.
  Fill(Space::kParam, layout_.sensorGroupsAt, kSensors, kNoGroup);
  Fill(Space::kExt, 0, static_cast<int>(memory(Space::kExt).size()), 0xFF);
  SetClock(DeviceTime{});
  SetEventPointers(kRingStart, kRingStart);
}

uint8_t ZoneControllerModel::GroupState(int group) const {
  return memory(Space::kState)[layout_.groupStatesAt + (group & (kGroups - 1))];
}

uint8_t ZoneControllerModel::SensorState(int sensor) const {
  return memory(Space::kState)[layout_.sensorStatesAt + (sensor & (kSensors - 1))];
}

uint8_t ZoneControllerModel::ZoneStatus(int i) const {
  return memory(Space::kState)[layout_.zoneStatusAt + (i % layout_.zoneStatusSize)];
}

void ZoneControllerModel::SetGroupState(int group, uint8_t state) {
  memory(Space::kState)[layout_.groupStatesAt + (group & (kGroups - 1))] = state;
  groupsChanged_ = true;
}

void ZoneControllerModel::SetSensorState(int sensor, uint8_t state) {
  memory(Space::kState)[layout_.sensorStatesAt + (sensor & (kSensors - 1))] = state;
  sensorsChanged_ = true;
}

void ZoneControllerModel::SetZoneStatus(int i, uint8_t value) {
  memory(Space::kState)[layout_.zoneStatusAt + (i % layout_.zoneStatusSize)] = value;
  zoneChanged_ = true;
}

uint8_t ZoneControllerModel::StatusByte() const {
  return static_cast<uint8_t>((SimDevice::StatusByte() & ~DerivedMask()) | DerivedStatus());
}

void ZoneControllerModel::SwitchOn(uint8_t arg, bool on) {
  if (arg < kGroups) {
    const uint8_t z = GroupState(arg);
    SetGroupState(
        arg, static_cast<uint8_t>(on ? z | layout_.groupArmedBit : z & ~layout_.groupArmedBit));
    LogCommandEvent(on ? kEventArmed : kEventDisarmed, arg);
  } else if (arg == kArgTamper) {
    const uint8_t z = ZoneStatus(layout_.tamperByte);
    SetZoneStatus(layout_.tamperByte,
                  static_cast<uint8_t>(on ? z | kTamperArmed : z & ~kTamperArmed));
  }
}

bool ZoneControllerModel::OnCommand(Cmd kind, uint8_t arg, const uint8_t* /*data*/, int /*n*/) {
  switch (kind) {
    case Cmd::kSwitchOn:
    case Cmd::kSwitchOff:
      SwitchOn(arg, kind == Cmd::kSwitchOn);
      break;
    case Cmd::kSirenOff:  // siren off: the controller's alarm indication ends
      set_status_byte(static_cast<uint8_t>(SimDevice::StatusByte() & ~kAlarmBits));
      zoneChanged_ = true;
      break;
    default:
      break;
  }
  return true;
}

void ZoneControllerModel::BeforeRead(Space space, uint32_t first, int n) {
  if (space != Space::kState) return;
  if (Overlaps(first, n, layout_.zoneStatusAt, layout_.zoneStatusSize)) zoneChanged_ = false;
  if (Overlaps(first, n, layout_.groupStatesAt, kGroups)) groupsChanged_ = false;
  if (Overlaps(first, n, layout_.sensorStatesAt, kSensors)) sensorsChanged_ = false;
}

Z7100Model::Z7100Model(uint8_t address) : ZoneControllerModel(38, address, kLayout) {}

uint8_t Z7100Model::DerivedStatus() const { return EventsWaiting() ? kEventsWaiting : 0; }

Z7200Model::Z7200Model(uint8_t address) : ZoneControllerModel(40, address, kLayout) {}

uint8_t Z7200Model::DerivedStatus() const {
  return static_cast<uint8_t>((zoneChanged_ ? kZoneChanged : 0) |
                              (sensorsChanged_ ? kSensorsChanged : 0) |
                              (groupsChanged_ ? kGroupsChanged : 0));
}

}  // namespace tvm::sim
