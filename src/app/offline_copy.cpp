/*
 * Converts device backups to simulator models and back, and uses this to let a saved site be
 * worked on as if it were a live bus. A copy is opened from its folder, Populate puts a model for
 * each supported device on a virtual bus, and Finish reads the models back and writes the folder
 * if something differs. Finish compares with what the models held right after loading, so Populate
 * must run first and the bus must still hold the models. The same conversion makes backups of new
 * devices from fresh models.
 */
#include "app/offline_copy.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "base/messages.h"
#include "config/memory_image_flow.h"
#include "console/console_settings.h"
#include "keys/key_file.h"
#include "keys/key_record.h"
#include "link/bus_vocabulary.h"
#include "sim/models/z90_model.h"
#include "site/site_folder.h"

namespace tvm {

namespace {

using site::SiteDevice;
using sim::Space;

// A PU70's group name table is kept below the register bytes of its HEX file (0x30000).
constexpr int32_t kPu70TableLimit = 0x30000;
constexpr uint32_t kZ90KeyGroupsAt = sim::Z90Model::kKeyGroupsAt;

// A view of start..end, end exclusive, cut to the memory's length: 80..120 of a 100-byte memory
// gives 20 bytes, and a start at or past the end gives none. It points into `memory`, which must
// outlive it.
std::span<const uint8_t> Bytes(const std::vector<uint8_t>& memory, int32_t start, int32_t end) {
  end = std::min<int32_t>(end, static_cast<int32_t>(memory.size()));
  if (start >= end) return {};
  return std::span<const uint8_t>(memory.data() + start, static_cast<size_t>(end - start));
}

// Clamps as Bytes does, but returns bytes of its own, so the result stays valid when the model
// changes.
std::vector<uint8_t> Copy(const sim::SimModel& model, Space space, int32_t start, int32_t end) {
  const std::vector<uint8_t>& memory = model.memory(space);
  end = std::min<int32_t>(end, static_cast<int32_t>(memory.size()));
  if (start >= end) return {};
  return {memory.begin() + start, memory.begin() + end};
}

// The ranges of a Z90's or a GSM module's HEX file for the memory a backup keeps.
std::vector<ImageRange> HexRanges(const SiteDevice& device) {
  // Value-initialised, so addresses past a shorter memory read as 0. The memory must not be longer
  // than this buffer, as the copy goes by the memory's length.
  auto image = std::make_unique<std::array<uint8_t, kImageBufferSize>>();
  std::copy(device.memory.begin(), device.memory.end(), image->begin());
  return HexFileRanges(device.type == kTypeZ90 ? ImageDevice::kZ90 : ImageDevice::kGsm,
                       ConstImageSpan(*image));
}

// Types other than Z7200 get the Z7100 value; the callers pass just these two.
int32_t ZoneStart(uint8_t type) {
  return type == kTypeZ7200 ? site::kZ7200ZoneStart : site::kZ7100ZoneStart;
}
// Used as the exclusive end address counted from 0, not as a length counted from ZoneStart.
int32_t ZoneSize(uint8_t type) {
  return type == kTypeZ7200 ? site::kZ7200MemorySize : site::kZ7100MemorySize;
}

// The key table as a save to a controller with these groups leaves it: each row's record, and
// the group records the rows need created in `groups` in the order the save creates them.
std::vector<std::array<uint8_t, kKeyRecordBytes>> KeyRecordsOf(const std::vector<KeyRow>& rows,
                                                               KeyGroups& groups) {
  // Encoding can add group records, so the row order decides where they land. Sorting a copy first
  // makes the result independent of the order in which the backup lists its rows.
  std::vector<KeyRow> sorted = rows;
  SortKeyRows(sorted);
  std::vector<std::array<uint8_t, kKeyRecordBytes>> records;
  records.reserve(sorted.size());
  for (const KeyRow& row : sorted) records.push_back(EncodeKeyRow(row, groups).record.bytes);
  return records;
}

// Compares position by position, so the same rows in another order count as different;
// BackupOfModel sorts its rows before they get here.
bool SameRows(const std::vector<KeyRow>& a, const std::vector<KeyRow>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].columns != b[i].columns || a[i].sortValue != b[i].sortValue ||
        a[i].byte4AsRead != b[i].byte4AsRead)
      return false;
  return true;
}

