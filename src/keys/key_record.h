// The access keys of a Z90 as its ExtMemory holds them: the 12-byte `KeyRecord` of the key table
// with its group number, right bits, date range, pass limit and long-opening flag, the four
// `KeyGroupRecord`s the records refer to, the two numeric forms of a key code, the access level
// texts, and the row of the key list that a record is shown as and built back from.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tvm {

inline constexpr int kKeyRecordBytes = 12;
inline constexpr int kKeyGroupCount = 4;
inline constexpr int kKeyGroupBytes = 49;
inline constexpr int kKeyGroupsBytes = kKeyGroupCount * kKeyGroupBytes;  // ExtMemory 32..227
inline constexpr int kFirstGroupNumber = 2;  // record j has the group number j + 2

using KeyRecordBytes = std::array<uint8_t, kKeyRecordBytes>;

// Byte 4: the group number and the two right bits.
inline constexpr uint8_t kGroupNumberMask = 0x3F;
inline constexpr uint8_t kDisarmingRight = 0x40;
inline constexpr uint8_t kArmingRight = 0x80;
inline constexpr uint8_t kGeneralAccess = 0xC1;  // group number 1 with both right bits
// Byte 5: the flags (bits 0..2 hold bits 4..6 of the start year).
inline constexpr uint8_t kAlwaysSet = 0x10;
inline constexpr uint8_t kHasDateRange = 0x20;
inline constexpr uint8_t kHasPassLimit = 0x40;
inline constexpr uint8_t kLongOpening = 0x80;

// The key code of bytes 0..3: the display value reads them least significant first (what the
// user sees), the sort value most significant first (the order of the table, and what the rows
// are found by). Each is the other byte-reversed.
uint32_t KeyDisplayValue(const uint8_t* code);
uint32_t KeySortValue(const uint8_t* code);
uint32_t ByteReversed(uint32_t value);
// The display value as a signed decimal number (2^31 and above appear negative), then "(0x",
// the same value in lower-case hexadecimal without leading zeros, then ")".
std::string KeyCodeText(uint32_t displayValue);
// The leading decimal number of a key text (leading blanks skipped, an optional sign), as a
// 32-bit display value; a negative number stands for itself plus 2^32. Nothing when the text does
// not begin with a number or the number lies outside -2^31 .. 2^32 - 1.
std::optional<uint32_t> KeyTextValue(std::string_view text);

// The access levels of the level list, in its order (the level index is the position).
struct AccessLevel {
  std::string_view text;
  int groupKind;      // the kind of KeyGroupRecord the level needs; -1: none
  uint8_t rightBits;  // byte 4 bits 6 and 7 (for "Генеральный" the whole byte, 0xC1)
};
std::span<const AccessLevel> AccessLevelTexts();
// The index of a level text; -1 for "НОВЫЙ КЛЮЧ", "Нет уровня доступа" or any other text.
int AccessLevelIndex(std::string_view text);
inline constexpr int kGeneralLevel = 4;
// Shown for a key the controller does not know, presented at a reader.
inline constexpr std::string_view kNewKeyText = "НОВЫЙ КЛЮЧ";
// Shown for a record whose group number is 0 (a key saved without a level); written back with
// the byte 4 it was read with.
inline constexpr std::string_view kNoLevelText = "Нет уровня доступа";

// The kinds of a KeyGroupRecord; any other kind byte marks a free record.
enum KeyGroupKind : uint8_t {
  kGroupArmDisarm = 0,
  kGroupEntry = 1,
  kGroupExit = 2,
  kGroupPass = 3,
};

// The program's copy of the four KeyGroupRecords (ExtMemory 32..227).
struct KeyGroups {
  std::array<uint8_t, kKeyGroupsBytes> bytes{};

  uint8_t kind(int j) const { return bytes[static_cast<size_t>(kKeyGroupBytes * j)]; }
  uint8_t* record(int j) { return bytes.data() + kKeyGroupBytes * j; }
  // A record whose kind equals that of an earlier record counts as free: its kind byte becomes
  // 0xFF (in this copy only).
  void MarkDuplicateKindsFree();
  // The first record of `kind`; -1 when there is none.
  int Find(uint8_t kind) const;
  // Makes the first free record one of `kind` (bytes 0..6 the kind, then seven entries of six
  // bytes whose byte 1 is 0x90 and the rest 0); -1 when no record is free.
  int Create(uint8_t kind);
};
// ExtMemory address of KeyGroupRecord j.
inline constexpr int32_t KeyGroupAddress(int j) { return 32 + kKeyGroupBytes * j; }

