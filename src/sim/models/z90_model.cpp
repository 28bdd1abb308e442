/*
 * Simulates a controller whose configuration, status, keys and events live in the device memory
 * spaces, while the lock, the per-sensor byte tables and some held events are fields. Commands
 * change the lock, the status word, the arm mask or a live state, and the lock and arming commands
 * also log an event. BeforeRead brings memory up to date for a read and clears the change bits
 * which that read answers. Key table and event ring share ExtMemory, so StoreKeys moves the ring
 * when the table runs into it.
 */
#include "sim/models/z90_model.h"

#include <algorithm>

namespace tvm::sim {

namespace {

// Event codes the controller records for the PC's commands.
constexpr uint8_t kEventArmed = 82;
constexpr uint8_t kEventDisarmed = 83;
constexpr uint8_t kEventLongOpen = 104;
constexpr uint8_t kEventPassByCommand = 115;
constexpr uint8_t kEventLockClosed = 146;
// Source of an event of the controller itself, not of one of its sensors.
constexpr uint8_t kControllerSource = 255;

// LiveState bits 5..7: the state column of a sensor; 1 = a relay switched on.
constexpr uint8_t kStateColumnMask = 0xE0;
constexpr uint8_t kRelayOn = 0x20;

// Both ranges are half-open: 4 bytes at 62 overlap a block of 3 at 64, but 2 bytes at 62 do not.
bool Overlaps(uint32_t first, int n, uint32_t blockFirst, int blockSize) {
  return n > 0 && first < blockFirst + static_cast<uint32_t>(blockSize) &&
         blockFirst < first + static_cast<uint32_t>(n);
}

uint32_t SortValue(const std::array<uint8_t, Z90Model::kKeyRecordSize>& r) {
  return static_cast<uint32_t>(r[0]) << 24 | static_cast<uint32_t>(r[1]) << 16 |
         static_cast<uint32_t>(r[2]) << 8 | r[3];
}

}  // namespace

Z90Model::Z90Model(uint8_t address) : SimModel(4, address) {
  // ParamMemory: no sensors configured, GSM use off, default sensor records and times.
  Fill(Space::kParam, 59, 2, 0xFF);  // GsmPollEnable, SmsSendEnable: off
  for (int n = 0; n < kSensors; ++n) {
    Put(Space::kParam, 67 + 4 * n, {25, 20, 30, 15});           // HumidityRecord
    Put(Space::kParam, 256 + 6 * n, {30, 15, 25, 26, 19, 20});  // TemperatureRecord
  }
  Fill(Space::kParam, 200, 24, 0xFF);                  // TimerTable: free
  Fill(Space::kParam, 224, 10, 0xFF);                  // IntervalTimerTable: free
  Put(Space::kParam, 241, {1, 30, 3, 0, 0xFF, 0xFF});  // lock, alarm, pass, arm delay, forced
  SetPointer(Space::kParam, kEventRingStartAt, kFactoryRingStart);
  memory(Space::kParam)[252] = 50;  // VersionByte: event-to-task binding supported
  memory(Space::kParam)[kMemorySizeCodeAt] = kFactoryMemorySizeCode;
  for (int s = 0; s < 8; ++s) Put(Space::kParam, 448 + 6 * s, {0xFF, 0xFF, 0, 0, 0, 0});
  Fill(Space::kParam, 496, 45, 0xFF);   // GsmTaskBinding: free
  Fill(Space::kParam, 576, 192, 0xFF);  // ReactionIndex: no reactions (574, 575 stay 0)
  Fill(Space::kParam, 768, 256, 0xFF);  // ReactionProgram: erased

  // StateMemory: every sensor class connected, no sensor detected.
  WriteStatusWord(kAllClassesConnected);
  Fill(Space::kState, kSensorPresenceAt, kSensors, 0xFF);

  // ExtMemory erased, with an empty key table; the event ring empty.
  Fill(Space::kExt, 0, static_cast<int>(memory(Space::kExt).size()), 0xFF);
  // Must follow the fill, which leaves 0xFF in this pointer; KeyCount would then see a huge table
  // instead of an empty one.
  SetPointer(Space::kExt, kKeyTableEndAt, kKeyTableAt);
  SetClock(DeviceTime{});
  SetEventPointers(kFactoryRingStart, kFactoryRingStart);

  resetTime_.fill(3);
  indicationTime_.fill(16);
  waitTime_.fill(10);
}

uint32_t Z90Model::StoredStatusWord() const { return Pointer(Space::kState, kStatusWordAt); }

void Z90Model::WriteStatusWord(uint32_t word) {
  SetPointer(Space::kState, kStatusWordAt, word & 0xFFFFFF);
}

// The events bit is worked out from the ring pointers each time, because PushEvent does not touch
// the stored word; the stored value of that bit is ignored.
uint32_t Z90Model::StatusWord() const {
  return (StoredStatusWord() & ~kEventsWaiting) | (EventsWaiting() ? kEventsWaiting : 0);
}

// Clearing comes first, so a bit given in both masks ends up set.
void Z90Model::SetStatusBits(uint32_t set, uint32_t clear) {
  WriteStatusWord((StoredStatusWord() & ~clear) | set);
}

uint32_t Z90Model::ArmState() const {
  const auto b = Read(Space::kParam, kArmStateAt, 4);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void Z90Model::SetArmState(uint32_t mask) {
  const uint8_t b[4] = {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8),
                        static_cast<uint8_t>(mask >> 16), static_cast<uint8_t>(mask >> 24)};
  Write(Space::kParam, kArmStateAt, b, 4);
}

// The mask wraps an out-of-range sensor number into the table and works only while kSensors is a
// power of two.
uint8_t Z90Model::LiveState(int sensor) const {
  return memory(Space::kState)[kLiveStateAt + (sensor & (kSensors - 1))];
}

void Z90Model::SetLiveState(int sensor, uint8_t state) {
  memory(Space::kState)[kLiveStateAt + (sensor & (kSensors - 1))] = state;
  SetStatusBits(kSensorStatesChanged);
}

uint8_t Z90Model::SensorType(int sensor) const {
  return memory(Space::kParam)[kSensorTypesAt + (sensor & (kSensors - 1))];
}

RingBounds Z90Model::EventRing() const {
  RingBounds ring;
  ring.start = Pointer(Space::kParam, kEventRingStartAt) & kPointerMask;
  // The code without its low three bits counts 4096-byte units: 0x08 ends the ring at 0x8000, and
  // 0x0F gives the same end.
  ring.end = static_cast<uint32_t>(memory(Space::kParam)[kMemorySizeCodeAt] & 0xF8) * 4096;
  return ring;
}

// Each one-byte write and its read reach the same table of per-sensor bytes.
std::array<uint8_t, 256>* Z90Model::ByteTable(Cmd kind) {
  switch (kind) {
    case Cmd::kVoltageResetTimeWrite:
    case Cmd::kVoltageResetTimeRead:
      return &resetTime_;
    case Cmd::kTestIndicationTimeWrite:
    case Cmd::kTestIndicationTimeRead:
      return &indicationTime_;
    case Cmd::kRetriggerWaitTimeWrite:
    case Cmd::kRetriggerWaitTimeRead:
      return &waitTime_;
    case Cmd::kSpareByteWrite:
    case Cmd::kSpareByteRead:
      return &spare_;
    case Cmd::kSensorConfigWrite:
    case Cmd::kSensorConfigRead:
      return &config_;
    default:
      return nullptr;
  }
}

const std::array<uint8_t, 256>* Z90Model::ByteTable(Cmd kind) const {
  return const_cast<Z90Model*>(this)->ByteTable(kind);
}

// A kind without a table reads as 0. With 256 entries per table, every one-byte sensor number is a
// valid index.
uint8_t Z90Model::SensorByte(Cmd kind, uint8_t sensor) const {
  const auto* table = ByteTable(kind);
  return table ? (*table)[sensor] : 0;
}

void Z90Model::SetSensorByte(Cmd kind, uint8_t sensor, uint8_t value) {
  if (auto* table = ByteTable(kind)) (*table)[sensor] = value;
}

void Z90Model::OnByteWrite(Cmd kind, uint8_t arg, uint8_t value) {
  SetSensorByte(kind, arg, value);
}

uint8_t Z90Model::OnByteRead(Cmd kind, uint8_t arg) { return SensorByte(kind, arg); }

int Z90Model::KeyCount() const {
  const uint32_t end = Pointer(Space::kExt, kKeyTableEndAt) & kPointerMask;
  // An end at or below the table start counts as empty, which also keeps the unsigned subtraction
  // from wrapping. A trailing partial record is not counted.
  if (end <= kKeyTableAt) return 0;
  return static_cast<int>((end - kKeyTableAt) / kKeyRecordSize);
}

std::vector<std::array<uint8_t, Z90Model::kKeyRecordSize>> Z90Model::Keys() const {
  std::vector<std::array<uint8_t, kKeyRecordSize>> keys(KeyCount());
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto bytes = Read(Space::kExt, kKeyTableAt + kKeyRecordSize * i, kKeyRecordSize);
    std::copy(bytes.begin(), bytes.end(), keys[i].begin());
  }
  return keys;
}

