// A site backup opened as a bus, for editing a site's configuration in the office: every device
// of the backup folder becomes a simulated device holding what the folder holds (a Z90's HEX
// ranges in ParamMemory and its key file as the key table in ExtMemory; a GSM module's HEX; a
// PU70's group name table and settings; a zone controller's `param_memory`), with the
// simulator's factory contents for everything a backup does not keep (the live state). The
// devices stay quiet: no events, no activity, and commands are not logged as events. The
// dialogs and commands work on them unchanged; at the end, when any device's memory differs from
// what was loaded, the folder is written anew from the devices (through a temporary folder and a
// rename), so that `diff` shows the edits and `restore` carries them to the site.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "site/site_snapshot.h"
#include "sim/models/sim_model.h"
#include "sim/virtual_bus.h"

namespace tvm {

// The note site.json gets when a backup was changed without its site.
inline constexpr std::string_view kOfflineNote = "изменено без объекта";
// The note and port of a new site's backup made of factory-fresh devices.
inline constexpr std::string_view kNewSiteNote = "новый объект, создано без объекта";
inline constexpr std::string_view kNewSitePort = "новый объект";

// "копия объекта «DIR»": the port line and the port list entry of an opened backup.
std::string OfflinePortText(const std::string& dir);
// "YYYY-MM-DDTHH:MM:SS", as site.json's `created`.
std::string BackupDate(const LocalTime& time);

// The model of a backed-up device: factory contents, then the backup's memory, quiet.
std::unique_ptr<sim::SimModel> ModelOfBackup(const site::SiteDevice& device);
// What a backup keeps of a model, read straight from its memory (as a backup over the bus reads
// it). `model` must be of a type that is backed up.
site::SiteDevice BackupOfModel(const sim::SimModel& model);
// Whether two backed-up devices hold the same (address, type, memory, keys, console settings).
bool SameDevice(const site::SiteDevice& a, const site::SiteDevice& b);

// Parses "TYPE@ADDRESS[,TYPE@ADDRESS...]" (types Z90, GSM, PU70, Z7100, Z7200, addresses
// 1..255, no address twice) into devices in address order; false with `error` otherwise.
struct NewDevice {
  uint8_t type = 0;
  uint8_t address = 0;
};
bool ParseDeviceList(const std::string& text, std::vector<NewDevice>& devices, std::string& error);
// A backup of factory-fresh simulated devices, dated `now`.
site::SiteSnapshot FactorySnapshot(const std::vector<NewDevice>& devices, const LocalTime& now,
                                   const std::string& program);

class OfflineCopy {
 public:
  // Reads and checks the backup folder `dir` whole (ReadSiteFolder); nullptr with `error`
  // naming the faulty file.
  static std::unique_ptr<OfflineCopy> Open(const std::string& dir, std::string& error);

  const std::string& dir() const { return dir_; }
  const site::SiteSnapshot& snapshot() const { return snapshot_; }
  std::string PortText() const { return OfflinePortText(dir_); }

  // Puts the backup's devices on `bus` and remembers what they hold as the state to compare
  // with at the end. Once per copy; the bus keeps the devices as long as the copy is used.
  void Populate(sim::VirtualBus& bus);

  struct WriteBack {
    bool ok = true;        // false: the folder could not be written (error says why)
    bool written = false;  // the folder was written anew
    std::vector<uint8_t> changed;  // addresses (as now) of the devices that changed
    std::string error;
  };
  // Compares the devices put on the bus with what Populate loaded; when any changed, writes the folder
  // anew from them: site.json dated `now` with the note kOfflineNote, the files of a device that
  // did not change as the folder held them. Nothing changed: the folder is not touched.
  WriteBack Finish(const LocalTime& now) const;

 private:
  std::string dir_;
  site::SiteSnapshot snapshot_;
  std::vector<site::SiteDevice> loaded_;  // per device on the bus, in the order added
  std::vector<sim::SimDevice*> devices_;
};

}  // namespace tvm
