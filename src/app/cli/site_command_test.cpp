// backup, diff and restore as the user runs them: the backup's files are exactly what save-hex
// and keys export write, with their SHA-256 in site.json; a backup compared with itself and with
// the bus is equal; a damaged backup is refused naming the file before the bus is opened; an
// existing folder is kept without --yes; a backup stopped by a signal leaves nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/sha256.h"
#include "link/bus_vocabulary.h"
#include "testing/shell_run.h"
#include "testing/trace_frames.h"

namespace tvm {
namespace {

namespace fs = std::filesystem;
using testing::RunCli;

// Reads in binary so that CR LF stays as written; a missing file gives an empty string and no
// error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path FreshDir(const std::string& name) {
  // The process id keeps test processes that run at once apart, and a leftover folder of the same
  // name is removed.
  const fs::path dir = fs::path(::testing::TempDir()) / (name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// One backup of the demo bus for the tests of this file.
class DemoBackup : public ::testing::Test {
 protected:
  // Runs once for the suite. The backup folder does not exist yet, so the command needs no --yes;
  // the tests then only read it and do their damage to copies.
  static void SetUpTestSuite() {
    root = FreshDir("site_cli");
    backup = root / "backup";
    const testing::ShellRun run = RunCli("backup --demo " + backup.string());
    ASSERT_EQ(run.status, 0) << run.out;
  }
  static void TearDownTestSuite() { fs::remove_all(root); }
  // A copy of the backup to damage.
  fs::path Copy(const std::string& name) {
    // Cleared first, because the name is used again for each damage case and fs::copy fails on a
    // file that exists.
    const fs::path copy = root / name;
    fs::remove_all(copy);
    fs::copy(backup, copy);
    return copy;
  }
  static inline fs::path root;
  static inline fs::path backup;
};

TEST_F(DemoBackup, FilesAreWhatSaveHexAndKeysExportWriteWithTheirChecksums) {
  const fs::path z90 = root / "z90.hex";
  const fs::path gsm = root / "gsm.hex";
  const fs::path keys = root / "keys.txt";
  ASSERT_EQ(RunCli("save-hex --demo --address 5 --yes " + z90.string()).status, 0);
  ASSERT_EQ(RunCli("save-hex --demo --address 12 --yes " + gsm.string()).status, 0);
  ASSERT_EQ(RunCli("keys export --demo --address 5 --yes " + keys.string()).status, 0);
  EXPECT_EQ(ReadAll(backup / "05-z90.hex"), ReadAll(z90));
  EXPECT_EQ(ReadAll(backup / "12-gsm.hex"), ReadAll(gsm));
  EXPECT_EQ(ReadAll(backup / "05-z90-keys.txt"), ReadAll(keys));

  const auto site = nlohmann::ordered_json::parse(ReadAll(backup / "site.json"));
  EXPECT_EQ(site["format"], 1);
  EXPECT_EQ(site["port"], "demo");
  EXPECT_EQ(site["created"].get<std::string>().size(), 19u);
  std::vector<std::string> types;
  size_t files = 0;
  for (const auto& d : site["devices"]) {
    types.push_back(d["type"]);
    for (const auto& [name, sum] : d["files"].items()) {
      EXPECT_EQ(sum, Sha256Hex(ReadAll(backup / name))) << name;
      ++files;
    }
  }
  EXPECT_EQ(types, (std::vector<std::string>{"Z90", "GSM", "Z7100", "Z7200", "PU70"}));
  EXPECT_EQ(files, 9u);
  // The key file is its owner's only, as keys export makes it.
  struct stat info {};
  ASSERT_EQ(stat((backup / "05-z90-keys.txt").c_str(), &info), 0);
  // The mask keeps the permission bits and drops the file type; 0600 is read and write for the
  // owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DemoBackup, EqualToItselfAndToTheBusAndARestoreWritesNothing) {
  testing::ShellRun run = RunCli("diff " + backup.string() + " " + backup.string());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "");
  run = RunCli("diff " + backup.string() + " --demo --json", testing::kErrorsDropped);
  EXPECT_EQ(run.status, 0) << run.out;
  // With --json an empty result is still a valid document. Standard error is dropped so that the
  // progress lines of the bus read stay out of the output.
  EXPECT_EQ(run.out, "[]\n");
  const fs::path trace = root / "restore.trace";
  run = RunCli("restore " + backup.string() + " --demo --yes --trace " + trace.string());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Записывать нечего"), std::string::npos) << run.out;
  // Looks for memory writes in the trace, where f[2] is the command. A kWriteParam frame of up to
  // 8 values is let through, since closing the bus makes a short write of its own at ParamMemory
  // 59..60.
  for (const std::vector<int>& f : testing::SentFrames(ReadAll(trace)))
    EXPECT_FALSE(f.size() > 2 && (f[2] == CommandCode(Cmd::kWriteExt) ||
                                  (f[2] == CommandCode(Cmd::kWriteParam) && f.size() > 8)))
        << "a memory write of a restore with nothing to write";
}

TEST_F(DemoBackup, ExistingFolderIsKeptWithoutYes) {
  const fs::path copy = Copy("kept");
  const std::string before = ReadAll(copy / "site.json");
  const fs::path trace = root / "kept.trace";
  const testing::ShellRun run =
      RunCli("backup --demo " + copy.string() + " --trace " + trace.string());
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("--yes"), std::string::npos) << run.out;
  // The trace file appears when the bus is opened, so its absence shows that the refusal came
  // first.
  EXPECT_FALSE(fs::exists(trace)) << "the bus was opened";
  EXPECT_EQ(ReadAll(copy / "site.json"), before);
  EXPECT_EQ(RunCli("backup --demo --yes " + copy.string()).status, 0);
  // A folder that is not a backup is never replaced, --yes or not.
  const fs::path mine = root / "mine";
  fs::create_directories(mine);
  std::ofstream(mine / "notes.txt") << "mine";
  const testing::ShellRun refused =
      RunCli("backup --demo --yes " + mine.string() + " --trace " + trace.string());
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.out.find("site.json"), std::string::npos) << refused.out;
  EXPECT_FALSE(fs::exists(trace)) << "the bus was opened";
  EXPECT_EQ(ReadAll(mine / "notes.txt"), "mine");
}

