/*
 * Writes a site snapshot as a backup folder and reads such a folder back. WriteSiteFolder builds
 * the files of each device in a temporary sibling folder, adds site.json with their SHA-256 sums,
 * and gives the folder its final name only once it is complete. ReadSiteFolder goes the other way:
 * it checks site.json, then the sum of each device file before using its contents, and returns a
 * snapshot only if nothing failed. Both sides take the file names from DeviceFileNames, and the
 * HEX layout written here for a PU70 has to match the addresses read there.
 */
#include "site/site_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/file_io.h"
#include "base/messages.h"
#include "base/sha256.h"
#include "config/hex_file.h"
#include "config/memory_image_flow.h"
#include "console/console_settings.h"
#include "keys/key_file.h"
#include "link/bus_vocabulary.h"
#include "site/site_decode.h"

namespace tvm::site {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr char kSiteJson[] = "site.json";
// The longest file of a backup that is read: a whole HEX image takes under a megabyte.
constexpr size_t kMaxFileBytes = 64u << 20;

// A PU70's HEX file: the group name table at ExtMemory addresses 0.., then, under the extended
// linear address 0x0003, RegMemory 8..9 at 0x30008 and 14..16 at 0x3000E. The table is kept
// below 0x30000.
constexpr int32_t kPu70RegBase = 0x30000;

// The buffer reaches past 0x30000 bytes, large for a stack, so it lives on the heap. make_unique
// value-initialises it: addresses that are not filled hold 0.
std::unique_ptr<std::array<uint8_t, kImageBufferSize>> NewImage() {
  return std::make_unique<std::array<uint8_t, kImageBufferSize>>();
}

// One Intel HEX record of type 04: length 2, address 0, type 4, then the upper 16 bits of the
// addresses that follow. The check byte is the two's complement of the sum, so the whole record
// adds up to 0 modulo 256. For `high` = 3 the sum is 2 + 4 + 3 = 9, the check byte F7 and the line
// :020000040003F7.
void AppendLinearAddress(std::string& out, uint16_t high) {
  const uint8_t bytes[] = {
      2, 0, 0, 4, static_cast<uint8_t>(high >> 8), static_cast<uint8_t>(high & 0xFF)};
  uint8_t sum = 0;
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += ':';
  for (uint8_t b : bytes) {
    sum = static_cast<uint8_t>(sum + b);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  const uint8_t check = static_cast<uint8_t>(-sum);
  out += kHex[check >> 4];
  out += kHex[check & 15];
  out += "\r\n";
}

// WriteHexRecords for any range of the image, with the extended linear address of each 64 KB
// segment that the range reaches past the first one.
void AppendRanges(std::string& out, ConstImageSpan image, int32_t start, int32_t end) {
  // Each pass ends at `end` or at the next 64 KB boundary, whichever comes first. A range
  // 0..0x18000 gives 0..0x10000, then 0x10000..0x18000 after an address record for segment 1.
  for (int32_t at = start; at < end;) {
    const int32_t segment = at >> 16;
    const int32_t stop = std::min(end, (segment + 1) << 16);
    // Segment 0 can go without a record only because an Intel HEX file starts with upper address
    // 0; it must therefore be written before any other segment's record.
    if (segment != 0) AppendLinearAddress(out, static_cast<uint16_t>(segment));
    // The records carry the low 16 bits: shift the segment down to 0 in a copy.
    if (segment == 0) {
      WriteHexRecords(out, image, at, stop);
    } else {
      auto shifted = NewImage();
      std::copy(image.begin() + at, image.begin() + stop, shifted->begin() + (at & 0xFFFF));
      // The end is relative to the segment and is found by subtraction, because for a full segment
      // it is 0x10000, which masking would turn into 0.
      WriteHexRecords(out, ConstImageSpan(*shifted), at & 0xFFFF, stop - (segment << 16));
    }
    at = stop;
  }
}

std::string Pu70HexText(const SiteDevice& d) {
  auto table = NewImage();
  // The table must stop short of the registers' addresses; ReadSiteFolder applies the same limit.
  const int32_t tableEnd =
      std::min<int32_t>(static_cast<int32_t>(d.memory.size()), kPu70TableLimit);
  std::copy(d.memory.begin(), d.memory.begin() + tableEnd, table->begin());
  std::string text;
  AppendRanges(text, ConstImageSpan(*table), 0, tableEnd);
  // The register bytes, in the segment 0x0003: the records name their low 16 bits.
  auto regs = NewImage();
  std::copy(d.consoleSettings.begin(), d.consoleSettings.end(), regs->begin() + kConsoleSettingsAt);
  std::copy(d.groupNamesEnd.begin(), d.groupNamesEnd.end(), regs->begin() + kGroupNamesEndAt);
  // One address record serves both register writes below, since it holds until the next one.
  AppendLinearAddress(text, kPu70RegBase >> 16);
  WriteHexRecords(text, ConstImageSpan(*regs), kConsoleSettingsAt,
                  kConsoleSettingsAt + kConsoleSettingsSize);
  WriteHexRecords(text, ConstImageSpan(*regs), kGroupNamesEndAt,
                  kGroupNamesEndAt + kGroupNamesEndSize);
  return text;
}

std::string HexText(const SiteDevice& d) {
  if (d.type == kTypePu70) return Pu70HexText(d);
  auto image = NewImage();
  std::copy(d.memory.begin(), d.memory.end(), image->begin());
  return BuildHexFile(d.type == kTypeZ90 ? ImageDevice::kZ90 : ImageDevice::kGsm,
                      ConstImageSpan(*image));
}

std::string JsonText(const json& doc) { return doc.dump(2) + "\n"; }

std::string Quoted(const fs::path& path) { return QuoteName(path.string()); }

// Errors are ignored: the result of the write is already decided when this runs, and a leftover
// folder does not change it.
void RemoveTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// A folder that may be replaced: a backup (it holds site.json) or an empty one.
bool Replaceable(const fs::path& dir) {
  std::error_code ec;
  // symlink_status looks at the name itself, so a link to a folder is refused instead of being
  // followed.
  if (!fs::is_directory(fs::symlink_status(dir, ec))) return false;
  if (fs::is_empty(dir, ec) && !ec) return true;
  return fs::is_regular_file(fs::symlink_status(dir / kSiteJson, ec));
}

// The folder a write to `name` makes: "dir/" is "dir".
fs::path TargetOf(const std::string& name) {
  // Without this a trailing slash would leave filename() empty, and the temporary names beside the
  // target are built from it.
  const fs::path dir = fs::path(name).lexically_normal();
  return dir.has_filename() ? dir : dir.parent_path();
}

}  // namespace

// An empty string means the write may go ahead. As links are not followed, a dangling link counts
// as existing too.
std::string FolderRefusal(const std::string& dirName, bool replace) {
  const fs::path target = TargetOf(dirName);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(target, ec))) return {};
  if (!replace) return "Папка " + Quoted(target) + " уже есть: она заменяется только с --yes";
  if (!Replaceable(target))
    return "Не заменяю " + Quoted(target) +
           ": это не папка резервной копии (в ней нет site.json) и не пустая папка";
  return {};
}

