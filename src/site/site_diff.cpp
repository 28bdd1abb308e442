/*
 * Compares two site snapshots and renders the result as text lines or JSON. DiffSnapshots pairs
 * devices by address and hands pairs of equal type to DiffDevices, which decodes both sides and
 * lets DiffArea match areas and items by name. DiffBytes runs after that, since it needs the named
 * changes already found to decide which differing memory bytes still have to be reported as raw
 * ranges. The outcome is a plain SiteDiff tree that DiffText and DiffJson walk without looking at
 * the snapshots again.
 */
#include "site/site_diff.h"

#include <algorithm>
#include <map>
#include <span>
#include <unordered_map>

#include "automation/automation_report.h"

namespace tvm::site {

namespace {

using json = nlohmann::ordered_json;

// Differing bytes closer than this are named as one range.
constexpr int32_t kRangeGap = 16;

// Scans bytes without decoding UTF-8: continuation bytes lie in 0x80..0xBF, so they match neither
// the Latin ranges nor the Cyrillic lead bytes.
bool HasLetter(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    // Cyrillic letters: U+0400..U+04FF, lead bytes 0xD0..0xD3.
    if (c >= 0xD0 && c <= 0xD3) return true;
  }
  return false;
}

// Quotes set words apart from the text around them, and an empty value shows as «» instead of
// vanishing from the line. A date such as 31.12.2026 23:30 has no letter and stays bare.
std::string Shown(const std::string& value) {
  return HasLetter(value) || value.empty() ? "«" + value + "»" : value;
}

const DecodedField* FindField(const DecodedItem& item, const std::string& name) {
  for (const DecodedField& f : item.fields)
    if (f.name == name) return &f;
  return nullptr;
}

// Fills just one side of each change: `is` for an added item, `was` for a removed one. DiffJson
// relies on this when it dereferences that side without a check.
std::vector<FieldChange> AllFields(const DecodedItem& item, bool added) {
  std::vector<FieldChange> fields;
  for (const DecodedField& f : item.fields) {
    FieldChange c{f.name, std::nullopt, std::nullopt};
    (added ? c.is : c.was) = f.value;
    fields.push_back(std::move(c));
  }
  return fields;
}

// Items are matched by name, so a mere change of their order is no difference. Removed and changed
// items keep the older area's order, and added ones follow. A null `b` means the newer device has
// no such area: every item of `a` comes out as removed.
AreaDiff DiffArea(const DecodedArea& a, const DecodedArea* b) {
  AreaDiff out{a.name, {}};
  static const DecodedArea kEmpty;
  const DecodedArea& other = b != nullptr ? *b : kEmpty;
  std::unordered_map<std::string, const DecodedItem*> newer;
  for (const DecodedItem& item : other.items) newer[item.name] = &item;
  std::unordered_map<std::string, bool> older;
  for (const DecodedItem& item : a.items) {
    older[item.name] = true;
    const auto it = newer.find(item.name);
    if (it == newer.end()) {
      out.items.push_back(
          {ItemDiff::Kind::kRemoved, item.name, AllFields(item, false), 0, a.removed});
      continue;
    }
    ItemDiff change{ItemDiff::Kind::kChanged, item.name, {}, 0, {}};
    for (const DecodedField& f : item.fields) {
      const DecodedField* g = FindField(*it->second, f.name);
      if (g == nullptr) {
        change.fields.push_back({f.name, f.value, std::nullopt});
      } else if (g->value != f.value) {
        change.fields.push_back({f.name, f.value, g->value});
      }
    }
    for (const DecodedField& g : it->second->fields)
      if (FindField(item, g.name) == nullptr)
        change.fields.push_back({g.name, std::nullopt, g.value});
    if (!change.fields.empty()) out.items.push_back(std::move(change));
  }
  for (const DecodedItem& item : other.items)
    if (!older.count(item.name))
      out.items.push_back({ItemDiff::Kind::kAdded, item.name, AllFields(item, true), 0,
                           b != nullptr ? b->added : a.added});
  return out;
}

bool Covers(const DecodedArea& area, int32_t at) {
  for (const ByteRange& r : area.covers)
    if (at >= r.start && at < r.end) return true;
  return false;
}

// Bytes that differ where no area with a named change shows them, as ranges.
void DiffBytes(const SiteDevice& a, const SiteDevice& b, const DecodedDevice& da,
               std::vector<AreaDiff>& areas) {
  // Goes up to the longer memory, so bytes that only one side has are compared too; there the
  // other side reads as -1, which differs from any byte value, 0 included.
  const size_t size = std::max(a.memory.size(), b.memory.size());
  auto at = [](const std::vector<uint8_t>& m, size_t i) -> int { return i < m.size() ? m[i] : -1; };
  // The area (index into da.areas, or -1) that shows each byte, and whether it named a change.
  auto owner = [&](int32_t address) {
    for (size_t k = 0; k < da.areas.size(); ++k)
      if (Covers(da.areas[k], address)) return static_cast<int>(k);
    return -1;
  };
  auto named = [&](int k) {
    for (const AreaDiff& d : areas)
      if (d.area == da.areas[static_cast<size_t>(k)].name && !d.items.empty()) return true;
    return false;
  };
  struct Run {
    int owner;
    int32_t first, last;
    int count;
  };
  // Runs are gathered completely before an item is appended to `areas`. Appending at once would
  // make `named` true for the area just reported, and its later differing bytes would be dropped.
  std::vector<Run> runs;
  for (size_t i = 0; i < size; ++i) {
    if (at(a.memory, i) == at(b.memory, i)) continue;
    const int32_t address = static_cast<int32_t>(i);
    const int k = owner(address);
    if (k >= 0 && named(k)) continue;
    // Extends only the latest run, and only for the same owner. If bytes 40 and 42 differ, the
    // distance is 2, giving one run 40..42 with count 2; a distance of 17 starts a new run. Equal
    // bytes in between widen the range but are not counted.
    if (!runs.empty() && runs.back().owner == k && address - runs.back().last <= kRangeGap) {
      runs.back().last = address;
      ++runs.back().count;
    } else {
      runs.push_back({k, address, address, 1});
    }
  }
  // Hex of the inclusive range, cut where this memory ends; none if the memory ends before the
  // range starts.
  auto hex = [](const std::vector<uint8_t>& m, int32_t first,
                int32_t last) -> std::optional<std::string> {
    if (static_cast<size_t>(first) >= m.size()) return std::nullopt;
    const size_t end = std::min(m.size(), static_cast<size_t>(last) + 1);
    return HexBytes(std::span<const uint8_t>(m.data() + first, end - static_cast<size_t>(first)));
  };
  for (const Run& r : runs) {
    const std::string areaName =
        r.owner >= 0 ? da.areas[static_cast<size_t>(r.owner)].name : "Память";
    auto it = std::find_if(areas.begin(), areas.end(),
                           [&](const AreaDiff& d) { return d.area == areaName; });
    if (it == areas.end()) {
      areas.push_back({areaName, {}});
      it = areas.end() - 1;
    }
    ItemDiff item{ItemDiff::Kind::kBytes,
                  da.space + " " + std::to_string(r.first) + ".." + std::to_string(r.last),
                  {{"", hex(a.memory, r.first, r.last), hex(b.memory, r.first, r.last)}},
                  r.count,
                  {}};
    it->items.push_back(std::move(item));
  }
}

}  // namespace

