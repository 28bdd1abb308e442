#include "base/shown_text.h"

#include <cstdint>

namespace tvm {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The length of the UTF-8 character at the start of `text` and its code point; 0 when the bytes
// there are not a whole, shortest-form character (a stray continuation byte, a cut sequence, an
// overlong form, a surrogate, a value past U+10FFFF).
size_t Utf8Character(std::string_view text, char32_t& codePoint) {
  const auto b0 = static_cast<uint8_t>(text[0]);
  if (b0 < 0x80) {
    codePoint = b0;
    return 1;
  }
  size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    value = b0 & 0x1F;
    least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    value = b0 & 0x0F;
    least = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    value = b0 & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    value = value << 6 | (b & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string Shown(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    char32_t c = 0;
    const size_t length = Utf8Character(text.substr(at), c);
    if (length == 0) {
      const auto b = static_cast<uint8_t>(text[at]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
      ++at;
      continue;
    }
    if (IsControl(c) && !(keepLineBreaks && (c == '\n' || c == '\t'))) {
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

}  // namespace

std::string TerminalText(std::string_view text) { return Shown(text, true); }

std::string OneLineText(std::string_view text) { return Shown(text, false); }

bool IsTerminalText(std::string_view text) { return TerminalText(text) == text; }

}  // namespace tvm
