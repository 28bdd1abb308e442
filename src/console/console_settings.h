// What a PU70 console holds that this program touches: its two setting bytes (`ConsoleSettings`:
// five switches and a delay in minutes), the end of its group name table (`GroupNamesEnd`) and
// the table itself, `GroupNameRecord`s of 22 bytes in its ExtMemory from address 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvm {

// RegMemory: flags, minutes.
inline constexpr int32_t kConsoleSettingsAt = 8;
inline constexpr int kConsoleSettingsSize = 2;
// RegMemory: the table end, 24-bit, least significant byte first.
inline constexpr int32_t kGroupNamesEndAt = 14;
inline constexpr int kGroupNamesEndSize = 3;
inline constexpr int kGroupNameRecordSize = 22;
inline constexpr int kGroupNameSize = 20;

// One switch of the flags byte: its check box in the console dialog, its bit, its text and its key
// in the JSON of `show console`.
struct ConsoleSwitch {
  int control;
  uint8_t bit;
  std::string_view text;
  std::string_view key;
};
inline constexpr std::array<ConsoleSwitch, 5> kConsoleSwitches = {{
    {4098, 0x01, "Отключить звуковую индикацию", "no_sound"},
    {4106, 0x02, "Отключить активный режим", "no_active_mode"},
    {4099, 0x04, "Шеснадцатеичные адреса при индикации", "hex_addresses"},
    {4100, 0x08, "Фиксировать срабатывания ИП", "latch_power_supply"},
    {4101, 0x80, "Разрешить индикацию скрытого вызова", "hidden_call"},
}};
inline constexpr std::string_view kConsoleMinutesText =
    "Время до начала индикации о неохраняемых пожарных группах в минутах";

struct ConsoleSettings {
  uint8_t flags = 0;
  uint8_t minutes = 5;

  bool Switch(const ConsoleSwitch& s) const { return (flags & s.bit) != 0; }
  // Only the five switch bits survive: bits 4..6 are written as 0.
  void SetSwitch(const ConsoleSwitch& s, bool on);
  uint8_t SwitchBits() const;

  std::array<uint8_t, kConsoleSettingsSize> Bytes() const { return {flags, minutes}; }
  static ConsoleSettings FromBytes(std::span<const uint8_t, kConsoleSettingsSize> bytes) {
    return {bytes[0], bytes[1]};
  }
  friend bool operator==(const ConsoleSettings&, const ConsoleSettings&) = default;
};
// "Default": flags 0, minutes 5.
inline constexpr ConsoleSettings kDefaultConsoleSettings{0, 5};

uint32_t DecodeGroupNamesEnd(std::span<const uint8_t, kGroupNamesEndSize> bytes);

// How much of the table is read for a `GroupNamesEnd`: the whole records that lie inside a
// buffer of `bufferSize` bytes; a partial last record and anything past the buffer are left out.
int32_t GroupTableReadEnd(uint32_t groupNamesEnd, int32_t bufferSize);

struct GroupNameRecord {
  uint8_t controller = 0;  // bus address of the controller that owns the group
  uint8_t group = 0;
  std::string name;  // UTF-8
  friend bool operator==(const GroupNameRecord&, const GroupNameRecord&) = default;
};

// A name field: Windows-1251 up to the first NUL or the end of the 20 bytes. A byte without a
// character in the code page (0x98) shows as U+FFFD.
std::string DecodeGroupName(std::span<const uint8_t> field);
// The whole records of `table`.
std::vector<GroupNameRecord> DecodeGroupNames(std::span<const uint8_t> table);

// Controllers whose groups the console shows: the Z7100 and Z7200 (device types 38 and 40).
bool HasConsoleGroups(uint8_t deviceType);

}  // namespace tvm