// Russian plural forms: the last digit decides, except that 11..14 take the form of 5. So 21 gives
// «байт» and 33 «байта», but 12 and 112 give «байтов», as the exception tests n % 100.
std::string BytesText(int n) {
  const int tens = n % 100;
  const int units = n % 10;
  if (tens >= 11 && tens <= 14) return std::to_string(n) + " байтов";
  if (units == 1) return std::to_string(n) + " байт";
  if (units >= 2 && units <= 4) return std::to_string(n) + " байта";
  return std::to_string(n) + " байтов";
}

// Address, type and label come from `b`, so a comparison of two addresses names the newer device.
// Both sides are decoded with the same year; otherwise equal timer bytes could read as different
// dates.
DeviceDiff DiffDevices(const SiteDevice& a, const SiteDevice& b, int currentYear) {
  const DecodedDevice da = DecodeDevice(a, currentYear);
  const DecodedDevice db = DecodeDevice(b, currentYear);
  DeviceDiff out{DeviceDiff::Kind::kChanged, b.address, b.type, db.label, {}};
  for (const DecodedArea& area : da.areas) {
    if (area.summary) continue;
    const auto it = std::find_if(db.areas.begin(), db.areas.end(),
                                 [&](const DecodedArea& x) { return x.name == area.name; });
    AreaDiff d = DiffArea(area, it != db.areas.end() ? &*it : nullptr);
    if (!d.items.empty()) out.areas.push_back(std::move(d));
  }
  for (const DecodedArea& area : db.areas) {
    if (area.summary) continue;
    const bool known = std::any_of(da.areas.begin(), da.areas.end(),
                                   [&](const DecodedArea& x) { return x.name == area.name; });
    if (known) continue;
    // An area only the newer device has is compared with a copy of itself without items, so each
    // of its items comes out as added, with the area's own word.
    DecodedArea empty = area;
    empty.items.clear();
    AreaDiff d = DiffArea(empty, &area);
    if (!d.items.empty()) out.areas.push_back(std::move(d));
  }
  // Must follow both loops: an area missing from `out.areas` at this point counts as unnamed, and
  // its differing bytes would be listed again as raw ranges.
  DiffBytes(a, b, da, out.areas);
  // A PU70's register bytes are all shown by its settings and its group names.
  return out;
}

