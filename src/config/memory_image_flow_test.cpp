// Saving and loading whole device memories as HEX files, on the virtual bus.
#include "config/memory_image_flow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>

#include "config/answering_flow_ui.h"
#include "engine/engine.h"
#include "testing/sim_rig.h"

namespace tvm {
namespace {

using sim::SimDevice;
using sim::SimRig;
using sim::Space;
namespace fs = std::filesystem;

// Bus addresses of the fixtures' own devices. The load tests build a second rig with its device at
// 7 or 10, so a load that carried the source's address along would show.
constexpr uint8_t kZ90Address = 5;
constexpr uint8_t kGsmAddress = 9;

using ScriptedUi = AnsweringFlowUi;
using Question = AnsweringFlowUi::Question;

// Reads in binary mode, so CR LF reaches the comparisons unchanged. A file that cannot be opened
// gives an empty string, the same as an empty file; tests that care about the difference also look
// at TempDir::Names().
std::string ReadAll(const fs::path& path) {
  std::string text;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  char chunk[4096];
  // fread returns the bytes it got, so a short last chunk is appended at its true length and the
  // following 0 ends the loop.
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  std::fclose(f);
  return text;
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the flow
// under test finds the whole text on disk. Binary mode keeps the CR LF that the caller wrote.
void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Splits at CR LF and drops the terminators. Afterwards `from` is one past the last terminator, so
// it equals the size only when nothing trails: "a\r\n" gives 3 and 3, while "a\r\nb" gives 3
// against 4 and fails the expectation.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  EXPECT_EQ(from, text.size()) << "every line ends with CR LF";
  return lines;
}

// A fresh folder per test.
class TempDir {
 public:
  // Must run inside a test, because current_test_info() is null otherwise; fixture members and
  // locals meet this. The process id keeps parallel runs apart. A parameterised test's name holds
  // a slash ("QueuesNothing/NoFile"), which makes a nested folder, hence create_directories and
  // not create_directory.
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() / ("tm_hex_" + std::to_string(getpid()) + "_" + info->name());
    // Process ids are reused, so a folder left by an earlier run may bear this name; its files
    // would spoil the exact listings the tests compare.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // directory_iterator gives no fixed order, so the names are sorted to compare with a literal
  // list. Hidden names are listed too, which is how a temporary file left behind shows up.
  // Subfolders appear by name and are not entered.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

// A connection with one device already known (no search), as the controller dialog and the GSM task
// dialog find it.
class FlowRig {
 public:
  // Makes the device known by hand: its type goes into byte 254 of its own memory and into the
  // session's device table, and the search flag is cleared after the port opens so that search
  // traffic does not mix with the transfers. The flow comes last, as it holds a reference to the
  // engine.
  FlowRig(uint8_t type, uint8_t address, ImageDevice kind) : address_(address) {
    device = &rig.bus.Add(std::make_unique<SimDevice>(type, address));
    device->memory(Space::kParam)[254] = type;
    EXPECT_TRUE(rig.Open().ok);
    rig.session.linkFlags.Clear(LF_SEARCH);
    rig.session.devices[address].type = type;
    flow.emplace(rig.engine, kind);
  }
  // The flow removes its save step from the engine when it is destroyed, so it must go while `rig`
  // is alive. Keep `rig` declared before `flow` as well: members are destroyed in reverse order.
  ~FlowRig() { flow.reset(); }

  // Runs the engine, with the dialog's timer watching the flow, until `done`.
  bool RunUntil(const std::function<bool()>& done, int64_t limitMs = 120000) {
    return rig.RunUntil(
        [&] {
          flow->Poll();
          return done();
        },
        limitMs);
  }
  // True means that the save has ended, not that it succeeded: silence and a failed write also
  // clear saving(). Check saveOutcome() afterwards. A Read() is waited for in the same way, as it
  // runs as a save without a file.
  bool RunSave() {
    return RunUntil([&] { return !flow->saving(); });
  }
  bool RunLoad() {
    return RunUntil([&] { return !flow->loading(); });
  }
  // A live reference to the simulated device's memory, not a copy: it shows what a load has
  // written so far. Copy it first to compare before and after.
  std::vector<uint8_t>& param() { return device->memory(Space::kParam); }
  std::vector<uint8_t>& ext() { return device->memory(Space::kExt); }
  uint8_t address() const { return address_; }

  SimRig rig;
  // Points into the bus inside `rig`, which took the device over; not to be deleted here.
  SimDevice* device = nullptr;
  std::optional<MemoryImageFlow> flow;

