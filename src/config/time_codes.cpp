/*
 * Converts between one-byte time codes and what the user sees. Times of day count ten-minute steps
 * from midnight; durations are whole numbers, with 0 standing for 0.5 and 241 to 254 for 0.1 to
 * 1.4. Parsing accepts loose input, returns a usable code and tells the caller when the text
 * should be shown again in its stored form.
 */
#include "config/time_codes.h"

#include <algorithm>

namespace tvm {

namespace {

constexpr int kStepsPerHour = 6;
constexpr int kMinutesPerStep = 10;
constexpr int kHoursPerDay = 24;
constexpr int kTenthsBase = 240;     // code of "0.0"; 241..254 are the tenths 0.1..1.4
constexpr int kLargestTenths = 254;  // "1.4"
constexpr uint8_t kHalfSecondCode = 0;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

uint8_t DayTimeCode(TimeOfDay t) {
  // Adding 5 rounds to the nearest step: 23:57 gives 138 + 6 = 144, which decodes to 0:00. The
  // upper limit 254 keeps the result off the no-time code.
  const int code = t.hour * kStepsPerHour + (t.minute + kMinutesPerStep / 2) / kMinutesPerStep;
  return static_cast<uint8_t>(std::clamp(code, 0, 254));
}

TimeOfDay DayTimeOfCode(uint8_t code) {
  if (code == kNoDayTime) return {};
  return {(code / kStepsPerHour) % kHoursPerDay, (code % kStepsPerHour) * kMinutesPerStep};
}

std::string FormatTimeCode(uint8_t code) {
  if (code == kHalfSecondCode) return "0.5";
  if (code == kNoTimeCode) return {};
  if (code <= kLargestWholeTimeCode) return std::to_string(code);
  const int tenths = code - kTenthsBase;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

ParsedTimeCode ParseTimeCode(std::string_view text) {
  if (text.empty()) return {kNoTimeCode, false};
  bool redisplay = false;
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i == text.size()) return {kNoTimeCode, true};
  if (text[i] == '-' || text[i] == '+') {
    redisplay = true;
    ++i;
  }
  const size_t digitsStart = i;
  int n = 0;
  // The cap keeps a long run of digits from overflowing int.
  for (; i < text.size() && IsDigit(text[i]); ++i) n = std::min(n * 10 + (text[i] - '0'), 100000);
  const bool hasDigits = i > digitsStart;
  if (n > kLargestWholeTimeCode) return {kLargestWholeTimeCode, true};

  size_t separator = text.find(',');
  if (separator != std::string_view::npos) {
    redisplay = true;
  } else {
    separator = text.find('.');
  }
  if (separator == std::string_view::npos) {
    if (!hasDigits || i != text.size()) redisplay = true;
    return {static_cast<uint8_t>(n), redisplay};
  }
  if (separator != i) redisplay = true;
  // Tenths exist up to 1.4, so 3.7 becomes 3.
  if (n >= 2) return {static_cast<uint8_t>(n), true};

  const std::string_view fraction = text.substr(separator + 1);
  if (fraction.empty()) return {static_cast<uint8_t>(n), redisplay};
  if (fraction.size() > 1) redisplay = true;
  int d = 0;
  if (IsDigit(fraction[0])) {
    d = fraction[0] - '0';
  } else {
    redisplay = true;
  }
  const int code = kTenthsBase + 10 * n + d;
  // 0.0 is not kept and becomes 0.1; 1.7 would be 257 and is cut to 254.
  if (code == kTenthsBase) return {kTenthsBase + 1, true};
  if (code > kLargestTenths) return {kLargestTenths, true};
  return {static_cast<uint8_t>(code), redisplay};
}

}  // namespace tvm