// Strips spaces only; a tab stays and makes the item fail later.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::string OfflinePortText(const std::string& dir) { return "копия объекта " + QuoteName(dir); }

// Local time with no zone offset, zero-padded so that such texts sort in time order.
std::string BackupDate(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// Returns null when the simulator has no model for the type. Memory outside the loaded ranges
// keeps what a fresh model starts with. BackupOfModel is the reverse, and the two must agree on
// spaces and ranges for each type.
std::unique_ptr<sim::SimModel> ModelOfBackup(const SiteDevice& device) {
  std::unique_ptr<sim::SimModel> model = sim::MakeModel(device.type, device.address);
  if (model == nullptr) return nullptr;
  model->set_log_commands(false);
  switch (device.type) {
    case kTypeZ90: {
      for (const ImageRange& r : HexRanges(device))
        model->Load(Space::kParam, static_cast<uint32_t>(r.start), Bytes(device.memory, r.start, r.end));
      // The key table as the key dialog's save writes it into a controller with no keys.
      KeyGroups groups;
      // The group bytes start from the fresh model's own, and encoding the keys then adds to them.
      const std::vector<uint8_t> factory =
          Copy(*model, Space::kExt, kZ90KeyGroupsAt, kZ90KeyGroupsAt + kKeyGroupsBytes);
      std::copy(factory.begin(), factory.end(), groups.bytes.begin());
      // Must come before the group bytes are loaded, because it fills in the groups that the
      // records rely on.
      auto records = KeyRecordsOf(device.keys, groups);
      model->Load(Space::kExt, kZ90KeyGroupsAt, groups.bytes);
      // The cast holds because MakeModel was asked for this very type.
      static_cast<sim::Z90Model&>(*model).StoreKeys(std::move(records));
      break;
    }
    case kTypeGsm:
      // One linear memory: the module's model keeps its ParamMemory window the same.
      for (const ImageRange& r : HexRanges(device))
        model->Load(Space::kExt, static_cast<uint32_t>(r.start), Bytes(device.memory, r.start, r.end));
      break;
    case kTypePu70:
      model->Load(Space::kExt, 0, device.memory);
      // The settings and the end of the group names live in register space, apart from the table
      // itself, so each is loaded separately.
      model->Load(Space::kReg, kConsoleSettingsAt, device.consoleSettings);
      model->Load(Space::kReg, kGroupNamesEndAt, device.groupNamesEnd);
      break;
    case kTypeZ7100:
    case kTypeZ7200: {
      // Addresses below the start are not loaded; BackupOfModel sets the same stretch to 0.
      const int32_t start = ZoneStart(device.type);
      model->Load(Space::kParam, static_cast<uint32_t>(start),
                  Bytes(device.memory, start, ZoneSize(device.type)));
      break;
    }
    default:
      break;
  }
  return model;
}

// Reads the model's memory directly, with no bus traffic. An unknown type yields just the address
// and type.
SiteDevice BackupOfModel(const sim::SimModel& model) {
  SiteDevice d;
  d.address = model.address();
  d.type = model.type();
  switch (d.type) {
    case kTypeZ90: {
      d.memory = Copy(model, Space::kParam, 0, site::kZ90MemorySize);
      site::KeepHexRanges(d);
      KeyGroups groups;
      const std::vector<uint8_t> g =
          Copy(model, Space::kExt, kZ90KeyGroupsAt, kZ90KeyGroupsAt + kKeyGroupsBytes);
      // The groups have to be in place before the loop, since each record is shown with their
      // help.
      std::copy(g.begin(), g.end(), groups.bytes.begin());
      for (const auto& bytes : static_cast<const sim::Z90Model&>(model).Keys()) {
        KeyRecord record;
        record.bytes = bytes;
        d.keys.push_back(ShowKeyRow(record, groups).row);
      }
      // The controller's storage order is not part of the backup; sorted rows let SameDevice
      // compare tables by position.
      SortKeyRows(d.keys);
      break;
    }
    case kTypeGsm:
      d.memory = Copy(model, Space::kExt, 0, site::kGsmMemorySize);
      site::KeepHexRanges(d);
      break;
    case kTypePu70: {
      const std::vector<uint8_t>& reg = model.memory(Space::kReg);
      std::copy_n(reg.begin() + kConsoleSettingsAt, kConsoleSettingsSize, d.consoleSettings.begin());
      std::copy_n(reg.begin() + kGroupNamesEndAt, kGroupNamesEndSize, d.groupNamesEnd.begin());
      // Depends on the end bytes copied just above. The smaller of the decoded end and the limit
      // wins: an end of 0x30010 is cut to 0x30000, so register bytes never enter the table.
      const int32_t end =
          std::min(GroupTableReadEnd(DecodeGroupNamesEnd(d.groupNamesEnd), kImageBufferSize),
                   kPu70TableLimit);
      d.memory = Copy(model, Space::kExt, 0, end);
      break;
    }
    case kTypeZ7100:
    case kTypeZ7200: {
      const int32_t start = ZoneStart(d.type);
      d.memory = Copy(model, Space::kParam, 0, ZoneSize(d.type));
      // The vector still begins at address 0, so offsets equal device addresses, while the cleared
      // part cannot show up as a difference.
      std::fill(d.memory.begin(), d.memory.begin() + start, 0);
      break;
    }
    default:
      break;
  }
  return d;
}

// The address counts as well, so a device that was only given a new address is treated as edited.
bool SameDevice(const SiteDevice& a, const SiteDevice& b) {
  return a.address == b.address && a.type == b.type && a.memory == b.memory &&
         SameRows(a.keys, b.keys) && a.consoleSettings == b.consoleSettings &&
         a.groupNamesEnd == b.groupNamesEnd;
}

// Parses a list such as "z90@12, GSM@5" into devices ordered by address, here 5 and then 12.
// `devices` is replaced only on success; on failure it is left alone and `error` describes the
// first bad item.
bool ParseDeviceList(const std::string& text, std::vector<NewDevice>& devices, std::string& error) {
  std::vector<NewDevice> list;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    const std::string item =
        Trimmed(std::string_view(text).substr(from, comma == std::string::npos ? std::string::npos
                                                                                : comma - from));
    const size_t at = item.find('@');
    // An empty item also stops here, so empty text and a trailing comma are both errors.
    if (at == std::string::npos) {
      error = "Устройство " + QuoteName(item) + ": нужно ТИП@АДРЕС, например Z90@5";
      return false;
    }
    std::string name = item.substr(0, at);
    // Raises ASCII letters only, so "z90" matches while bytes of other alphabets pass unchanged.
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    const uint8_t type = site::SiteTypeOfName(name);
    if (type == 0) {
      error = "Устройство " + QuoteName(item) + ": тип не Z90, GSM, PU70, Z7100 или Z7200";
      return false;
    }
    const std::string number = item.substr(at + 1);
    int address = 0;
    // Three digits at most keep the sum at 999 or below, so it cannot overflow. "005" is read as
    // 5, while "256" passes this test and fails the range check.
    bool digits = !number.empty() && number.size() <= 3;
    for (char c : number) {
      // Once false it stays false, so "5@6" or "5x" is refused whatever follows.
      digits = digits && c >= '0' && c <= '9';
      if (digits) address = address * 10 + (c - '0');
    }
    if (!digits || address < 1 || address > 255) {
      error = "Устройство " + QuoteName(item) + ": адрес на шине от 1 до 255";
      return false;
    }
    for (const NewDevice& d : list)
      if (d.address == address) {
        error = "Адрес " + std::to_string(address) + " назван дважды";
        return false;
      }
    list.push_back({type, static_cast<uint8_t>(address)});
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // Addresses are unique by now, so the order is fully determined.
  std::sort(list.begin(), list.end(),
            [](const NewDevice& a, const NewDevice& b) { return a.address < b.address; });
  devices = std::move(list);
  return true;
}

// Each device is built as a fresh model and read back, so its entry has the same form as the
// backup of a used one. A type without a model is left out.
site::SiteSnapshot FactorySnapshot(const std::vector<NewDevice>& devices, const LocalTime& now,
                                   const std::string& program) {
  site::SiteSnapshot snapshot;
  snapshot.program = program;
  snapshot.created = BackupDate(now);
  snapshot.port = std::string(kNewSitePort);
  snapshot.note = std::string(kNewSiteNote);
  for (const NewDevice& d : devices) {
    const std::unique_ptr<sim::SimModel> model = sim::MakeModel(d.type, d.address);
    if (model != nullptr) snapshot.devices.push_back(BackupOfModel(*model));
  }
  return snapshot;
}

// Returns null with `error` set when the folder cannot be read. No models exist yet; Populate
// creates them.
std::unique_ptr<OfflineCopy> OfflineCopy::Open(const std::string& dir, std::string& error) {
  site::FolderRead read = site::ReadSiteFolder(dir);
  if (!read.snapshot) {
    error = "Копия объекта не открыта: " + read.error;
    return nullptr;
  }
  auto copy = std::unique_ptr<OfflineCopy>(new OfflineCopy);
  copy->dir_ = dir;
  copy->snapshot_ = std::move(*read.snapshot);
  return copy;
}

void OfflineCopy::Populate(sim::VirtualBus& bus) {
  // Clearing both lists lets a copy be put on another bus without keeping pointers into the first.
  loaded_.clear();
  devices_.clear();
  for (const SiteDevice& d : snapshot_.devices) {
    std::unique_ptr<sim::SimModel> model = ModelOfBackup(d);
    if (model == nullptr) continue;
    // What the device holds now is what the end compares with: a key table encoded anew or a
    // ring moved by it counts as loaded, not as an edit.
    loaded_.push_back(BackupOfModel(*model));
    // The bus takes ownership and only a pointer is kept here. The backup above had to be taken
    // before this move, and both lists grow together, so equal indexes mean the same device.
    devices_.push_back(&bus.Add(std::move(model)));
  }
}

// Being const, it does not renew loaded_: another call compares with the state after loading
// again, not with what was last written.
OfflineCopy::WriteBack OfflineCopy::Finish(const LocalTime& now) const {
  WriteBack out;
  std::vector<SiteDevice> devices;
  for (size_t i = 0; i < devices_.size(); ++i) {
    // The cast is valid because Populate put nothing but SimModel objects in this list.
    const SiteDevice current = BackupOfModel(static_cast<const sim::SimModel&>(*devices_[i]));
    if (SameDevice(current, loaded_[i])) {
      devices.push_back(snapshot_.devices[i]);
    } else {
      out.changed.push_back(current.address);
      devices.push_back(current);
    }
  }
  // With no edits the folder is not touched, so its date and note stay as they were.
  if (out.changed.empty()) return out;
  // An edit can change an address, so the order is restored here; it also brings equal addresses
  // side by side for the check below.
  std::stable_sort(devices.begin(), devices.end(),
                   [](const SiteDevice& a, const SiteDevice& b) { return a.address < b.address; });
  const std::string failed = "Изменения не записаны в копию объекта " + QuoteName(dir_) + ": ";
  // If the device at 12 was moved to 5 beside another at 5, the write is refused before the folder
  // is touched.
  for (size_t i = 1; i < devices.size(); ++i)
    if (devices[i].address == devices[i - 1].address) {
      out.ok = false;
      out.error = failed + "два устройства по адресу " + std::to_string(devices[i].address);
      return out;
    }
  // Starts from the opened snapshot, so fields not set below, such as the port and program, carry
  // over.
  site::SiteSnapshot snapshot = snapshot_;
  snapshot.devices = std::move(devices);
  snapshot.created = BackupDate(now);
  snapshot.note = std::string(kOfflineNote);
  const site::FolderWrite write = site::WriteSiteFolder(dir_, snapshot, true, now.year);
  if (!write.ok) {
    out.ok = false;
    out.error = failed + write.error;
    return out;
  }
  // Reached only after the folder was written; the early returns leave it unset.
  out.written = true;
  return out;
}

}  // namespace tvm
