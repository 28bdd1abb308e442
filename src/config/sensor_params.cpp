/*
 * Holds the state behind a dialog that edits one sensor of a kTypeZ90 device and turns it into
 * queued controller reads and writes. Open takes the tree selection and SetUpControls fills what
 * the parameter image already holds, then queues reads for the rest; the registered step handlers
 * fill and show those controls as answers arrive. User actions and Default change only members,
 * and Ok copies them into the image or outgoing buffers and queues the writes. The known_ flags
 * link the two halves: a value that was neither read nor defaulted is not written. The free
 * functions at the top convert between packed schedule slots and one arm/disarm pair per sensor.
 */
#include "config/sensor_params.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/memory_map.h"
#include "tree/tree_names.h"

namespace tvm {

namespace {

using namespace sensor_ui;

constexpr int kTemperatureRecordSize = 6;
constexpr int kHumidityRecordSize = 4;
// Both ends fit a signed byte, so a position survives LowByte on writing and SignedByte on
// reading.
constexpr UpDownRange kTemperatureRange{-127, 126};
constexpr UpDownRange kHumidityRange{0, 100};
constexpr UpDownRange kSecondsRange{0, 255};

// `TemperatureRecord` byte i is shown by kTemperatureByteUpDowns[i]; likewise humidity.
constexpr int kTemperatureByteUpDowns[kTemperatureRecordSize] = {
    kTemperatureMax,    kTemperatureMin,    kTemperatureUpperA,
    kTemperatureUpperB, kTemperatureLowerA, kTemperatureLowerB};
constexpr int kHumidityByteUpDowns[kHumidityRecordSize] = {kHumidityUpper, kHumidityLower,
                                                           kHumidityMax, kHumidityMin};

// A control and the position Default gives it. The control is named in each entry, so these tables
// need not follow record byte order.
struct DefaultPosition {
  int upDown;
  int position;
};
constexpr DefaultPosition kTemperatureDefaults[] = {
    {kTemperatureMax, 30}, {kTemperatureUpperA, 25}, {kTemperatureLowerA, 19},
    {kTemperatureMin, 15}, {kTemperatureUpperB, 26}, {kTemperatureLowerB, 20}};
constexpr DefaultPosition kHumidityDefaults[] = {
    {kHumidityMax, 30}, {kHumidityUpper, 25}, {kHumidityLower, 20}, {kHumidityMin, 15}};

// Records lie back to back, so sensor 5 starts 30 bytes after the first record.
// OnTemperatureRecord inverts this to find which sensor an answer belongs to.
constexpr int32_t TemperatureRecordStart(int n) {
  return z90::kSensorRecords6.first + kTemperatureRecordSize * n;
}
constexpr int32_t HumidityRecordStart(int n) {
  return z90::kSensorRecords4.first + kHumidityRecordSize * n;
}

bool InRange(uint8_t t, uint8_t first, uint8_t last) { return t >= first && t <= last; }

// Least significant byte first: 01 02 00 80 gives 0x80000201. The top byte is widened to unsigned
// before the shift, because a value of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t ReadMask(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Inverse of ReadMask, with the same byte order.
void WriteMask(uint32_t mask, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(mask >> (8 * i));
}

}  // namespace

// These three predicates decide by type code which controls appear and which parts Ok writes, so
// both sides must use the same ones. Type 14 has a forced schedule but no alarm delay.
bool HasForcedSchedule(uint8_t t) { return t == 4 || t == 8 || t == 14; }
bool HasAlarmDelay(uint8_t t) { return t == 4 || t == 8; }
bool HasSensorConfig(uint8_t t) {
  return InRange(t, 4, 9) || InRange(t, 12, 14) || InRange(t, 18, 21);
}

// Reads a byte as two's complement: 246 becomes -10, and LowByte(-10) gives 246 again.
int SignedByte(uint8_t b) { return b < 128 ? b : b - 256; }
uint8_t LowByte(int value) { return static_cast<uint8_t>(value & 0xFF); }

// ---- Forced arming schedules ----------------------------------------------------------------

ScheduleSlots DecodeScheduleSlots(std::span<const uint8_t, 48> bytes) {
  ScheduleSlots slots;
  for (int s = 0; s < kScheduleSlotCount; ++s) {
    const uint8_t* p = bytes.data() + kScheduleSlotSize * s;
    slots[s] = {p[0], p[1], ReadMask(p + 2)};
  }
  return slots;
}

void EncodeScheduleSlots(const ScheduleSlots& slots, std::span<uint8_t, 48> bytes) {
  for (int s = 0; s < kScheduleSlotCount; ++s) {
    uint8_t* p = bytes.data() + kScheduleSlotSize * s;
    p[0] = slots[s].arm;
    p[1] = slots[s].disarm;
    WriteMask(slots[s].mask, p + 2);
  }
}

// Turns slots that list sensors into sensors that list times. A slot fills only the times it sets,
// so one slot may give a sensor its arm time and another its disarm time. If two slots set the
// same time for a sensor, the later slot wins.
SchedulePairs BuildSchedulePairs(const ScheduleSlots& slots) {
  SchedulePairs pairs{};
  for (const ScheduleSlot& slot : slots) {
    for (int k = 0; k < z90::kSensorCount; ++k) {
      if ((slot.mask & (1u << k)) == 0) continue;
      if (slot.arm != kNoDayTime) pairs[k].arm = slot.arm;
      if (slot.disarm != kNoDayTime) pairs[k].disarm = slot.disarm;
    }
  }
  return pairs;
}

// Counts different set pairs, which is the number of slots BuildScheduleSlots will need. Sensors
// with no time set take no slot.
int CountDistinctSchedules(const SchedulePairs& pairs) {
  std::vector<SchedulePair> distinct;
  for (const SchedulePair& p : pairs)
    if (p.IsSet() && std::find(distinct.begin(), distinct.end(), p) == distinct.end())
      distinct.push_back(p);
  return static_cast<int>(distinct.size());
}

// Inverse of BuildSchedulePairs: sensors with equal pairs share a slot. If sensors 0 and 3 have
// the same times, they give one slot with mask 9. Returns nullopt when the pairs need more slots
// than exist.
std::optional<ScheduleSlots> BuildScheduleSlots(const SchedulePairs& pairs) {
  // This check keeps `used` within the array below, where slots are appended without a bounds
  // test.
  if (CountDistinctSchedules(pairs) > kScheduleSlotCount) return std::nullopt;
  ScheduleSlots slots{};
  int used = 0;
  for (int k = 0; k < z90::kSensorCount; ++k) {
    const SchedulePair& p = pairs[k];
    if (!p.IsSet()) continue;
    // Searches only the slots filled so far, so an untouched slot can't be taken for a match.
    auto same = std::find_if(slots.begin(), slots.begin() + used, [&](const ScheduleSlot& s) {
      return s.arm == p.arm && s.disarm == p.disarm;
    });
    if (same != slots.begin() + used) {
      same->mask |= 1u << k;
    } else {
      slots[used++] = {p.arm, p.disarm, 1u << k};
    }
  }
  return slots;
}

// Ok only describes the tree change in its result; this carries it out on the tree.
void ApplySensorTreeUpdate(DeviceTreeModel& tree, const SensorTreeUpdate& update) {
  tree.SetItemText(update.item, update.text);
  tree.SetItemData(update.item, update.itemData);
}

// ---- The dialog's model ---------------------------------------------------------------------

SensorParams::SensorParams(Engine& engine)
    : engine_(engine),
      upDowns_{{{{kTemperatureMax, kTemperatureRange, 0},
                 {kTemperatureUpperA, kTemperatureRange, 0},
                 {kTemperatureUpperB, kTemperatureRange, 0},
                 {kTemperatureLowerA, kTemperatureRange, 0},
                 {kTemperatureLowerB, kTemperatureRange, 0},
                 {kTemperatureMin, kTemperatureRange, 0},
                 {kHumidityMax, kHumidityRange, 0},
                 {kHumidityUpper, kHumidityRange, 0},
                 {kHumidityLower, kHumidityRange, 0},
                 {kHumidityMin, kHumidityRange, 0},
                 {kVoltageResetTime, kSecondsRange, 0},
                 {kTestIndicationTime, kSecondsRange, 0},
                 {kRetriggerWaitTime, kSecondsRange, 0}}}} {
  RegisterSteps();
}

// The handlers capture `this`, so they are replaced with null before the object goes away;
// otherwise a later answer would call into a destroyed object.
SensorParams::~SensorParams() {
  for (Step step : {SensorStep::kSensorConfig, SensorStep::kVoltageResetTime,
                    SensorStep::kTestIndicationTime, SensorStep::kRetriggerWaitTime,
                    SensorStep::kTemperatureRecord, SensorStep::kHumidityRecord})
    engine_.RegisterStep(step, nullptr);
}

void SensorParams::RegisterSteps() {
  engine_.RegisterStep(SensorStep::kSensorConfig, [this](Engine&, const Job& job, uint8_t a) {
    OnSensorConfig(a, job);
    return StepResult::kContinue;
  });
  for (int i = 0; i < 3; ++i) {
    // `i` is captured by value, so each of the three steps keeps its own index into kSmokeTimes.
    engine_.RegisterStep(kSmokeTimes[i].step, [this, i](Engine&, const Job& job, uint8_t a) {
      OnSmokeTime(i, a, job);
      return StepResult::kContinue;
    });
  }
  engine_.RegisterStep(SensorStep::kTemperatureRecord, [this](Engine&, const Job& job, uint8_t a) {
    OnTemperatureRecord(a, job);
    return StepResult::kContinue;
  });
  engine_.RegisterStep(SensorStep::kHumidityRecord, [this](Engine&, const Job& job, uint8_t a) {
    OnHumidityRecord(a, job);
    return StepResult::kContinue;
  });
}

// Type 0 is left out, so list index i stands for type i + 1; PickType relies on this offset. The
// list is empty when the selection isn't a usable sensor.
std::vector<std::string_view> SensorParams::TypeListItems() const {
  if (!z90_) return {};
  return {SensorTypeNames.begin() + 1, SensorTypeNames.begin() + kLastSensorType + 1};
}

// Resets the dialog for a new selection. Without a kTypeZ90 device and a sensor number in range,
// z90_ stays false, only the always-shown controls remain, and PickType, Default and Ok do
// nothing.
void SensorParams::Open(const SelectionRecord& selection) {
  address_ = selection.address;
  item_ = selection.item;
  type_ = selection.typeCode;
  z90_ = engine_.session().devices[address_].type == kTypeZ90 && selection.number >= 0 &&
         selection.number < z90::kSensorCount;
  // The number is narrowed only after the range test; otherwise 0 keeps it a valid index.
  number_ = z90_ ? static_cast<uint8_t>(selection.number) : 0;
  shown_ = {std::begin(kAlwaysShown), std::end(kAlwaysShown)};
  forcedArm_ = forcedDisarm_ = alarmDelay_ = normallyOpen_ = false;
  armTime_ = disarmTime_ = {};
  mode_ = ControlMode::kDependent;
  if (z90_) SetUpControls();
}

// Changes the type in the dialog only; the image keeps the old one until Ok, which compares the
// two. Controls are set up again, so unsaved schedule and alarm delay edits are replaced by the
// image's values where the new type shows them.
void SensorParams::PickType(int index) {
  if (!z90_ || index < 0 || index >= kLastSensorType) return;
  type_ = static_cast<uint8_t>(index + 1);
  SetUpControls();
}

// Schedules and the alarm delay come straight from the image and show at once. The other groups
// are hidden first and reads are queued for those the type has; their handlers show them later.
// Hiding must come before queuing, so that it can't undo what a handler shows.
void SensorParams::SetUpControls() {
  Session& s = engine_.session();
  uint8_t* image = s.images.paramImage.data();
  const uint8_t a = address_;
  const uint8_t n = number_;
  // Values read for the previous sensor or type no longer count, so Ok won't write them until a
  // new answer or Default sets the flag again.
  known_ = {};

  // All sensors are decoded, not just this one, because WriteSchedules has to repack the whole
  // shared slot table.
  pairs_ = BuildSchedulePairs(DecodeScheduleSlots(
      std::span<const uint8_t, 48>(image + z90::kAccessZoneSchedules.first, 48)));
  if (HasForcedSchedule(type_)) {
    const SchedulePair& pair = pairs_[n];
    forcedArm_ = pair.arm != kNoDayTime;
    armTime_ = DayTimeOfCode(pair.arm);
    forcedDisarm_ = pair.disarm != kNoDayTime;
    disarmTime_ = DayTimeOfCode(pair.disarm);
    Show(kScheduleControls);
  } else {
    Hide(kScheduleControls);
  }

  if (HasAlarmDelay(type_)) {
    // For sensor 10 this tests bit 10 of the mask, which is bit 2 of its second byte.
    alarmDelay_ = (ReadMask(image + z90::kAlarmDelayMask.first) >> n) & 1u;
    Show(std::span<const int>(&kAlarmDelayCheck, 1));
  } else {
    Hide(std::span<const int>(&kAlarmDelayCheck, 1));
  }

  // The contact and control mode appear when the controller has handed out the byte (step
  // kSensorConfig).
  Hide(std::span<const int>(&kNormallyOpenCheck, 1));
  Hide(kControlModeRadios);
  if (HasSensorConfig(type_))
    engine_.EnqueueByteCommand(Cmd::kSensorConfigRead, SensorStep::kSensorConfig, a, n,
                               &configIn_[n]);

  Hide(kTemperatureControls);
  if (type_ == kSensorTypeThermo) {
    const int32_t start = TemperatureRecordStart(n);
    engine_.EnqueueTransfer(Cmd::kReadParam, SensorStep::kTemperatureRecord, a, start,
                            start + kTemperatureRecordSize, image + start);
  }

  Hide(kHumidityControls);
  if (type_ == kSensorTypeHumidity) {
    const int32_t start = HumidityRecordStart(n);
    engine_.EnqueueTransfer(Cmd::kReadParam, SensorStep::kHumidityRecord, a, start,
                            start + kHumidityRecordSize, image + start);
  }

  for (const auto& group : kSmokeTimeControls) Hide(group);
  if (type_ == kSensorTypeSmoke) {
    // Each time has its own command and its own known_ flag, so the three may arrive
    // independently.
    for (int i = 0; i < 3; ++i)
      engine_.EnqueueByteCommand(kSmokeTimes[i].readCommand, kSmokeTimes[i].step, a, n,
                                 &smokeIn_[i][n]);
  }
}

// ---- Steps kSensorConfig..kHumidityRecord
// ---------------------------------------------------------------------------

bool SensorParams::Current(uint8_t address, int sensor) const {
  return z90_ && address == address_ && sensor == number_;
}

void SensorParams::Notify(Step step) {
  if (view_ != nullptr) view_->OnSensorStepFilled(step);
}

// Splits the configuration byte into the contact flag and the control mode. The independent bit is
// tested first, so it wins if both mode bits are set.
void SensorParams::OnSensorConfig(uint8_t address, const Job& job) {
  // An answer for another sensor (a dialog opened and closed before it came) fills nothing.
  if (job.buffer == nullptr || !Current(address, job.arg)) return;
  const uint8_t config = job.buffer[0];
  known_.config = true;
  normallyOpen_ = (config & kConfigNormallyOpen) != 0;
  if (config & kConfigIndependent) {
    mode_ = ControlMode::kIndependent;
  } else if (config & kConfigByCommands) {
    mode_ = ControlMode::kByCommands;
  } else {
    mode_ = ControlMode::kDependent;
  }
  // The type may have been changed since the read was queued, so visibility follows the current
  // type and not the one that asked.
  if (HasSensorConfig(type_)) Show(std::span<const int>(&kNormallyOpenCheck, 1));
  if (type_ == kSensorTypeMks3) {
    Show(kControlModeRadios);
  } else {
    Hide(kControlModeRadios);
  }
  Notify(SensorStep::kSensorConfig);
}

void SensorParams::OnSmokeTime(int which, uint8_t address, const Job& job) {
  if (job.buffer == nullptr || !Current(address, job.arg)) return;
  known_.smoke[which] = true;
  upDowns_.Set(kSmokeTimes[which].upDown, job.buffer[0]);
  if (type_ == kSensorTypeSmoke) Show(kSmokeTimeControls[which]);
  Notify(kSmokeTimes[which].step);
}

// The job carries no sensor number here, so it is worked out from the start address: offset 12 is
// sensor 2, while offset 13 is not a record start and is ignored. The bytes are taken from the
// image, where the read was told to put them.
void SensorParams::OnTemperatureRecord(uint8_t address, const Job& job) {
  const int32_t offset = job.start - z90::kSensorRecords6.first;
  if (offset % kTemperatureRecordSize != 0 || !Current(address, offset / kTemperatureRecordSize))
    return;
  const uint8_t* record = engine_.session().images.paramImage.data() + job.start;
  for (int i = 0; i < kTemperatureRecordSize; ++i)
    upDowns_.Set(kTemperatureByteUpDowns[i], SignedByte(record[i]));
  known_.temperature = true;
  if (type_ == kSensorTypeThermo) Show(kTemperatureControls);
  Notify(SensorStep::kTemperatureRecord);
}

// Works as OnTemperatureRecord does, with four-byte records and bytes taken as unsigned.
void SensorParams::OnHumidityRecord(uint8_t address, const Job& job) {
  const int32_t offset = job.start - z90::kSensorRecords4.first;
  if (offset % kHumidityRecordSize != 0 || !Current(address, offset / kHumidityRecordSize)) return;
  const uint8_t* record = engine_.session().images.paramImage.data() + job.start;
  for (int i = 0; i < kHumidityRecordSize; ++i) upDowns_.Set(kHumidityByteUpDowns[i], record[i]);
  known_.humidity = true;
  if (type_ == kSensorTypeHumidity) Show(kHumidityControls);
  Notify(SensorStep::kHumidityRecord);
}

// ---- User actions ---------------------------------------------------------------------------

void SensorParams::Default() {
  if (!z90_) return;
  if (HasForcedSchedule(type_)) {
    pairs_[number_] = {};
    armTime_ = disarmTime_ = {};
    forcedArm_ = forcedDisarm_ = false;
  }
  if (HasAlarmDelay(type_)) alarmDelay_ = false;
  if (HasSensorConfig(type_)) {
    normallyOpen_ = false;
    known_.config = true;
  }
  if (type_ == kSensorTypeThermo) {
    for (const DefaultPosition& d : kTemperatureDefaults) upDowns_.Set(d.upDown, d.position);
    known_.temperature = true;
  }
  if (type_ == kSensorTypeHumidity) {
    for (const DefaultPosition& d : kHumidityDefaults) upDowns_.Set(d.upDown, d.position);
    known_.humidity = true;
  }
  if (type_ == kSensorTypeSmoke) {
    for (int i = 0; i < 3; ++i) {
      upDowns_.Set(kSmokeTimes[i].upDown, kSmokeTimes[i].defaultSeconds);
      known_.smoke[i] = true;
    }
  }
}

// Ties each check box to its flag, so SetChecked and IsChecked share one lookup. The radio buttons
// are absent because they share the single mode_.
const CheckBox<SensorParams> SensorParams::kCheckBoxes[] = {
    {kForcedArmCheck, &SensorParams::forcedArm_},
    {kForcedDisarmCheck, &SensorParams::forcedDisarm_},
    {kNormallyOpenCheck, &SensorParams::normallyOpen_},
    {kAlarmDelayCheck, &SensorParams::alarmDelay_},
};

void SensorParams::SetChecked(int control, bool checked) {
  if (bool* flag = FindCheckFlag<SensorParams>(*this, kCheckBoxes, control)) {
    *flag = checked;
    return;
  }
  switch (control) {
    case kDependentRadio:
      // Unchecking a radio button is ignored: the button that becomes checked sets the mode, so
      // exactly one mode holds at any time.
      if (checked) mode_ = ControlMode::kDependent;
      break;
    case kIndependentRadio:
      if (checked) mode_ = ControlMode::kIndependent;
      break;
    case kByCommandsRadio:
      if (checked) mode_ = ControlMode::kByCommands;
      break;
    default:
      break;
  }
}

bool SensorParams::IsChecked(int control) const {
  if (const bool* flag = FindCheckFlag<SensorParams>(*this, kCheckBoxes, control)) return *flag;
  switch (control) {
    case kDependentRadio:
      return mode_ == ControlMode::kDependent;
    case kIndependentRadio:
      return mode_ == ControlMode::kIndependent;
    case kByCommandsRadio:
      return mode_ == ControlMode::kByCommands;
    default:
      return false;
  }
}

void SensorParams::SetTime(int picker, TimeOfDay time) {
  if (picker == kForcedArmPicker) armTime_ = time;
  if (picker == kForcedDisarmPicker) disarmTime_ = time;
}

// Any control other than the disarm picker yields the arm time.
TimeOfDay SensorParams::Time(int picker) const {
  return picker == kForcedDisarmPicker ? disarmTime_ : armTime_;
}

void SensorParams::SetPosition(int upDown, int value) { upDowns_.Set(upDown, value); }

void SensorParams::StepPosition(int upDown, int steps) {
  if (const UpDown* u = upDowns_.Find(upDown)) upDowns_.Set(upDown, u->position + steps);
}

// Gives 0 for an id that is not among the up-down controls.
int SensorParams::Position(int upDown) const {
  const UpDown* u = upDowns_.Find(upDown);
  return u != nullptr ? u->position : 0;
}

UpDownRange SensorParams::Range(int upDown) const {
  const UpDown* u = upDowns_.Find(upDown);
  return u != nullptr ? u->range : UpDownRange{};
}

void SensorParams::Show(std::span<const int> ids) { shown_.insert(ids.begin(), ids.end()); }

void SensorParams::Hide(std::span<const int> ids) {
  for (int id : ids) shown_.erase(id);
}

// ---- OK -------------------------------------------------------------------------------------

SensorOkResult SensorParams::Ok() {
  SensorOkResult result;
  Session& s = engine_.session();
  if (!z90_ || s.devices[address_].presence == 0) return result;
  result.written = true;
  uint8_t* image = s.images.paramImage.data();
  const uint8_t a = address_;
  const uint8_t n = number_;

  // The type.
  if (image[z90::kSensorTypes.first + n] != type_) {
    image[z90::kSensorTypes.first + n] = type_;
    const std::string_view name =
        type_ < SensorTypeNames.size() ? SensorTypeNames[type_] : kUnknownTypeName;
    result.treeUpdate = SensorTreeUpdate{item_, SensorLabel(n, name),
                                         a | (static_cast<uint32_t>(type_ | 0x80) << 8), type_};
    engine_.EnqueueTransfer(Cmd::kWriteParam, Step::kWriteDone, a, n, n + 1, image + n);
    engine_.EnqueueTransfer(Cmd::kReadState, Step::kRefreshSensors, a, z90::kLiveState.start(),
                            z90::kLiveState.end(), s.images.liveState.data());
  }

  // Forced arming schedules.
  if (HasForcedSchedule(type_)) WriteSchedules(result);

  // Alarm delay.
  if (HasAlarmDelay(type_)) {
    uint8_t* maskBytes = image + z90::kAlarmDelayMask.first;
    uint32_t mask = ReadMask(maskBytes);
    // The mask is shared by all sensors, so only this sensor's bit changes. For sensor 3, a mask
    // of 0x11 becomes 0x19 when set and stays 0x11 when cleared.
    mask = alarmDelay_ ? mask | (1u << n) : mask & ~(1u << n);
    WriteMask(mask, maskBytes);
    engine_.EnqueueTransfer(Cmd::kWriteParam, Step::kWriteDone, a, z90::kAlarmDelayMask.start(),
                            z90::kAlarmDelayMask.end(), maskBytes);
  }

  // The configuration byte.
  if (HasSensorConfig(type_) && known_.config) {
    // A reference to a member rather than a local, so the address given to the engine below stays
    // valid after Ok returns. Keeping it apart from configIn_ also means a later read can't
    // overwrite the byte to be written.
    uint8_t& config = configOut_[n];
    // Starts from the byte that was read, so bits the dialog doesn't show are kept.
    config = configIn_[n];
    config = normallyOpen_ ? config | kConfigNormallyOpen : config & ~kConfigNormallyOpen;
    if (type_ == kSensorTypeMks3) {
      // Both mode bits are cleared first, so at most one is set afterwards; dependent mode is the
      // state with neither. Other types keep their mode bits as read.
      config &= static_cast<uint8_t>(~(kConfigIndependent | kConfigByCommands));
      if (mode_ == ControlMode::kIndependent) config |= kConfigIndependent;
      if (mode_ == ControlMode::kByCommands) config |= kConfigByCommands;
    }
    engine_.EnqueueByteCommand(Cmd::kSensorConfigWrite, Step::kWriteDone, a, n, &config);
  }

  // Smoke detector times; the last one closes the write indicator.
  if (type_ == kSensorTypeSmoke) {
    for (int i = 0; i < 3; ++i) {
      // A time that was never read or defaulted is skipped, so a leftover control position doesn't
      // replace the controller's value.
      if (!known_.smoke[i]) continue;
      smokeOut_[i][n] = LowByte(Position(kSmokeTimes[i].upDown));
      engine_.EnqueueByteCommand(kSmokeTimes[i].writeCommand,
                                 i == 2 ? Step::kWriteDone : Step::kNone, a, n, &smokeOut_[i][n]);
    }
  }

  // The temperature and humidity records.
  if (type_ == kSensorTypeThermo && known_.temperature)
    WriteSensorRecord(TemperatureRecordStart(number_), kTemperatureByteUpDowns,
                      temperatureOut_[number_].data());
  if (type_ == kSensorTypeHumidity && known_.humidity)
    WriteSensorRecord(HumidityRecordStart(number_), kHumidityByteUpDowns,
                      humidityOut_[number_].data());
  return result;
}

// Stores this sensor's times, then repacks every sensor's pair into slots. The whole table is
// written because one changed pair can shift or merge slots used by other sensors.
void SensorParams::WriteSchedules(SensorOkResult& result) {
  uint8_t* image = engine_.session().images.paramImage.data();
  // An unticked box stores kNoDayTime whatever its picker shows. The pair must be in pairs_ before
  // the slots are built from it.
  pairs_[number_] = {forcedArm_ ? DayTimeCode(armTime_) : kNoDayTime,
                     forcedDisarm_ ? DayTimeCode(disarmTime_) : kNoDayTime};
  const std::optional<ScheduleSlots> slots = BuildScheduleSlots(pairs_);
  // With too many different schedules, the image stays as it was and no schedule write is queued.
  // This sensor's pair is cleared in pairs_, and the caller gets the warning.
  if (!slots) {
    result.warning = kTooManySchedulesWarning;
    pairs_[number_] = {};
    return;
  }
  uint8_t* bytes = image + z90::kAccessZoneSchedules.first;
  EncodeScheduleSlots(*slots, std::span<uint8_t, 48>(bytes, 48));
  engine_.EnqueueTransfer(Cmd::kWriteParam, Step::kWriteDone, address_,
                          z90::kAccessZoneSchedules.start(), z90::kAccessZoneSchedules.end(),
                          bytes);
}

// A sensor's record from its up-down controls: into the ParamImage and into `out`, the copy its
// write is queued from.
void SensorParams::WriteSensorRecord(int32_t start, std::span<const int> upDowns, uint8_t* out) {
  uint8_t* image = engine_.session().images.paramImage.data() + start;
  const int size = static_cast<int>(upDowns.size());
  // Byte i comes from control upDowns[i], the same table the read handler uses, so a record reads
  // back into the same controls. A temperature of -10 is stored as 246.
  for (int i = 0; i < size; ++i) image[i] = out[i] = LowByte(Position(upDowns[i]));
  engine_.EnqueueTransfer(Cmd::kWriteParam, Step::kNone, address_, start, start + size, out);
}

}  // namespace tvm
