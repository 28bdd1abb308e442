#include "link/port_catalog.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <string_view>
#include <utility>

namespace tvm {
namespace {

namespace fs = std::filesystem;

// The families of serial devices, in the order they are listed.
constexpr std::string_view kDeviceFamilies[] = {"ttyUSB", "ttyACM", "ttyS"};
constexpr size_t kMaxNumberDigits = 6;

// The path with links resolved, so that one device reached by several names is listed once.
std::string Canonical(const fs::path& path) {
  std::error_code ec;
  const fs::path resolved = fs::canonical(path, ec);
  return ec ? path.lexically_normal().string() : resolved.string();
}

// Entries of `dir` named `prefix` followed by a number, in numeric order (ttyUSB2 before
// ttyUSB10).
std::vector<std::pair<long, fs::path>> NumberedNodes(const fs::path& dir, std::string_view prefix) {
  std::vector<std::pair<long, fs::path>> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string_view digits = std::string_view(name).substr(prefix.size());
    if (digits.empty() || digits.size() > kMaxNumberDigits ||
        !std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
      continue;
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    found.emplace_back(std::stol(std::string(digits)), it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A PC lists ttyS0..ttyS31 whether or not a UART is fitted; the kernel reports type 0 for the
// empty ones. Without that information the port is kept.
bool HasNoUart(const fs::path& sysRoot, const std::string& name) {
  std::ifstream in(sysRoot / "class" / "tty" / name / "type");
  int type = -1;
  return in && (in >> type) && type == 0;
}

class Collector {
 public:
  explicit Collector(std::vector<PortEntry>& entries) : entries_(entries) {}

  void Add(std::string device, std::string key, std::string label) {
    if (entries_.size() >= static_cast<size_t>(PortCatalog::kLastNumber)) return;
    if (!seen_.insert(std::move(key)).second) return;
    entries_.push_back({std::move(device), std::move(label)});
  }

 private:
  std::vector<PortEntry>& entries_;
  std::set<std::string> seen_;
};

}  // namespace

void PortCatalog::Scan(const PortScanOptions& options) {
  entries_.clear();
  Collector collect(entries_);

  for (const std::string& extra : options.extras) {
    if (!extra.empty()) collect.Add(extra, Canonical(extra), {});
  }
  if (options.withDemo) collect.Add(kDemoDevice, kDemoDevice, kDemoLabel);
  if (!options.offline.empty()) collect.Add(kOfflineDevice, kOfflineDevice, options.offline);

  // Stable names of USB adapters: listed under the device they stand for, with the name shown.
  std::vector<fs::path> byId;
  std::error_code ec;
  for (fs::directory_iterator it(options.devRoot / "serial" / "by-id", ec), end; !ec && it != end;
       it.increment(ec))
    byId.push_back(it->path());
  std::sort(byId.begin(), byId.end());
  for (const fs::path& link : byId) {
    std::error_code resolveError;
    const fs::path target = fs::canonical(link, resolveError);
    if (resolveError) continue;  // a link to a device that is gone
    collect.Add(target.string(), target.string(), link.filename().string());
  }

  for (std::string_view family : kDeviceFamilies) {
    for (const auto& [number, path] : NumberedNodes(options.devRoot, family)) {
      const std::string name = path.filename().string();
      if (family == "ttyS" && HasNoUart(options.sysRoot, name)) continue;
      collect.Add(path.string(), Canonical(path), {});
    }
  }
}

const PortEntry* PortCatalog::ForNumber(int number) const {
  if (number < kFirstNumber || number > kLastNumber) return nullptr;
  const auto index = static_cast<size_t>(number - kFirstNumber);
  return index < entries_.size() ? &entries_[index] : nullptr;
}

int PortCatalog::NumberOf(const std::string& device) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].device == device) return static_cast<int>(i) + kFirstNumber;
  }
  return 0;
}

std::string PortCatalog::Describe(int number) const {
  const PortEntry* entry = ForNumber(number);
  if (entry == nullptr) return "нет устройства";
  if (entry->device == kDemoDevice) return kDemoLabel;
  if (entry->device == kOfflineDevice) return entry->label;
  if (entry->label.empty()) return entry->device;
  return entry->device + " (" + entry->label + ")";
}

}  // namespace tvm
