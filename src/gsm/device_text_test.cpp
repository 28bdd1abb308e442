/*
 * Checks both conversion directions, the report of the first unconvertible character, and a
 * four-byte UTF-8 encoding.
 */
#include "gsm/device_text.h"

#include <gtest/gtest.h>

namespace tvm::gsm {
namespace {

TEST(DeviceText, CyrillicBothWaysAndTheFirstCharacterWithoutAByteIsNamed) {
  EXPECT_EQ(DeviceFromUtf8("АБ яЁё№").bytes, "\xC0\xC1\x20\xFF\xA8\xB8\xB9");
  EXPECT_EQ(Utf8FromDevice("\xCF\xF3\xF1\xEA"), "Пуск");
  EXPECT_EQ(Utf8FromDevice("a\x98"), "a\uFFFD");
  const DeviceText t = DeviceFromUtf8("ok 中 €ü");
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(t.firstBad, U'中');
  // The literal is split because "b" would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(DeviceFromUtf8("a\xFF" "b").firstBad, U'\uFFFD');  // broken UTF-8
  EXPECT_EQ(Utf8Of(U'😀'), "😀");
}

}  // namespace
}  // namespace tvm::gsm
