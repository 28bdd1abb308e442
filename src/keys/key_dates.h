// The date range editors of the key dialog: the four pickers (start date and hour, end date and
// hour) kept in order with each other and with the present time, and the text they give.
#pragma once

#include <string>

#include "base/calendar_date.h"
#include "base/clock.h"

namespace tvm {

int DaysInMonth(int year, int month);
// The date with its month within 1..12 and its day within the days of that month.
CalendarDate ClampedDate(CalendarDate date);

// The values of the four pickers. The start time shows HH:00:00 and the end time HH:59:59, so
// only their hours are kept.
struct DateRangePickers {
  CalendarDate startDate;
  int startHour = 0;
  CalendarDate endDate;
  int endHour = 23;
  bool operator==(const DateRangePickers&) const = default;
};

struct ComposedDateRange {
  DateRangePickers pickers;  // what the pickers are set to
  std::string text;          // the date range text of the key list
};

// `startChanged`: a start picker was changed, so the end moves up to the start (and to the
// present hour) where it lies before them. Otherwise (an end picker was changed, or the range
// was switched on) the end moves up to the present hour and the start down to the end. Dates
// and hours are compared as a whole, most significant field first, so the result is always one
// of the valid dates involved and the text and the pickers agree.
ComposedDateRange ComposeDateRange(DateRangePickers pickers, bool startChanged,
                                   const LocalTime& now);

}  // namespace tvm