 private:
  uint8_t address_;
};

// The page number i >> 8 is added because i * 7 alone repeats every 256 bytes. With seed 3,
// address 0 holds 3 and address 256 holds 1792 + 3 + 1 = 1796, which is 4 as a byte, so data
// shifted by a whole page is noticed. `memory` must hold at least `n` bytes.
void FillPattern(std::vector<uint8_t>& memory, int seed, size_t n) {
  for (size_t i = 0; i < n; ++i) memory[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
}

class MemoryImageFlowZ90 : public ::testing::Test {
 protected:
  MemoryImageFlowZ90() : z90(kTypeZ90, kZ90Address, ImageDevice::kZ90) {
    FillPattern(z90.param(), 3, 1024);
    // The pattern has just overwritten the type byte that FlowRig set. Without it a saved file
    // would carry the wrong type, and the load tests that use that file would be refused.
    z90.param()[254] = kTypeZ90;
    // With 20 here the file ends at address 787: the fixed part runs to 767 and the program takes
    // 768..787. The limit 788 in the tests below comes from this value, so they change together.
    z90.param()[574] = 20;  // the reaction program's length
    ui.fileName = (dir.path() / "z90.hex").string();
  }

  TempDir dir;
  FlowRig z90;
  ScriptedUi ui;
};

// Records hold up to 16 bytes. Addresses 0..540 are 541 bytes, 33 full records and one of 13 (0D),
// so 34. Addresses 574..767 are 194 bytes, 12 full records and one of 2, so 13. The last line is a
// data record; no end record is expected.
TEST(MemoryImageFlowFile, Z90FileWithEmptyReactionProgramHas34And13Records) {
  // make_unique zeroes the array, so the image is all zeros apart from the type byte. The heap
  // keeps the buffer off the stack.
  auto image = std::make_unique<std::array<uint8_t, kImageBufferSize>>();
  (*image)[254] = kTypeZ90;
  (*image)[574] = 0;
  const std::vector<std::string> lines = Lines(BuildHexFile(ImageDevice::kZ90, *image));
  ASSERT_EQ(lines.size(), 34u + 13u);
  EXPECT_EQ(lines[0].substr(0, 9), ":10000000");
  EXPECT_EQ(lines[33].substr(0, 7), ":0D0210");  // 528..540
  EXPECT_EQ(lines[34].substr(0, 7), ":10023E");  // 574
  EXPECT_EQ(lines[46].substr(0, 7), ":0202FE");  // 766..767
}

TEST_F(MemoryImageFlowZ90, SaveWritesTheDeviceMemoryOfTheWrittenRanges) {
  ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted);
  EXPECT_TRUE(ui.lastDialogWasSave);
  EXPECT_TRUE(ui.questions.empty());  // a new file: no question
  EXPECT_FALSE(ui.buttonsEnabled);
  ASSERT_TRUE(z90.RunSave());
  EXPECT_EQ(z90.flow->saveOutcome(), SaveOutcome::kSaved);
  EXPECT_TRUE(ui.buttonsEnabled);
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"z90.hex"});

  const std::string text = ReadAll(*ui.fileName);
  // The 2 extra records are the 20 bytes of the reaction program, 16 and 4. They start a record of
  // their own: had 574..787 been cut as one run of 214 bytes, it would make 14 records and not 13
  // + 2.
  EXPECT_EQ(Lines(text).size(), 34u + 13u + 2u);
  auto image = std::make_unique<std::array<uint8_t, kImageBufferSize>>();
  // 0xEE marks the bytes that the file does not hold: ReadHexFile leaves them alone, so the gap
  // 541..573 and address 788 must still read 0xEE.
  image->fill(0xEE);
  ASSERT_EQ(ReadHexFile(*ui.fileName, *image), HexReadResult::kRead);
  for (int i = 0; i < 788; ++i) {
    const bool written = i < 541 || i >= 574;
    ASSERT_EQ((*image)[i], written ? z90.param()[i] : 0xEE) << i;
  }
  EXPECT_EQ((*image)[788], 0xEE);
}

// Checks the file with an independent reader, so that a mistake shared by BuildHexFile and
// ReadHexFile cannot hide.
TEST_F(MemoryImageFlowZ90, SavedFileReadsTheSameWithSrecordTools) {
  if (std::system("command -v srec_info >/dev/null 2>&1 && command -v srec_cat >/dev/null 2>&1") !=
      0)
    GTEST_SKIP() << "srec_info and srec_cat are not installed";
  ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted);
  ASSERT_TRUE(z90.RunSave());
  ASSERT_EQ(z90.flow->saveOutcome(), SaveOutcome::kSaved);

  const fs::path info = dir.path() / "info.txt";
  const fs::path binary = dir.path() / "image.bin";
  // Single quotes keep a temporary path with spaces as one shell argument.
  const std::string file = "'" + *ui.fileName + "'";
  ASSERT_EQ(
      std::system(("srec_info " + file + " -Intel >'" + info.string() + "' 2>/dev/null").c_str()),
      0);
  const std::string report = ReadAll(info);
  // The ranges in hex: 021C is 540, 023E is 574 and 0313 is 787, the last byte of the 20-byte
  // program.
  EXPECT_NE(report.find("0000 - 021C"), std::string::npos) << report;
  EXPECT_NE(report.find("023E - 0313"), std::string::npos) << report;
  ASSERT_EQ(
      std::system(("srec_cat " + file + " -Intel -o '" + binary.string() + "' -Binary 2>/dev/null")
                      .c_str()),
      0);
  const std::string bytes = ReadAll(binary);
  ASSERT_EQ(bytes.size(), 788u);
  for (int i = 0; i < 788; ++i) {
    // The binary file is indexed by address, so the gap takes up room in it, but its bytes do not
    // come from the HEX file and say nothing about the device.
    if (i >= 541 && i < 574) continue;
    ASSERT_EQ(static_cast<uint8_t>(bytes[i]), z90.param()[i]) << i;
  }
}

