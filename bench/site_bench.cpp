// The site backup's figures. Bus times are virtual milliseconds on the demo bus (counters),
// from the press of COM to the end of the command's last transfer; the wall time of the diff of
// two backups of a full bus (255 controllers) is the benchmark's own time.
//
//   BM_SiteBackupVersusSaveHex  backup_fast_ms  save_hex_z90_ms  save_hex_gsm_ms  backup/saves
//   BM_SiteRestoreAfterEdits    restore_ms (fast mode, verified, beyond the search)
//   BM_SiteDiffFullBus          wall time of reading both folders and comparing them
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "automation/timers.h"
#include "base/windows1251.h"
#include "config/memory_image_flow.h"
#include "gsm/sms_text.h"
#include "keys/access_keys.h"
#include "sim/scene.h"
#include "site/site_diff.h"
#include "site/site_folder.h"
#include "site/site_restore.h"
#include "site/site_transfer.h"
#include "testing/sim_rig.h"

namespace {

using namespace tvm;
using sim::SimRig;
constexpr int64_t kLimitMs = 30LL * 60 * 1000;

struct DemoBus {
  DemoBus(bool fast, bool verify) {
    const sim::SceneResult scene = sim::ParseScene(sim::DemoSceneText());
    if (scene) sim::PopulateBus(*scene.scene, rig.bus);
    rig.bus.SetRecording(false);
    rig.engine.SetFastMode(fast);
    rig.engine.SetVerify(verify);
    rig.Open();
    rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, kLimitMs);
  }
  int64_t SinceOpenMs() const { return rig.scheduler.NowUs() / 1000 - rig.session.portOpenedAtMs; }
  SimRig rig;
  AccessKeys keys{rig.engine, rig.eventLog};
};

bool RunReader(DemoBus& d, site::SiteReader& reader,
               std::vector<std::pair<uint8_t, uint8_t>> devices,
               const std::vector<site::SiteDevice>* expected = nullptr) {
  reader.Start(std::move(devices), {}, expected);
  d.rig.RunUntil(
      [&] {
        reader.Poll();
        return reader.done();
      },
      kLimitMs);
  return reader.ok();
}

// save-hex in the default mode: its own search, then the reads of the memory image.
double SaveHexMs(ImageDevice device, uint8_t address) {
  DemoBus d(false, false);
  std::vector<uint8_t> image(kImageBufferSize);
  std::vector<JobId> ids;
  for (const ImageTransfer& r : ImageReads(device))
    ids.push_back(*d.rig.engine.EnqueueTransfer(r.kind, Step::kNone, address, r.start, r.end,
                                                image.data() + r.start));
  d.rig.RunUntil(
      [&] {
        for (JobId id : ids)
          if (d.rig.session.jobs.StateOf(id) == JobState::kPending) return false;
        return true;
      },
      kLimitMs);
  return static_cast<double>(d.SinceOpenMs());
}

void BM_SiteBackupVersusSaveHex(benchmark::State& state) {
  double backup = 0, backupUnverified = 0, z90 = 0, gsmMs = 0;
  for (auto _ : state) {
    {
      // backup --fast verifies unless told --no-verify.
      DemoBus d(true, true);
      site::SiteReader reader(d.rig.engine, d.keys);
      if (!RunReader(d, reader, site::BackedUpDevices(d.rig.session))) state.SkipWithError("read");
      backup = static_cast<double>(d.SinceOpenMs());
    }
    {
      DemoBus d(true, false);
      site::SiteReader reader(d.rig.engine, d.keys);
      if (!RunReader(d, reader, site::BackedUpDevices(d.rig.session))) state.SkipWithError("read");
      backupUnverified = static_cast<double>(d.SinceOpenMs());
    }
    z90 = SaveHexMs(ImageDevice::kZ90, 5);
    gsmMs = SaveHexMs(ImageDevice::kGsm, 12);
  }
  state.counters["backup_fast_ms"] = backup;
  state.counters["backup_fast_noverify_ms"] = backupUnverified;
  state.counters["save_hex_z90_ms"] = z90;
  state.counters["save_hex_gsm_ms"] = gsmMs;
  state.counters["backup/saves"] = backup / (z90 + gsmMs);
}
BENCHMARK(BM_SiteBackupVersusSaveHex)->Unit(benchmark::kMillisecond)->Iterations(1);

