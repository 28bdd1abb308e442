// The backup folder on its own: written from a snapshot and read back equal, its file names and
// site.json, and every kind of damage refused with the file named.
#include "site/site_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/sha256.h"
#include "link/bus_vocabulary.h"
#include "site/site_decode.h"
#include "testing/folder_test.h"

namespace tvm::site {
namespace {

namespace fs = std::filesystem;

// Builds the same snapshot on each call, so a test can write one copy and compare with a fresh
// one. The four devices cover four different sets of files, and they stand by rising address; the
// tests index them by position, such as devices[3] for the Z7100.
SiteSnapshot SampleSnapshot() {
  SiteSnapshot s;
  s.program = "tuvik-mirtan 0.1";
  s.created = "2026-12-31T19:00:00";
  s.port = "demo";
  SiteDevice z90;
  z90.address = 5;
  z90.type = kTypeZ90;
  z90.memory.assign(kZ90MemorySize, 0);
  z90.memory[0] = 4;  // sensor 0: a door contact
  z90.memory[254] = kTypeZ90;
  z90.memory[253] = 5;
  for (int a = 200; a < 224; ++a) z90.memory[a] = 0xFF;  // no timers
  z90.memory[574] = 0;                                   // no reactions
  z90.memory[575] = 0;
  // The filler 0x55 has to go in before KeepHexRanges below, which brings the memory to what a HEX
  // file can carry. The round trip then compares equal, with 0 read back at 541.
  for (int a = 541; a < 574; ++a) z90.memory[a] = 0x55;  // never in the file
  KeyRow row = NewKeyRow(0x0A00E215);
  row.columns[kColumnLevel] = "Генеральный";
  z90.keys.push_back(row);
  KeepHexRanges(z90);
  SiteDevice gsm;
  gsm.address = 12;
  gsm.type = kTypeGsm;
  gsm.memory.assign(kGsmMemorySize, 0xFF);
  gsm.memory[254] = kTypeGsm;
  KeepHexRanges(gsm);
  SiteDevice pu70;
  pu70.address = 40;
  pu70.type = kTypePu70;
  pu70.consoleSettings = {0x03, 7};
  pu70.groupNamesEnd = {22, 0, 0};
  // The four bytes are padded with zeros to 22, the same number that stands first in
  // groupNamesEnd; change the two together.
  pu70.memory = {20, 1, 'A', 'B'};
  pu70.memory.resize(22, 0);
  SiteDevice zone;
  zone.address = 120;
  zone.type = kTypeZ7100;
  zone.memory.assign(kZ7100MemorySize, 0);
  zone.memory[16] = 1;  // sensor 0: a security sensor
  // The group number written here is also the offset used on the next line: group 2 gives byte 144
  // + 2 = 146.
  zone.memory[80] = 2;  // in group 2
  zone.memory[144 + 2] = 2;
  s.devices = {z90, gsm, pu70, zone};
  return s;
}

// Each test works on the folder "backup" under the fixture's own directory. Write passes replace
// as false, so that folder must not exist yet when it is called.
class SiteFolderTest : public testing::FolderTest {
 public:
  SiteFolderTest() : FolderTest("site_folder_") {}
  std::string Dir() const { return At("backup"); }
  // A failed ASSERT_TRUE leaves only this function; the calling test goes on.
  void Write() { ASSERT_TRUE(WriteSiteFolder(Dir(), SampleSnapshot(), false, 2026).ok); }
  // Binary mode keeps "\r\n" and the checksummed bytes exactly as given. The stream is a
  // temporary, closed at the end of the statement, so Rehash can read the file straight
  // afterwards.
  void Rewrite(const std::string& name, const std::string& bytes) {
    std::ofstream(fs::path(Dir()) / name, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Puts the SHA-256 of `name` as it now is into site.json, so that a check further on finds it.
  void Rehash(const std::string& name) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(Read(Dir() + "/site.json"));
    // The contains check keeps the other devices' lists as they are: assigning through [] would
    // add the name to every one of them, and the set of files would no longer fit their types.
    for (auto& d : doc["devices"])
      if (d["files"].contains(name)) d["files"][name] = Sha256Hex(Read(Dir() + "/" + name));
    Rewrite("site.json", doc.dump(2));
  }
};

TEST_F(SiteFolderTest, WrittenFolderReadsBackAsTheSnapshot) {
  Write();
  // The address is padded to two digits, so 5 gives "05" while 120 stays as it is. The zone
  // controller has no HEX file: its bytes travel in the JSON alone.
  const std::vector<std::string> expected = {"05-z90.hex",   "05-z90-keys.txt", "05-z90.json",
                                             "12-gsm.hex",   "12-gsm.json",     "40-pu70.hex",
                                             "40-pu70.json", "120-z7100.json",  "site.json"};
  for (const std::string& name : expected) EXPECT_TRUE(fs::exists(fs::path(Dir()) / name)) << name;
  // Nothing is left beside the folder.
  int entries = 0;
  // Counts whatever is not the backup itself; a temporary folder left over from the write would
  // show up here.
  for (const auto& e : fs::directory_iterator(dir)) entries += e.path().filename() != "backup";
  EXPECT_EQ(entries, 0);

  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(Read(Dir() + "/site.json"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  // Compares the order of the keys too, which is why the text is parsed as ordered_json; plain
  // json would sort them by name.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"format", "program", "created", "port", "note", "devices"}));
  EXPECT_EQ(doc["devices"][0]["files"]["05-z90.hex"], Sha256Hex(Read(Dir() + "/05-z90.hex")));
  EXPECT_EQ(doc["devices"][3]["type"], "Z7100");

  const FolderRead read = ReadSiteFolder(Dir());
  ASSERT_TRUE(read.snapshot) << read.error;
  const SiteSnapshot original = SampleSnapshot();
  // Fatal on purpose, as is the check of the key counts below: the loops index both sides by the
  // same number.
  ASSERT_EQ(read.snapshot->devices.size(), original.devices.size());
  for (size_t i = 0; i < original.devices.size(); ++i) {
    const SiteDevice& a = original.devices[i];
    const SiteDevice& b = read.snapshot->devices[i];
    EXPECT_EQ(a.address, b.address);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.memory, b.memory) << int(a.address);
    EXPECT_EQ(a.consoleSettings, b.consoleSettings);
    EXPECT_EQ(a.groupNamesEnd, b.groupNamesEnd);
    ASSERT_EQ(a.keys.size(), b.keys.size());
    for (size_t k = 0; k < a.keys.size(); ++k) EXPECT_EQ(a.keys[k].columns, b.keys[k].columns);
  }
  // The bytes 541..573 are never part of a backup.
  EXPECT_EQ(read.snapshot->devices[0].memory[541], 0);
}

TEST_F(SiteFolderTest, ExistingFolderIsReplacedOnlyWhenAskedAndOnlyABackup) {
  Write();
  EXPECT_FALSE(WriteSiteFolder(Dir(), SampleSnapshot(), false, 2026).ok);
  EXPECT_TRUE(WriteSiteFolder(Dir(), SampleSnapshot(), true, 2026).ok);
  fs::create_directories(At("other"));
  std::ofstream(At("other/notes.txt")) << "mine";
  // Here `replace` is set and the folder is still refused, because it holds a file but no
  // site.json. The checks after it make sure the message says so and the file there is untouched.
  const FolderWrite refused = WriteSiteFolder(At("other"), SampleSnapshot(), true, 2026);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("site.json"), std::string::npos) << refused.error;
  EXPECT_EQ(Read(At("other/notes.txt")), "mine");
}

TEST_F(SiteFolderTest, StoppedWriteLeavesNothing) {
  int asked = 0;
  const FolderWrite w =
      WriteSiteFolder(Dir(), SampleSnapshot(), false, 2026, {}, [&] { return ++asked == 2; });
  EXPECT_FALSE(w.ok);
  // Looks at the parent directory, so both the temporary folder and the final one must be gone.
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SiteFolderTest, DamageIsRefusedNamingTheFile) {
  struct Case {
    const char* what;
    std::function<void(SiteFolderTest&)> damage;
    const char* file;  // the name the message must hold
  };
  // Damage without Rehash is to be caught by the JSON, version, presence or checksum checks. Cases
  // that call Rehash make the checksum right again, so that only the check of the contents is left
  // to refuse them.
  const Case cases[] = {
      {"site.json not JSON", [](SiteFolderTest& t) { t.Rewrite("site.json", "{\"format\": 1,"); },
       "site.json"},
      {"another format",
       [](SiteFolderTest& t) {
         auto doc =
             nlohmann::ordered_json::parse(testing::FolderTest::Read(t.Dir() + "/site.json"));
         // Still valid JSON with every key in place, so the version number alone is the reason to
         // refuse.
         doc["format"] = 2;
         t.Rewrite("site.json", doc.dump(2));
       },
       "site.json"},
      {"a file changed", [](SiteFolderTest& t) { t.Rewrite("12-gsm.json", "{}\n"); },
       "12-gsm.json"},
      {"a file missing",
       [](SiteFolderTest& t) { fs::remove(fs::path(t.Dir()) / "05-z90-keys.txt"); },
       "05-z90-keys.txt"},
      {"HEX that does not parse",
       [](SiteFolderTest& t) {
         // The record announces 0x10 = 16 data bytes and has none, and "ZZ" is not a hex number.
         t.Rewrite("05-z90.hex", ":10000000ZZ\r\n");
         t.Rehash("05-z90.hex");
       },
       "05-z90.hex"},
      {"HEX of another device",
       [](SiteFolderTest& t) {
         // A well-formed HEX file with the GSM type byte at 254, so parsing succeeds and the type
         // check has to refuse it. The error must name the file it was found in, not the one it
         // was copied from.
         t.Rewrite("05-z90.hex", testing::FolderTest::Read(t.Dir() + "/12-gsm.hex"));
         t.Rehash("05-z90.hex");
       },
       "05-z90.hex"},
      {"key file that does not parse",
       [](SiteFolderTest& t) {
         t.Rewrite("05-z90-keys.txt", "ключ;\r\n");
         t.Rehash("05-z90-keys.txt");
       },
       "05-z90-keys.txt"},
      {"zone controller without its bytes",
       [](SiteFolderTest& t) {
         // Valid JSON with the right address; only the memory bytes are absent.
         t.Rewrite("120-z7100.json", "{\"address\": 120}\n");
         t.Rehash("120-z7100.json");
       },
       "120-z7100.json"},
  };
  for (const Case& c : cases) {
    // Every case starts from an undamaged backup, and Write would be refused if the folder of the
    // case before were still there.
    fs::remove_all(Dir());
    Write();
    c.damage(*this);
    const FolderRead read = ReadSiteFolder(Dir());
    EXPECT_FALSE(read.snapshot) << c.what;
    EXPECT_NE(read.error.find(c.file), std::string::npos) << c.what << ": " << read.error;
  }
}

TEST(SiteDecode, NamesTheDevicesAsTheTreeDoes) {
  // The decimal address is padded like the file names, and the hex one has two digits too: 12
  // becomes "12(0x0C)".
  EXPECT_EQ(DeviceLabel(5, kTypeZ90), "05(0x05) Контроллер Z90");
  EXPECT_EQ(DeviceLabel(12, kTypeGsm), "12(0x0C) GSM модуль");
  EXPECT_EQ(DeviceFileNames(123, kTypeZ7200), (std::vector<std::string>{"123-z7200.json"}));
}

}  // namespace
}  // namespace tvm::site
