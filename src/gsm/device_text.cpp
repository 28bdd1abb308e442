/*
 * Converts between UTF-8 and Windows-1251 one character at a time. Going to the device, text
 * passes through a strict decoder, and characters without a byte are dropped and reported in the
 * result; coming back, such bytes become U+FFFD.
 */
#include "gsm/device_text.h"

#include "base/windows1251.h"

namespace tvm::gsm {

namespace {

// Decodes one UTF-8 sequence at `at` and advances `at`; malformed input gives U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t& at) {
  const auto b = static_cast<uint8_t>(s[at++]);
  if (b < 0x80) return b;
  int extra = 0;
  char32_t c = 0;
  if ((b & 0xE0) == 0xC0) {
    extra = 1;
    c = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2;
    c = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3;
    c = b & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int i = 0; i < extra; ++i) {
    // The offending byte is not consumed, so the next call starts at it and a valid character
    // after a broken sequence survives.
    if (at >= s.size() || (static_cast<uint8_t>(s[at]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<uint8_t>(s[at++]) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, surrogates and values past Unicode's end: C0 80 decodes to 0, below
  // the two-byte minimum of 0x80.
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  return c;
}

}  // namespace

std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // For U+0416, the top bits 0x10 give D0 and the low six bits 0x16 give 96.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string Utf8FromDevice(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char b : bytes) {
    const auto byte = static_cast<uint8_t>(b);
    const char32_t c = Windows1251CodePoint(byte);
    // A zero code point means "no character" except for byte 0 itself, which is a real NUL.
    out += Utf8Of(c == 0 && byte != 0 ? char32_t{0xFFFD} : c);
  }
  return out;
}

DeviceText DeviceFromUtf8(std::string_view utf8) {
  DeviceText result;
  result.bytes.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, at);
    // A genuine U+FFFD in the input is treated like malformed UTF-8.
    const std::optional<uint8_t> b = c == 0xFFFD ? std::nullopt : Windows1251Byte(c);
    if (!b) {
      // Only the first failure is recorded; conversion goes on, so bytes holds the remaining
      // convertible characters.
      if (result.ok) result.firstBad = c;
      result.ok = false;
      continue;
    }
    result.bytes += static_cast<char>(*b);
  }
  return result;
}

}  // namespace tvm::gsm
