/*
 * Converts SMS texts between Windows-1251 strings and the module's records, checks typed texts and
 * keeps the cache of records read. CheckSmsText and EncodeSmsText share TakesUcs2, so the check
 * judges a text by the form it will really get. Records enter the cache through
 * CachedTextRead::Land after a read or through Store before a write, and both decode the record
 * itself, so the cached string matches its bytes.
 */
#include "gsm/sms_text.h"

#include <algorithm>

#include "base/windows1251.h"
#include "gsm/device_text.h"

namespace tvm::gsm {

namespace {
constexpr int kTextStart = 2;
constexpr uint8_t kFirstCyrillic = 0xC0;

bool TakesUcs2(std::string_view text) {
  // One such byte switches the whole text to two bytes per character. The cast matters where char
  // is signed, as 0xC0 would compare as negative.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<uint8_t>(c) >= kFirstCyrillic; });
}
}  // namespace

SmsTextRecord EncodeSmsText(std::string_view text) {
  SmsTextRecord r{};
  r[0] = kSlotInUse;
  int at = kTextStart;
  if (TakesUcs2(text)) {
    r[1] = kEncodingUcs2;
    const size_t n = std::min<size_t>(text.size(), kUcs2Limit);
    for (size_t i = 0; i < n; ++i) {
      const auto c = static_cast<uint8_t>(text[i]);
      r[at++] = c >= kFirstCyrillic ? 0x04 : 0x00;
      // 0xC0 (А) gives 04 10 and 0xFF (я) gives 04 4F.
      r[at++] = c >= kFirstCyrillic ? static_cast<uint8_t>(c - 0xB0) : c;
    }
  } else {
    r[1] = kEncodingLatin;
    const size_t n = std::min<size_t>(text.size(), kLatinLimit);
    for (size_t i = 0; i < n; ++i) r[at++] = static_cast<uint8_t>(text[i]);
  }
  // Either limit fills 160 bytes from offset 2, so the terminator lands at 162 and 163 at the
  // latest, the end of the record.
  r[at++] = 0x00;  // the terminator: one pair, or two zero bytes
  r[at] = 0x00;
  return r;
}

std::string DecodeSmsText(const SmsTextRecord& r) {
  std::string text;
  if (r[1] == kEncodingUcs2) {
    for (int at = kTextStart; at + 1 < kTextRecordSize; at += 2) {
      const uint8_t h = r[at];
      const uint8_t l = r[at + 1];
      // The subtraction wraps within a byte: 04 10 gives 0x10 - 0x50 = 0xC0, the letter А.
      const auto c = static_cast<uint8_t>(h != 0 ? l - 0x50 : l);
      if (c == 0) break;
      text += static_cast<char>(c);
    }
  } else if (r[1] == kEncodingLatin) {
    for (int at = kTextStart; at < kTextRecordSize && r[at] != 0; ++at)
      text += static_cast<char>(r[at]);
  }
  return text;
}

SmsForm FormOf(const SmsTextRecord& r) {
  if (r[1] == kEncodingLatin) return SmsForm::kLatin;
  if (r[1] == kEncodingUcs2) return SmsForm::kUcs2;
  return SmsForm::kNone;
}

std::string_view FormName(SmsForm form) {
  switch (form) {
    case SmsForm::kLatin:
      return "latin";
    case SmsForm::kUcs2:
      return "ucs2";
    case SmsForm::kNone:
      break;
  }
  return "none";
}

std::string ToStoredLineBreaks(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An LF that already has its CR is left alone, so converting a text twice changes nothing.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string ToEditorLineBreaks(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

SmsTextCheck CheckSmsText(std::string_view utf8) {
  SmsTextCheck check;
  auto refuse = [&](char32_t c) {
    check.message = "Символ «" + Utf8Of(c) + "» нельзя передать в SMS";
    return check;
  };
  const DeviceText converted = DeviceFromUtf8(ToStoredLineBreaks(utf8));
  if (!converted.ok) return refuse(converted.firstBad);
  // A zero byte would end the text early when the record is decoded.
  for (char b : converted.bytes)
    if (b == '\0') return refuse(U'\0');
  if (TakesUcs2(converted.bytes)) {
    for (char b : converted.bytes) {
      const auto byte = static_cast<uint8_t>(b);
      const char32_t c = Windows1251CodePoint(byte);
      if (byte >= 0x80 && byte < kFirstCyrillic && c != byte) {
        check.message = "Символ «" + Utf8Of(c) + "» нельзя передать в SMS вместе с русскими буквами";
        return check;
      }
    }
  }
  check.ok = true;
  check.bytes = converted.bytes;
  return check;
}

void SmsTextCache::MarkAllNotRead() {
  for (CachedText& e : entries) e.record[0] = kMarkNotRead;
  ++generation;
}

bool CachedTextRead::Land(SmsTextCache& cache, int slot) const {
  if (generation_ != cache.generation || slot < 0 || slot >= kTextCount) return false;
  cache.entries[slot].record = record_;
  cache.TakeRead(slot);
  return true;
}

void SmsTextCache::TakeRead(int i) {
  CachedText& e = entries[i];
  if (e.record[0] != kSlotInUse) {
    e.decoded.clear();
    // An erased slot arrives with state 0xFF, which equals the unread mark; without this change it
    // would be requested again and again.
    e.record[0] = kMarkFree;
  } else {
    e.decoded = DecodeSmsText(e.record);
  }
}

void SmsTextCache::Store(int i, std::string_view text) {
  CachedText& e = entries[i];
  e.record = EncodeSmsText(text);
  e.decoded = DecodeSmsText(e.record);
}

// Unread slots do not count, so -1 can also mean that reading has not got far enough.
int SmsTextCache::FirstFree() const {
  for (int i = 0; i < kTextCount; ++i)
    if (Mark(i) == kMarkFree) return i;
  return -1;
}

}  // namespace tvm::gsm
