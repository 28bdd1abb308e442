/*
 * Checks the conversion both ways: a mixed text, each byte value in turn, and input that must be
 * refused. The round trips need no table of expected values, but an error shared by both
 * directions could pass them, so some bytes and code points are also compared with fixed values.
 */
#include "base/windows1251.h"

#include <gtest/gtest.h>

namespace tvm {
namespace {

TEST(Windows1251, CyrillicAndAsciiRoundTrip) {
  const std::string text = "Вход; Ёлка ёж №5 — «Проход» Ўў Ґґ";
  const auto bytes = Utf8ToWindows1251(text);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 33u);  // one byte per character
  EXPECT_EQ(bytes->substr(0, 6), "\xC2\xF5\xEE\xE4; ");
  EXPECT_EQ(Windows1251ToUtf8(*bytes), text);
}

TEST(Windows1251, EveryByteButOneHasACharacterAndComesBack) {
  // The sweep includes 0, which must survive although its code point equals the mark for 0x98.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const auto utf8 = Windows1251ToUtf8(one);
    if (b == 0x98) {
      EXPECT_FALSE(utf8) << b;
      continue;
    }
    ASSERT_TRUE(utf8) << b;
    EXPECT_EQ(Utf8ToWindows1251(*utf8), one) << b;
  }
  EXPECT_EQ(Windows1251CodePoint(0xA8), U'Ё');
  EXPECT_EQ(Windows1251CodePoint(0xB9), U'№');
  EXPECT_EQ(Windows1251CodePoint(0xFF), U'я');
}

TEST(Windows1251, RefusesWhatItCannotCarry) {
  EXPECT_FALSE(Utf8ToWindows1251("日本"));                 // no such characters
  EXPECT_FALSE(Utf8ToWindows1251("\xD0"));                  // cut sequence
  EXPECT_FALSE(Utf8ToWindows1251("\xC0\x80"));              // overlong NUL
  EXPECT_FALSE(Utf8ToWindows1251("\xED\xA0\x80"));          // a surrogate
  EXPECT_FALSE(Utf8ToWindows1251("\x92"));                  // a lone continuation byte
  // Empty text is a success with an empty result, distinct from the refusals above.
  EXPECT_EQ(Utf8ToWindows1251(""), std::string());
}

}  // namespace
}  // namespace tvm