TEST_F(DemoBackup, DamagedBackupIsRefusedNamingTheFileBeforeTheBusIsOpened) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
    const char* file;
  };
  auto rewrite = [](const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  };
  // Puts the file's new checksum into site.json, so that the check after it is what fails.
  auto rehash = [](const fs::path& dir, const std::string& name) {
    auto doc = nlohmann::ordered_json::parse(ReadAll(dir / "site.json"));
    for (auto& d : doc["devices"])
      if (d["files"].contains(name)) d["files"][name] = Sha256Hex(ReadAll(dir / name));
    std::ofstream(dir / "site.json", std::ios::trunc) << doc.dump(2);
  };
  // The cases go inwards: site.json itself, its format number, a checksum, then the contents of a
  // file whose checksum is right. In the checksum case the new text is a valid HEX end record, so
  // it is the sum and not the parsing that refuses it.
  const Case cases[] = {
      {"site.json damaged", [&](const fs::path& d) { rewrite(d / "site.json", "{\"format\""); },
       "site.json"},
      {"another format version",
       [&](const fs::path& d) {
         auto doc = nlohmann::ordered_json::parse(ReadAll(d / "site.json"));
         doc["format"] = 7;
         rewrite(d / "site.json", doc.dump(2));
       },
       "site.json"},
      {"checksum differs", [&](const fs::path& d) { rewrite(d / "12-gsm.hex", ":00000001FF\r\n"); },
       "12-gsm.hex"},
      {"HEX does not parse",
       [&](const fs::path& d) {
         rewrite(d / "05-z90.hex", ":02000000GG\r\n");
         rehash(d, "05-z90.hex");
       },
       "05-z90.hex"},
      {"key file does not parse",
       [&](const fs::path& d) {
         rewrite(d / "05-z90-keys.txt", "12;abc\r\n");
         rehash(d, "05-z90-keys.txt");
       },
       "05-z90-keys.txt"},
  };
  for (const Case& c : cases) {
    const fs::path copy = Copy("damaged");
    c.damage(copy);
    const fs::path trace = root / "damaged.trace";
    // A trace left by an earlier case would make the check below fail.
    fs::remove(trace);
    const testing::ShellRun restore =
        RunCli("restore " + copy.string() + " --demo --yes --trace " + trace.string());
    EXPECT_EQ(restore.status, 1) << c.what << ": " << restore.out;
    EXPECT_NE(restore.out.find(c.file), std::string::npos) << c.what << ": " << restore.out;
    EXPECT_FALSE(fs::exists(trace)) << c.what << ": the bus was opened";
    const testing::ShellRun diff = RunCli("diff " + copy.string() + " " + backup.string());
    // Diff answers 2 where restore answers 1, because a 1 from diff means that the sides differ.
    EXPECT_EQ(diff.status, 2) << c.what << ": " << diff.out;
    EXPECT_NE(diff.out.find(c.file), std::string::npos) << c.what << ": " << diff.out;
  }
}

