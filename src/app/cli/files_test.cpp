// The files named on the command line, as a user names them: key files written for the owner
// only and through links, pipes and endless files refused at once, long names, and a stop
// signal that ends a command waiting on its output. The real executable on the demo bus.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/cli_process.h"
#include "testing/folder_test.h"

namespace {

namespace fs = std::filesystem;
using tvm::testing::CliResult;
using namespace std::chrono_literals;

CliResult RunProgram(const std::vector<std::string>& args, std::chrono::milliseconds limit = 60s) {
  return tvm::testing::RunCli(TM_CLI_PATH, args, limit);
}

class CliFiles : public tvm::testing::FolderTest {
 protected:
  CliFiles() : FolderTest("tm_cli_files_") {}
  static mode_t Mode(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }
  CliResult Export(const std::string& file, bool yes = false) const {
    std::vector<std::string> args = {"keys", "export", "--demo", "--address", "5", file};
    if (yes) args.push_back("--yes");
    return RunProgram(args);
  }

};

// The key file holds the codes that open the doors: it is the owner's, whatever the umask.
TEST_F(CliFiles, KeyExportIsForTheOwnerOnlyAndWritesThroughLinks) {
  const CliResult fresh = Export(At("keys.txt"));
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(Mode(At("keys.txt")), 0600u);
  const std::string keys = Read(At("keys.txt"));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), '\n'), 12);

  // A link, a dangling link: the file it names is written, the link stays.
  fs::create_directories(dir / "real");
  fs::create_symlink("real/linked.txt", At("link.txt"));
  ASSERT_EQ(Export(At("link.txt")).status, 0);
  EXPECT_TRUE(fs::is_symlink(At("link.txt")));
  EXPECT_EQ(Read(At("real/linked.txt")), keys);
  EXPECT_EQ(Mode(At("real/linked.txt")), 0600u);
  const CliResult again = Export(At("link.txt"), true);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(fs::is_symlink(At("link.txt")));
  EXPECT_EQ(Read(At("real/linked.txt")), keys);

  // A loop is refused with its cause, before the bus is searched.
  fs::create_symlink("loop2", At("loop1"));
  fs::create_symlink("loop1", At("loop2"));
  const CliResult loop = Export(At("loop1"), true);
  EXPECT_EQ(loop.status, 1);
  EXPECT_NE(loop.err.find("Не могу записать файл «" + At("loop1") +
                          "»: слишком много символических ссылок"),
            std::string::npos)
      << loop.err;
  EXPECT_TRUE(fs::is_symlink(At("loop1")));
  // Nothing is left beside the files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 5);
}

TEST_F(CliFiles, ANameOfTwoHundredFiftyBytesIsSaved) {
  const std::string name = std::string(250, 'k');
  const CliResult keys = Export(At(name));
  EXPECT_EQ(keys.status, 0) << keys.err;
  EXPECT_TRUE(fs::exists(At(name)));
  const std::string hex = std::string(246, 'h') + ".hex";
  const CliResult saved = RunProgram({"save-hex", "--demo", "--address", "5", At(hex)});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(Read(At(hex)).rfind(":10000000", 0), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);
}

// A pipe nobody writes to or reads from, and a file without an end, fail at once with a message.
TEST_F(CliFiles, PipesAndEndlessFilesAreRefusedAtOnce) {
  const std::string fifo = At("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"keys", "import", "--demo", "--address", "5", fifo},
       "Не могу прочитать файл «" + fifo + "»: это не обычный файл"},
      {{"keys", "export", "--demo", "--address", "5", fifo, "--yes"},
       "Не могу записать файл «" + fifo + "»: это не обычный файл"},
      {{"keys", "import", "--demo", "--address", "5", "/dev/zero"},
       "Не могу прочитать файл «/dev/zero»: это не обычный файл"},
      {{"scan", "--demo", "--trace", fifo},
       "Не могу записать трассу «" + fifo + "»: это канал, который никто не читает"},
      {{"scan", "--demo", "--capture", fifo},
       "Не могу записать захват обмена «" + fifo + "»: это канал, который никто не читает"},
      {{"load-hex", "--demo", "--address", "5", "--yes", fifo},
       "Не могу прочитать файл «" + fifo + "»: это не обычный файл"},
      {{"save-hex", "--demo", "--address", "5", "--yes", fifo},
       "Не могу записать файл «" + fifo + "»: это не обычный файл"},
  };
  for (const Case& c : cases) {
    const CliResult run = RunProgram(c.args, 30s);
    EXPECT_FALSE(run.hung) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(run.status, 1) << c.args[0] << " " << c.args.back();
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A key file longer than any controller's table is refused before it is read whole.
TEST_F(CliFiles, AKeyFileLongerThanAnyTableIsRefused) {
  const std::string big = At("big.txt");
  {
    std::ofstream out(big, std::ios::binary);
    for (int i = 0; i < 21590; ++i) out << 1000 + i << ";;;;;\r\n";
  }
  const std::string message =
      "Файл длиннее любой таблицы ключей: в контроллере помещается не больше 21589 ключей";
  CliResult run = RunProgram({"keys", "import", "--demo", "--address", "5", big});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  // A sparse file of a gigabyte: refused by its size, nothing of it read.
  const std::string huge = At("huge.txt");
  std::ofstream(huge, std::ios::binary).close();
  fs::resize_file(huge, 1ull << 30);
  run = RunProgram({"keys", "import", "--demo", "--address", "5", huge});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
}

// SIGTERM ends a command whose output waits on a reader that has stopped reading; the command
// says it was stopped and exits 143.
TEST_F(CliFiles, AStopSignalEndsACommandWaitingOnItsOutput) {
  tvm::testing::CliProcess events(TM_CLI_PATH, {"events", "--demo", "--follow", "--no-pace"},
                                  /*collectOut=*/false);
  ASSERT_TRUE(events.started());
  // The search is over and the events have filled the pipe: the command waits on its output.
  ASSERT_TRUE(events.WaitUntilOutputIsFull(60s)) << "the events never filled the pipe";
  events.Signal(SIGTERM);
  const CliResult run = events.Wait(20s);
  EXPECT_FALSE(run.hung) << "SIGTERM did not end the command";
  EXPECT_NE(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("SIGTERM"), std::string::npos) << run.err;
}

}  // namespace
