#include "base/shown_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/messages.h"

namespace tvm {
namespace {

TEST(ShownText, ControlCharactersAndBrokenUtf8AreEscapedTheRestStays) {
  struct Case {
    std::string_view in;
    const char* terminal;
    const char* oneLine;
  } cases[] = {
      {"Охрана: тревога!", "Охрана: тревога!", "Охрана: тревога!"},
      {"a\tb\nc", "a\tb\nc", "a\\u0009b\\u000Ac"},
      {"\x1B[2J\x1B]0;title\x07", "\\u001B[2J\\u001B]0;title\\u0007",
       "\\u001B[2J\\u001B]0;title\\u0007"},
      {"x\ry\x7F", "x\\u000Dy\\u007F", "x\\u000Dy\\u007F"},
      {"\xC2\x9B" "1m", "\\u009B1m", "\\u009B1m"},              // C1 CSI as UTF-8
      {"\xFF\xFEok\xD0", "\\xFF\\xFEok\\xD0", "\\xFF\\xFEok\\xD0"},  // not UTF-8, cut short
      {"\xC0\xAF", "\\xC0\\xAF", "\\xC0\\xAF"},                   // overlong "/"
      {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},     // a surrogate
      {std::string_view("a\0b", 3), "a\\u0000b", "a\\u0000b"},
      {"\xF0\x9F\x94\x91 ключ", "\xF0\x9F\x94\x91 ключ", "\xF0\x9F\x94\x91 ключ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalText(c.in), c.terminal) << c.in;
    EXPECT_EQ(OneLineText(c.in), c.oneLine) << c.in;
    EXPECT_TRUE(IsTerminalText(TerminalText(c.in))) << c.in;
  }
  EXPECT_FALSE(IsTerminalText("\x1B"));
  EXPECT_TRUE(IsTerminalText("строка\n"));
}

// A JSON document passed through stays the same document: its control characters are escapes
// already, and what is escaped on the way (DEL, C1) is escaped as JSON escapes it.
TEST(ShownText, JsonPassedThroughStaysTheSameDocument) {
  const nlohmann::json doc = {{"text", "a\x7F" "b\xC2\x9B" "c\x1B"}, {"n", 1}};
  const std::string shown = TerminalText(doc.dump(2) + "\n");
  EXPECT_TRUE(IsTerminalText(shown));
  EXPECT_EQ(nlohmann::json::parse(shown), doc);
}

TEST(ShownText, QuotedNamesAreReadableWhateverTheirBytes) {
  EXPECT_EQ(QuoteName("keys.txt"), "«keys.txt»");
  EXPECT_EQ(QuoteName("a\nb\xFF"), "«a\\u000Ab\\xFF»");
}

}  // namespace
}  // namespace tvm