TEST_F(DemoBackup, RestoreNamesAndSkipsADeviceOfAnotherType) {
  // The Z90's backup put into the GSM module's address: refused, nothing written.
  const testing::ShellRun run =
      RunCli("restore " + backup.string() + " --demo --yes --address 5 --to 12");
  // The only chosen device was skipped, so the run ends with 1. The label in the message joins the
  // target address with the type from the backup.
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("12(0x0C) Контроллер Z90: по этому адресу на шине 12(0x0C) GSM модуль, "
                         "пропущено"),
            std::string::npos)
      << run.out;
}

// A scene file: the demo bus with timer 2 of the Z90 at 31.12.2026 22:00.
fs::path EditedScene(const fs::path& dir) {
  auto scene = nlohmann::json::parse(ReadAll(fs::path(TM_RESOURCE_DIR) / "demo_scene.json"));
  auto& first = scene["devices"][0]["memory"]["param"]["200"][0];
  std::string bytes = first.get<std::string>();
  // Each byte takes three characters, two digits and a space, so byte 203 of a block that starts
  // at 200 stands at 3 * 3 = 9, and three bytes are 8 characters long.
  bytes.replace(9, 8, "80 FD 6C");  // ParamMemory 203..205
  first = bytes;
  const fs::path path = dir / "edited_scene.json";
  std::ofstream(path) << scene.dump();
  return path;
}

TEST_F(DemoBackup, RestoreWritesOnlyTheChunkThatDiffersAndOnlyWithYes) {
  const fs::path edited = root / "edited";
  const fs::path scene = EditedScene(root);
  // The folder made here differs from the demo bus in that one timer, and serves below as the
  // backup to restore.
  ASSERT_EQ(RunCli("backup --sim " + scene.string() + " " + edited.string()).status, 0);
  testing::ShellRun run =
      RunCli("diff " + backup.string() + " " + edited.string(), testing::kErrorsDropped);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "05(0x05) Контроллер Z90: Таймер2: 31.12.2026 23:30 → 31.12.2026 22:00\n");
  // The memory writes of a restore: every frame but the close's write of ParamMemory 59..60.
  auto writes = [](const std::string& trace) {
    std::vector<std::vector<int>> found;
    // In a frame f[0] is the device's address, f[2] the command and f[3] the low byte of the
    // memory position, which is how the close's write is told apart.
    for (const std::vector<int>& f : testing::SentFrames(trace))
      if (f.size() > 5 &&
          (f[2] == CommandCode(Cmd::kWriteParam) || f[2] == CommandCode(Cmd::kWriteExt)) &&
          !(f[0] == 5 && f[2] == CommandCode(Cmd::kWriteParam) && f[3] == 59))
        found.push_back(f);
    return found;
  };
  const fs::path trace = root / "restore_edit.trace";
  run = RunCli("restore " + edited.string() + " --demo --fast --trace " + trace.string());
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("Таймер2: 31.12.2026 23:30 → 31.12.2026 22:00"), std::string::npos)
      << run.out;
  EXPECT_TRUE(writes(ReadAll(trace)).empty()) << "written without --yes";
  run = RunCli("restore " + edited.string() + " --demo --fast --yes --trace " + trace.string());
  EXPECT_EQ(run.status, 0) << run.out;
  const std::vector<std::vector<int>> sent = writes(ReadAll(trace));
  ASSERT_EQ(sent.size(), 1u) << run.out;
  // One ParamMemory chunk of the Z90 that holds bytes 203..205: 192..250 as load-hex cuts it.
  EXPECT_EQ(sent[0][0], 5);
  EXPECT_EQ(sent[0][2], CommandCode(Cmd::kWriteParam));
  // The position is sent low byte first: 192 | 0 << 8 is 192, and the 59 bytes 192..250 take in
  // 203..205.
  EXPECT_EQ(sent[0][3] | sent[0][4] << 8, 192);
}

