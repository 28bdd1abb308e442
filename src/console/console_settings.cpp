/*
 * Decodes the raw bytes of a PU70 and edits its switch bits, without touching the bus.
 * GroupTableReadEnd turns a decoded table end into a length of whole records; DecodeGroupNames
 * cuts bytes of that length into records and has DecodeGroupName turn each name into UTF-8.
 */
#include "console/console_settings.h"

#include <algorithm>

#include "base/windows1251.h"
#include "link/bus_vocabulary.h"

namespace tvm {

void ConsoleSettings::SetSwitch(const ConsoleSwitch& s, bool on) {
  // Starts from the switch bits alone: with flags 0xFF, turning bit 0x01 off gives 0x8E, not 0xFE.
  flags = static_cast<uint8_t>(SwitchBits() & ~s.bit);
  if (on) flags |= s.bit;
}

uint8_t ConsoleSettings::SwitchBits() const {
  uint8_t bits = 0;
  for (const ConsoleSwitch& s : kConsoleSwitches) bits |= flags & s.bit;
  return bits;
}

uint32_t DecodeGroupNamesEnd(std::span<const uint8_t, kGroupNamesEndSize> bytes) {
  return bytes[0] | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16;
}

int32_t GroupTableReadEnd(uint32_t groupNamesEnd, int32_t bufferSize) {
  // Clamped before the division, so the result never exceeds the buffer; `bufferSize` must not be
  // negative.
  const uint32_t inside = std::min<uint32_t>(groupNamesEnd, static_cast<uint32_t>(bufferSize));
  return static_cast<int32_t>(inside / kGroupNameRecordSize * kGroupNameRecordSize);
}

std::string DecodeGroupName(std::span<const uint8_t> field) {
  const size_t size = std::min<size_t>(field.size(), kGroupNameSize);
  std::string out;
  for (size_t i = 0; i < size && field[i] != 0; ++i) {
    const char byte = static_cast<char>(field[i]);
    // Converted one byte at a time, so a byte without a character replaces only itself.
    if (auto utf8 = Windows1251ToUtf8(std::string_view(&byte, 1)))
      out += *utf8;
    else
      out += "\xEF\xBF\xBD";
  }
  return out;
}

std::vector<GroupNameRecord> DecodeGroupNames(std::span<const uint8_t> table) {
  std::vector<GroupNameRecord> records;
  for (size_t at = 0; at + kGroupNameRecordSize <= table.size(); at += kGroupNameRecordSize)
    records.push_back(
        {table[at], table[at + 1], DecodeGroupName(table.subspan(at + 2, kGroupNameSize))});
  return records;
}

bool HasConsoleGroups(uint8_t deviceType) {
  return deviceType == kTypeZ7100 || deviceType == kTypeZ7200;
}

}  // namespace tvm
