// The eight timers of a Z90: `TimerValue`, the 24-bit value a timer is stored as (a time of day
// on one calendar date, or on chosen days of the week), the `TimerTable` of eight 3-byte slots in
// which the controller keeps them, and the label a timer is listed by.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar_date.h"

namespace tvm {

inline constexpr int kTimerCount = 8;
inline constexpr int kTimerSlotSize = 3;
inline constexpr int kTimerTableAt = 200;  // ParamMemory 200..223
inline constexpr int kTimerTableEnd = kTimerTableAt + kTimerCount * kTimerSlotSize;
inline constexpr uint32_t kFreeTimerValue = 0xFFFFFF;  // three 0xFF bytes: a free slot

// Weekday mask bits in the order of the dialog's boxes: bit 0 Monday .. bit 6 Sunday.
inline constexpr int kWeekdays = 7;
inline constexpr std::array<std::string_view, kWeekdays> WeekdayNames = {
    "Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье",
};

// A timer's 24 bits: minute 0..5, hour 6..10, then either day 11..15, month 16..19 and the last
// digit of the year 20..23 (a date timer, day not 0), or the weekday mask in 16..22 (bit 16
// Monday .. bit 22 Sunday) with day 0.
struct TimerValue {
  uint32_t value = 0;

  static TimerValue FromBytes(const uint8_t* bytes);  // 3 bytes, least significant first
  void ToBytes(uint8_t* bytes) const;
  static TimerValue Date(int day, int month, int yearDigit, int hour, int minute);
  static TimerValue Weekdays(uint8_t mask, int hour, int minute);

  bool IsDate() const { return day() != 0; }
  int minute() const { return static_cast<int>(value & 0x3F); }
  int hour() const { return static_cast<int>(value >> 6 & 0x1F); }
  int day() const { return static_cast<int>(value >> 11 & 0x1F); }
  int month() const { return static_cast<int>(value >> 16 & 0x0F); }
  int yearDigit() const { return static_cast<int>(value >> 20 & 0x0F); }
  // Weekday timers: the mask bits 16..22 as bit 0 Monday .. bit 6 Sunday.
  uint8_t weekdays() const { return static_cast<uint8_t>(value >> 16 & 0x7F); }
  // Weekday timers: any of bits 16..23 set (bit 23 is not a day but is kept as stored).
  bool HasDayBits() const { return (value >> 16 & 0xFF) != 0; }
  // The full year a date timer is shown with: `currentYear` with its last digit replaced.
  int ShownYear(int currentYear) const { return currentYear - currentYear % 10 + yearDigit(); }

  friend bool operator==(const TimerValue&, const TimerValue&) = default;
};

// The timers of a table in slot order: the list ends at the first free slot, whatever the slots
// after it hold. `table` is the 24 bytes of ParamMemory 200..223.
std::vector<TimerValue> DecodeTimerTable(
    std::span<const uint8_t, kTimerCount * kTimerSlotSize> table);
// Writes `timers` (at most 8) into slots 0.. and fills the slots after them with 0xFF.
void EncodeTimerTable(std::span<const TimerValue> timers,
                      std::span<uint8_t, kTimerCount * kTimerSlotSize> table);

// The texts the date and time pickers show: "25.12.2020" and "08:30".
std::string DateText(int day, int month, int year);
std::string TimeText(int hour, int minute);

// The label of timer `index` (0-based): "Таймер" and the digit index + 1, then for a date timer
// " (date time)", for a weekday timer with day bits " (маска дней, время time)", else nothing.
// The date and time are the stored fields as they are (a value out of range is shown as stored).
std::string TimerLabel(int index, TimerValue v, int currentYear);

}  // namespace tvm