// Replaces the whole table, sorted by key value. The stable sort keeps records with equal values
// in the order given, and duplicates are not removed.
void Z90Model::StoreKeys(std::vector<std::array<uint8_t, kKeyRecordSize>> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return SortValue(a) < SortValue(b); });
  uint32_t at = kKeyTableAt;
  for (const auto& r : records) {
    Write(Space::kExt, at, r.data(), kKeyRecordSize);
    at += kKeyRecordSize;
  }
  SetPointer(Space::kExt, kKeyTableEndAt, at);
  // The key table grows toward the event ring: a ring it reaches moves up past it, empty.
  const RingBounds ring = EventRing();
  if (at > ring.start) {
    // Leaves a gap of 8 to 15 bytes and starts on a multiple of 8: a table end of 0x1001 gives
    // 0x1010. The ring end stays put, so the ring shrinks, and events still waiting are dropped.
    const uint32_t start = (at + 15) & ~7u;
    SetPointer(Space::kParam, kEventRingStartAt, start);
    SetEventPointers(start, start);
  }
}

// The argument picks the target: the whole controller, one sensor, or a sensor class from 1 to 8.
// Other values do nothing, and a class change logs no event.
void Z90Model::SwitchOn(uint8_t arg, bool on) {
  const uint8_t code = on ? kEventArmed : kEventDisarmed;
  if (arg == kArgController) {
    SetStatusBits(on ? kArmed : 0, on ? 0 : kArmed);
    LogCommandEvent(code, kControllerSource);
  } else if (arg >= kArgFirstSensor && arg < kArgFirstSensor + kSensors) {
    const int n = arg - kArgFirstSensor;
    // Sensor 3 is bit 0x08 of the arm mask, and its index is also the event source.
    const uint32_t bit = 1u << n;
    SetArmState(on ? ArmState() | bit : ArmState() & ~bit);
    SetStatusBits(kSensorStatesChanged);
    LogCommandEvent(code, static_cast<uint8_t>(n));
  } else if (arg >= 1 && arg <= 8) {
    // Connecting or disconnecting a sensor class (class 3: the tamper).
    SetStatusBits(on ? ClassConnected(arg) : 0, on ? 0 : ClassConnected(arg));
  }
}