// A backup stopped by SIGINT or SIGTERM while it reads the GSM module leaves no folder, and no
// temporary folder beside it.
TEST(BackupStop, SignalLeavesNothing) {
  for (const int signal : {SIGINT, SIGTERM}) {
    const fs::path dir = FreshDir("site_stop_" + std::to_string(signal));
    const fs::path fifo = dir / "trace.fifo";
    const fs::path output = dir / "output.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // O_NONBLOCK lets the open return before a writer exists; without it the test would wait here
    // for a child that is started later.
    const int trace = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(trace, 0);
    // With a small pipe the child soon blocks on its trace writes, so it cannot get far ahead of
    // this reader and finish before the signal is sent.
    ASSERT_GE(fcntl(trace, F_SETPIPE_SZ, 4096), 0);
    // From here on reads wait for data while a writer has the pipe open; with no writer they
    // return 0.
    fcntl(trace, F_SETFL, 0);
    const std::string target = (dir / "backup").string();
    const pid_t pid = fork();
    if (pid == 0) {
      // Output goes to a file, so the parent has only the trace to read and the child cannot stall
      // on a full output pipe.
      const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      execl(TM_CLI_PATH, TM_CLI_PATH, "backup", "--demo", target.c_str(), "--trace", fifo.c_str(),
            static_cast<char*>(nullptr));
      // Reached only when execl failed; _exit leaves without running the test process's exit
      // handlers.
      _exit(127);
    }
    std::string seen;
    bool signalled = false;
    int status = 0;
    bool exited = false;
    for (;;) {
      std::array<char, 256> chunk;
      const ssize_t n = read(trace, chunk.data(), chunk.size());
      if (n > 0) {
        if (!signalled) {
          seen.append(chunk.data(), static_cast<size_t>(n));
          // A read may end in the middle of a line, so only the text up to the last line break is
          // parsed and the rest waits in seen.
          const size_t line = seen.rfind('\n');
          if (line != std::string::npos) {
            // A kReadExt frame to address 12 shows that the GSM module is being read.
            for (const std::vector<int>& f : testing::SentFrames(seen.substr(0, line + 1)))
              if (f.size() > 2 && f[0] == 12 && f[2] == CommandCode(Cmd::kReadExt))
                signalled = true;
            if (signalled) kill(pid, signal);
          }
        }
        // Reading goes on after the signal, so that a child blocked on a full pipe can move on and
        // end.
        continue;
      }
      // No data means that there is no writer yet or no longer. The flag is tested before waitpid
      // sets it, so one more round of reads empties the pipe after the child's end.
      if (exited) break;
      exited = waitpid(pid, &status, WNOHANG) == pid;
      if (!exited) usleep(2000);
    }
    close(trace);
    ASSERT_TRUE(signalled);
    ASSERT_TRUE(WIFEXITED(status));
    // The child must end by its own exit and not be killed by the signal: 128 + 2 is 130 for
    // SIGINT, 128 + 15 is 143 for SIGTERM.
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << ReadAll(output);
    EXPECT_NE(ReadAll(output).find("резервная копия не записана"), std::string::npos)
        << ReadAll(output);
    // Lists the whole parent folder, where a temporary folder would show too; sorted because
    // directory order is unspecified.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"output.txt", "trace.fifo"}));
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace tvm