TEST_F(MemoryImageFlowZ90, LoadIntoAnotherZ90WritesTheFileButNotItsAddressAndType) {
  ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted);
  ASSERT_TRUE(z90.RunSave());

  FlowRig other(kTypeZ90, 7, ImageDevice::kZ90);
  // A uniform fill makes untouched bytes recognisable. The address and type bytes are then set by
  // hand, and `before` copies the whole memory for the comparison after the load.
  std::fill(other.param().begin(), other.param().end(), 0xEE);
  other.param()[253] = 7;
  other.param()[254] = kTypeZ90;
  // Differs from the file on purpose: byte 61 of the source is 61 * 7 + 3 = 430, which is 174 as a
  // byte, so finding 12 there proves that the load replaced it.
  other.rig.session.gsmModuleAddress = 12;
  const std::vector<uint8_t> before = other.param();
  ScriptedUi loadUi;
  loadUi.fileName = ui.fileName;
  ASSERT_EQ(other.flow->Load(loadUi, 7), FlowStart::kStarted);
  const std::vector<Question> replaceAll = {
      {"Будут заменены все настройки. Заменять?", "Внимание", MessageIcon::kWarning}};
  EXPECT_EQ(loadUi.questions, replaceAll);
  EXPECT_FALSE(loadUi.lastDialogWasSave);
  EXPECT_EQ(loadUi.refills, 1);
  EXPECT_TRUE(other.rig.recordingUi.indicatorOpen);
  ASSERT_TRUE(other.RunLoad());
  EXPECT_EQ(other.flow->loadOutcome(), LoadOutcome::kWritten);
  EXPECT_FALSE(other.rig.recordingUi.indicatorOpen);  // step kWriteDone on the last write

  const auto& source = z90.param();
  const auto& loaded = other.param();
  const auto& paramImage = other.rig.session.images.paramImage;
  // Three kinds of address: 61 takes this bus's GSM module; 251..255, 541..573 and everything from
  // 788 on keep their old bytes; the rest equals the source. The local image is compared only
  // below 541.
  for (int i = 0; i < 1024; ++i) {
    SCOPED_TRACE(i);
    if (i == 61) {
      EXPECT_EQ(loaded[i], 12);  // the GSM module of this bus
      EXPECT_EQ(paramImage[i], 12);
    } else if ((i >= 251 && i <= 255) || (i >= 541 && i <= 573) || i >= 788) {
      EXPECT_EQ(loaded[i], before[i]);
    } else {
      EXPECT_EQ(loaded[i], source[i]);
      if (i < 541) {
        EXPECT_EQ(paramImage[i], source[i]);
      }
    }
  }
}

// One way for a load to end before anything is queued. The fields are set up in the test before
// Load() is called, and `message` is the whole expected error output.
struct LoadRefusal {
  const char* name;
  const char* file;     // what the chosen file holds; nullptr: no file there
  bool cancelDialog;    // the open dialog is cancelled
  bool answerNo;        // the first question is answered No
  const char* message;  // nullptr: nothing shown
};

class MemoryImageFlowZ90Refusal : public MemoryImageFlowZ90,
                                  public ::testing::WithParamInterface<LoadRefusal> {};

TEST_P(MemoryImageFlowZ90Refusal, QueuesNothing) {
  const LoadRefusal& c = GetParam();
  if (c.file != nullptr) WriteAll(*ui.fileName, c.file);
  if (c.cancelDialog) ui.fileName.reset();
  if (c.answerNo) ui.answers.push_back(false);
  // NextId() is taken before and after the call. An unchanged id shows that no job was added at
  // all, which an empty queue would not, since a job might have come and gone.
  const JobId tail = z90.rig.session.jobs.NextId();
  const auto paramImage = z90.rig.session.images.paramImage;

  // The refusals differ in kind (kDeclined for an answer No, kFailed with a message), so only "not
  // started" is common to them.
  EXPECT_NE(z90.flow->Load(ui, kZ90Address), FlowStart::kStarted);
  EXPECT_EQ(z90.rig.session.jobs.NextId(), tail);
  EXPECT_EQ(z90.rig.session.images.paramImage, paramImage);
  EXPECT_EQ(ui.refills, 0);
  // The question about replacing the settings comes before the file dialog, so an answer No means
  // that no dialog opens.
  EXPECT_EQ(ui.fileDialogs, c.answerNo ? 0 : 1);
  if (c.message == nullptr) {
    EXPECT_TRUE(ui.errors.empty());
  } else {
    EXPECT_EQ(ui.errors, std::vector<std::string>{c.message});
  }
}

