/*
 * Packs and unpacks what the device models have in common: event records, three-byte pointers, the
 * BCD clock and the address and type bytes. This data sits in the SimDevice memory spaces rather
 * than in fields, so the clock and the event pointers are decoded afresh at each call. A logged
 * command runs from LogCommandEvent through Clock and MakeEvent to PushEvent, which stores the
 * record and moves the pointers.
 */
#include "sim/models/sim_model.h"

#include "sim/models/gsm_model.h"
#include "sim/models/pu70_model.h"
#include "sim/models/z90_model.h"
#include "sim/models/zone_controller_model.h"

namespace tvm::sim {

namespace {

// Keeps the last two digits and brings negatives into 0..99: 2026 gives 0x26, -1 gives 0x99.
uint8_t ToBcd(int value) {
  const int v = ((value % 100) + 100) % 100;
  return static_cast<uint8_t>((v / 10) << 4 | v % 10);
}

int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Bytes 3, 4 and 5 of a record: month and year digit, day and hour, hour and minute.
void StampTime(EventBytes& r, const DeviceTime& t) {
  // Month 1 of year 26 packs to 0x61; day 1 at 13:30 gives 0x0B and 0x5E, the hour split as 3
  // above and 1 below.
  r[3] = static_cast<uint8_t>((t.month & 0x0F) | (t.year % 10) << 4);
  r[4] = static_cast<uint8_t>((t.day & 0x1F) << 3 | ((t.hour >> 2) & 7));
  r[5] = static_cast<uint8_t>((t.hour & 3) << 6 | (t.minute & 0x3F));
}

}  // namespace

EventBytes MakeEvent(uint8_t code, uint8_t source, uint16_t number, const DeviceTime& time) {
  EventBytes r{};
  r[0] = static_cast<uint8_t>(number & 0xFF);
  r[1] = static_cast<uint8_t>(number >> 8);
  r[2] = source;
  StampTime(r, time);
  r[6] = static_cast<uint8_t>(time.second);
  r[7] = code;
  return r;
}

// The low key byte takes the place of the seconds, so a key event is timed only to the minute.
EventBytes MakeKeyEvent(uint8_t code, uint32_t keyCode, const DeviceTime& time) {
  EventBytes r{};
  r[0] = static_cast<uint8_t>(keyCode >> 24);
  r[1] = static_cast<uint8_t>(keyCode >> 16);
  r[2] = static_cast<uint8_t>(keyCode >> 8);
  StampTime(r, time);
  r[6] = static_cast<uint8_t>(keyCode);
  r[7] = code;
  return r;
}

SimModel::SimModel(uint8_t type, uint8_t address) : SimDevice(type, address) {
  memory(Space::kParam)[kAddressByte] = address;
  memory(Space::kParam)[kTypeByte] = type;
}

void SimModel::Load(Space space, uint32_t first, std::span<const uint8_t> bytes) {
  Write(space, first, bytes.data(), static_cast<int>(bytes.size()));
}

// Least significant byte first: 0x00, 0x80, 0x01 reads as 0x018000. The event pointer getters cut
// the result to 18 bits themselves.
uint32_t SimModel::Pointer(Space space, uint32_t at) const {
  const auto b = Read(space, at, 3);
  return static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16);
}

void SimModel::SetPointer(Space space, uint32_t at, uint32_t value) {
  const uint8_t b[3] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16)};
  Write(space, at, b, 3);
}

void SimModel::Fill(Space space, uint32_t first, int n, uint8_t value) {
  auto& m = memory(space);
  for (int i = 0; i < n; ++i) m[(first + i) % m.size()] = value;
}

void SimModel::Put(Space space, uint32_t first, std::initializer_list<uint8_t> bytes) {
  Write(space, first, bytes.begin(), static_cast<int>(bytes.size()));
}

uint32_t SimModel::EventReadPointer() const {
  return Pointer(Space::kReg, kEventReadPointerAt) & kPointerMask;
}

uint32_t SimModel::EventWritePointer() const {
  return Pointer(Space::kReg, kEventWritePointerAt) & kPointerMask;
}

void SimModel::SetEventPointers(uint32_t read, uint32_t write) {
  SetPointer(Space::kReg, kEventReadPointerAt, read);
  SetPointer(Space::kReg, kEventWritePointerAt, write);
}

