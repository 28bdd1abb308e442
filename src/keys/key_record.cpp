/*
 * Translates a key between its controller record, the five texts of its list row and the numbers
 * of its date range. ShowKeyRow goes from record to row and EncodeKeyRow back; both need the key
 * groups, since the access level follows from the group number and right bits in record byte 4
 * together with the kind of that group. Encoding can also change the groups, by freeing duplicates
 * and creating a missing kind, so the records are only right together with the groups they were
 * encoded against. An empty column stands for a feature the record does not have.
 */
#include "keys/key_record.h"

#include <algorithm>
#include <cstdio>

#include "base/windows1251.h"
#include "keys/key_dates.h"

namespace tvm {

namespace {

// The position in this table is the level number: the constants below, kGeneralLevel and
// AccessLevelIndex all rely on it, so entries cannot be moved alone. A group kind of -1 means that
// the level needs no group.
constexpr AccessLevel kLevels[] = {
    {"Проход через дверь", kGroupPass, 0},
    {"Постановка и снятие", kGroupArmDisarm, kArmingRight | kDisarmingRight},
    {"Вход", kGroupEntry, 0},
    {"Выход", kGroupExit, 0},
    {"Генеральный", -1, kGeneralAccess},
    {"Постановка на охрану", kGroupArmDisarm, kArmingRight},
    {"Снятие с охраны", kGroupArmDisarm, kDisarmingRight},
    {"Проход и постановка/снятие", kGroupPass, kArmingRight | kDisarmingRight},
    {"Проход и постановка на охрану", kGroupPass, kArmingRight},
    {"Проход и снятие с охраны", kGroupPass, kDisarmingRight},
    {"Выход и постановка на охрану", kGroupExit, kArmingRight},
    {"Вход и снятие с охраны", kGroupEntry, kDisarmingRight},
};

constexpr int kLevelPass = 0;
constexpr int kLevelArmDisarm = 1;
constexpr int kLevelEntry = 2;
constexpr int kLevelExit = 3;
constexpr int kLevelArm = 5;
constexpr int kLevelDisarm = 6;
constexpr int kLevelPassArmDisarm = 7;
constexpr int kLevelPassArm = 8;
constexpr int kLevelPassDisarm = 9;
constexpr int kLevelExitArm = 10;
constexpr int kLevelEntryDisarm = 11;

// Where the fields of the date range text begin (character positions).
constexpr int kStartDayAt = 2, kStartMonthAt = 5, kStartYearAt = 8, kStartHourAt = 11;
// Positions in the form "с 01.02.10 08:00:00 по 28.02.10 18:59:59", where "с" is character 0 and
// the end day starts at 23.
constexpr int kEndDayAt = 23, kEndMonthAt = 26, kEndYearAt = 29, kEndHourAt = 32;
constexpr size_t kDateRangeChars = 40;

// The decimal number at `at` of a one-byte-per-character text; 0 when none starts there.
int NumberAt(std::string_view text, size_t at) {
  int value = 0;
  // Nine digits at most, so the value stays below 2^31. A position past the end of the text gives
  // 0.
  for (size_t i = at; i < text.size() && i < at + 9 && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + (text[i] - '0');
  return value;
}

bool DateValid(int day, int month, int year2) {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(2000 + year2, month);
}

// The number of a pass limit text, at most 255 (the byte's largest value).
uint8_t PassLimitOf(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Limited at every digit, so a long number cannot overflow: "300" goes 3, 30, 255.
    value = std::min(255, value * 10 + (c - '0'));
  }
  return static_cast<uint8_t>(value);
}

}  // namespace

// The first code byte is the lowest: 64 00 00 00 in hexadecimal gives 100.
uint32_t KeyDisplayValue(const uint8_t* code) {
  return static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 |
         static_cast<uint32_t>(code[2]) << 16 | static_cast<uint32_t>(code[3]) << 24;
}

// The first code byte is the highest, so comparing these numbers orders keys by their bytes from
// the first on. The code 64 00 00 00 gives 0x64000000.
uint32_t KeySortValue(const uint8_t* code) {
  return static_cast<uint32_t>(code[0]) << 24 | static_cast<uint32_t>(code[1]) << 16 |
         static_cast<uint32_t>(code[2]) << 8 | static_cast<uint32_t>(code[3]);
}

// Its own inverse, so the same call turns a display value into a sort value and back.
uint32_t ByteReversed(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

std::string KeyCodeText(uint32_t displayValue) {
  char text[40];
  // The decimal part is signed and the other is not: 0xFFFFFFFE gives "-2(0xfffffffe)". The
  // longest result has 23 characters.
  std::snprintf(text, sizeof text, "%d(0x%x)", static_cast<int32_t>(displayValue), displayValue);
  return text;
}

std::optional<uint32_t> KeyTextValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // Steps over either sign, but only a minus sets `negative`.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, which also keeps the 64-bit value from overflowing on a long run of
    // digits.
    if (value > int64_t{0xFFFFFFFF}) return std::nullopt;
  }
  if (negative) {
    // A negative number may go down to -2^31, so "-2147483648" gives 0x80000000 and "-2147483649"
    // gives nothing.
    if (value > int64_t{0x80000000}) return std::nullopt;
    value = -value;
  }
  // The conversion wraps modulo 2^32, so -2 becomes 0xFFFFFFFE and KeyCodeText prints it as -2
  // again.
  return static_cast<uint32_t>(value);
}