// A record is valid when its bytes sum to 0 modulo 256: 01+FE+00+00+04+FD is 200 hex, while
// BadChecksum's FE makes it 201. The type 06 record has a correct sum (100 hex), so it is refused
// for its type alone. Cancelling the open dialog shows the same message as a malformed file.
INSTANTIATE_TEST_SUITE_P(
    MemoryImageFlowLoad, MemoryImageFlowZ90Refusal,
    ::testing::Values(LoadRefusal{"AnsweredNo", ":01FE000004FD\r\n", false, true, nullptr},
                      LoadRefusal{"DialogCancelled", nullptr, true, false, "Неверный НЕХ"},
                      LoadRefusal{"NoFile", nullptr, false, false, "Нет файла"},
                      LoadRefusal{"BadChecksum", ":01FE000004FE\r\n", false, false, "Неверный НЕХ"},
                      // A Z90's type byte, then a record of type 06.
                      LoadRefusal{"UnknownRecord", ":0100FE0004FD\r\n:0100300611B8\r\n", false,
                                  false, "Неверный НЕХ"},
                      // A GSM module's file: type byte 254 = 5.
                      LoadRefusal{"GsmFile", ":01FE000005FC\r\n", false, false,
                                  "НЕХ файл не для Z90"}),
    [](const ::testing::TestParamInfo<LoadRefusal>& p) { return std::string(p.param.name); });

TEST_F(MemoryImageFlowZ90, ASecondLoadWaitsUntilTheFirstHasBeenWritten) {
  ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted);
  ASSERT_TRUE(z90.RunSave());
  ScriptedUi loadUi;
  loadUi.fileName = ui.fileName;
  ASSERT_EQ(z90.flow->Load(loadUi, kZ90Address), FlowStart::kStarted);
  // The first load's writes take their bytes from the image buffer: a second file must not
  // replace them while they are queued.
  EXPECT_EQ(z90.flow->Load(loadUi, kZ90Address), FlowStart::kDeclined);
  ASSERT_TRUE(z90.RunLoad());
  // Once the first load has ended the buffer is free again, and the same file is accepted.
  EXPECT_EQ(z90.flow->Load(loadUi, kZ90Address), FlowStart::kStarted);
}

TEST_F(MemoryImageFlowZ90, TheGsmFlowWaitsWhileTheZ90FlowUsesTheImageBuffer) {
  // A second flow on the same engine. As a local it is destroyed before the fixture's rig, so it
  // can still take its step out of the engine.
  MemoryImageFlow gsm(z90.rig.engine, ImageDevice::kGsm);
  ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted);
  ScriptedUi gsmUi;
  gsmUi.fileName = (dir.path() / "gsm.hex").string();
  EXPECT_EQ(gsm.Save(gsmUi, kZ90Address), FlowStart::kDeclined);
  EXPECT_EQ(gsm.Load(gsmUi, kZ90Address), FlowStart::kDeclined);
  ASSERT_TRUE(z90.RunSave());
  EXPECT_EQ(z90.flow->saveOutcome(), SaveOutcome::kSaved);
  // The buffer's user is cleared when the save ends; if it stayed set, later saves and loads of
  // both flows would be declined.
  EXPECT_EQ(z90.rig.session.imageBufferUser, nullptr);
}

TEST_F(MemoryImageFlowZ90, ExistingFileAnsweredNoIsLeftAlone) {
  WriteAll(*ui.fileName, "old contents\r\n");
  ui.answers.push_back(false);
  const JobId tail = z90.rig.session.jobs.NextId();
  EXPECT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kDeclined);
  const std::vector<Question> overwrite = {
      {"Такой файл уже имеется. Перезаписать ?", "", MessageIcon::kQuestion}};
  EXPECT_EQ(ui.questions, overwrite);
  EXPECT_EQ(z90.rig.session.jobs.NextId(), tail);
  // Buttons are disabled only once a save has started, so a refusal must not touch them: no later
  // event would enable them again.
  EXPECT_TRUE(ui.buttonChanges.empty());
  EXPECT_FALSE(z90.flow->saving());
  EXPECT_EQ(ReadAll(*ui.fileName), "old contents\r\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"z90.hex"});
}

// No answer is scripted, so the overwrite question comes out as Yes.
TEST_F(MemoryImageFlowZ90, ExistingFileAnsweredYesIsReplaced) {
  WriteAll(*ui.fileName, "old contents\r\n");
  ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted);
  EXPECT_EQ(ReadAll(*ui.fileName), "old contents\r\n");  // untouched until the data is in
  ASSERT_TRUE(z90.RunSave());
  EXPECT_EQ(z90.flow->saveOutcome(), SaveOutcome::kSaved);
  EXPECT_EQ(ReadAll(*ui.fileName).substr(0, 9), ":10000000");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"z90.hex"});
}