void Z90Model::SetRelay(uint8_t sensor, bool on) {
  // Refused here because LiveState would wrap the number onto another sensor.
  if (sensor >= kSensors) return;
  const uint8_t s = LiveState(sensor);
  // Replaces the state column and keeps the low five bits: 0x47 becomes 0x27 when switched on and
  // 0x07 when switched off.
  SetLiveState(sensor, static_cast<uint8_t>((s & ~kStateColumnMask) | (on ? kRelayOn : 0)));
}

// Returns true for every command, including kinds it does nothing for. The siren and relay
// commands change state without logging an event.
bool Z90Model::OnCommand(Cmd kind, uint8_t arg, const uint8_t* /*data*/, int /*n*/) {
  switch (kind) {
    case Cmd::kLockOpen:
      lock_ = Lock::kOpen;
      LogCommandEvent(kEventPassByCommand, kControllerSource);
      break;
    case Cmd::kLockClose:
      lock_ = Lock::kClosed;
      LogCommandEvent(kEventLockClosed, kControllerSource);
      break;
    case Cmd::kLockLongOpen:
      lock_ = Lock::kLongOpen;
      LogCommandEvent(kEventLongOpen, kControllerSource);
      break;
    case Cmd::kSwitchOn:
    case Cmd::kSwitchOff:
      SwitchOn(arg, kind == Cmd::kSwitchOn);
      break;
    case Cmd::kSirenOff:
      SetStatusBits(0, kAlarm);
      break;
    case Cmd::kRelayOn:
    case Cmd::kRelayOff:
      SetRelay(arg, kind == Cmd::kRelayOn);
      break;
    default:
      break;
  }
  return true;
}

void Z90Model::BeforeRead(Space space, uint32_t first, int n) {
  if (space == Space::kExt && Overlaps(first, n, kKeyGroupsAt, 4 * 49)) {
    // Held events enter the ring at the first read that touches the 196 bytes of key groups;
    // emptying the list afterwards keeps later reads from pushing them again.
    for (const EventBytes& record : heldForKeyDialog_) PushEvent(record);
    heldForKeyDialog_.clear();
  }
  if (space != Space::kState) return;
  // Reading the states is what the status word's change bits ask for.
  if (Overlaps(first, n, kLiveStateAt, kSensors)) SetStatusBits(0, kSensorStatesChanged);
  if (Overlaps(first, n, kLiveState2At, 64)) SetStatusBits(0, kLiveState2Changed);
  // Brings the stored events bit in line with the ring pointers, which may have moved since the
  // word was last written.
  if (Overlaps(first, n, kStatusWordAt, 3)) WriteStatusWord(StatusWord());
}

}  // namespace tvm::sim
