// What the program knows of each bus address.
#pragma once

#include <array>
#include <cstdint>

#include "link/bus_vocabulary.h"

namespace tvm {

inline constexpr uint8_t kPresenceFresh = 3;
// A status no answer can bring (a Z90's status word has 24 bits): the next answer is a change.
inline constexpr uint32_t kStatusUnknown = 0xFFFFFFFFu;

struct DeviceEntry {
  uint8_t type = kTypeNone;
  uint8_t presence = kPresenceFresh;  // countdown: 3 after a good reply, 0 = absent
  uint32_t status = 0;                // Z90: 24-bit status word; Z7100/Z7200: poll status byte
  bool statusAnswered = false;        // Z90: a status request has been answered
};

struct DeviceTable {
  std::array<DeviceEntry, 256> entries{};

  DeviceEntry& operator[](int address) { return entries[address & 0xFF]; }
  const DeviceEntry& operator[](int address) const { return entries[address & 0xFF]; }
  void Reset() { entries.fill(DeviceEntry{}); }
};

}  // namespace tvm