// The temporary file is created before the reads are queued, so a folder that is not there is
// reported at once and not after a whole memory has been read.
TEST_F(MemoryImageFlowZ90, UnwritableFolderRefusesTheSave) {
  ui.fileName = (dir.path() / "missing" / "z90.hex").string();
  const JobId tail = z90.rig.session.jobs.NextId();
  EXPECT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kFailed);
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Не могу записать файл «" + *ui.fileName +
                                                "»: нет такого файла или папки"});
  EXPECT_EQ(z90.rig.session.jobs.NextId(), tail);
  EXPECT_TRUE(ui.buttonChanges.empty());
}

// Temporary files of interrupted runs of older versions: a new save never needs their names.
TEST_F(MemoryImageFlowZ90, LeftOverTemporaryFilesDoNotBlockASave) {
  std::vector<std::string> names{"z90.hex"};
  // Makes .z90.hex.tmp and .z90.hex.tmp1 to .z90.hex.tmp99. The listing after the save must equal
  // these names plus z90.hex: the save neither takes over nor deletes files it did not create, and
  // its own temporary file is gone.
  for (int i = 0; i < 100; ++i) {
    names.push_back(".z90.hex.tmp" + (i == 0 ? std::string() : std::to_string(i)));
    WriteAll(dir.path() / names.back(), "left over");
  }
  std::sort(names.begin(), names.end());
  ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted) << ui.errors.front();
  ASSERT_TRUE(z90.RunSave());
  EXPECT_EQ(z90.flow->saveOutcome(), SaveOutcome::kSaved);
  EXPECT_EQ(dir.Names(), names);
  EXPECT_EQ(ReadAll(*ui.fileName).substr(0, 9), ":10000000");
}

TEST_F(MemoryImageFlowZ90, SaveThroughASymbolicLinkReplacesTheFileItPointsTo) {
  fs::create_directories(dir.path() / "real");
  const fs::path target = dir.path() / "real" / "z90.hex";
  WriteAll(target, "old\r\n");
  // Mode 0640. The save puts a new file in the old one's place, so the permissions have to be
  // carried over; the check after the saves compares them.
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(target, mode);
  fs::create_symlink("real/z90.hex", dir.path() / "link.hex");  // relative to its folder
  fs::create_symlink("link.hex", dir.path() / "link2.hex");     // a link to the link
  // A link to a file not there yet: the file is created where it points.
  fs::create_symlink(dir.path() / "real" / "new.hex", dir.path() / "new_link.hex");

  // The first name takes two hops to reach real/z90.hex; the second is an absolute link whose
  // target does not exist yet.
  for (const char* link : {"link2.hex", "new_link.hex"}) {
    ui.fileName = (dir.path() / link).string();
    ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted) << link;
    ASSERT_TRUE(z90.RunSave());
    EXPECT_EQ(z90.flow->saveOutcome(), SaveOutcome::kSaved) << link;
  }
  // Renaming the temporary file onto the chosen name would turn the link into a regular file and
  // leave the real one old.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.hex"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link2.hex"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "new_link.hex"));
  EXPECT_EQ(ReadAll(target).substr(0, 9), ":10000000");
  // Both saves read the same unchanged memory, so the two files must match byte for byte.
  EXPECT_EQ(ReadAll(target), ReadAll(dir.path() / "real" / "new.hex"));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, mode);
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"link.hex", "link2.hex", "new_link.hex", "real"}));
  // Temporary files are made beside the real target, so its folder must be checked for leftovers
  // as well as the folder of the links.
  std::vector<std::string> real;
  for (const auto& e : fs::directory_iterator(dir.path() / "real"))
    real.push_back(e.path().filename());
  std::sort(real.begin(), real.end());
  EXPECT_EQ(real, (std::vector<std::string>{"new.hex", "z90.hex"}));
}

TEST_F(MemoryImageFlowZ90, AFolderOrAPipeIsNeverReplacedByAFile) {
  const fs::path folder = dir.path() / "folder.hex";
  const fs::path fifo = dir.path() / "fifo.hex";
  fs::create_directories(folder);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A link is judged by what it points to, so the pipe is refused through its link too, with the
  // chosen name in the message.
  fs::create_symlink("fifo.hex", dir.path() / "fifo_link.hex");
  const struct {
    fs::path name;
    const char* cause;
  } cases[] = {{folder, "это папка"},
               {fifo, "это не обычный файл"},
               {dir.path() / "fifo_link.hex", "это не обычный файл"}};
  const JobId tail = z90.rig.session.jobs.NextId();
  for (const auto& c : cases) {
    ui.errors.clear();
    ui.fileName = c.name.string();
    EXPECT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kFailed);
    EXPECT_EQ(ui.errors, std::vector<std::string>{"Не могу записать файл «" + c.name.string() +
                                                  "»: " + c.cause});
  }
  // The refusal comes before the overwrite question: the user is not asked to confirm something
  // that cannot be done. The check must also come before any opening for writing, which would
  // block on a pipe that nobody reads.
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(z90.rig.session.jobs.NextId(), tail);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fifo.hex", "fifo_link.hex", "folder.hex"}));
}

