#include "keys/key_dates.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "keys/key_record.h"

namespace tvm {
namespace {

// The key dialog's date range holds the program's one calendar date type, the one the timers
// hold too.
static_assert(std::is_same_v<decltype(DateRangePickers{}.startDate), CalendarDate>);

TEST(KeyDatesClamp, ALeapDayIsKeptOnlyInALeapYear) {
  const CalendarDate leapDay{2028, 2, 29};
  EXPECT_EQ(ClampedDate(leapDay), leapDay);
  EXPECT_EQ(ClampedDate({2027, 2, 29}), (CalendarDate{2027, 2, 28}));
}

LocalTime Now(int year, int month, int day, int hour) {
  LocalTime t;
  t.year = year, t.month = month, t.day = day, t.hour = hour;
  return t;
}

DateRangePickers Pickers(CalendarDate sd, int sh, CalendarDate ed, int eh) { return {sd, sh, ed, eh}; }

TEST(ComposeDateRangeTest, StartChangedPushesTheEndUp) {
  const LocalTime now = Now(2026, 12, 31, 10);
  struct Case {
    DateRangePickers in;
    DateRangePickers out;
  };
  const Case cases[] = {
      // The end after the start and after now: unchanged.
      {Pickers({2027, 3, 1}, 8, {2027, 4, 2}, 18), Pickers({2027, 3, 1}, 8, {2027, 4, 2}, 18)},
      // The end before the start: it becomes the start (date and hour).
      {Pickers({2027, 3, 5}, 8, {2027, 3, 1}, 18), Pickers({2027, 3, 5}, 8, {2027, 3, 5}, 8)},
      // Same day, end hour below the start hour: the hour moves up.
      {Pickers({2027, 3, 5}, 17, {2027, 3, 5}, 9), Pickers({2027, 3, 5}, 17, {2027, 3, 5}, 17)},
      // The start in the past, the end before now: the end becomes now's hour.
      {Pickers({2026, 1, 1}, 0, {2026, 6, 1}, 23), Pickers({2026, 1, 1}, 0, {2026, 12, 31}, 10)},
      // A future year's January: the present month does not push the end into December.
      {Pickers({2028, 1, 2}, 0, {2028, 1, 20}, 23), Pickers({2028, 1, 2}, 0, {2028, 1, 20}, 23)},
  };
  for (const Case& c : cases) EXPECT_EQ(ComposeDateRange(c.in, true, now).pickers, c.out);
}

TEST(ComposeDateRangeTest, EndChangedPullsTheStartDown) {
  const LocalTime now = Now(2026, 12, 31, 10);
  // The end before now moves up to now; the start after the end moves down to it.
  const ComposedDateRange r =
      ComposeDateRange(Pickers({2027, 5, 1}, 12, {2026, 3, 1}, 9), false, now);
  EXPECT_EQ(r.pickers, Pickers({2026, 12, 31}, 10, {2026, 12, 31}, 10));
  EXPECT_EQ(r.text, "с 31.12.26 10:00:00 по 31.12.26 10:59:59");
  // In order already: unchanged.
  const DateRangePickers ok = Pickers({2026, 12, 1}, 0, {2027, 1, 31}, 23);
  EXPECT_EQ(ComposeDateRange(ok, false, now).pickers, ok);
}

TEST(ComposeDateRangeTest, NeverADayTheMonthDoesNotHave) {
  // Today the 31st, the start raised into February: the end is never the 31st of February,
  // and the text always shows the pickers' dates.
  const LocalTime now = Now(2027, 1, 31, 10);
  for (bool startChanged : {true, false}) {
    for (int month = 1; month <= 12; ++month) {
      const ComposedDateRange r = ComposeDateRange(
          Pickers({2027, month, 31}, 5, {2027, 2, 30}, 3), startChanged, now);
      for (const CalendarDate& d : {r.pickers.startDate, r.pickers.endDate}) {
        EXPECT_EQ(ClampedDate(d), d) << month;
      }
      const DateRange fields = DateRangeFromText(r.text);
      EXPECT_EQ(fields.startDay, r.pickers.startDate.day);
      EXPECT_EQ(fields.startMonth, r.pickers.startDate.month);
      EXPECT_EQ(fields.endDay, r.pickers.endDate.day);
      EXPECT_EQ(fields.endMonth, r.pickers.endDate.month);
      EXPECT_EQ(fields.endHour, r.pickers.endHour);
      EXPECT_TRUE(ParseDateRangeText(r.text)) << r.text;
    }
  }
  EXPECT_EQ(ClampedDate({2028, 2, 31}), (CalendarDate{2028, 2, 29}));
  EXPECT_EQ(ClampedDate({2027, 2, 31}), (CalendarDate{2027, 2, 28}));
  EXPECT_EQ(ClampedDate({2027, 4, 31}), (CalendarDate{2027, 4, 30}));
}

}  // namespace
}  // namespace tvm
