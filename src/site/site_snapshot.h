// A site backup in memory: per device found on the bus, its address, its type and the raw copies
// of what the program reads from it (memory images, the key table). The folder (site_folder.h)
// is written from a snapshot and read back into one; the decoder (site_decode.h) turns a device
// into the dialogs' words and the difference (site_diff.h) compares two snapshots.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key_record.h"

namespace tvm::site {

// The format version written into site.json; a folder of another version is refused.
inline constexpr int kFormatVersion = 1;

// Z90: ParamMemory 0..1023, of which the bytes of its HEX file are kept (0..540, 574..767 and
// the reaction program 768.. as long as byte 574 says); the rest is 0.
inline constexpr int32_t kZ90MemorySize = 1024;
// GSM module: its memory 0..5732, of which the ranges of its HEX file are kept (0..2879,
// 3670..3957, 5467..5482, 5593..5732); the rest is 0.
inline constexpr int32_t kGsmMemorySize = 5733;
// Z7100: ParamMemory 0..175 (16..175 kept: sensor types, sensor groups, group types).
inline constexpr int32_t kZ7100MemorySize = 176;
inline constexpr int32_t kZ7100ZoneStart = 16;
// Z7200: ParamMemory 0..207 (48..207 kept).
inline constexpr int32_t kZ7200MemorySize = 208;
inline constexpr int32_t kZ7200ZoneStart = 48;
// PU70: the group name table is ExtMemory 0.. as far as its end (RegMemory 14..16) says (whole
// records, below kPu70TableLimit); the settings are RegMemory 8..9.
inline constexpr int32_t kPu70TableLimit = 0x30000;

struct SiteDevice {
  uint8_t address = 0;
  uint8_t type = 0;  // the bus type code: kTypeZ90, kTypeGsm, kTypePu70, kTypeZ7100, kTypeZ7200
  // Z90, GSM, Z7100, Z7200: the memory described above, byte i at device address i.
  // PU70: the group name table, ExtMemory 0.. (whole 22-byte records only).
  std::vector<uint8_t> memory;
  // Z90: the key table as the key dialog lists it, in ascending order of the keys' sort values.
  std::vector<KeyRow> keys;
  // PU70: RegMemory 8..9 (flags, minutes) and 14..16 (the group name table's end).
  std::array<uint8_t, 2> consoleSettings{};
  std::array<uint8_t, 3> groupNamesEnd{};
};

struct SiteSnapshot {
  std::string program;  // program name and version
  std::string created;  // YYYY-MM-DDTHH:MM:SS, local time
  std::string port;     // the bus: a device path, "demo" or a scene file's path
  std::string note;
  std::vector<SiteDevice> devices;  // in address order

  const SiteDevice* Find(uint8_t address) const;
};

// "Z90", "GSM", "PU70", "Z7100", "Z7200"; empty for a type that is not backed up.
std::string_view SiteTypeName(uint8_t type);
// The type code of such a name; 0 when there is none.
uint8_t SiteTypeOfName(std::string_view name);
// Whether a device of this type is backed up.
inline bool BackedUp(uint8_t type) { return !SiteTypeName(type).empty(); }

// The files of a device, in the order site.json lists them: "05-z90.hex", "05-z90-keys.txt",
// "05-z90.json" (the address in decimal with at least two digits, '-', the lower-case type).
std::vector<std::string> DeviceFileNames(uint8_t address, uint8_t type);

// The memory kept for a Z90 and a GSM module: what the bus read gave, with every byte outside
// the ranges of its HEX file set to 0 (so that a snapshot read back from a folder equals the one
// it was written from).
void KeepHexRanges(SiteDevice& device);

}  // namespace tvm::site