bool SimModel::PushEvent(const EventBytes& record) {
  if (!HasEventRing()) return false;
  const RingBounds ring = EventRing();
  // The unsigned difference means something only once end is known to exceed start, so that test
  // comes first.
  if (ring.end <= ring.start || ring.end - ring.start < record.size() ||
      ring.end > memory(Space::kExt).size())
    return false;
  // Wraps as soon as a whole record no longer fits: in a ring of 28 bytes the offsets run 0, 8,
  // 16, 0 and the last 4 bytes stay unused.
  auto next = [&ring](uint32_t p) {
    p += static_cast<uint32_t>(std::tuple_size_v<EventBytes>);
    return p + std::tuple_size_v<EventBytes> > ring.end || p < ring.start ? ring.start : p;
  };
  uint32_t w = EventWritePointer();
  uint32_t r = EventReadPointer();
  // A pointer outside the ring (a ring just moved) starts over at the ring start.
  if (w < ring.start || w + record.size() > ring.end) w = ring.start;
  // An invalid read pointer joins the write pointer, leaving just the new record waiting.
  if (r < ring.start || r + record.size() > ring.end) r = w;
  Write(Space::kExt, w, record.data(), static_cast<int>(record.size()));
  const uint32_t advanced = next(w);
  // Equal pointers mean empty, so one slot stays free: a 32-byte ring holds three waiting records.
  // The test is for equality, so both pointers must sit on the same 8-byte steps.
  if (advanced == r) r = next(r);  // full: the oldest record is lost
  SetEventPointers(r, advanced);
  return true;
}

DeviceTime SimModel::Clock() const {
  const auto c = Read(Space::kReg, kClockAt, kClockSize);
  DeviceTime t;
  t.second = FromBcd(c[0]);
  t.minute = FromBcd(c[1]);
  t.hour = FromBcd(c[2]);
  t.weekday = c[3];
  t.day = FromBcd(c[4]);
  t.month = FromBcd(c[5]);
  t.year = FromBcd(c[6]);
  return t;
}

void SimModel::SetClock(const DeviceTime& t) {
  Put(Space::kReg, kClockAt,
      {ToBcd(t.second), ToBcd(t.minute), ToBcd(t.hour), static_cast<uint8_t>(t.weekday),
       ToBcd(t.day), ToBcd(t.month), ToBcd(t.year)});
}

void SimModel::OnWrite(Space space, uint32_t first, int n) {
  if (space != Space::kParam) return;
  auto touches = [&](uint32_t at) { return first <= at && at < first + static_cast<uint32_t>(n); };
  auto& param = memory(Space::kParam);
  // The written bytes are already in memory here, so the type is put back rather than kept from
  // changing. A write of 6 bytes at 250 touches both special bytes.
  if (touches(kTypeByte)) param[kTypeByte] = type();
  if (touches(kAddressByte)) {
    const uint8_t wanted = param[kAddressByte];
    if (wanted == 0)
      param[kAddressByte] = address();  // not a device address: the device stays where it is
    else
      set_address(wanted);  // the acknowledgement still leaves from the old address
  }
}

void SimModel::LogCommandEvent(uint8_t code, uint8_t source) {
  // For a model without a ring this does nothing, as PushEvent returns false and the result is
  // dropped.
  if (logCommands_) PushEvent(MakeEvent(code, source, 0, Clock()));
}

std::unique_ptr<SimModel> MakeModel(uint8_t type, uint8_t address) {
  switch (type) {
    case kTypeZ90:
      return std::make_unique<Z90Model>(address);
    case kTypeGsm:
      return std::make_unique<GsmModel>(address);
    case kTypePu70:
      return std::make_unique<Pu70Model>(address);
    case kTypeZ7100:
      return std::make_unique<Z7100Model>(address);
    case kTypeZ7200:
      return std::make_unique<Z7200Model>(address);
    default:
      return nullptr;
  }
}

uint8_t ModelTypeFromName(std::string_view name) { return DeviceTypeFromName(name); }

std::string_view ModelTypeName(uint8_t type) { return DeviceTypeName(type); }

}  // namespace tvm::sim