SiteDiff DiffSnapshots(const SiteSnapshot& a, const SiteSnapshot& b, int currentYear) {
  SiteDiff out;
  // The ordered map gives the devices in address order. A side with no device at an address stays
  // null; the pointers lead into `a` and `b`.
  std::map<uint8_t, std::pair<const SiteDevice*, const SiteDevice*>> byAddress;
  for (const SiteDevice& d : a.devices) byAddress[d.address].first = &d;
  for (const SiteDevice& d : b.devices) byAddress[d.address].second = &d;
  for (const auto& [address, pair] : byAddress) {
    const auto [older, newer] = pair;
    if (older != nullptr && newer != nullptr && older->type == newer->type) {
      DeviceDiff d = DiffDevices(*older, *newer, currentYear);
      if (!d.areas.empty()) out.devices.push_back(std::move(d));
      continue;
    }
    // Reached when one side is absent or the types differ. In the second case both blocks run, so
    // the address yields a missing device followed by an added one.
    if (older != nullptr)
      out.devices.push_back({DeviceDiff::Kind::kMissing,
                             address,
                             older->type,
                             DeviceLabel(address, older->type),
                             {}});
    if (newer != nullptr)
      out.devices.push_back(
          {DeviceDiff::Kind::kAdded, address, newer->type, DeviceLabel(address, newer->type), {}});
  }
  return out;
}

std::vector<std::string> ItemDiffLines(const ItemDiff& item) {
  std::vector<std::string> lines;
  switch (item.kind) {
    case ItemDiff::Kind::kBytes:
      lines.push_back(item.item + ": " + BytesText(item.bytes));
      break;
    case ItemDiff::Kind::kRemoved:
      lines.push_back(item.item + " " + item.word);
      break;
    case ItemDiff::Kind::kAdded: {
      std::string values;
      for (const FieldChange& f : item.fields)
        values += (values.empty() ? "" : ", ") + (f.field.empty() ? "" : f.field + " ") +
                  Shown(f.is.value_or(""));
      lines.push_back(item.item + " " + item.word + (values.empty() ? "" : ": " + values));
      break;
    }
    // An absent side reads нет without quotes, which keeps it apart from an empty value, shown as
    // «», and from a value that is itself this word.
    case ItemDiff::Kind::kChanged:
      for (const FieldChange& f : item.fields)
        lines.push_back(item.item + ": " + (f.field.empty() ? "" : f.field + " ") +
                        (f.was ? Shown(*f.was) : "нет") + " → " + (f.is ? Shown(*f.is) : "нет"));
      break;
  }
  return lines;
}

std::string DeviceHeadText(const DeviceDiff& d) {
  if (d.kind == DeviceDiff::Kind::kAdded) return "устройство добавлено";
  if (d.kind == DeviceDiff::Kind::kMissing) return "устройства нет";
  return {};
}

std::string DeviceDiffText(const DeviceDiff& d) {
  if (d.kind != DeviceDiff::Kind::kChanged) return d.label + ": " + DeviceHeadText(d) + "\n";
  std::string out;
  for (const AreaDiff& area : d.areas)
    for (const ItemDiff& item : area.items)
      for (const std::string& line : ItemDiffLines(item)) out += d.label + ": " + line + "\n";
  return out;
}

std::string DiffText(const SiteDiff& diff) {
  std::string out;
  for (const DeviceDiff& d : diff.devices) out += DeviceDiffText(d);
  return out;
}

json DiffJson(const SiteDiff& diff) {
  json list = json::array();
  auto value = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  for (const DeviceDiff& d : diff.devices) {
    if (d.kind != DeviceDiff::Kind::kChanged) {
      // A device added or missing whole has no item to name, so its type name stands in `old` or
      // `new`.
      const bool added = d.kind == DeviceDiff::Kind::kAdded;
      list.push_back({{"device", d.label},
                      {"address", d.address},
                      {"area", nullptr},
                      {"item", nullptr},
                      {"field", nullptr},
                      {"old", added ? json(nullptr) : json(std::string(SiteTypeName(d.type)))},
                      {"new", added ? json(std::string(SiteTypeName(d.type))) : json(nullptr)}});
      continue;
    }
    for (const AreaDiff& area : d.areas)
      for (const ItemDiff& item : area.items) {
        // An item added or removed whole is one object with every field in it.
        if (item.kind == ItemDiff::Kind::kAdded || item.kind == ItemDiff::Kind::kRemoved) {
          json fields = json::object();
          for (const FieldChange& f : item.fields)
            fields[f.field.empty() ? "value" : f.field] =
                item.kind == ItemDiff::Kind::kAdded ? *f.is : *f.was;
          const bool added = item.kind == ItemDiff::Kind::kAdded;
          list.push_back({{"device", d.label},
                          {"address", d.address},
                          {"area", area.area},
                          {"item", item.item},
                          {"field", nullptr},
                          {"old", added ? json(nullptr) : fields},
                          {"new", added ? fields : json(nullptr)}});
          continue;
        }
        // Changed and byte items give one object per field. `bytes` counts the differing bytes and
        // can be smaller than the range: 2 where only 40 and 42 differ within 40..42.
        for (const FieldChange& f : item.fields) {
          json entry = {{"device", d.label},
                        {"address", d.address},
                        {"area", area.area},
                        {"item", item.item},
                        {"field", f.field.empty() ? json(nullptr) : json(f.field)},
                        {"old", value(f.was)},
                        {"new", value(f.is)}};
          if (item.kind == ItemDiff::Kind::kBytes) entry["bytes"] = item.bytes;
          list.push_back(std::move(entry));
        }
      }
  }
  return list;
}

}  // namespace tvm::site
