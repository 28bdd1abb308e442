// Text in the Windows-1251 code page, the one the devices and the key files use, converted to
// and from the UTF-8 the program works in. One byte per character; bytes below 0x80 are ASCII.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvm {

// The Unicode code point of a Windows-1251 byte; 0 for 0x98, the one byte without a character.
char32_t Windows1251CodePoint(uint8_t byte);

// The Windows-1251 byte of a code point; nothing when the code page has no such character.
std::optional<uint8_t> Windows1251Byte(char32_t codePoint);

// Windows-1251 bytes as UTF-8; nothing when a byte has no character (0x98).
std::optional<std::string> Windows1251ToUtf8(std::string_view bytes);

// UTF-8 text as Windows-1251 bytes; nothing when the text is not valid UTF-8 or holds a
// character the code page does not have.
std::optional<std::string> Utf8ToWindows1251(std::string_view text);

}  // namespace tvm
