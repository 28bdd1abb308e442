// The difference of two site snapshots (the older one first) in the dialogs' words: per device,
// per area, per item what was and what is; devices added or missing; and bytes of a device's
// memory that no area shows, by their range. A data structure a window's tree shows as it is,
// and the text and JSON forms of the `diff` command.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "site/site_decode.h"
#include "site/site_snapshot.h"

namespace tvm::site {

struct FieldChange {
  std::string field;               // empty: the item's one value
  std::optional<std::string> was;  // none: the item is new
  std::optional<std::string> is;   // none: the item is gone
};

struct ItemDiff {
  enum class Kind { kChanged, kAdded, kRemoved, kBytes };
  Kind kind = Kind::kChanged;
  std::string item;                 // kBytes: "ParamMemory 541..573"
  std::vector<FieldChange> fields;  // kBytes: one, with the bytes of the range as hex
  int bytes = 0;                    // kBytes: how many bytes of the range differ
  std::string word;                 // kAdded / kRemoved: "добавлен", "удалена"
};

struct AreaDiff {
  std::string area;
  std::vector<ItemDiff> items;
};

struct DeviceDiff {
  enum class Kind { kChanged, kAdded, kMissing };
  Kind kind = Kind::kChanged;
  uint8_t address = 0;
  uint8_t type = 0;
  std::string label;  // "05(0x05) Контроллер Z90"
  std::vector<AreaDiff> areas;
};

struct SiteDiff {
  std::vector<DeviceDiff> devices;  // in address order; only devices that differ
  bool empty() const { return devices.empty(); }
};

// `a` is the older state, `b` the newer one. A device whose type differs at the same address
// is one missing and one added. `currentYear`: the year date timers are shown in.
SiteDiff DiffSnapshots(const SiteSnapshot& a, const SiteSnapshot& b, int currentYear);
// One device against another of the same type (restore --to compares a backup's device with
// another address's).
DeviceDiff DiffDevices(const SiteDevice& a, const SiteDevice& b, int currentYear);

// One line per difference: "05(0x05) Контроллер Z90: Таймер2: 31.12.2026 23:30 → 31.12.2026
// 22:00", "...: ключ 559808522(0x215e00a): уровень доступа «Проход через дверь» → «Генеральный»",
// "...: реакция «СРАБОТАЛ ТАЙМЕР 1» удалена", "...: ParamMemory 541..573: 3 байта". A value with
// a letter in it is shown in «».
std::string DiffText(const SiteDiff& diff);
std::string DeviceDiffText(const DeviceDiff& device);
// The lines of DiffText for one item without the device's label in front ("Таймер2: 31.12.2026
// 23:30 → 31.12.2026 22:00"), as a window's tree shows them under the device and the area.
std::vector<std::string> ItemDiffLines(const ItemDiff& item);
// A device added or missing whole: "устройство добавлено", "устройства нет"; empty otherwise.
std::string DeviceHeadText(const DeviceDiff& device);
// An array of {"device", "address", "area", "item", "field", "old", "new"} (old or new null when
// the item or the device is not there).
nlohmann::ordered_json DiffJson(const SiteDiff& diff);

// "1 байт", "3 байта", "5 байтов".
std::string BytesText(int n);

}  // namespace tvm::site
