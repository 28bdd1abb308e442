// The one calendar date of the program: the timers dialog and the key dialog's date range both
// hold dates of this type, so a date passes between them as it is and orders the same way.
#include "base/calendar_date.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "automation/timer_editor.h"
#include "keys/key_dates.h"

namespace tvm {
namespace {

TEST(CalendarDate, OneTypeServesTheTimersAndTheKeyDates) {
  static_assert(
      std::is_same_v<decltype(std::declval<const TimerEditor&>().date()), const CalendarDate&>);
  static_assert(std::is_same_v<decltype(DateRangePickers{}.startDate), CalendarDate>);
  const CalendarDate leapDay{2028, 2, 29};
  EXPECT_TRUE(IsValidDate(leapDay));
  EXPECT_EQ(ClampedDate(leapDay), leapDay);
  EXPECT_EQ(ClampedDate({2027, 2, 29}), (CalendarDate{2027, 2, 28}));
  // Year first, then month, then day.
  EXPECT_LT((CalendarDate{2026, 12, 31}), (CalendarDate{2027, 1, 1}));
  EXPECT_LT((CalendarDate{2027, 1, 31}), (CalendarDate{2027, 2, 1}));
  EXPECT_GT((CalendarDate{2027, 2, 2}), (CalendarDate{2027, 2, 1}));
}

}  // namespace
}  // namespace tvm
