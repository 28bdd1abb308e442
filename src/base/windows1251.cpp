/*
 * Converts text between Windows-1251 and UTF-8 one character at a time, by way of its code point.
 * One table serves both directions: it is indexed by the byte on the way to UTF-8 and searched by
 * value on the way back. A zero entry marks the byte that has no character. Both text converters
 * stop at the first character they cannot carry and return nothing rather than a partial text.
 */
#include "base/windows1251.h"

#include <array>

namespace tvm {

namespace {

// Code points of the bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// Three bytes are enough, since the code points come from ASCII or from a table of 16-bit values.
// For № (0x2116) the last branch gives E2 84 96.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next code point of UTF-8 text at `i`, moving `i` past it; nothing for a malformed,
// overlong or surrogate sequence.
std::optional<char32_t> NextCodePoint(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  // The lead byte is read without a check, so `i` must be below the size of the text. On failure
  // `i` stays where it was.
  const uint8_t lead = byte(i);
  int extra = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  // The last byte needed is at i + extra, so equality already means a cut sequence: a lone D0
  // gives 0 + 1 >= 1.
  if (i + static_cast<size_t>(extra) >= text.size()) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    const uint8_t b = byte(i + static_cast<size_t>(k));
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (b & 0x3F);
  }
  // `least` catches overlong forms: C0 80 decodes to 0, below the 0x80 where two-byte forms begin.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  i += static_cast<size_t>(extra) + 1;
  return c;
}

}  // namespace

char32_t Windows1251CodePoint(uint8_t byte) {
  if (byte < 0x80) return byte;
  return kUpperHalf[byte - 0x80];
}

std::optional<uint8_t> Windows1251Byte(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<uint8_t>(codePoint);
  // The last 64 table entries run in step with the code points, so a subtraction replaces the
  // search: я (0x044F) gives 0xC0 + 0x3F = 0xFF.
  if (codePoint >= 0x0410 && codePoint <= 0x044F)  // А..я, the bulk of the Cyrillic text
    return static_cast<uint8_t>(0xC0 + (codePoint - 0x0410));
  // The rest is searched: Ё (0x0401) is found at index 40 and gives 0xA8.
  for (size_t i = 0; i < kUpperHalf.size(); ++i)
    if (kUpperHalf[i] != 0 && kUpperHalf[i] == codePoint) return static_cast<uint8_t>(0x80 + i);
  return std::nullopt;
}

std::optional<std::string> Windows1251ToUtf8(std::string_view bytes) {
  std::string out;
  // Twice the size suits Cyrillic but is no upper bound: № and the curly quotes take three bytes,
  // and the string then grows.
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const char32_t c = Windows1251CodePoint(static_cast<uint8_t>(ch));
    // A NUL byte also has code point 0 and is valid, so the byte itself has to be tested as well.
    if (c == 0 && ch != 0) return std::nullopt;
    AppendUtf8(out, c);
  }
  return out;
}

std::optional<std::string> Utf8ToWindows1251(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // The call moves `i`, which is why the loop has no step of its own; on failure it would not
    // advance, so the return below also prevents an endless loop.
    const std::optional<char32_t> c = NextCodePoint(text, i);
    if (!c) return std::nullopt;
    const std::optional<uint8_t> b = Windows1251Byte(*c);
    if (!b) return std::nullopt;
    out += static_cast<char>(*b);
  }
  return out;
}

}  // namespace tvm
