// The two interval timers of a Z90: the 5-byte slot in its three stored forms (free, a simple
// timer of a number of seconds, a timer with extra parameters: the time of the first event, the
// number of events and the days of the week), the program's editing record of a slot, and the
// label a timer is listed by.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tvm {

inline constexpr int kIntervalTimerCount = 2;
inline constexpr int kIntervalSlotSize = 5;
inline constexpr int kIntervalTableAt = 224;  // ParamMemory 224..233
inline constexpr int kIntervalTableEnd = kIntervalTableAt + kIntervalTimerCount * kIntervalSlotSize;

// The range of the interval's up-down, and the longest interval the form with extra parameters
// holds: 255 whole minutes and 58 seconds (it keeps the seconds in steps of 2).
inline constexpr int kMinInterval = 1;
inline constexpr int kMaxSimpleInterval = 36000;
inline constexpr int kMaxExtraInterval = 255 * 60 + 58;  // 15358
inline constexpr int kMaxIntervalCount = 255;

enum class IntervalForm { kFree, kSimple, kExtra };

// The editing copy of one slot. Every field is a plain number; -1 marks what is not set.
struct IntervalTimerRecord {
  int minute = -1;    // first event's minute; -1: no extra parameters
  int hour = 0;       // first event's hour
  int interval = -1;  // seconds; -1: the slot holds no timer
  int count = -1;     // number of events; -1: never set
  int dayMask = -1;   // bit 0 Monday .. bit 6 Sunday; -1: never set

  bool HoldsTimer() const { return interval >= 0; }
  bool HasExtra() const { return minute >= 0; }
  friend bool operator==(const IntervalTimerRecord&, const IntervalTimerRecord&) = default;
};

// The form a stored slot is read as: free when bytes 1 and 2 are both 0xFF, else simple when
// byte 0 is 0xFF, else with extra parameters.
IntervalForm FormOfIntervalSlot(std::span<const uint8_t, kIntervalSlotSize> slot);
IntervalTimerRecord DecodeIntervalSlot(std::span<const uint8_t, kIntervalSlotSize> slot);
// A record without a timer is five 0xFF bytes; a simple timer keeps its interval in bytes 1
// and 2 and the count and day mask as last set; the form with extra parameters keeps the
// interval in steps of 2 seconds and never above 15358 (a longer one is stored as 15358).
void EncodeIntervalRecord(const IntervalTimerRecord& record,
                          std::span<uint8_t, kIntervalSlotSize> slot);

// The largest interval the record's form can store.
inline int MaxIntervalOf(bool extra) { return extra ? kMaxExtraInterval : kMaxSimpleInterval; }

// A number as the interval's up-down shows it: digits in groups of three, the groups parted by a
// no-break space ("3 600").
std::string GroupedNumber(int value);

// The label of interval timer `index` (0-based): "Таймер" and the digit index + 1, then
// " (каждые N сек.)" for a simple timer, " (маска дней, время HH:MM,интервал N сек.)" with extra
// parameters, and nothing for a record that holds no timer yet.
std::string IntervalTimerLabel(int index, const IntervalTimerRecord& record);

}  // namespace tvm