std::vector<SiteFile> DeviceFiles(const SiteDevice& device, int currentYear) {
  const std::vector<std::string> names = DeviceFileNames(device.address, device.type);
  std::vector<SiteFile> files;
  for (const std::string& name : names) {
    SiteFile f{name, {}};
    if (name.ends_with("-keys.txt")) {
      f.bytes = KeyFileBytes(device.keys).value_or(std::string());
    } else if (name.ends_with(".hex")) {
      f.bytes = HexText(device);
    } else {
      f.bytes = JsonText(DeviceJson(device, currentYear));
    }
    files.push_back(std::move(f));
  }
  return files;
}

// `files[i]` must hold the files of `snapshot.devices[i]`. The sums are taken from the bytes in
// memory, the same ones that WriteSiteFolder hands to its file writer.
std::string SiteJsonText(const SiteSnapshot& snapshot,
                         const std::vector<std::vector<SiteFile>>& files) {
  json doc;
  doc["format"] = kFormatVersion;
  doc["program"] = snapshot.program;
  doc["created"] = snapshot.created;
  doc["port"] = snapshot.port;
  doc["note"] = snapshot.note;
  json devices = json::array();
  for (size_t i = 0; i < snapshot.devices.size(); ++i) {
    const SiteDevice& d = snapshot.devices[i];
    json sums = json::object();
    for (const SiteFile& f : files[i]) sums[f.name] = Sha256Hex(f.bytes);
    devices.push_back(
        {{"address", d.address}, {"type", std::string(SiteTypeName(d.type))}, {"files", sums}});
  }
  doc["devices"] = devices;
  return JsonText(doc);
}

