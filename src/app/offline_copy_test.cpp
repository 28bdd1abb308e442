// A site backup opened as a bus: every device type loads as the backup holds it and reads back
// the same; the headless commands edit the copy and write it back only when something changed;
// a damaged folder is refused with its file named; a new site is made of factory-fresh devices.
#include "app/offline_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/cli/connection.h"
#include "automation/timer_editor.h"
#include "keys/key_file.h"
#include "keys/key_record.h"
#include "sim/models/z90_model.h"
#include "link/bus_vocabulary.h"
#include "sim/scene.h"
#include "sim/virtual_scheduler.h"
#include "site/site_folder.h"
#include "testing/folder_test.h"
#include "testing/shell_run.h"

namespace tvm {
namespace {

namespace fs = std::filesystem;
using testing::RunCli;

// Month, day, hour, minute and second are all single digits, so the dated folder must show zero
// padding: "2027-03-04T09:08:07". The date also differs from the one SceneBackup writes, so a
// folder written anew cannot keep its old bytes.
constexpr LocalTime kNow{2027, 3, 4, 9, 8, 7, 4};

// What a backup of the scene holds, read straight from its devices' memory.
site::SiteSnapshot SceneBackup(std::string_view sceneText) {
  // Declared before the bus that is built on it, so it is destroyed after the bus.
  sim::VirtualScheduler scheduler;
  sim::VirtualBus bus(scheduler);
  const sim::SceneResult scene = sim::ParseScene(sceneText);
  EXPECT_TRUE(scene) << scene.error;
  sim::PopulateBus(*scene.scene, bus);
  site::SiteSnapshot snapshot;
  // The fixed header values let later tests tell what a write-back replaces (`created`, `note`)
  // from what it carries over (`port` stays "demo").
  snapshot.program = "tuvik-mirtan 0.1";
  snapshot.created = "2026-12-31T10:15:30";
  snapshot.port = "demo";
  // Scene devices of a type that is not backed up are skipped, since BackupOfModel accepts only
  // the backed-up types.
  for (size_t i = 0; i < bus.device_count(); ++i)
    if (site::BackedUp(bus.device(i).type()))
      snapshot.devices.push_back(BackupOfModel(static_cast<sim::SimModel&>(bus.device(i))));
  // The tests index devices by address order, so the Z90 at 5 comes first and the PU70 at 40 last,
  // whatever order the scene lists them in.
  std::sort(snapshot.devices.begin(), snapshot.devices.end(),
            [](const auto& a, const auto& b) { return a.address < b.address; });
  return snapshot;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& dir) {
  // Keyed by file name, so comparing two maps catches added, removed and changed files alike.
  // Subfolders are not entered.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) {
      // Binary mode keeps the bytes as stored, so a change of line endings alone would count as a
      // difference.
      std::ifstream in(entry.path(), std::ios::binary);
      // Indexing creates the entry even when the file is empty, so an empty file still counts as
      // present.
      files[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
    }
  return files;
}

// Gives each test a freshly written backup of the demo scene in the folder FolderTest provides. A
// failed ASSERT in SetUp keeps the test body from running on a half-made folder.
class OfflineCopyTest : public testing::FolderTest {
 protected:
  OfflineCopyTest() : FolderTest("offline_copy_") {}
  void SetUp() override {
    FolderTest::SetUp();
    site = At("site");
    const site::FolderWrite w =
        site::WriteSiteFolder(site, SceneBackup(sim::DemoSceneText()), false, 2026);
    ASSERT_TRUE(w.ok) << w.error;
  }
  // The same path goes to OfflineCopy::Open and to the command lines, so in-process checks and
  // separate runs work on one folder.
  std::string site;
};

TEST_F(OfflineCopyTest, EveryDeviceLoadsAsTheBackupHoldsItAndStaysQuiet) {
  std::string error;
  const std::unique_ptr<OfflineCopy> copy = OfflineCopy::Open(site, error);
  ASSERT_TRUE(copy) << error;
  // Stops the test here on a mismatch, because the loop below indexes the snapshot by the position
  // of the device on the bus.
  ASSERT_EQ(copy->snapshot().devices.size(), 5u);
  sim::VirtualScheduler scheduler;
  sim::VirtualBus bus(scheduler);
  copy->Populate(bus);
  ASSERT_EQ(bus.device_count(), 5u);
  // Populate adds the devices in snapshot order, so index i names the same device on the bus and
  // in the backup.
  for (size_t i = 0; i < bus.device_count(); ++i) {
    auto& model = static_cast<sim::SimModel&>(bus.device(i));
    const site::SiteDevice& backed = copy->snapshot().devices[i];
    SCOPED_TRACE(std::string(site::SiteTypeName(backed.type)));
    // Keys included: the demo's key groups are those a save to a fresh Z90 creates.
    EXPECT_TRUE(SameDevice(BackupOfModel(model), backed));
    // Only models that keep an event ring are asked for waiting events.
    if (model.HasEventRing()) {
      EXPECT_FALSE(model.EventsWaiting());
    }
    EXPECT_FALSE(model.log_commands());
  }
  ASSERT_EQ(bus.device(0).type(), kTypeZ90);
  // The cast is valid only because the type was asserted just before.
  const auto& z90 = static_cast<sim::Z90Model&>(bus.device(0));
  EXPECT_EQ(copy->snapshot().devices[0].keys.size(), 12u);
  // Live state is the factory's, not the scene's: no alarm, no fault.
  EXPECT_EQ(z90.StatusWord(), sim::Z90Model::kAllClassesConnected);
  // Nothing changed: nothing is written.
  const auto before = FolderBytes(site);
  // kNow is later than the backup's `created`, so even a rewrite with equal device contents would
  // show up in the bytes of site.json.
  const OfflineCopy::WriteBack back = copy->Finish(kNow);
  EXPECT_TRUE(back.ok);
  EXPECT_FALSE(back.written);
  EXPECT_EQ(FolderBytes(site), before);
}

TEST_F(OfflineCopyTest, AChangedDeviceIsWrittenBackAndTheOthersKeepTheirFiles) {
  std::string error;
  const std::unique_ptr<OfflineCopy> copy = OfflineCopy::Open(site, error);
  ASSERT_TRUE(copy) << error;
  sim::VirtualScheduler scheduler;
  sim::VirtualBus bus(scheduler);
  copy->Populate(bus);
  const auto before = FolderBytes(site);
  // The GSM module's SMS centre number, and a byte of live state no backup keeps.
  auto& gsm = static_cast<sim::SimModel&>(*bus.Find(12));
  // Five bytes placed at offset 0 of the module's ExtMemory; the check at the end looks for them
  // at the start of the memory read back from the folder.
  const uint8_t number[] = {'+', '7', '9', '0', '0'};
  gsm.Load(sim::Space::kExt, 0, number);
  // The Z90 at 5 is altered only in its state memory, which BackupOfModel does not read. If state
  // counted, `changed` would be {5, 12} instead of {12}.
  static_cast<sim::SimModel&>(*bus.Find(5)).Load(sim::Space::kState, 128, std::vector<uint8_t>{7});
  const OfflineCopy::WriteBack back = copy->Finish(kNow);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_TRUE(back.written);
  EXPECT_EQ(back.changed, std::vector<uint8_t>{12});
  const auto after = FolderBytes(site);
  // Walks the old names, so `at` throws and fails the test if the new folder lacks one. The
  // "12-gsm" prefix covers both the HEX and the JSON file of the module, and site.json differs
  // through its date and note.
  for (const auto& [name, bytes] : before) {
    if (name == "site.json" || name.starts_with("12-gsm")) {
      EXPECT_NE(after.at(name), bytes) << name;
    } else {
      EXPECT_EQ(after.at(name), bytes) << name;
    }
  }
  const site::FolderRead read = site::ReadSiteFolder(site);
  ASSERT_TRUE(read.snapshot) << read.error;
  EXPECT_EQ(read.snapshot->created, "2027-03-04T09:08:07");
  EXPECT_EQ(read.snapshot->note, kOfflineNote);
  // The port line still names where the backup came from; only the date and the note are renewed.
  EXPECT_EQ(read.snapshot->port, "demo");
  EXPECT_TRUE(std::equal(std::begin(number), std::end(number),
                         read.snapshot->Find(12)->memory.begin()));
  // The temporary folder used for writing would appear next to the site folder, so `site` must be
  // the only entry here.
  for (const auto& entry : fs::directory_iterator(dir))  // no temporary folder left beside it
    EXPECT_EQ(entry.path().filename(), "site") << entry.path();
}

TEST_F(OfflineCopyTest, AWriteBackThatFailsSaysSoAndLeavesTheFolder) {
  std::string error;
  const std::unique_ptr<OfflineCopy> copy = OfflineCopy::Open(site, error);
  ASSERT_TRUE(copy) << error;
  sim::VirtualScheduler scheduler;
  sim::VirtualBus bus(scheduler);
  copy->Populate(bus);
  // The edit is needed to reach the failure: with no device changed, Finish returns ok without
  // touching the folder.
  static_cast<sim::SimModel&>(*bus.Find(40)).Load(sim::Space::kReg, 9, std::vector<uint8_t>{30});
  // The folder is no backup any more: it is not replaced.
  fs::remove(At("site/site.json"));
  // Taken after site.json was removed, so the comparison at the end expects the folder to be still
  // without it.
  const auto before = FolderBytes(site);
  const OfflineCopy::WriteBack back = copy->Finish(kNow);
  EXPECT_FALSE(back.ok);
  EXPECT_FALSE(back.written);
  EXPECT_NE(back.error.find("Изменения не записаны в копию объекта «" + site + "»"),
            std::string::npos)
      << back.error;
  EXPECT_EQ(FolderBytes(site), before);
}

TEST_F(OfflineCopyTest, ADamagedFolderIsRefusedWithTheFileNamedAndLeftAsItWas) {
  // JSON allows trailing white space, so the file still parses. The refusal therefore has to come
  // from a check of the file's contents beyond its syntax.
  std::ofstream(At("site/20-z7100.json"), std::ios::app) << " ";
  const auto before = FolderBytes(site);
  std::string error;
  EXPECT_FALSE(OfflineCopy::Open(site, error));
  EXPECT_NE(error.find("20-z7100.json"), std::string::npos) << error;
  const std::vector<std::string> commands = {"scan",
                                             "events --address 5",
                                             "show timers --address 5",
                                             "backup " + At("copy"),
                                             "restore " + site + " --yes",
                                             "diff " + site};
  for (const std::string& command : commands) {
    const testing::ShellRun run = RunCli(command + " --offline " + site);
    // diff uses status 1 for "differences found", so its failure is 2; the other commands report
    // failure with 1.
    EXPECT_EQ(run.status, command.starts_with("diff") ? 2 : 1) << command << "\n" << run.out;
    EXPECT_NE(run.out.find("20-z7100.json"), std::string::npos) << run.out;
  }
  // Holds after all six commands, among them a restore confirmed with --yes whose source and
  // target are both the damaged folder.
  EXPECT_EQ(FolderBytes(site), before);
  EXPECT_EQ(RunCli("scan --offline " + At("none")).status, 1);
}

TEST_F(OfflineCopyTest, CommandsEditTheCopyAndOnlyAnEditWritesItBack) {
  const auto before = FolderBytes(site);
  // Reading changes nothing, byte for byte (the Z90's GSM parameters go off and back on).
  const testing::ShellRun scan = RunCli("scan --offline " + site, "2>/dev/null");
  ASSERT_EQ(scan.status, 0) << scan.out;
  EXPECT_NE(scan.out.find("Z90"), std::string::npos) << scan.out;
  ASSERT_EQ(RunCli("show keys --address 5 --offline " + site, "2>/dev/null").status, 0);
  EXPECT_EQ(FolderBytes(site), before);

  // An import adds a key; the folder is written anew and holds it.
  KeyRow row;
  // The sort value and the key column are both derived from the one code and have to agree. 123456
  // is 0x1e240, which is the pair looked for in the listing further down.
  row.sortValue = ByteReversed(123456);
  row.columns[kColumnKey] = KeyCodeText(123456);
  row.columns[kColumnLevel] = std::string(AccessLevelTexts()[1].text);
  std::ofstream(At("new-keys.txt"), std::ios::binary) << KeyFileBytes({row}).value();
  const testing::ShellRun import =
      RunCli("keys import --address 5 " + At("new-keys.txt") + " --offline " + site);
  ASSERT_EQ(import.status, 0) << import.out;
  const site::FolderRead read = site::ReadSiteFolder(site);
  ASSERT_TRUE(read.snapshot) << read.error;
  EXPECT_EQ(read.snapshot->note, kOfflineNote);
  // The demo's 12 keys plus the imported one.
  EXPECT_EQ(read.snapshot->Find(5)->keys.size(), 13u);
  const testing::ShellRun shown = RunCli("show keys --address 5 --offline " + site, "2>/dev/null");
  EXPECT_NE(shown.out.find("123456(0x1e240)"), std::string::npos) << shown.out;
  const auto after = FolderBytes(site);
  // Keys live in a file of their own, so the Z90's HEX file stays equal too. site.json is left out
  // of the list because its date and note change.
  for (const char* same : {"12-gsm.hex", "12-gsm.json", "20-z7100.json", "30-z7200.json",
                           "40-pu70.hex", "05-z90.hex"})
    EXPECT_EQ(after.at(same), before.at(same)) << same;
  EXPECT_NE(after.at("05-z90-keys.txt"), before.at("05-z90-keys.txt"));
}

// The timers dialog's model on the copy, driven as the dialog drives it: a weekday timer is
// added, and the folder holds it afterwards.
TEST_F(OfflineCopyTest, TheTimerDialogsEditIsWrittenBackAtTheEnd) {
  cli::Options o;
  o.bus = cli::BusKind::kOffline;
  o.offlineDir = site;
  {
    // The connection has its own block, so it is ended and destroyed before a separate run reads
    // the folder.
    cli::Connection c;
    ASSERT_TRUE(c.Setup(o));
    ASSERT_NE(c.OpenAndFind(5, {kTypeZ90}, "контроллер Z90"), kTypeNone);
    TimerEditor editor(c.app().engine());
    editor.Open(5);
    ASSERT_TRUE(c.Run([&] { return editor.Poll() || editor.loaded(); }, 10000));
    // Counted only after loading has finished; before that the count would not be the device's.
    const size_t timers = editor.values().size();
    editor.Add();
    editor.SetDateMode(false);
    // Days count from Monday as 0, so 5 is Saturday. Every day is set explicitly, which leaves no
    // day selected by default.
    for (int day = 0; day < 7; ++day) editor.SetWeekday(day, day == 5);
    editor.SetTime({6, 45});
    ASSERT_TRUE(editor.Ok());
    // Ok leaves its writes to the job queue. Ending before the queue is empty could lose the
    // timer, so the test waits for it.
    ASSERT_TRUE(c.Run([&] { return c.app().session().jobs.Empty(); }, 20000));
    EXPECT_EQ(editor.values().size(), timers + 1);
    EXPECT_EQ(c.End(true), cli::kExitOk);
  }
  const testing::ShellRun shown = RunCli("show timers --address 5 --offline " + site, "2>/dev/null");
  ASSERT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("06:45"), std::string::npos) << shown.out;
  const site::FolderRead read = site::ReadSiteFolder(site);
  ASSERT_TRUE(read.snapshot) << read.error;
  EXPECT_EQ(read.snapshot->note, kOfflineNote);
}

TEST_F(OfflineCopyTest, ANewSiteIsABackupOfFactoryFreshDevices) {
  const std::string fresh = At("fresh");
  // In turn: an address used twice, an address below 1, an unknown type, no device list at all,
  // and a second bus named beside the new site. Each is refused before the folder is created.
  for (const char* bad : {"--devices Z90@5,GSM@5", "--devices Z90@0", "--devices X@5", "",
                          "--devices Z90@5 --demo"}) {
    const testing::ShellRun run = RunCli("backup --offline-new " + fresh + " " + bad);
    EXPECT_EQ(run.status, 2) << bad << "\n" << run.out;
    EXPECT_FALSE(fs::exists(fresh)) << bad;
  }
  // The quotes are for the shell that runs the command. The list is out of address order on
  // purpose of the checks below: the backup holds 5, 12, 20, 30, 40, so index 4 is the PU70
  // although it is named third.
  const std::string list = "\"Z90@5,GSM@12,PU70@40,Z7100@20,Z7200@30\"";
  const testing::ShellRun made = RunCli("backup --offline-new " + fresh + " --devices " + list);
  ASSERT_EQ(made.status, 0) << made.out;
  const site::FolderRead read = site::ReadSiteFolder(fresh);
  ASSERT_TRUE(read.snapshot) << read.error;
  ASSERT_EQ(read.snapshot->devices.size(), 5u);
  EXPECT_EQ(read.snapshot->devices[0].address, 5);
  EXPECT_TRUE(read.snapshot->devices[0].keys.empty());
  EXPECT_EQ(read.snapshot->devices[4].type, kTypePu70);
  EXPECT_EQ(read.snapshot->port, kNewSitePort);
  // The memory is the simulator's factory contents.
  for (const site::SiteDevice& d : read.snapshot->devices) {
    const std::unique_ptr<sim::SimModel> factory = sim::MakeModel(d.type, d.address);
    EXPECT_TRUE(SameDevice(BackupOfModel(*factory), d)) << int{d.address};
  }
  // An existing backup is replaced only with --yes.
  EXPECT_EQ(RunCli("backup --offline-new " + fresh + " --devices Z90@7").status, 1);
  // Five devices show that the refused command did not replace the folder; its own list would have
  // left one.
  EXPECT_EQ(site::ReadSiteFolder(fresh).snapshot->devices.size(), 5u);
  // It is edited like any other.
  KeyRow row;
  row.sortValue = ByteReversed(99);
  row.columns[kColumnKey] = KeyCodeText(99);
  row.columns[kColumnLevel] = std::string(AccessLevelTexts()[0].text);
  std::ofstream(At("k.txt"), std::ios::binary) << KeyFileBytes({row}).value();
  ASSERT_EQ(RunCli("keys import --address 5 " + At("k.txt") + " --offline " + fresh).status, 0);
  // The fresh controller started without keys, so the imported one is the only one.
  EXPECT_EQ(site::ReadSiteFolder(fresh).snapshot->Find(5)->keys.size(), 1u);
}

TEST(OfflineDeviceList, TypesAtAddressesEachOnce) {
  // Besides the plain list, the cases cover lower-case types, spaces around an item, both ends of
  // the address range (1 and 255), the values just outside it (0 and 256) and trailing characters
  // after the number. A comma at the end makes an empty last item, reported as «».
  struct Case {
    const char* text;
    const char* error;  // empty: parsed
  } cases[] = {
      {"Z90@5,GSM@12", ""},
      {"z7200@30, PU70@40 ,Z7100@255,Z90@1", ""},
      {"Z90", "Устройство «Z90»: нужно ТИП@АДРЕС, например Z90@5"},
      {"Z91@5", "Устройство «Z91@5»: тип не Z90, GSM, PU70, Z7100 или Z7200"},
      {"Z90@0", "Устройство «Z90@0»: адрес на шине от 1 до 255"},
      {"Z90@256", "Устройство «Z90@256»: адрес на шине от 1 до 255"},
      {"Z90@5x", "Устройство «Z90@5x»: адрес на шине от 1 до 255"},
      {"Z90@5,GSM@5", "Адрес 5 назван дважды"},
      {"Z90@5,", "Устройство «»: нужно ТИП@АДРЕС, например Z90@5"},
      {"", "Устройство «»: нужно ТИП@АДРЕС, например Z90@5"},
  };
  for (const Case& c : cases) {
    std::vector<NewDevice> devices;
    std::string error;
    // The expected result follows from the expected message: an empty one means the text parses,
    // and `error` must then stay empty as well.
    EXPECT_EQ(ParseDeviceList(c.text, devices, error), *c.error == '\0') << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::vector<NewDevice> devices;
  std::string error;
  // Given in descending order and returned in ascending order; each type has to move together with
  // its address.
  ASSERT_TRUE(ParseDeviceList("GSM@12,Z90@5", devices, error));
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].address, 5);
  EXPECT_EQ(devices[0].type, kTypeZ90);
}

}  // namespace
}  // namespace tvm
