// Timers and interval timers on bytes: the stored forms, the labels, the table rules.
#include "automation/timers.h"

#include <gtest/gtest.h>

#include <array>

#include "automation/interval_timers.h"

namespace tvm {
namespace {

using Slot3 = std::array<uint8_t, 3>;

Slot3 Bytes(TimerValue v) {
  Slot3 b{};
  v.ToBytes(b.data());
  return b;
}

TEST(TimerValues, BothFormsAreStoredAsTheirBitsAndLabelledByTheirForm) {
  struct Case {
    TimerValue value;
    Slot3 bytes;
    const char* label;  // timer 0, current year 2026
  };
  const Case cases[] = {
      // 25 December, year digit 0, 08:30.
      {TimerValue::Date(25, 12, 0, 8, 30), {0x1E, 0xCA, 0x0C}, "Таймер1 (25.12.2020 08:30)"},
      // Monday and Friday at 07:05.
      {TimerValue::Weekdays(0x11, 7, 5), {0xC5, 0x01, 0x11}, "Таймер1 (маска дней, время 07:05)"},
      // A weekday timer without days at 00:00 is the value 0: its number only.
      {TimerValue::Weekdays(0, 0, 0), {0x00, 0x00, 0x00}, "Таймер1"},
      // Sunday only: bit 22.
      {TimerValue::Weekdays(0x40, 23, 59), {0xFB, 0x05, 0x40}, "Таймер1 (маска дней, время 23:59)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Bytes(c.value), c.bytes);
    EXPECT_EQ(TimerValue::FromBytes(c.bytes.data()), c.value);
    EXPECT_EQ(TimerLabel(0, c.value, 2026), c.label);
  }
  const TimerValue date = TimerValue::Date(25, 12, 0, 8, 30);
  EXPECT_TRUE(date.IsDate());
  EXPECT_EQ(date.ShownYear(2026), 2020);
  EXPECT_EQ(date.ShownYear(2031), 2030);
  EXPECT_FALSE(TimerValue::Weekdays(0x11, 7, 5).IsDate());
  EXPECT_EQ(TimerValue::Weekdays(0x11, 7, 5).weekdays(), 0x11);
  EXPECT_EQ(TimerLabel(7, TimerValue{0}, 2026), "Таймер8");
}

TEST(TimerValues, StoredValuesOutOfRangeAreShownAsStored) {
  // Day 31 in February, hour 31, minute 63: nothing is corrected, the label says what is stored.
  const TimerValue odd = TimerValue::Date(31, 2, 6, 31, 63);
  EXPECT_EQ(TimerLabel(0, odd, 2026), "Таймер1 (31.02.2026 31:63)");
  // Bit 23 of a weekday timer is no day but counts as a day bit for the label.
  EXPECT_EQ(TimerLabel(1, TimerValue{0x800000}, 2026), "Таймер2 (маска дней, время 00:00)");
}

TEST(TimerTables, TheListEndsAtTheFirstFreeSlotAndWritesFillTheRestWithFreeSlots) {
  std::array<uint8_t, 24> table{};
  table.fill(0x11);                             // every slot holds a value...
  for (int i = 6; i < 9; ++i) table[i] = 0xFF;  // ...but slot 2 is free
  const std::vector<TimerValue> timers = DecodeTimerTable(table);
  ASSERT_EQ(timers.size(), 2u);
  EXPECT_EQ(timers[0].value, 0x111111u);

  std::array<uint8_t, 24> out{};
  EncodeTimerTable(timers, out);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], 0x11);
  for (int i = 6; i < 24; ++i) EXPECT_EQ(out[i], 0xFF) << i;

