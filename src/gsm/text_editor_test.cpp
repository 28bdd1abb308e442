// The text and number editor's check of what OK takes.
#include "gsm/text_editor.h"

#include <gtest/gtest.h>

#include "gsm/device_text.h"
#include "gsm/gsm_numbers.h"

namespace tvm::gsm {
namespace {

// Expected values are compared as device bytes, since result() is not UTF-8.
std::string Cp(std::string_view utf8) { return DeviceFromUtf8(utf8).bytes; }

TEST(TextEditor, RefusesBadNumbersAndUncarriableTextsWithAMessage) {
  TextEditor phone(TextEditor::Mode::kPhone, "+7");
  // Eleven digits without the plus fail, and so do thirteen after it; plus and eleven digits pass.
  EXPECT_EQ(phone.Accept("79031112233"), std::optional<std::string>(std::string(kBadPhoneNumber)));
  EXPECT_EQ(phone.Accept("+7903111223344"),
            std::optional<std::string>(std::string(kBadPhoneNumber)));
  EXPECT_EQ(phone.Accept("+79031112233"), std::nullopt);
  EXPECT_EQ(phone.result(), "+79031112233");

  TextEditor text(TextEditor::Mode::kText, Cp("a\r\nb"));
  EXPECT_EQ(text.initial(), "a\nb");
  EXPECT_EQ(text.Accept("Ёлка"),
            std::optional<std::string>("Символ «Ё» нельзя передать в SMS вместе с русскими буквами"));
  // Too long a text is accepted and cut, not refused.
  EXPECT_EQ(text.Accept(std::string(200, 'x')), std::nullopt);
  EXPECT_EQ(text.result().size(), 159u);
  // The editor takes a new text after a refusal, and the typed LF comes back as CR LF.
  EXPECT_EQ(text.Accept("Строка 1\nСтрока 2"), std::nullopt);
  EXPECT_EQ(text.result(), Cp("Строка 1\r\nСтрока 2"));
}

}  // namespace
}  // namespace tvm::gsm
