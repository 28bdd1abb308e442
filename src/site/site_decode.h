// A device of a site backup in the dialogs' words: areas (timers, reactions, keys, SMS texts,
// ...), each a list of named items with their fields. The .json file of a device is this
// document; the difference of two backups compares it item by item. Every area says which
// bytes of the device's memory it shows, so that a difference in bytes no area shows is still
// named (as "ParamMemory 541..573: 3 байта").
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "site/site_snapshot.h"

namespace tvm::site {

struct DecodedField {
  std::string name;  // empty: the item's one value
  std::string value;
  friend bool operator==(const DecodedField&, const DecodedField&) = default;
};

struct DecodedItem {
  std::string name;  // unique within its area: "Таймер2", "ключ 559808522(0x215e00a)"
  std::vector<DecodedField> fields;
};

// Device addresses [start, end) of the device's memory (DecodedDevice::space).
struct ByteRange {
  int32_t start = 0;
  int32_t end = 0;
};

struct DecodedArea {
  std::string name;   // "Таймеры"
  std::string added;  // the word after an item that is new: "добавлен", "добавлена"
  std::string removed;  // "удалён", "удалена"
  std::vector<DecodedItem> items;
  std::vector<ByteRange> covers;  // the bytes the items show
  // A summary of other areas (the key groups, counted from the keys): in the .json file, but
  // not compared, as its changes are those of the area it sums up.
  bool summary = false;
};

struct DecodedDevice {
  uint8_t address = 0;
  uint8_t type = 0;
  std::string label;  // "05(0x05) Контроллер Z90"
  std::string space;  // the memory space the byte ranges name: "ParamMemory", "ExtMemory"
  std::vector<DecodedArea> areas;
};

// "05(0x05) Контроллер Z90", "12(0x0C) GSM модуль".
std::string DeviceLabel(uint8_t address, uint8_t type);

// `currentYear` is the year a date timer is shown in (a timer stores the last digit of its year).
DecodedDevice DecodeDevice(const SiteDevice& device, int currentYear);

// The device's .json file: {"address", "type", "areas": [{"area", "items": [{"item", "value"} or
// {"item", "fields": {...}}]}]}; a zone controller's also holds its ParamMemory bytes
// ("param_memory": {"start", "bytes"}), from which it is read back.
nlohmann::ordered_json DeviceJson(const SiteDevice& device, int currentYear);

// Reads a zone controller's memory back from its .json file (the "param_memory" bytes); false
// with `problem` set when the file is not such a document.
bool ZoneMemoryFromJson(const std::string& text, SiteDevice& device, std::string& problem);

}  // namespace tvm::site
