/*
 * Finds a snapshot's device by address, turns bus types into names and file names, and trims a
 * memory image to the ranges its HEX file holds. The type name decides what belongs to a backup: a
 * type with an empty name is not backed up and gets no files. SiteReader trims each device as it
 * finishes with it.
 */
#include "site/site_snapshot.h"

#include <algorithm>
#include <cstdio>

#include "config/memory_image_flow.h"
#include "link/bus_vocabulary.h"

namespace tvm::site {

const SiteDevice* SiteSnapshot::Find(uint8_t address) const {
  for (const SiteDevice& d : devices)
    if (d.address == address) return &d;
  return nullptr;
}

std::string_view SiteTypeName(uint8_t type) { return DeviceTypeName(type); }

uint8_t SiteTypeOfName(std::string_view name) { return DeviceTypeFromName(name); }

std::vector<std::string> DeviceFileNames(uint8_t address, uint8_t type) {
  char number[8];
  std::snprintf(number, sizeof number, "%02u", static_cast<unsigned>(address));
  std::string base = std::string(number) + "-";
  // Lowers ASCII capitals only, whatever the locale: 'Z' (90) becomes 'z' (122), digits stay.
  for (char c : SiteTypeName(type)) base += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  switch (type) {
    case kTypeZ90:
      return {base + ".hex", base + "-keys.txt", base + ".json"};
    case kTypeGsm:
    case kTypePu70:
      return {base + ".hex", base + ".json"};
    case kTypeZ7100:
    case kTypeZ7200:
      return {base + ".json"};
    default:
      return {};
  }
}

void KeepHexRanges(SiteDevice& device) {
  if (device.type != kTypeZ90 && device.type != kTypeGsm) return;
  const int32_t size = device.type == kTypeZ90 ? kZ90MemorySize : kGsmMemorySize;
  // A shorter image is padded with zeros, so the loops below may index up to `size`.
  device.memory.resize(static_cast<size_t>(size));
  // The ranges are those of the HEX file; the reaction program's end comes from byte 574.
  static thread_local std::array<uint8_t, kImageBufferSize> scratch{};
  std::copy(device.memory.begin(), device.memory.end(), scratch.begin());
  const std::vector<ImageRange> ranges = HexFileRanges(
      device.type == kTypeZ90 ? ImageDevice::kZ90 : ImageDevice::kGsm, ConstImageSpan(scratch));
  std::vector<uint8_t> kept(device.memory.size(), 0);
  for (const ImageRange& r : ranges)
    for (int32_t a = r.start; a < r.end && a < size; ++a)
      kept[static_cast<size_t>(a)] = device.memory[a];
  // The buffer is reused by the next call on this thread: after a GSM image of 5733 bytes, a Z90's
  // 1024 would otherwise be followed by old data.
  std::fill(scratch.begin(), scratch.begin() + size, 0);
  device.memory = std::move(kept);
}

}  // namespace tvm::site
