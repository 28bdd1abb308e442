// What the port numbers 1..49 of the main window's combo box stand for on Linux: the serial
// devices found on this machine, in a stable order, plus paths given on the command line and,
// when asked for, the demo bus.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tvm {

struct PortEntry {
  std::string device;  // what is opened: a device path, or kDemoDevice
  std::string label;   // what else the user is shown about it (may be empty)
};

struct PortScanOptions {
  std::filesystem::path devRoot = "/dev";
  // Where the kernel tells which ttyS ports have a UART behind them (class/tty/ttySN/type).
  std::filesystem::path sysRoot = "/sys";
  std::vector<std::string> extras;  // paths given with --port, listed first
  bool withDemo = false;
  // A site backup opened as a bus (--offline): what its entry shows; empty: none.
  std::string offline;
};

class PortCatalog {
 public:
  static constexpr int kFirstNumber = 1;
  static constexpr int kLastNumber = 49;
  static constexpr const char* kDemoDevice = "demo";
  static constexpr const char* kDemoLabel = "демо-шина";
  static constexpr const char* kOfflineDevice = "offline";

  // Lists, in this order: the extras; the demo bus; the backup opened as a bus; /dev/serial/by-id/* (resolved to the
  // device they name); /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS* (numeric order, each device
  // once). At most kLastNumber entries are kept.
  void Scan(const PortScanOptions& options);

  const std::vector<PortEntry>& entries() const { return entries_; }
  // The entry number `number` stands for, or nullptr when it stands for nothing.
  const PortEntry* ForNumber(int number) const;
  // The number that stands for `device`, or 0.
  int NumberOf(const std::string& device) const;
  // What the window shows for `number`.
  std::string Describe(int number) const;

 private:
  std::vector<PortEntry> entries_;
};

}  // namespace tvm
