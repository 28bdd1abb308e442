// A calendar date as the date pickers hold it: the full year, the month 1..12 and the day of the
// month. Dates compare field by field, the year first, so that earlier dates order first.
#pragma once

#include <compare>

namespace tvm {

struct CalendarDate {
  int year = 2000;  // full year
  int month = 1;
  int day = 1;
  auto operator<=>(const CalendarDate&) const = default;
};

}  // namespace tvm
