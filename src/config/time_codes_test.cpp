// Day time codes in ten-minute steps and the one-byte durations with their text form.
#include "config/time_codes.h"

#include <gtest/gtest.h>

namespace tvm {
namespace {

TEST(TimeCodesDayTime, PickedTimesRoundToTenMinutesAndCarryIntoTheNextHour) {
  struct Case {
    TimeOfDay picked;
    uint8_t code;
  } const cases[] = {
      {{0, 0}, 0},   {{8, 0}, 48},  {{18, 0}, 108},  {{8, 4}, 48},    {{8, 5}, 49},
      {{9, 55}, 60}, {{9, 59}, 60}, {{23, 50}, 143}, {{23, 55}, 144}, {{23, 57}, 144},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DayTimeCode(c.picked), c.code) << c.picked.hour << ":" << c.picked.minute;
}

TEST(TimeCodesDayTime, CodesShowAsTheirHourAndMinuteOnAPicker) {
  EXPECT_EQ(DayTimeOfCode(48), (TimeOfDay{8, 0}));
  EXPECT_EQ(DayTimeOfCode(109), (TimeOfDay{18, 10}));
  EXPECT_EQ(DayTimeOfCode(143), (TimeOfDay{23, 50}));
  // A picker has no 24:00.
  EXPECT_EQ(DayTimeOfCode(144), (TimeOfDay{0, 0}));
  EXPECT_EQ(DayTimeOfCode(kNoDayTime), (TimeOfDay{0, 0}));
}

TEST(TimeCodesFormat, EveryRangeOfTheCodeHasItsText) {
  EXPECT_EQ(FormatTimeCode(0), "0.5");
  EXPECT_EQ(FormatTimeCode(1), "1");
  EXPECT_EQ(FormatTimeCode(240), "240");
  EXPECT_EQ(FormatTimeCode(241), "0.1");
  EXPECT_EQ(FormatTimeCode(250), "1.0");
  EXPECT_EQ(FormatTimeCode(254), "1.4");
  EXPECT_EQ(FormatTimeCode(255), "");
}

TEST(TimeCodesParse, TypedTextsGiveTheirCodeAndTheRedisplayFlag) {
  struct Case {
    const char* text;
    uint8_t code;
    bool redisplay;
  } const cases[] = {
      {"", 255, false},
      {"1.4", 254, false},
      {"1,4", 254, true},
      {"0.5", 245, false},
      {"0,5", 245, true},
      {"1.5", 254, true},
      {"3.7", 3, true},
      {"2.", 2, true},
      {"300", 240, true},
      {"240", 240, false},
      {"12", 12, false},
      {"1.", 1, false},
      {".5", 245, false},
      {"0.45", 244, true},
      // Beyond the plain rules: whole numbers above 240 would read back as tenths or as no
      // time, "0.0" has no code, a sign and stray characters are not kept.
      {"241", 240, true},
      {"255", 240, true},
      {"0.0", 241, true},
      {"-5", 5, true},
      {"12s", 12, true},
      {"abc", 0, true},
      {"  ", 255, true},
      {"1.x", 250, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseTimeCode(c.text), (ParsedTimeCode{c.code, c.redisplay})) << '"' << c.text << '"';
}

TEST(TimeCodesParse, EveryCodeButZeroReadsBackFromItsOwnText) {
  // 0 and 245 share the text "0.5".
  EXPECT_EQ(ParseTimeCode(FormatTimeCode(0)).code, 245);
  for (int code = 1; code <= 255; ++code) {
    const std::string text = FormatTimeCode(static_cast<uint8_t>(code));
    EXPECT_EQ(ParseTimeCode(text), (ParsedTimeCode{static_cast<uint8_t>(code), false})) << text;
  }
}

}  // namespace
}  // namespace tvm