// One changed key, one changed timer and one changed SMS text, restored in fast mode with
// verification: the bus time from the end of the search to the end of the last write.
void BM_SiteRestoreAfterEdits(benchmark::State& state) {
  double restoreMs = 0;
  for (auto _ : state) {
    DemoBus d(true, true);
    const std::vector<std::pair<uint8_t, uint8_t>> devices = {{5, kTypeZ90}, {12, kTypeGsm}};
    site::SiteReader first(d.rig.engine, d.keys);
    RunReader(d, first, devices);
    const std::vector<site::SiteDevice> backup = first.devices();
    sim::SimDevice& z90 = *d.rig.bus.Find(5);
    TimerValue::Date(31, 12, 6, 22, 0).ToBytes(z90.memory(sim::Space::kParam).data() + 203);
    auto& ext = z90.memory(sim::Space::kExt);
    // The first key of the table that is not "Генеральный" becomes one.
    const uint32_t end = ext[10] | ext[11] << 8 | ext[12] << 16;
    for (uint32_t p = 3070; p < end; p += 12) {
      if (ext[p + 4] != kGeneralAccess && (ext[p + 4] & kGroupNumberMask) != 0) {
        ext[p + 4] = kGeneralAccess;
        break;
      }
    }
    const gsm::SmsTextRecord text = gsm::EncodeSmsText(*Utf8ToWindows1251("Охрана: пожар!"));
    std::copy(text.begin(), text.end(), d.rig.bus.Find(12)->memory(sim::Space::kExt).begin() + 748);

    const int64_t from = d.rig.scheduler.NowUs();
    // As restore reads: the backup confirms the chunks that still equal it.
    site::SiteReader live(d.rig.engine, d.keys);
    RunReader(d, live, devices, &backup);
    state.counters["read_ms"] = static_cast<double>(d.rig.scheduler.NowUs() - from) / 1000;
    site::SiteWriter writer(d.rig.engine, d.keys);
    for (size_t i = 0; i < backup.size(); ++i) {
      const site::RestorePlan plan =
          site::PlanRestore(backup[i], live.devices()[i], d.rig.session.gsmModuleAddress);
      if (backup[i].type == kTypeZ90 && !plan.keys) state.SkipWithError("no key changed");
      writer.Start(plan);
      d.rig.RunUntil(
          [&] {
            writer.Poll();
            return writer.done();
          },
          kLimitMs);
      if (!writer.ok()) state.SkipWithError(writer.error().c_str());
      state.counters["after_device_" + std::to_string(i) + "_ms"] =
          static_cast<double>(d.rig.scheduler.NowUs() - from) / 1000;
    }
    restoreMs = static_cast<double>(d.rig.scheduler.NowUs() - from) / 1000;
  }
  state.counters["restore_ms"] = restoreMs;
}
BENCHMARK(BM_SiteRestoreAfterEdits)->Unit(benchmark::kMillisecond)->Iterations(1);

// Two backups of 255 controllers, each with a full ParamMemory and 200 keys, the second with a
// timer and a key changed in every tenth: reading both folders back and comparing them.
site::SiteSnapshot FullBus(bool edited) {
  site::SiteSnapshot s;
  s.program = "bench";
  s.created = "2026-12-31T12:00:00";
  s.port = "demo";
  for (int a = 1; a <= 255; ++a) {
    site::SiteDevice d;
    d.address = static_cast<uint8_t>(a);
    d.type = kTypeZ90;
    d.memory.assign(site::kZ90MemorySize, 0);
    for (int i = 0; i < 32; ++i)
      d.memory[static_cast<size_t>(i)] = static_cast<uint8_t>(1 + i % 21);
    for (int i = 67; i < 541; ++i)
      d.memory[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + a);
    TimerValue::Date(1 + a % 28, 1 + a % 12, 6, 8, 30).ToBytes(d.memory.data() + 200);
    for (int i = 203; i < 224; ++i) d.memory[static_cast<size_t>(i)] = 0xFF;
    d.memory[254] = kTypeZ90;
    d.memory[574] = 0;
    d.memory[575] = 0;
    if (edited && a % 10 == 0) TimerValue::Date(2, 2, 6, 9, 0).ToBytes(d.memory.data() + 200);
    for (int k = 0; k < 200; ++k) {
      KeyRow row = NewKeyRow(static_cast<uint32_t>(a) << 16 | static_cast<uint32_t>(k));
      row.columns[kColumnLevel] =
          edited && a % 10 == 0 && k == 7 ? "Генеральный" : "Проход через дверь";
      d.keys.push_back(row);
    }
    site::KeepHexRanges(d);
    s.devices.push_back(std::move(d));
  }
  return s;
}

void BM_SiteDiffFullBus(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("tm_site_bench_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  site::WriteSiteFolder((root / "a").string(), FullBus(false), false, 2026);
  site::WriteSiteFolder((root / "b").string(), FullBus(true), false, 2026);
  size_t differences = 0;
  for (auto _ : state) {
    const site::FolderRead a = site::ReadSiteFolder((root / "a").string());
    const site::FolderRead b = site::ReadSiteFolder((root / "b").string());
    if (!a.snapshot || !b.snapshot) {
      state.SkipWithError("folder");
      break;
    }
    const site::SiteDiff diff = site::DiffSnapshots(*a.snapshot, *b.snapshot, 2026);
    differences = diff.devices.size();
    benchmark::DoNotOptimize(site::DiffText(diff));
  }
  state.counters["devices_differing"] = static_cast<double>(differences);
  fs::remove_all(root);
}
BENCHMARK(BM_SiteDiffFullBus)->Unit(benchmark::kMillisecond);

}  // namespace
