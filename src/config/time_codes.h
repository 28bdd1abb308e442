// The one-byte time values of a Z90: `DayTimeCode`, a time of day in ten-minute steps (forced
// arming and disarming), and `TimeCode`, a duration (lock time, reaction action times) with its
// text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvm {

// A time picker's hour and minute (the date and the seconds play no part).
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

// 255: no time of day set.
inline constexpr uint8_t kNoDayTime = 255;

// A picked time as a `DayTimeCode`: hour * 6 + (minute + 5) / 10, so 55..59 minutes go to the
// next hour and 23:55..23:59 give 144.
uint8_t DayTimeCode(TimeOfDay t);

// The time a picker shows for a code: hour = code / 6, minute = (code mod 6) * 10. A picker has
// no 24:00, so the hour is taken modulo 24 (144, picked as 23:55..23:59, shows as 00:00).
// kNoDayTime shows as 00:00.
TimeOfDay DayTimeOfCode(uint8_t code);

// `TimeCode`: 0 = "0.5", 1..240 the number itself, 241..254 tenths 0.1..1.4, 255 = no time.
inline constexpr uint8_t kNoTimeCode = 255;
inline constexpr uint8_t kLargestWholeTimeCode = 240;

// The text form: "0.5", "1".."240", "0.1".."1.4", "" for 255.
std::string FormatTimeCode(uint8_t code);

struct ParsedTimeCode {
  uint8_t code = kNoTimeCode;
  // The typed text is not what FormatTimeCode(code) shows and should be replaced by it.
  bool redisplay = false;
  friend bool operator==(const ParsedTimeCode&, const ParsedTimeCode&) = default;
};

// A typed text as a `TimeCode`. Leading blanks are skipped; the leading decimal number n, then a
// decimal separator (a comma, which is always redisplayed as a point, or else a point):
// - empty text: no time;
// - n above 240: 240 (the largest whole code; 241..255 would be read back as tenths or as no
//   time), redisplayed;
// - no separator: n; with n of 2 or more and a separator: n, redisplayed (the fraction is
//   dropped);
// - n of 0 or 1 with a separator: the first character after it is the tenths digit d and the code
//   is 240 + 10 n + d, at most 254 ("1.4"); more than one character after the separator is
//   redisplayed; "0.0", which has no code of its own, becomes 0.1.
// A minus sign is dropped (durations are never negative) and anything the code does not account
// for (a text without digits, characters after the number) asks for a redisplay.
ParsedTimeCode ParseTimeCode(std::string_view text);

}  // namespace tvm