TEST_F(MemoryImageFlowZ90, LoadNamesWhyTheFileCannotBeRead) {
  const fs::path folder = dir.path() / "folder.hex";
  fs::create_directories(folder);
  ui.fileName = folder.string();
  const JobId tail = z90.rig.session.jobs.NextId();
  EXPECT_EQ(z90.flow->Load(ui, kZ90Address), FlowStart::kFailed);
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Не могу прочитать файл «" + folder.string() +
                                                "»: это папка"});
  if (geteuid() != 0) {  // permissions do not hold for root
    ui.errors.clear();
    ui.fileName = (dir.path() / "closed.hex").string();
    WriteAll(*ui.fileName, ":0100FE0004FD\r\n");
    // Without read permission the open fails for an ordinary user. TempDir can still delete the
    // file, as deleting depends on the folder's permissions.
    fs::permissions(*ui.fileName, fs::perms::none);
    EXPECT_EQ(z90.flow->Load(ui, kZ90Address), FlowStart::kFailed);
    EXPECT_EQ(ui.errors, std::vector<std::string>{"Не могу прочитать файл «" + *ui.fileName +
                                                  "»: нет прав доступа"});
  }
  EXPECT_EQ(z90.rig.session.jobs.NextId(), tail);
}

// A headless command stopped by a signal cancels its transfer before the port closes.
TEST_F(MemoryImageFlowZ90, CancelledSaveRemovesItsTemporaryFileAndKeepsTheOldOne) {
  WriteAll(*ui.fileName, "old\r\n");
  ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted);
  // Long enough for the save to be under way and too short for its reads to finish. RunForMs does
  // not call Poll(), so Cancel() is what ends the save.
  z90.rig.RunForMs(300);
  EXPECT_EQ(dir.Names().size(), 2u) << "the temporary file is there";
  z90.flow->Cancel();
  EXPECT_FALSE(z90.flow->saving());
  EXPECT_EQ(z90.flow->saveOutcome(), SaveOutcome::kCancelled);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"z90.hex"});
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_TRUE(ui.buttonsEnabled);
  // Cancel() drops the waiting jobs, but one already on the wire still has to run out. The old
  // file and the free buffer are checked after that, so a late answer would be caught.
  EXPECT_TRUE(z90.RunUntil([&] { return z90.rig.session.jobs.Empty(); }, 60000));
  EXPECT_EQ(ReadAll(*ui.fileName), "old\r\n");
  EXPECT_EQ(z90.rig.session.imageBufferUser, nullptr);
}

TEST_F(MemoryImageFlowZ90, CancelledLoadSendsNoFurtherWrites) {
  ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted);
  ASSERT_TRUE(z90.RunSave());
  ASSERT_EQ(z90.flow->Load(ui, kZ90Address), FlowStart::kStarted);
  z90.rig.RunForMs(500);  // within the first write, 0..250
  // The start address of every write to the controller, in order.
  const auto writes = [&] {
    // In a frame from the PC, byte 0 is the device address, byte 2 the command and bytes 3 and 4
    // the start address, low byte first: 44 and 1 give 300. The size test keeps f[4] within the
    // frame.
    std::vector<int> starts;
    for (const auto& f : z90.rig.PcFrames())
      if (f.size() > 4 && f[0] == kZ90Address && f[2] == CommandCode(Cmd::kWriteParam))
        starts.push_back(f[3] | f[4] << 8);
    return starts;
  };
  // Must be above 0, or the test would cancel a load that had sent nothing and prove little.
  const size_t before = writes().size();
  ASSERT_GT(before, 0u);
  z90.flow->Cancel();
  EXPECT_EQ(z90.flow->loadOutcome(), LoadOutcome::kCancelled);
  EXPECT_TRUE(z90.RunUntil([&] { return z90.rig.session.jobs.Empty(); }, 60000));
  // The frame on the wire is the last: neither the rest of its range nor the later writes go out.
  EXPECT_LE(writes().size(), before + 1);
  // The load's first range is 0..250, so a start of 251 or more would belong to a later write that
  // should have been dropped.
  for (int start : writes()) EXPECT_LT(start, 251);
  EXPECT_TRUE(ui.errors.empty());
}

TEST_F(MemoryImageFlowZ90, LoadCutShortBySilenceSaysTheMemoryMayBePartlyWritten) {
  ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted);
  ASSERT_TRUE(z90.RunSave());
  // The count starts here, after the save, so the load gets 5 answers before the silence and some
  // bytes may already be in the device. That is why the message warns of a partial write.
  z90.rig.bus.SetSilentAfter(kZ90Address, 5);
  ASSERT_EQ(z90.flow->Load(ui, kZ90Address), FlowStart::kStarted);
  ASSERT_TRUE(z90.RunLoad());
  EXPECT_EQ(z90.flow->loadOutcome(), LoadOutcome::kDeviceSilent);
  EXPECT_EQ(ui.errors, std::vector<std::string>{std::string(kZ90SilentOnLoad)});
}