// A date and hour range in the fields a record stores (two-digit years).
struct DateRange {
  int startDay = 1, startMonth = 1, startYear = 0, startHour = 0;
  int endDay = 1, endMonth = 1, endYear = 0, endHour = 23;
  bool operator==(const DateRange&) const = default;
};
// "с DD.MM.YY HH:00:00 по DD.MM.YY HH:59:59", every field two digits (value modulo 100). Its 40
// characters hold the start day, month, year and hour at character positions 2, 5, 8, 11 and
// the end ones at 23, 26, 29, 32.
std::string DateRangeText(const DateRange& range);
// The decimal numbers at those positions (0 where a position holds no digit).
DateRange DateRangeFromText(std::string_view text);
// The text exactly as DateRangeText writes it, with a month 1..12, a day the month has (years
// 00..99 are 2000..2099) and hours 0..23; nothing otherwise.
std::optional<DateRange> ParseDateRangeText(std::string_view text);

// One KeyRecord.
struct KeyRecord {
  KeyRecordBytes bytes{};

  uint32_t displayValue() const { return KeyDisplayValue(bytes.data()); }
  uint32_t sortValue() const { return KeySortValue(bytes.data()); }
  uint8_t groupNumber() const { return bytes[4] & kGroupNumberMask; }
  bool arming() const { return (bytes[4] & kArmingRight) != 0; }
  bool disarming() const { return (bytes[4] & kDisarmingRight) != 0; }
  bool hasDateRange() const { return (bytes[5] & kHasDateRange) != 0; }
  bool hasPassLimit() const { return (bytes[5] & kHasPassLimit) != 0; }
  bool longOpening() const { return (bytes[5] & kLongOpening) != 0; }
  uint8_t passLimit() const { return bytes[11]; }
  // The range fields of bytes 5..10 (meaningful when hasDateRange()).
  DateRange dateRange() const;
  void SetDateRange(const DateRange& range);

  // Equal as the save compares them: bytes 0..4 and the upper half of byte 5; the lower half of
  // byte 5 and bytes 6..10 only when this record has a date range; byte 11 only when it has a
  // pass limit.
  bool SameAs(const KeyRecord& old) const;
};

// The columns of a row of the key list.
enum KeyColumn : int {
  kColumnKey = 0,        // KeyCodeText
  kColumnLevel = 1,      // an access level text, "НОВЫЙ КЛЮЧ" or "Нет уровня доступа"
  kColumnDateRange = 2,  // DateRangeText, or empty
  kColumnPasses = 3,     // the pass limit in decimal, or empty
  kColumnLong = 4,       // "1" when long opening is allowed, or empty
};
inline constexpr int kKeyColumnCount = 5;

// A row of the key list: the editing model of a key.
struct KeyRow {
  std::array<std::string, kKeyColumnCount> columns;
  uint32_t sortValue = 0;  // the item data
  // Byte 4 as read, for a row shown with kNoLevelText.
  uint8_t byte4AsRead = 0;
};

// The row of a record read from the controller, and the group record whose byte 2 is to be
// repaired (set to 3 and written back), if any.
struct ShownKey {
  KeyRow row;
  int repairGroup = -1;
};
ShownKey ShowKeyRow(const KeyRecord& record, const KeyGroups& groups);

// The record of a row. Group records it needs that did not exist are created in `groups`; the
// one created, if any, is to be written before the record. Bytes that carry nothing (6..10
// without a date range, 11 without a pass limit) are 0.
struct EncodedKey {
  KeyRecord record;
  int createdGroup = -1;
};
EncodedKey EncodeKeyRow(const KeyRow& row, KeyGroups& groups);

// The row of a new key presented at a reader.
KeyRow NewKeyRow(uint32_t sortValue);

}  // namespace tvm
