/*
 * Saves the devices of a bus into a folder, compares two such snapshots, and writes back into the
 * devices what differs from one. The three commands share helpers: Connect opens the bus and
 * awaits the search, ReadDevices drives a SiteReader by polling it inside Connection::Run, and
 * ReadBus wraps that into a snapshot. Folders are checked before the bus is opened, so a bad
 * folder costs no bus traffic. Restore reads the devices first, plans from the difference, prints
 * it, and writes only with --yes.
 */
#include "app/cli/site_command.h"

#include <cstdio>

#include "app/cli/connection.h"
#include "app/cli/offline_command.h"
#include "app/cli/usage.h"
#include "site/site_diff.h"
#include "site/site_folder.h"
#include "site/site_restore.h"
#include "site/site_transfer.h"

namespace tvm::cli {

namespace {

// A kind without a case is recorded as "demo", so a new bus kind needs a case here. The commands
// have refused BusKind::kNone before they get this far.
std::string PortName(const Options& o) {
  switch (o.bus) {
    case BusKind::kPort:
      return o.device;
    case BusKind::kScene:
      return o.scenePath;
    case BusKind::kOffline:
      return o.offlineDir;
    default:
      return "demo";
  }
}

// Gives 19 characters, such as 2026-12-31T23:30:00. Diff takes the year from the first four, so
// the year must stay in front.
std::string CreatedText(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

int CurrentYear(Connection& c) { return c.app().engine().clock().LocalNow().year; }

// Progress on standard error: device n of m, its address and type, then the bytes read.
void TellProgress(const site::TransferProgress& p, const char* verb) {
  if (p.bytes == 0) {
    std::fprintf(stderr, "Устройство %d из %d: адрес %u, %s\n", p.device, p.devices,
                 static_cast<unsigned>(p.address), std::string(site::SiteTypeName(p.type)).c_str());
  } else {
    std::fprintf(stderr, "  %s %lld байт\n", verb, static_cast<long long>(p.bytes));
  }
}

// Reads `devices` of the bus; false (told) when the reading failed or was stopped. `expected`:
// the backup the bus is compared with, whose bytes confirm a verified read that equals them.
bool ReadDevices(Connection& c, const std::vector<std::pair<uint8_t, uint8_t>>& devices,
                 std::vector<site::SiteDevice>& out,
                 const std::vector<site::SiteDevice>* expected = nullptr) {
  site::SiteReader reader(c.app().engine(), c.app().keys());
  reader.Start(
      devices, [](const site::TransferProgress& p) { TellProgress(p, "прочитано"); }, expected);
  // One search limit per device: five devices get five times the limit. The floor of 1 keeps an
  // empty list from making the limit zero.
  const int64_t limit =
      c.bus().SearchLimitMs() * std::max<int64_t>(1, static_cast<int64_t>(devices.size()));
  c.Run(
      [&] {
        reader.Poll();
        return reader.done();
      },
      limit);
  // Run can return with the reader still at work, when the limit has passed or a stop signal came;
  // the reader is then cancelled before it goes out of scope. Only the time limit is told here.
  if (!reader.done()) {
    reader.Cancel();
    if (StopSignal() == 0) Fail("Чтение устройств не завершилось за отведённое время");
    return false;
  }
  if (!reader.ok()) {
    Fail(reader.error());
    return false;
  }
  out = std::move(reader.devices());
  return true;
}

// Opens the bus (after Setup) and awaits the search; false (told) when that failed or found
// nothing.
bool Connect(Connection& c) {
  if (!c.Open() || !c.AwaitSearch()) return false;
  if (!c.AnyDevice()) {
    Fail("Ни одно устройство на шине не ответило");
    return false;
  }
  return true;
}

// The whole bus as a snapshot; false (told) on a failure.
bool ReadBus(Connection& c, const Options& o, site::SiteSnapshot& snapshot,
             const std::vector<site::SiteDevice>* expected = nullptr) {
  snapshot.program = ProgramAndVersion();
  snapshot.created = CreatedText(c.app().engine().clock().LocalNow());
  snapshot.port = PortName(o);
  // The device list comes from the session, which the search fills, so Connect must have succeeded
  // first.
  return ReadDevices(c, site::BackedUpDevices(c.app().session()), snapshot.devices, expected);
}

bool OnlyAddress(site::SiteSnapshot& s, int address) {
  // A negative address means that --address was not given, and every device stays.
  if (address < 0) return true;
  std::erase_if(s.devices, [&](const site::SiteDevice& d) { return d.address != address; });
  return true;
}

}  // namespace

int Backup(const Options& o) {
  // A new site's backup is made of factory-fresh devices, without a bus.
  if (!o.offlineNew.empty()) return OfflineNew(o);
  if (o.bus == BusKind::kNone || o.positional.size() != 1)
    return UsageError(o.command, "Команде backup нужны ПАПКА и один из ключей --demo, --sim, "
                                 "--port, --offline (или --offline-new ПАПКА с --devices)");
  if (o.positional[0].empty())
    return UsageError(o.command, "Команде backup нужно имя ПАПКИ, а не пустая строка");
  const std::string dir = o.positional[0];
  // A folder that may not be replaced is refused before the bus is searched.
  if (const std::string refused = site::FolderRefusal(dir, o.yes); !refused.empty()) {
    Fail(refused);
    return kExitFailure;
  }
  Connection c;
  if (!c.Setup(o)) return kExitFailure;
  if (!Connect(c)) return c.End(false, "резервная копия не записана");
  site::SiteSnapshot snapshot;
  if (!ReadBus(c, o, snapshot)) return c.End(false, "резервная копия не записана");
  // The write gets the same --yes as the check above, and a stop test so that a signal can end it
  // midway.
  const site::FolderWrite written = site::WriteSiteFolder(dir, snapshot, o.yes, CurrentYear(c), {},
                                                          [] { return StopSignal() != 0; });
  if (!written.ok && StopSignal() == 0) Fail(written.error);
  if (written.ok)
    std::fprintf(stderr, "Резервная копия записана в %s: устройств %zu\n",
                 TerminalText(dir).c_str(), snapshot.devices.size());
  return c.End(written.ok, "резервная копия не записана");
}

int Diff(const Options& o) {
  // Without a bus both sides are folders; with one, the bus itself is the second side.
  const size_t folders = o.bus == BusKind::kNone ? 2 : 1;
  if (o.positional.size() != folders)
    return UsageError(o.command, "Команде diff нужны две ПАПКИ или ПАПКА и один из ключей --demo, "
                                 "--sim, --port, --offline");
  std::vector<site::SiteSnapshot> sides;
  for (const std::string& dir : o.positional) {
    site::FolderRead read = site::ReadSiteFolder(dir);
    if (!read.snapshot) {
      Fail(read.error);
      // Diff answers 0 for equal, 1 for different and 2 for trouble, so errors return kExitUsage
      // here and not kExitFailure, which would read as a difference.
      return kExitUsage;
    }
    sides.push_back(std::move(*read.snapshot));
  }
  int year = 0;
  int status = kExitOk;
  Connection c;
  if (o.bus != BusKind::kNone) {
    site::SiteSnapshot live;
    if (!c.Setup(o)) return kExitUsage;
    // The pointer into sides[0] serves only during this read; the push_back below may move the
    // elements.
    if (!Connect(c) || !ReadBus(c, o, live, &sides[0].devices)) {
      const int end = c.End(false);
      // A plain failure becomes 2; other statuses, such as that of a stop by signal, pass
      // unchanged.
      return end == kExitFailure ? kExitUsage : end;
    }
    year = CurrentYear(c);
    sides.push_back(std::move(live));
  } else {
    // Two folders: timers are shown in the year the newer one was made.
    year = std::atoi(sides[1].created.substr(0, 4).c_str());
  }
  // Both sides are filtered alike, so a device left out of one is not shown as missing from the
  // other.
  for (site::SiteSnapshot& s : sides) OnlyAddress(s, o.address);
  const site::SiteDiff diff = site::DiffSnapshots(sides[0], sides[1], year);
  const std::string text = o.json ? site::DiffJson(diff).dump(2) + "\n" : site::DiffText(diff);
  const bool printed = PrintResult(text);
  // A result that could not be printed counts as trouble, even when the sides are equal.
  status = !printed ? kExitUsage : diff.empty() ? kExitOk : kExitFailure;
  if (o.bus == BusKind::kNone) return status;
  const int end = c.End(printed);
  if (end == kExitOk) return status;
  return end == kExitFailure ? kExitUsage : end;
}

int Restore(const Options& o) {
  if (o.bus == BusKind::kNone || o.positional.size() != 1)
    return UsageError(o.command, "Команде restore нужны ПАПКА и один из ключей --demo, --sim, "
                                 "--port, --offline");
  // Without --address, --to would send all devices of the backup to one address.
  if (o.to >= 0 && o.address < 0)
    return UsageError(o.command, "Ключ --to действует только вместе с --address");
  // Every file of the backup is checked before the bus is opened.
  site::FolderRead read = site::ReadSiteFolder(o.positional[0]);
  if (!read.snapshot) {
    Fail(read.error);
    return kExitFailure;
  }
  std::vector<site::SiteDevice> chosen = read.snapshot->devices;
  if (o.address >= 0) {
    OnlyAddress(*read.snapshot, o.address);
    if (read.snapshot->devices.empty()) {
      Fail("В резервной копии нет устройства по адресу " + std::to_string(o.address));
      return kExitFailure;
    }
    chosen = read.snapshot->devices;
  }
  Connection c;
  if (!c.Setup(o)) return kExitFailure;
  if (!Connect(c)) return c.End(false, "ничего не записано");
  const Session& session = c.app().session();
  // Each device of the backup goes to its address (or --to), where a device of its type must be.
  bool skipped = false;
  // toRead, sources and expected run in parallel: entry i is the target, the backup's device, and
  // that device at its target address. sources points into chosen, which must not change from here
  // on.
  std::vector<std::pair<uint8_t, uint8_t>> toRead;
  std::vector<const site::SiteDevice*> sources;
  for (const site::SiteDevice& d : chosen) {
    const uint8_t target = static_cast<uint8_t>(o.to >= 0 ? o.to : d.address);
    const uint8_t found = session.devices[target].type;
    const std::string label = site::DeviceLabel(target, d.type);
    if (found != d.type) {
      Fail(found == kTypeNone ? label + ": на шине нет, пропущено"
                              : label + ": по этому адресу на шине " +
                                    site::DeviceLabel(target, found) + ", пропущено");
      // The other devices are still restored, but the command then ends as a failure.
      skipped = true;
      continue;
    }
    toRead.emplace_back(target, d.type);
    sources.push_back(&d);
  }
  // The backup, at the addresses it is restored to, confirms what the device still holds of it.
  std::vector<site::SiteDevice> expected;
  for (size_t i = 0; i < sources.size(); ++i) {
    expected.push_back(*sources[i]);
    // With --address 5 --to 6 the backup of 5 is compared with the device at 6.
    expected.back().address = toRead[i].first;
  }
  std::vector<site::SiteDevice> live;
  if (!toRead.empty() && !ReadDevices(c, toRead, live, &expected))
    return c.End(false, "ничего не записано");
  const int year = CurrentYear(c);
  std::vector<site::RestorePlan> plans;
  std::string text;
  bool anything = false;
  for (size_t i = 0; i < live.size(); ++i) {
    // Relies on live coming back in the order of toRead, so that live[i] belongs to sources[i].
    site::RestorePlan plan = site::PlanRestore(*sources[i], live[i], session.gsmModuleAddress);
    // Compared from the device to the plan's target, so the text shows what a write would change:
    // the present value, then the restored one.
    text += site::DeviceDiffText(site::DiffDevices(live[i], plan.target, year));
    if (!plan.notWritten.empty())
      Fail(site::DeviceLabel(live[i].address, live[i].type) + ": не восстанавливаются " +
           plan.notWritten);
    anything = anything || !plan.chunks.empty() || plan.keys;
    plans.push_back(std::move(plan));
  }
  // Nothing is written unless the user could be shown the differences.
  if (!PrintResult(text)) return c.End(false, "ничего не записано");
  if (!anything) {
    std::fprintf(stderr, "Записывать нечего: устройства совпадают с резервной копией\n");
    return c.End(!skipped);
  }
  if (o.dryRun) return c.End(!skipped);
  std::fprintf(stderr, "Будут записаны отличия от резервной копии. Записывать? %s\n",
               o.yes ? "(--yes: Да)" : "(без --yes: Нет)");
  if (!o.yes) return c.End(false, "ничего не записано");

  site::SiteWriter writer(c.app().engine(), c.app().keys());
  size_t chunks = 0;
  for (size_t i = 0; i < plans.size(); ++i) {
    const site::RestorePlan& plan = plans[i];
    // Devices that already match are passed over.
    if (plan.chunks.empty() && !plan.keys) continue;
    const std::string label = site::DeviceLabel(plan.target.address, plan.target.type);
    std::fprintf(stderr, "%s: записывается кусков памяти %zu из %d%s\n",
                 TerminalText(label).c_str(), plan.chunks.size(), plan.chunksInAll,
                 plan.keys ? " и таблица ключей" : "");
    writer.Start(plan);
    c.Run(
        [&] {
          writer.Poll();
          return writer.done();
        },
        c.bus().SearchLimitMs());
    if (!writer.done()) writer.Cancel();
    if (!writer.ok()) {
      // A broken-off write may have left chunks half done, so the message names them, and the key
      // table, and says when later devices were not reached.
      const std::vector<site::WriteChunk> partly = writer.Unconfirmed();
      std::string left = "восстановление прервано на " + label;
      if (!partly.empty() || writer.keysPartial()) {
        left += "; могли быть записаны частично: ";
        if (!partly.empty()) left += site::ChunkRangesText(plan.target.type, partly);
        if (writer.keysPartial())
          left += std::string(partly.empty() ? "" : ", ") + "таблица ключей";
      }
      if (i + 1 < plans.size()) left += "; следующие устройства не записаны";
      // After a stop signal the writer's error is not told, but the state of the device still goes
      // into End.
      if (StopSignal() == 0) Fail(writer.error() + "\n" + left);
      return c.End(false, left);
    }
    chunks += plan.chunks.size();
  }
  std::fprintf(stderr, "Восстановлено: записано кусков памяти %zu\n", chunks);
  return c.End(!skipped);
}

}  // namespace tvm::cli