// The controller falls silent after n more answers: at once, during the first read (9 frames),
// as the second read begins, or during it (8 frames).
class MemoryImageFlowZ90Silent : public MemoryImageFlowZ90,
                                 public ::testing::WithParamInterface<int> {};

TEST_P(MemoryImageFlowZ90Silent, LeavesTheExistingFileAsItWas) {
  const std::string old = ":0100300011BE\r\nnot ours\r\n";
  WriteAll(*ui.fileName, old);
  z90.rig.bus.SetSilentAfter(kZ90Address, GetParam());
  ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted);
  ASSERT_TRUE(z90.RunSave());
  EXPECT_EQ(z90.flow->saveOutcome(), SaveOutcome::kDeviceSilent);
  EXPECT_EQ(ui.errors, std::vector<std::string>{std::string(kZ90SilentOnSave)});
  // Disabled once and enabled once: a second report of the same failure would add entries here.
  EXPECT_EQ(ui.buttonChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(ReadAll(*ui.fileName), old);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"z90.hex"});
  // The engine goes on: the jobs are gone, and a later step kZ90ImageSaved changes nothing.
  EXPECT_TRUE(z90.rig.RunUntil([&] { return z90.rig.session.jobs.Empty(); }, 60000));
  EXPECT_EQ(ReadAll(*ui.fileName), old);
}

INSTANTIATE_TEST_SUITE_P(MemoryImageFlowPoints, MemoryImageFlowZ90Silent,
                         ::testing::Values(0, 3, 9, 12));

