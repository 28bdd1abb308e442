// The backup folder: site.json and the files of every device (README.md of this folder has the
// format). Written from a snapshot under a temporary name beside the folder and renamed at the
// end, so that a failed or interrupted write never leaves a half folder; read back with every
// check made before anything is used.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "site/site_snapshot.h"

namespace tvm::site {

// The files of one device as they are written: name and bytes, in site.json order.
struct SiteFile {
  std::string name;
  std::string bytes;
};
// Everything a device's files hold. `currentYear` is the year timers are shown in.
std::vector<SiteFile> DeviceFiles(const SiteDevice& device, int currentYear);
// The text of site.json for `snapshot` with the files' checksums.
std::string SiteJsonText(const SiteSnapshot& snapshot,
                         const std::vector<std::vector<SiteFile>>& files);

// Progress of writing or reading a folder: device n of m (from 1), the device.
using FolderProgress = std::function<void(int n, int m, const SiteDevice& device)>;

// Why `dir` cannot take a backup now (it exists and `replace` is not set, or it is neither a
// backup folder nor empty); empty when it can. WriteSiteFolder asks the same.
std::string FolderRefusal(const std::string& dir, bool replace);

struct FolderWrite {
  bool ok = false;
  std::string error;  // names the file or the folder
};
// Writes `snapshot` as the folder `dir`. The files go into a new folder beside `dir`, which
// takes its name once every file is on the disk. An existing `dir` is replaced only when
// `replace` is set and it is a backup folder (it holds site.json) or empty; any other folder or
// file there is refused. `stop` (when given) is asked between files: when it says true the
// write ends, the new folder is removed and `dir` stays as it was.
FolderWrite WriteSiteFolder(const std::string& dir, const SiteSnapshot& snapshot, bool replace,
                            int currentYear, const FolderProgress& progress = {},
                            const std::function<bool()>& stop = {});

struct FolderRead {
  std::optional<SiteSnapshot> snapshot;
  std::string error;  // names the file
};
// Reads and checks the folder `dir`: site.json (UTF-8 JSON of format version kFormatVersion with
// every key), the SHA-256 of every file it lists, each HEX and key file parses (a Z90's and a
// GSM module's HEX files carry their type byte), the set of files is the one of the device's
// type, no address twice. Nothing is partly returned: any fault gives an error naming the file.
FolderRead ReadSiteFolder(const std::string& dir, const FolderProgress& progress = {});

}  // namespace tvm::site