std::span<const AccessLevel> AccessLevelTexts() { return kLevels; }

int AccessLevelIndex(std::string_view text) {
  for (size_t i = 0; i < std::size(kLevels); ++i)
    if (kLevels[i].text == text) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Key groups

void KeyGroups::MarkDuplicateKindsFree() {
  // The first group of a kind keeps it; a later one gets 0xFF, which is above kGroupPass and so
  // counts as free in Create. Kinds 1, 1, 3 become 1, 0xFF, 3.
  for (int j = 1; j < kKeyGroupCount; ++j)
    for (int i = 0; i < j; ++i)
      if (kind(i) == kind(j)) {
        record(j)[0] = 0xFF;
        break;
      }
}

int KeyGroups::Find(uint8_t wanted) const {
  for (int j = 0; j < kKeyGroupCount; ++j)
    if (kind(j) == wanted) return j;
  return -1;
}

// Takes over the first free group, one whose kind is above kGroupPass, and overwrites its old
// contents. Returns its index, or -1 with nothing changed when no group is free.
int KeyGroups::Create(uint8_t newKind) {
  for (int j = 0; j < kKeyGroupCount; ++j) {
    if (kind(j) <= kGroupPass) continue;
    uint8_t* r = record(j);
    std::fill(r, r + 7, newKind);
    // Seven entries of six bytes follow the seven kind bytes, so the last one covers bytes 43 to
    // 48.
    for (int e = 0; e < 7; ++e) {
      uint8_t* entry = r + 7 + 6 * e;
      std::fill(entry, entry + 6, uint8_t{0});
      entry[1] = 0x90;
    }
    return j;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Date ranges

std::string DateRangeText(const DateRange& r) {
  // Forces every number into 0..99, negative ones too (-1 gives 99), so each field prints as two
  // digits and the fixed positions hold.
  const auto two = [](int value) { return (value % 100 + 100) % 100; };
  char text[64];
  std::snprintf(text, sizeof text, "с %02d.%02d.%02d %02d:00:00 по %02d.%02d.%02d %02d:59:59",
                two(r.startDay), two(r.startMonth), two(r.startYear), two(r.startHour),
                two(r.endDay), two(r.endMonth), two(r.endYear), two(r.endHour));
  return text;
}

// Makes no checks: a missing number gives 0, and a text outside the code page gives 0 in every
// field. ParseDateRangeText is the checking form.
DateRange DateRangeFromText(std::string_view text) {
  // One byte per character, so that the positions are character positions.
  const std::string chars = Utf8ToWindows1251(text).value_or(std::string());
  DateRange r;
  r.startDay = NumberAt(chars, kStartDayAt);
  r.startMonth = NumberAt(chars, kStartMonthAt);
  r.startYear = NumberAt(chars, kStartYearAt);
  r.startHour = NumberAt(chars, kStartHourAt);
  r.endDay = NumberAt(chars, kEndDayAt);
  r.endMonth = NumberAt(chars, kEndMonthAt);
  r.endYear = NumberAt(chars, kEndYearAt);
  r.endHour = NumberAt(chars, kEndHourAt);
  return r;
}

std::optional<DateRange> ParseDateRangeText(std::string_view text) {
  const std::optional<std::string> chars = Utf8ToWindows1251(text);
  if (!chars || chars->size() != kDateRangeChars) return std::nullopt;
  const DateRange r = DateRangeFromText(text);
  // Writing the numbers out again and comparing covers every separator and the fixed minutes and
  // seconds at once: a start of "08:30:00" comes back as "08:00:00" and is refused.
  if (DateRangeText(r) != text) return std::nullopt;
  // After the comparison each field is within 0..99, so the hours need only their upper limit.
  if (!DateValid(r.startDay, r.startMonth, r.startYear) ||
      !DateValid(r.endDay, r.endMonth, r.endYear) || r.startHour > 23 || r.endHour > 23)
    return std::nullopt;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Records

DateRange KeyRecord::dateRange() const {
  // Two packed groups of 21 bits, each with year (7), month (4), day (5) and hour (5), highest
  // bits first. The start runs from the low three bits of byte 5 to the top two of byte 8; bit 5
  // of byte 8 is skipped, and the end fills the rest up to byte 10. The range "с 01.02.10 08:00:00
  // по 28.02.10 18:59:59" is 0 in byte 5, then A2 0A 02 8B 92.
  const auto& b = bytes;
  DateRange r;
  r.startYear = (b[5] & 0x07) << 4 | b[6] >> 4;
  r.startMonth = b[6] & 0x0F;
  r.startDay = b[7] >> 3;
  r.startHour = (b[7] & 0x07) << 2 | b[8] >> 6;
  r.endYear = (b[8] & 0x1F) << 2 | b[9] >> 6;
  r.endMonth = (b[9] >> 2) & 0x0F;
  r.endDay = (b[9] & 0x03) << 3 | b[10] >> 5;
  r.endHour = b[10] & 0x1F;
  return r;
}

void KeyRecord::SetDateRange(const DateRange& r) {
  const auto byte = [](int v) { return static_cast<uint8_t>(v & 0xFF); };
  // Replaces only the low three bits, so flags already set higher in the byte survive. The fields
  // below are joined without masks: a month of 16 would run into the year bits, so the values must
  // be in range beforehand.
  bytes[5] = byte((bytes[5] & 0xF8) | ((r.startYear >> 4) & 0x07));
  bytes[6] = byte(r.startMonth | r.startYear << 4);
  bytes[7] = byte(r.startDay << 3 | r.startHour >> 2);
  bytes[8] = byte(r.startHour << 6 | r.endYear >> 2);
  bytes[9] = byte(r.endYear << 6 | r.endMonth << 2 | r.endDay >> 3);
  bytes[10] = byte(r.endDay << 5 | r.endHour);
}

// Compares only what counts for this record: the date bytes matter only with a date range and byte
// 11 only with a pass limit, so leftovers in unused bytes do not make two records differ.
bool KeyRecord::SameAs(const KeyRecord& old) const {
  const auto& a = bytes;
  const auto& b = old.bytes;
  if (!std::equal(a.begin(), a.begin() + 5, b.begin())) return false;
  if ((a[5] & 0xF0) != (b[5] & 0xF0)) return false;
  if (hasDateRange() &&
      ((a[5] & 0x0F) != (b[5] & 0x0F) || !std::equal(a.begin() + 6, a.begin() + 11, b.begin() + 6)))
    return false;
  if (hasPassLimit() && a[11] != b[11]) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Rows

ShownKey ShowKeyRow(const KeyRecord& record, const KeyGroups& groups) {
  ShownKey shown;
  KeyRow& row = shown.row;
  row.sortValue = record.sortValue();
  row.columns[kColumnKey] = KeyCodeText(record.displayValue());

  const int n = record.groupNumber();
  const bool arm = record.arming();
  const bool disarm = record.disarming();
  int level = kLevelPass;
  bool passDecides = false;  // the group's kind 3 decided the level
  if (n == 0) {
    level = -1;
    // The text for "no level" cannot express this byte, so it travels with the row and
    // EncodeKeyRow puts it back unchanged.
    row.byte4AsRead = record.bytes[4];
  } else if (n == 1) {
    level = kGeneralLevel;
  } else if (n > 5) {
    // No group stands behind a number above 5, so `groups` must not be indexed with it.
    level = kLevelPass;
  } else {
    const uint8_t k = groups.kind(n - kFirstGroupNumber);
    if (!arm && !disarm) {
      // Without either right, a group that is neither entry nor exit shows as plain passage, an
      // arming group included.
      level = k == kGroupEntry ? kLevelEntry : k == kGroupExit ? kLevelExit : kLevelPass;
      passDecides = k == kGroupPass;
    } else if (arm && disarm) {
      level = k == kGroupArmDisarm ? kLevelArmDisarm : kLevelPassArmDisarm;
    } else if (arm) {
      level = k == kGroupArmDisarm ? kLevelArm : k == kGroupPass ? kLevelPassArm : kLevelExitArm;
      passDecides = k == kGroupPass;
    } else {
      level = k == kGroupArmDisarm ? kLevelDisarm
              : k == kGroupPass    ? kLevelPassDisarm
                                   : kLevelEntryDisarm;
      passDecides = k == kGroupPass;
    }
    const int j = n - kFirstGroupNumber;
    // `groups` is read-only here, so a pass group with this bit set is only reported by its index
    // and left to the caller.
    if (passDecides && (groups.bytes[static_cast<size_t>(kKeyGroupBytes * j + 2)] & 0x40) != 0)
      shown.repairGroup = j;
  }
  row.columns[kColumnLevel].assign(level < 0 ? kNoLevelText : kLevels[level].text);
  // A column stays empty when the record lacks the feature, so a pass limit of 0 shows as "0" and
  // remains distinct from no limit.
  if (record.hasDateRange()) row.columns[kColumnDateRange] = DateRangeText(record.dateRange());
  if (record.hasPassLimit()) row.columns[kColumnPasses] = std::to_string(record.passLimit());
  if (record.longOpening()) row.columns[kColumnLong].assign(1, '1');
  return shown;
}

// Can change `groups`, so all rows of one table need the same object, and its final state belongs
// with the records. `createdGroup` tells the caller which group this row had to create.
EncodedKey EncodeKeyRow(const KeyRow& row, KeyGroups& groups) {
  EncodedKey encoded;
  auto& b = encoded.record.bytes;
  const uint32_t display = KeyTextValue(row.columns[kColumnKey]).value_or(0);
  b[0] = static_cast<uint8_t>(display);
  b[1] = static_cast<uint8_t>(display >> 8);
  b[2] = static_cast<uint8_t>(display >> 16);
  b[3] = static_cast<uint8_t>(display >> 24);

  // Must come before Find and Create: it leaves one group per kind and may free the place that
  // Create needs. Repeating it for the next row changes nothing more.
  groups.MarkDuplicateKindsFree();
  const std::string& levelText = row.columns[kColumnLevel];
  const int level = AccessLevelIndex(levelText);
  // A new key's text is not in the level table either, but its byte starts at 0.
  b[4] = levelText == kNoLevelText ? row.byte4AsRead : 0;
  if (level >= 0) {
    const AccessLevel& l = kLevels[level];
    if (l.groupKind >= 0) {
      const auto kind = static_cast<uint8_t>(l.groupKind);
      int j = groups.Find(kind);
      if (j < 0) {
        j = groups.Create(kind);
        encoded.createdGroup = j;
      }
      // When no group matched and none was free, the group number stays 0 and only the right bits
      // are added below.
      if (j >= 0) b[4] = static_cast<uint8_t>(j + kFirstGroupNumber);
    }
    if (level == kGeneralLevel) {
      // The general level sets the whole byte, while the others add their rights to the group
      // number already there.
      b[4] = kGeneralAccess;
    } else {
      b[4] |= l.rightBits;
    }
  }

  b[5] = kAlwaysSet;
  if (!row.columns[kColumnDateRange].empty()) {
    b[5] |= kHasDateRange;
    encoded.record.SetDateRange(DateRangeFromText(row.columns[kColumnDateRange]));
  }
  if (!row.columns[kColumnPasses].empty()) {
    b[11] = PassLimitOf(row.columns[kColumnPasses]);
    // The flag is what marks a limit as present, so a limit of 0 differs from none although byte
    // 11 is 0 in both.
    b[5] |= kHasPassLimit;
  }
  if (!row.columns[kColumnLong].empty()) b[5] |= kLongOpening;
  return encoded;
}

// The new-key text has no entry in the level table, so until a level is chosen the key encodes
// with neither group nor rights.
KeyRow NewKeyRow(uint32_t sortValue) {
  KeyRow row;
  row.sortValue = sortValue;
  row.columns[kColumnKey] = KeyCodeText(ByteReversed(sortValue));
  row.columns[kColumnLevel] = std::string(kNewKeyText);
  return row;
}

}  // namespace tvm
