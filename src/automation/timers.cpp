/*
 * Converts timers between their packed 24-bit value, the 3-byte slots of the controller's table
 * and the text shown to the user. Reading unpacks slots into a list, and writing packs that list
 * back from slot 0. Labels choose their form from the stored bits, with day 0 marking a weekday
 * timer.
 */
#include "automation/timers.h"

#include <algorithm>

namespace tvm {

namespace {

void AppendTwoDigits(std::string& out, int value) {
  if (value < 0 || value > 99) {
    // Digit arithmetic holds only for 0..99, so other values are written whole, 100 as "100".
    out += std::to_string(value);
    return;
  }
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

TimerValue TimerValue::FromBytes(const uint8_t* bytes) {
  // Bits 24..31 stay 0, so three 0xFF bytes compare equal to kFreeTimerValue.
  return {static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
          static_cast<uint32_t>(bytes[2]) << 16};
}

void TimerValue::ToBytes(uint8_t* bytes) const {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
}

TimerValue TimerValue::Date(int day, int month, int yearDigit, int hour, int minute) {
  // Masks keep an oversized field out of its neighbours: minute 64 is stored as 0. 25 December,
  // digit 0, 08:30 gives 0x0CCA1E.
  return {static_cast<uint32_t>(minute & 0x3F) | static_cast<uint32_t>(hour & 0x1F) << 6 |
          static_cast<uint32_t>(day & 0x1F) << 11 | static_cast<uint32_t>(month & 0x0F) << 16 |
          static_cast<uint32_t>(yearDigit % 10 & 0x0F) << 20};
}

TimerValue TimerValue::Weekdays(uint8_t mask, int hour, int minute) {
  return {static_cast<uint32_t>(minute & 0x3F) | static_cast<uint32_t>(hour & 0x1F) << 6 |
          static_cast<uint32_t>(mask & 0x7F) << 16};
}

std::vector<TimerValue> DecodeTimerTable(
    std::span<const uint8_t, kTimerCount * kTimerSlotSize> table) {
  std::vector<TimerValue> timers;
  for (int i = 0; i < kTimerCount; ++i) {
    const TimerValue v = TimerValue::FromBytes(table.data() + i * kTimerSlotSize);
    // Only 0xFFFFFF ends the list; a slot of zeros is still a timer.
    if (v.value == kFreeTimerValue) break;
    timers.push_back(v);
  }
  return timers;
}

void EncodeTimerTable(std::span<const TimerValue> timers,
                      std::span<uint8_t, kTimerCount * kTimerSlotSize> table) {
  // Timers past the eighth are dropped silently.
  const size_t n = std::min<size_t>(timers.size(), kTimerCount);
  for (size_t i = 0; i < n; ++i) timers[i].ToBytes(table.data() + i * kTimerSlotSize);
  std::fill(table.begin() + static_cast<std::ptrdiff_t>(n * kTimerSlotSize), table.end(), 0xFF);
}

std::string DateText(int day, int month, int year) {
  std::string out;
  AppendTwoDigits(out, day);
  out += '.';
  AppendTwoDigits(out, month);
  out += '.';
  out += std::to_string(year);
  return out;
}

std::string TimeText(int hour, int minute) {
  std::string out;
  AppendTwoDigits(out, hour);
  out += ':';
  AppendTwoDigits(out, minute);
  return out;
}

std::string TimerLabel(int index, TimerValue v, int currentYear) {
  std::string label = "Таймер" + std::to_string(index + 1);
  if (v.IsDate()) {
    label += " (" + DateText(v.day(), v.month(), v.ShownYear(currentYear)) + " " +
             TimeText(v.hour(), v.minute()) + ")";
  } else if (v.HasDayBits()) {
    // Without day bits the label omits the time, even a nonzero one.
    label += " (маска дней, время " + TimeText(v.hour(), v.minute()) + ")";
  }
  return label;
}

}  // namespace tvm