// Until the renames near the end the target is untouched: a failure or a stop before them only
// removes the temporary folder. `progress` and `stop` may be empty.
FolderWrite WriteSiteFolder(const std::string& dirName, const SiteSnapshot& snapshot, bool replace,
                            int currentYear, const FolderProgress& progress,
                            const std::function<bool()>& stop) {
  FolderWrite out;
  const fs::path target = TargetOf(dirName);
  std::error_code ec;
  const bool exists = fs::exists(fs::symlink_status(target, ec));
  out.error = FolderRefusal(dirName, replace);
  if (!out.error.empty()) return out;
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // The temporary folder is a sibling of the target because rename cannot cross file systems.
  // mkdtemp replaces the six X in `pattern` with a unique name and makes the folder with mode
  // 0700.
  std::string pattern = (parent / ("." + target.filename().string() + ".part-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    out.error = "Не могу создать папку рядом с " + Quoted(target) + ": " + ErrnoText(errno);
    return out;
  }
  const fs::path temp = pattern;
  auto fail = [&](std::string message) {
    RemoveTree(temp);
    out.error = std::move(message);
    return out;
  };
  auto writeFile = [&](const std::string& name, const std::string& bytes) {
    const fs::path path = temp / name;
    // A key file holds the codes that open the doors: it is for its owner only.
    const mode_t mode = name.ends_with("-keys.txt") ? kKeyFileMode : 0666;
    // O_EXCL demands a new file: a name that occurs twice would fail here instead of overwriting
    // the first. The callers take 0 as success and anything else as an errno value.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return errno;
    return WriteAndClose(fd, bytes);
  };
  std::vector<std::vector<SiteFile>> files;
  const int m = static_cast<int>(snapshot.devices.size());
  for (int i = 0; i < m; ++i) {
    if (stop && stop()) return fail("Резервная копия не записана: прервано");
    const SiteDevice& d = snapshot.devices[static_cast<size_t>(i)];
    // Called before the device's files are made, with numbers from 1; ReadSiteFolder calls it
    // after a device is read.
    if (progress) progress(i + 1, m, d);
    files.push_back(DeviceFiles(d, currentYear));
    for (const SiteFile& f : files.back())
      if (const int error = writeFile(f.name, f.bytes); error != 0)
        return fail("Не могу записать файл " + Quoted(target / f.name) + ": " +
                    FileErrorText(error));
  }
  // Comes after the devices because it holds the sums of their files.
  if (const int error = writeFile(kSiteJson, SiteJsonText(snapshot, files)); error != 0)
    return fail("Не могу записать файл " + Quoted(target / kSiteJson) + ": " +
                FileErrorText(error));
  // The last point at which a stop is heeded; from here on the folder is put in place without
  // asking again.
  if (stop && stop()) return fail("Резервная копия не записана: прервано");
  // The folder gets the permissions of a new folder (the key files inside stay the owner's).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(temp.c_str(), 0777 & ~mask);
  if (exists) {
    // The old folder moves aside first; it is removed once the new one has its name.
    std::string aside = (parent / ("." + target.filename().string() + ".old-XXXXXX")).string();
    // mkdtemp reserves a unique empty folder, and POSIX lets the rename of a folder replace an
    // empty one.
    if (::mkdtemp(aside.data()) == nullptr || ::rename(target.c_str(), aside.c_str()) != 0) {
      const int error = errno;
      ::rmdir(aside.c_str());
      return fail("Не могу заменить папку " + Quoted(target) + ": " + ErrnoText(error));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      // errno is kept before the rename that puts the old folder back, as that call may overwrite
      // it.
      const int error = errno;
      ::rename(aside.c_str(), target.c_str());
      return fail("Не могу заменить папку " + Quoted(target) + ": " + ErrnoText(error));
    }
    RemoveTree(aside);
  } else if (::rename(temp.c_str(), target.c_str()) != 0) {
    return fail("Не могу создать папку " + Quoted(target) + ": " + ErrnoText(errno));
  }
  SyncFolderOf(target.string());
  out.ok = true;
  return out;
}

// ---------------------------------------------------------------------------------------------
// Reading back

namespace {

struct Reader {
  fs::path dir;
  std::string error;

  bool Fail(const fs::path& file, const std::string& what) {
    error = "Файл " + Quoted(file) + ": " + what;
    return false;
  }
};

// The caller reuses one buffer for all devices, so it is cleared first; otherwise addresses absent
// from this file would keep the previous device's bytes.
bool ParseHex(const std::string& bytes, std::array<uint8_t, kImageBufferSize>& image) {
  image.fill(0);
  return ParseHexRecords(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
      ImageSpan(image));
}

}  // namespace

// All or nothing: devices gather in a local snapshot that is moved to `out` only at the end, so a
// failure returns the error without a partial result.
FolderRead ReadSiteFolder(const std::string& dirName, const FolderProgress& progress) {
  FolderRead out;
  Reader r{fs::path(dirName), {}};
  const fs::path siteFile = r.dir / kSiteJson;
  auto failed = [&](const fs::path& file, const std::string& what) {
    r.Fail(file, what);
    out.error = r.error;
    return out;
  };
  std::error_code ec;
  if (!fs::is_directory(r.dir, ec)) {
    out.error = "Нет папки резервной копии " + Quoted(r.dir);
    return out;
  }
  const WholeFile site = ReadRegularFile(siteFile.string(), kMaxFileBytes);
  if (site.error != 0) return failed(siteFile, FileErrorText(site.error));
  json doc;
  try {
    doc = json::parse(site.bytes);
  } catch (const json::exception& e) {
    return failed(siteFile, std::string("не JSON: ") + e.what());
  }
  if (!doc.is_object() || !doc.contains("format") || !doc["format"].is_number_integer())
    return failed(siteFile, "нет версии формата (format)");
  // Checked before the other keys, so a file of another format is reported by its version and not
  // by a key it lacks.
  if (doc["format"].get<int64_t>() != kFormatVersion)
    return failed(siteFile, "формат " + doc["format"].dump() + ", а эта программа читает формат " +
                                std::to_string(kFormatVersion));
  SiteSnapshot snapshot;
  for (auto [key, field] :
       {std::pair{"program", &snapshot.program}, std::pair{"created", &snapshot.created},
        std::pair{"port", &snapshot.port}, std::pair{"note", &snapshot.note}}) {
    if (!doc.contains(key) || !doc[key].is_string())
      return failed(siteFile, std::string("нет строки ") + key);
    *field = doc[key].get<std::string>();
  }
  if (!doc.contains("devices") || !doc["devices"].is_array())
    return failed(siteFile, "нет списка устройств (devices)");
  auto image = NewImage();
  const int m = static_cast<int>(doc["devices"].size());
  int n = 0;
  for (const json& entry : doc["devices"]) {
    ++n;
    const std::string where = "устройство " + std::to_string(n) + " списка devices";
    if (!entry.is_object() || !entry.contains("address") || !entry["address"].is_number_integer() ||
        !entry.contains("type") || !entry["type"].is_string() || !entry.contains("files") ||
        !entry["files"].is_object())
      return failed(siteFile, where + ": нужны address, type и files");
    // Kept in 64 bits until the range check: cast to uint8_t at once, 257 would pass as address 1.
    const int64_t address = entry["address"].get<int64_t>();
    const uint8_t type = SiteTypeOfName(entry["type"].get<std::string>());
    if (address < 1 || address > 255) return failed(siteFile, where + ": адрес не 1..255");
    if (type == 0)
      return failed(siteFile,
                    where + ": неизвестный тип " + QuoteName(entry["type"].get<std::string>()));
    if (snapshot.Find(static_cast<uint8_t>(address)) != nullptr)
      return failed(siteFile, where + ": адрес " + std::to_string(address) + " уже был");
    // Equal addresses were turned away just above, so the accepted list is strictly ascending.
    if (!snapshot.devices.empty() && snapshot.devices.back().address > address)
      return failed(siteFile, where + ": устройства не по порядку адресов");
    SiteDevice d;
    d.address = static_cast<uint8_t>(address);
    d.type = type;
    const std::vector<std::string> names = DeviceFileNames(d.address, type);
    const json& sums = entry["files"];
    // With the counts equal and each expected name looked up below, an extra file in the list
    // cannot go unnoticed.
    if (sums.size() != names.size())
      return failed(siteFile, where + ": у устройства " + std::string(SiteTypeName(type)) +
                                  " файлов должно быть " + std::to_string(names.size()));
    for (const std::string& name : names) {
      const fs::path file = r.dir / name;
      if (!sums.contains(name) || !sums[name].is_string())
        return failed(siteFile, where + ": нет файла " + name);
      const WholeFile f = ReadRegularFile(file.string(), kMaxFileBytes);
      if (f.error != 0) return failed(file, FileErrorText(f.error));
      // Tested before any parsing, and for the .json files as well, including those whose contents
      // are not used.
      if (Sha256Hex(f.bytes) != sums[name].get<std::string>())
        return failed(file,
                      "SHA-256 не совпадает с записанной в site.json: файл изменён или повреждён");
      if (name.ends_with(".hex")) {
        if (!ParseHex(f.bytes, *image)) return failed(file, "неверный HEX");
        if (type == kTypePu70) {
          // The registers come before the table because its length is derived from them:
          // `groupNamesEnd` gives the end, capped by the same limit the writer uses.
          std::copy_n(image->begin() + kPu70RegBase + kConsoleSettingsAt, kConsoleSettingsSize,
                      d.consoleSettings.begin());
          std::copy_n(image->begin() + kPu70RegBase + kGroupNamesEndAt, kGroupNamesEndSize,
                      d.groupNamesEnd.begin());
          const int32_t end =
              std::min(GroupTableReadEnd(DecodeGroupNamesEnd(d.groupNamesEnd), kImageBufferSize),
                       kPu70TableLimit);
          d.memory.assign(image->begin(), image->begin() + end);
        } else {
          // Byte 254 of a Z90 or GSM image holds the device type, so a HEX file of the other kind
          // is refused even if its sum matches.
          if ((*image)[254] != type)
            return failed(file, "HEX файл не для " + std::string(SiteTypeName(type)));
          const int32_t size = type == kTypeZ90 ? kZ90MemorySize : kGsmMemorySize;
          d.memory.assign(image->begin(), image->begin() + size);
          KeepHexRanges(d);
        }
      } else if (name.ends_with("-keys.txt")) {
        // An empty key file stands for a device without keys and is not handed to the parser.
        if (!f.bytes.empty()) {
          const KeyFileLoad load =
              LoadKeyFile(f.bytes, d.keys, [](const std::string&) { return true; });
          if (load.error != KeyFileError::kNone)
            return failed(file, std::string(KeyFileMessage(load.error)) + " (строка " +
                                    std::to_string(load.line) + ")");
          SortKeyRows(d.keys);
        }
      } else if (type == kTypeZ7100 || type == kTypeZ7200) {
        std::string problem;
        if (!ZoneMemoryFromJson(f.bytes, d, problem)) return failed(file, problem);
      }
      // The .json of a Z90, a GSM module and a PU70 is made from the HEX and key files and never
      // read back: its SHA-256 is its check.
    }
    // Has to come before the next line, which moves the contents out of `d`.
    if (progress) progress(n, m, d);
    snapshot.devices.push_back(std::move(d));
  }
  out.snapshot = std::move(snapshot);
  return out;
}

}  // namespace tvm::site
