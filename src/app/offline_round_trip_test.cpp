// The round trip of offline editing: `backup` of the demo bus, edited without its site (a key
// file imported with `keys import --offline`, a timer added through the timers dialog's model),
// `diff` naming exactly those edits, the edited backup restored onto the original bus, and a
// backup of that bus equal to the edited folder; `restore` into an offline copy of the original
// backup carries the same edits into that folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/cli/connection.h"
#include "app/offline_copy.h"
#include "automation/timer_editor.h"
#include "keys/key_file.h"
#include "keys/key_record.h"
#include "link/bus_vocabulary.h"
#include "site/site_diff.h"
#include "site/site_folder.h"
#include "site/site_restore.h"
#include "site/site_transfer.h"
#include "testing/folder_test.h"
#include "testing/shell_run.h"

namespace tvm {
namespace {

namespace fs = std::filesystem;
constexpr int64_t kLimitMs = 30LL * 60 * 1000;

cli::Options DemoBus() {
  cli::Options o;
  o.bus = cli::BusKind::kDemo;
  return o;
}
cli::Options OfflineBus(const std::string& dir) {
  cli::Options o;
  o.bus = cli::BusKind::kOffline;
  o.offlineDir = dir;
  return o;
}

// Every backed-up device of the connection's bus, read through the engine's jobs.
std::vector<site::SiteDevice> ReadDevices(cli::Connection& c) {
  site::SiteReader reader(c.app().engine(), c.app().keys());
  reader.Start(site::BackedUpDevices(c.app().session()));
  EXPECT_TRUE(c.Run(
      [&] {
        reader.Poll();
        return reader.done();
      },
      kLimitMs));
  EXPECT_TRUE(reader.ok()) << reader.error();
  return reader.devices();
}

site::SiteSnapshot Snapshot(std::vector<site::SiteDevice> devices) {
  site::SiteSnapshot s;
  s.program = "tuvik-mirtan 0.1";
  s.created = "2026-12-31T10:15:30";
  s.port = "demo";
  s.devices = std::move(devices);
  return s;
}

class OfflineRoundTrip : public testing::FolderTest {
 protected:
  OfflineRoundTrip() : FolderTest("offline_round_trip_") {}
};

TEST_F(OfflineRoundTrip, EditsWithoutTheSiteAreNamedByTheDiffAndRestoredExactly) {
  const std::string before = At("before"), edited = At("edited"), target = At("target");
  const testing::ShellRun backup = testing::RunCli("backup " + before + " --demo");
  ASSERT_EQ(backup.status, 0) << backup.out;
  fs::copy(before, edited);
  fs::copy(before, target);

  // The offline copy holds what the bus held: opening it and ending changes nothing.
  ASSERT_EQ(testing::RunCli("scan --offline " + edited, "2>/dev/null").status, 0);
  const site::FolderRead unchanged = site::ReadSiteFolder(edited);
  ASSERT_TRUE(unchanged.snapshot) << unchanged.error;
  EXPECT_EQ(unchanged.snapshot->note, "");

  // A key for new staff from a key file.
  KeyRow row;
  row.sortValue = ByteReversed(777001);
  row.columns[kColumnKey] = KeyCodeText(777001);
  row.columns[kColumnLevel] = std::string(AccessLevelTexts()[kGeneralLevel].text);
  std::ofstream(At("staff.txt"), std::ios::binary) << KeyFileBytes({row}).value();
  const testing::ShellRun import =
      testing::RunCli("keys import --address 5 " + At("staff.txt") + " --offline " + edited);
  ASSERT_EQ(import.status, 0) << import.out;

  // A timer on Saturdays at 06:45, as the timers dialog adds it.
  {
    cli::Connection c;
    ASSERT_TRUE(c.Setup(OfflineBus(edited)));
    ASSERT_NE(c.OpenAndFind(5, {kTypeZ90}, "контроллер Z90"), kTypeNone);
    TimerEditor editor(c.app().engine());
    editor.Open(5);
    ASSERT_TRUE(c.Run([&] { return editor.Poll() || editor.loaded(); }, 10000));
    editor.Add();
    editor.SetDateMode(false);
    for (int day = 0; day < 7; ++day) editor.SetWeekday(day, day == 5);
    editor.SetTime({6, 45});
    ASSERT_TRUE(editor.Ok());
    ASSERT_TRUE(c.Run([&] { return c.app().session().jobs.Empty(); }, 20000));
    ASSERT_EQ(c.End(true), cli::kExitOk);
  }

  // The difference names the two edits and nothing else.
  const testing::ShellRun diffRun =
      testing::RunCli("diff " + before + " " + edited, "2>/dev/null");
  EXPECT_EQ(diffRun.status, 1) << diffRun.out;
  EXPECT_EQ(std::count(diffRun.out.begin(), diffRun.out.end(), '\n'), 2) << diffRun.out;
  EXPECT_NE(diffRun.out.find("777001"), std::string::npos) << diffRun.out;
  EXPECT_NE(diffRun.out.find("06:45"), std::string::npos) << diffRun.out;
  const site::FolderRead a = site::ReadSiteFolder(before), b = site::ReadSiteFolder(edited);
  ASSERT_TRUE(a.snapshot) << a.error;
  ASSERT_TRUE(b.snapshot) << b.error;
  EXPECT_EQ(b.snapshot->note, kOfflineNote);
  const site::SiteDiff diff = site::DiffSnapshots(*a.snapshot, *b.snapshot, 2026);
  const std::string text = site::DiffText(diff);
  ASSERT_EQ(diff.devices.size(), 1u) << text;
  EXPECT_EQ(diff.devices[0].address, 5);
  size_t items = 0;
  for (const site::AreaDiff& area : diff.devices[0].areas) items += area.items.size();
  EXPECT_EQ(items, 2u) << text;
  EXPECT_NE(text.find("777001"), std::string::npos) << text;
  EXPECT_NE(text.find("06:45"), std::string::npos) << text;

  // Restored onto the original bus, whose backup is then the edited folder's.
  cli::Connection c;
  ASSERT_TRUE(c.Setup(DemoBus()));
  ASSERT_TRUE(c.Open() && c.AwaitSearch());
  const std::vector<site::SiteDevice> live = ReadDevices(c);
  ASSERT_EQ(live.size(), b.snapshot->devices.size());
  uint8_t gsm = 0;
  for (const site::SiteDevice& d : live)
    if (d.type == kTypeGsm) gsm = d.address;
  for (size_t i = 0; i < live.size(); ++i) {
    const site::RestorePlan plan = site::PlanRestore(b.snapshot->devices[i], live[i], gsm);
    if (plan.chunks.empty() && !plan.keys) continue;
    EXPECT_EQ(live[i].address, 5);  // only the edited controller has anything to write
    site::SiteWriter writer(c.app().engine(), c.app().keys());
    writer.Start(plan);
    ASSERT_TRUE(c.Run(
        [&] {
          writer.Poll();
          c.app().keys().Poll();
          return writer.done();
        },
        kLimitMs));
    ASSERT_TRUE(writer.ok()) << writer.error();
  }
  const std::vector<site::SiteDevice> again = ReadDevices(c);
  ASSERT_EQ(again.size(), b.snapshot->devices.size());
  for (size_t i = 0; i < again.size(); ++i)
    EXPECT_TRUE(SameDevice(again[i], b.snapshot->devices[i])) << int{again[i].address};
  EXPECT_TRUE(site::DiffSnapshots(*b.snapshot, Snapshot(again), 2026).empty())
      << site::DiffText(site::DiffSnapshots(*b.snapshot, Snapshot(again), 2026));
  EXPECT_EQ(c.End(true), cli::kExitOk);

  // restore into an offline copy of the original backup: the copy then differs from the edited
  // folder in nothing.
  const testing::ShellRun restore =
      testing::RunCli("restore " + edited + " --offline " + target + " --yes", "2>/dev/null");
  ASSERT_EQ(restore.status, 0) << restore.out;
  const testing::ShellRun same = testing::RunCli("diff " + edited + " " + target, "2>/dev/null");
  EXPECT_EQ(same.status, 0) << same.out;
  EXPECT_EQ(same.out, "");
  const site::FolderRead t = site::ReadSiteFolder(target);
  ASSERT_TRUE(t.snapshot) << t.error;
  EXPECT_EQ(t.snapshot->note, kOfflineNote);
  for (size_t i = 0; i < t.snapshot->devices.size(); ++i)
    EXPECT_TRUE(SameDevice(t.snapshot->devices[i], b.snapshot->devices[i]))
        << int{t.snapshot->devices[i].address};
}

}  // namespace
}  // namespace tvm