// A read without a file takes the save's reads: the image holds the memory of the saved ranges,
// no file is asked for or made; a device that falls silent ends it with its own message.
TEST_F(MemoryImageFlowZ90, ReadWithoutAFileKeepsTheImageOrSaysTheMemoryWasNotRead) {
  ASSERT_EQ(z90.flow->Read(ui, kZ90Address), FlowStart::kStarted);
  // A Read() is tracked as a save, so saving() and RunSave() apply to it.
  ASSERT_TRUE(z90.RunSave());
  EXPECT_EQ(z90.flow->saveOutcome(), SaveOutcome::kRead);
  EXPECT_EQ(ui.fileDialogs, 0);
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_TRUE(dir.Names().empty());
  const std::vector<uint8_t>& image = z90.flow->readImage();
  ASSERT_EQ(image.size(), static_cast<size_t>(kImageBufferSize));
  // The image is indexed by device address. 1023 lies past the 787 where a saved file would end:
  // the second read takes the whole reaction area, whatever length byte 574 gives.
  for (int i : {0, 250, 300, 540, 574, 1023}) EXPECT_EQ(image[i], z90.param()[i]) << i;

  z90.rig.bus.SetSilentAfter(kZ90Address, 3);
  ASSERT_EQ(z90.flow->Read(ui, kZ90Address), FlowStart::kStarted);
  // A new Read() empties the earlier image as it starts, so after a failure readImage() is empty
  // and does not hold the old memory.
  EXPECT_TRUE(z90.flow->readImage().empty());
  ASSERT_TRUE(z90.RunSave());
  EXPECT_EQ(z90.flow->saveOutcome(), SaveOutcome::kDeviceSilent);
  EXPECT_EQ(ui.errors, std::vector<std::string>{std::string(kZ90SilentOnRead)});
  EXPECT_TRUE(z90.flow->readImage().empty());
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(MemoryImageFlowZ90, PortClosedDuringTheSaveLeavesNoFile) {
  ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted);
  z90.rig.RunForMs(300);
  z90.rig.engine.ClosePortNow();
  // One Poll() after the port has closed is enough to end the save. The lost jobs count as a
  // silent device, and the temporary file goes with them.
  z90.flow->Poll();
  EXPECT_EQ(z90.flow->saveOutcome(), SaveOutcome::kDeviceSilent);
  EXPECT_TRUE(ui.buttonsEnabled);
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(MemoryImageFlowZ90, DroppedFirstReadIsNotSavedEvenWhenTheLastOneIsAnswered) {
  ASSERT_EQ(z90.flow->Save(ui, kZ90Address), FlowStart::kStarted);
  // The first read is marked for dropping, as for an absent device, before it goes out; the
  // second read is answered and its step runs, but the image lacks 0..540.
  JobQueue& jobs = z90.rig.session.jobs;
  jobs.Head().address = 0;
  // Uses the rig's own RunUntil, which does not call Poll(): the save step itself has to notice
  // that an earlier read was never answered before it writes the file.
  ASSERT_TRUE(z90.rig.RunUntil([&] { return !z90.flow->saving(); }, 60000));
  EXPECT_EQ(z90.flow->saveOutcome(), SaveOutcome::kDeviceSilent);
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(MemoryImageFlowZ90, SaveStepWithoutASaveDoesNothing) {
  auto& image = *z90.rig.session.images.imageBuffer;
  // Queues by hand the second read of a Z90 save with its step attached. The flow's handler runs
  // with no save open and must leave the outcome and the folder alone. The end address 1024 is
  // exclusive, and the buffer pointer is moved by the same 574 as the start.
  ASSERT_TRUE(z90.rig.engine.EnqueueTransfer(Cmd::kReadParam, ImageStep::kZ90ImageSaved,
                                             kZ90Address, 574, 1024, image.data() + 574));
  ASSERT_TRUE(z90.RunUntil([&] { return z90.rig.session.jobs.Empty(); }));
  EXPECT_EQ(z90.flow->saveOutcome(), SaveOutcome::kNone);
  EXPECT_TRUE(dir.Names().empty());
}

class MemoryImageFlowGsm : public ::testing::Test {
 protected:
  MemoryImageFlowGsm() : gsm(kTypeGsm, kGsmAddress, ImageDevice::kGsm) {
    // The pattern goes into ExtMemory alone, because a module's save takes its data from there,
    // addresses 0..255 included. The type byte is then put back at 254 of that space; FlowRig set
    // it only in ParamMemory.
    FillPattern(gsm.ext(), 11, 6000);
    gsm.ext()[254] = kTypeGsm;
    ui.fileName = (dir.path() / "gsm.hex").string();
  }

  TempDir dir;
  FlowRig gsm;
  ScriptedUi ui;
};

TEST_F(MemoryImageFlowGsm, SaveAndLoadCarryTheModuleRanges) {
  ASSERT_EQ(gsm.flow->Save(ui, kGsmAddress), FlowStart::kStarted);
  ASSERT_TRUE(gsm.RunSave());
  ASSERT_EQ(gsm.flow->saveOutcome(), SaveOutcome::kSaved);
  auto image = std::make_unique<std::array<uint8_t, kImageBufferSize>>();
  image->fill(0xEE);
  ASSERT_EQ(ReadHexFile(*ui.fileName, *image), HexReadResult::kRead);
  // The four ranges of a module's file, ends exclusive: 0..2879, 3670..3957, 5467..5482 and
  // 5593..5732. Both the save and the load are checked against them.
  const auto inFile = [](int i) {
    return i < 2880 || (i >= 3670 && i < 3958) || (i >= 5467 && i < 5483) ||
           (i >= 5593 && i < 5733);
  };
  for (int i = 0; i < 6000; ++i) ASSERT_EQ((*image)[i], inFile(i) ? gsm.ext()[i] : 0xEE) << i;

  FlowRig other(kTypeGsm, 10, ImageDevice::kGsm);
  std::fill(other.param().begin(), other.param().end(), 0xEE);
  std::fill(other.ext().begin(), other.ext().end(), 0xEE);
  ScriptedUi loadUi;
  loadUi.fileName = ui.fileName;
  ASSERT_EQ(other.flow->Load(loadUi, 10), FlowStart::kStarted);
  ASSERT_TRUE(other.RunLoad());
  EXPECT_EQ(other.flow->loadOutcome(), LoadOutcome::kWritten);
  // Bytes 0..250 are saved from ExtMemory but loaded into ParamMemory, so the target's ParamMemory
  // is compared with the source's ExtMemory. The ExtMemory check below starts at 256 for the same
  // reason.
  for (int i = 0; i < 256; ++i)  // ParamMemory 0..250; the address and type bytes stay
    ASSERT_EQ(other.param()[i], i < 251 ? gsm.ext()[i] : 0xEE) << i;
  for (int i = 256; i < 6000; ++i) ASSERT_EQ(other.ext()[i], inFile(i) ? gsm.ext()[i] : 0xEE) << i;
  EXPECT_EQ(other.rig.session.images.gsmImage[249], gsm.ext()[249]);
  EXPECT_EQ(loadUi.refills, 1);
}

TEST_F(MemoryImageFlowGsm, Z90FileIsRefusedAndSilenceIsReported) {
  WriteAll(*ui.fileName, ":01FE000004FD\r\n");
  EXPECT_EQ(gsm.flow->Load(ui, kGsmAddress), FlowStart::kFailed);
  EXPECT_EQ(ui.errors, std::vector<std::string>{"НЕХ файл не для GSM модуля"});

  // The errors pile up in `ui`, so the refusal's message is cleared before the save is judged. The
  // refused file stays on disk and serves as the existing file that the interrupted save must not
  // change.
  ui.errors.clear();
  gsm.rig.bus.SetSilentAfter(kGsmAddress, 20);
  ASSERT_EQ(gsm.flow->Save(ui, kGsmAddress), FlowStart::kStarted);
  ASSERT_TRUE(gsm.RunSave());
  EXPECT_EQ(gsm.flow->saveOutcome(), SaveOutcome::kDeviceSilent);
  EXPECT_EQ(ui.errors, std::vector<std::string>{std::string(kGsmSilentOnSave)});
  EXPECT_EQ(ReadAll(*ui.fileName), ":01FE000004FD\r\n");
  EXPECT_TRUE(ui.buttonsEnabled);
}

}  // namespace
}  // namespace tvm
