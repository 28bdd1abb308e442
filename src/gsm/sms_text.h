// The SMS text record of the GSM module and its codec. A record is 164 bytes: a state byte
// (0x00 = the slot holds a text), an encoding byte (0x00 = one Windows-1251 byte per character,
// 0x08 = two bytes per character, UCS-2, high byte first) and 162 text bytes. The two-byte form
// carries the Cyrillic letters А..я (Windows-1251 0xC0..0xFF) as U+0410..U+044F and every other
// byte c as U+00cc.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "gsm/gsm_memory.h"

namespace tvm::gsm {

using SmsTextRecord = std::array<uint8_t, kTextRecordSize>;

inline constexpr uint8_t kSlotInUse = 0x00;
inline constexpr uint8_t kEncodingLatin = 0x00;
inline constexpr uint8_t kEncodingUcs2 = 0x08;
inline constexpr int kLatinLimit = 160;
inline constexpr int kUcs2Limit = 80;
// The texts the editor hands over: at most 159 characters.
inline constexpr int kEditorTextLimit = 159;

// Text (Windows-1251 bytes) to record: the two-byte form when any byte is 0xC0 or above,
// else the one-byte form; characters beyond 80 or 160 are dropped.
SmsTextRecord EncodeSmsText(std::string_view text);
// Record to text (Windows-1251 bytes); never reads past the record. The state byte is not
// looked at; an encoding other than 0x00 and 0x08 gives the empty text.
std::string DecodeSmsText(const SmsTextRecord& record);

enum class SmsForm { kLatin, kUcs2, kNone };
SmsForm FormOf(const SmsTextRecord& record);
// "latin", "ucs2" or "none".
std::string_view FormName(SmsForm form);

// Whether a text typed by the user (UTF-8) can be stored as an SMS text without being changed
// on the way to a phone: every character must have a Windows-1251 byte, and a text that takes
// the two-byte form must not hold bytes 0x80..0xBF whose character is not U+0080..U+00BF
// (such as Ё or №), which that form would send as other characters.
struct SmsTextCheck {
  bool ok = false;
  std::string bytes;    // Windows-1251, line breaks as CR LF; when ok
  std::string message;  // why not; names the first character that cannot be carried
};
SmsTextCheck CheckSmsText(std::string_view utf8);

// Line breaks: the stored texts keep CR LF; the editor works with LF.
std::string ToStoredLineBreaks(std::string_view text);
std::string ToEditorLineBreaks(std::string_view text);

// The 16 texts as the program last read them. The state byte of each record copy doubles as a
// read mark: 0xFF not read yet, 0x80 read and free (never written to the module), 0x00 in use.
inline constexpr uint8_t kMarkNotRead = 0xFF;
inline constexpr uint8_t kMarkFree = 0x80;

struct CachedText {
  SmsTextRecord record{};
  std::string decoded;  // Windows-1251
};

struct SmsTextCache {
  std::array<CachedText, kTextCount> entries{};
  // Counts the times the whole cache was marked unread: a read queued before then belongs to
  // texts the module may no longer hold.
  int generation = 0;

  SmsTextCache() { MarkAllNotRead(); }
  void MarkAllNotRead();
  uint8_t Mark(int i) const { return entries[i].record[0]; }
  bool IsRead(int i) const { return Mark(i) == kSlotInUse || Mark(i) == kMarkFree; }
  bool InUse(int i) const { return Mark(i) == kSlotInUse; }
  // The record of slot i has just been read: decode it, or mark it free when its state says so.
  void TakeRead(int i);
  // Stores `text` (Windows-1251) into slot i as it will be written: encoded, then decoded again
  // so that the cache shows what the module keeps.
  void Store(int i, std::string_view text);
  const std::string& Decoded(int i) const { return entries[i].decoded; }
  // The first slot known to be free; -1 when none is known.
  int FirstFree() const;
};

// One reader's reads of text records for the cache. A record lands in a buffer of the reader's
// own and reaches the cache only when the cache has not been marked unread since the read was
// queued, so a read that was on its way when the module's texts were replaced (a HEX file
// loaded, every task deleted) never puts the old text back into the cache.
class CachedTextRead {
 public:
  // The buffer a read queued now lands in.
  uint8_t* Target(const SmsTextCache& cache) {
    generation_ = cache.generation;
    return record_.data();
  }
  // The read of `slot` has landed: the cache takes it and true, or false when it came too late
  // (the slot is then still unread).
  bool Land(SmsTextCache& cache, int slot) const;

 private:
  SmsTextRecord record_{};
  int generation_ = 0;
};

}  // namespace tvm::gsm
