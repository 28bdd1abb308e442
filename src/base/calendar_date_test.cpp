// The one calendar date of the program and its order. The timers dialog and the key dialog's
// date range both hold dates of this type (each folder's tests assert that, with its own check of
// a leap day), so a date passes between them as it is and orders the same way.
#include "base/calendar_date.h"

#include <gtest/gtest.h>

namespace tvm {
namespace {

TEST(CalendarDate, OrdersByYearThenMonthThenDay) {
  // Year first, then month, then day.
  EXPECT_LT((CalendarDate{2026, 12, 31}), (CalendarDate{2027, 1, 1}));
  EXPECT_LT((CalendarDate{2027, 1, 31}), (CalendarDate{2027, 2, 1}));
  EXPECT_GT((CalendarDate{2027, 2, 2}), (CalendarDate{2027, 2, 1}));
}

}  // namespace
}  // namespace tvm
