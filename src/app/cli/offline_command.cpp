/*
 * Writes the backup folder of a new site without opening a bus. The command line is checked first,
 * and each mistake returns before anything is written; then the device list becomes a factory
 * snapshot, which goes to the folder. A failed write is reported and gives the failure status.
 */
#include "app/cli/offline_command.h"

#include "app/cli/connection.h"
#include "app/cli/usage.h"
#include "app/offline_copy.h"
#include "base/system_time.h"
#include "site/site_folder.h"

namespace tvm::cli {

int OfflineNew(const Options& o) {
  if (o.devices.empty())
    return UsageError(o.command, "Ключу --offline-new нужен ключ --devices ТИП@АДРЕС[,...]");
  if (o.bus != BusKind::kNone)
    return UsageError(o.command, "Ключ --offline-new не открывает шину: без --demo, --sim, "
                                 "--port и --offline");
  if (!o.positional.empty()) return UsageError(o.command, StrayWord(o));
  std::vector<NewDevice> devices;
  std::string error;
  if (!ParseDeviceList(o.devices, devices, error)) return UsageError(o.command, error);
  // Read once, so the snapshot and the year given to the write agree.
  const LocalTime now = SystemClock().LocalNow();
  std::string program = VersionText();
  // Drops the line break that ends the version text; the emptiness check must come first, as
  // back() needs a character.
  if (!program.empty() && program.back() == '\n') program.pop_back();
  const site::SiteSnapshot snapshot = FactorySnapshot(devices, now, program);
  const site::FolderWrite write = site::WriteSiteFolder(o.offlineNew, snapshot, o.yes, now.year);
  if (!write.ok) {
    Fail(write.error);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace tvm::cli
