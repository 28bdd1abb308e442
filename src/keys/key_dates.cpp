#include "keys/key_dates.h"

#include <algorithm>
#include <tuple>

#include "keys/key_record.h"

namespace tvm {

namespace {

// A date with an hour, ordered most significant field first.
struct DateHour {
  CalendarDate date;
  int hour = 0;
  auto operator<=>(const DateHour&) const = default;
};

}  // namespace

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12) return 31;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

CalendarDate ClampedDate(CalendarDate date) {
  date.month = std::clamp(date.month, 1, 12);
  date.day = std::clamp(date.day, 1, DaysInMonth(date.year, date.month));
  return date;
}

ComposedDateRange ComposeDateRange(DateRangePickers p, bool startChanged, const LocalTime& now) {
  DateHour start{ClampedDate(p.startDate), std::clamp(p.startHour, 0, 23)};
  DateHour end{ClampedDate(p.endDate), std::clamp(p.endHour, 0, 23)};
  const DateHour present{ClampedDate({now.year, now.month, now.day}), std::clamp(now.hour, 0, 23)};
  if (startChanged) {
    end = std::max({end, start, present});
  } else {
    end = std::max(end, present);
    start = std::min(start, end);
  }
  ComposedDateRange out;
  out.pickers = {start.date, start.hour, end.date, end.hour};
  DateRange r;
  r.startDay = start.date.day;
  r.startMonth = start.date.month;
  r.startYear = start.date.year % 100;
  r.startHour = start.hour;
  r.endDay = end.date.day;
  r.endMonth = end.date.month;
  r.endYear = end.date.year % 100;
  r.endHour = end.hour;
  out.text = DateRangeText(r);
  return out;
}

}  // namespace tvm