  std::array<uint8_t, 24> empty{};
  empty.fill(0xFF);
  EXPECT_TRUE(DecodeTimerTable(empty).empty());
  table.fill(0);  // eight weekday timers without days: all listed
  EXPECT_EQ(DecodeTimerTable(table).size(), 8u);
}

// ---- Interval timers ------------------------------------------------------------------------

using Slot5 = std::array<uint8_t, 5>;

Slot5 Encode(const IntervalTimerRecord& r) {
  Slot5 b{};
  EncodeIntervalRecord(r, b);
  return b;
}

TEST(IntervalTimers, TheThreeFormsOnBytes) {
  struct Case {
    const char* name;
    Slot5 bytes;
    IntervalForm form;
    IntervalTimerRecord record;  // as read
    const char* label;           // timer 0
  };
  const Case cases[] = {
      {"free", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, IntervalForm::kFree, {}, "Таймер1"},
      {"free whatever byte 0 holds",
       {0x12, 0xFF, 0xFF, 0x00, 0x00},
       IntervalForm::kFree,
       {},
       "Таймер1"},
      {"simple 3600 s, never given extra parameters",
       {0xFF, 0x10, 0x0E, 0xFF, 0xFF},
       IntervalForm::kSimple,
       {-1, 0, 3600, -1, -1},
       "Таймер1 (каждые 3\u00A0600 сек.)"},
      {"extra: 3724 s from 19:30, 10 events, Monday to Friday",
       {0xDE, 0x14, 0x3E, 0x0A, 0x1F},
       IntervalForm::kExtra,
       {30, 19, 3724, 10, 0x1F},
       "Таймер1 (маска дней, время 19:30,интервал 3\u00A0724 сек.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormOfIntervalSlot(c.bytes), c.form);
    const IntervalTimerRecord r = DecodeIntervalSlot(c.bytes);
    EXPECT_EQ(r, c.record);
    EXPECT_EQ(IntervalTimerLabel(0, r), c.label);
  }
  // Simple records read back with the count and day mask as they were stored.
  EXPECT_EQ(DecodeIntervalSlot(Slot5{0xFF, 0x10, 0x0E, 0x0A, 0x1F}).interval, 3600);
}

TEST(IntervalTimers, EncodingKeepsWhatEachFormHolds) {
  // 3725 s with extra parameters: odd seconds go to the even second below, reading back 3724.
  EXPECT_EQ(Encode({30, 19, 3725, 10, 0x1F}), (Slot5{0xDE, 0x14, 0x3E, 0x0A, 0x1F}));
  // The simple form keeps the count and day mask bytes as last set.
  EXPECT_EQ(Encode({-1, 19, 3725, 10, 0x1F}), (Slot5{0xFF, 0x8D, 0x0E, 0x0A, 0x1F}));
  EXPECT_EQ(Encode({-1, 0, 3600, -1, -1}), (Slot5{0xFF, 0x10, 0x0E, 0xFF, 0xFF}));
  // A record that holds no timer (added and never edited) is a free slot.
  EXPECT_EQ(Encode({}), (Slot5{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // The longest simple interval.
  EXPECT_EQ(Encode({-1, 0, 36000, 0, 0}), (Slot5{0xFF, 0xA0, 0x8C, 0x00, 0x00}));
  // With extra parameters the interval holds at most 15358 s: a longer one is never stored
  // modulo 256 in its minutes byte, it is stored as 15358.
  const Slot5 longest = Encode({0, 23, kMaxExtraInterval, 255, 0x7F});
  EXPECT_EQ(longest, (Slot5{0xC0, 0xED, 0xFF, 0xFF, 0x7F}));
  EXPECT_EQ(DecodeIntervalSlot(longest).interval, 15358);
  EXPECT_EQ(Encode({0, 23, 36000, 255, 0x7F}), longest);
}

TEST(IntervalTimers, LabelsGroupTheDigitsAsTheUpDownShowsThem) {
  EXPECT_EQ(GroupedNumber(1), "1");
  EXPECT_EQ(GroupedNumber(999), "999");
  EXPECT_EQ(GroupedNumber(1000), "1\u00A0000");
  EXPECT_EQ(GroupedNumber(36000), "36\u00A0000");
  EXPECT_EQ(IntervalTimerLabel(1, {-1, 0, 300, -1, -1}), "Таймер2 (каждые 300 сек.)");
}

}  // namespace
}  // namespace tvm
