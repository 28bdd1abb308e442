// The headless commands, run as a user runs them: the real executable, its output and status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct CliRun {
  int status = -1;
  std::string out;
};

// Runs the program with `args` (shell words), capturing standard output and standard error.
CliRun RunCli(const std::string& args) {
  CliRun run;
  const std::string command = std::string(TM_CLI_PATH) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.out.append(chunk.data(), n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string WriteTemp(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

TEST(HeadlessScan, DemoPrintsTheWholeTree) {
  const CliRun run = RunCli("scan --demo");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.rfind(" 05(0x05) Контроллер Z90 [", 0), 0u) << run.out;
  for (const char* line : {"\n 12(0x0C) GSM модуль  [90]\n", "\n 20(0x14) Контроллер Z7100 [",
                           "\n  Свободные датчики [110]\n", "\n 30(0x1E) Контроллер Z7200  [",
                           "\n 40(0x28) Пульт PU70 [197]\n", "\n   03(0x03) Охранный датчик ["})
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
}

TEST(HeadlessScan, TraceHasOneLinePerFrameAndOneForItsReply) {
  const std::string trace = testing::TempDir() + "scan_trace.txt";
  const std::string scene =
      WriteTemp("one_z7100.json", R"({"devices": [{"type": "Z7100", "address": 2}]})");
  const CliRun run = RunCli("scan --sim " + scene + " --trace " + trace);
  ASSERT_EQ(run.status, 0) << run.out;
  std::ifstream in(trace);
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  std::getline(in, third);
  EXPECT_EQ(first, "10 > 01 02 01 02");
  EXPECT_EQ(second, "114 <");
  EXPECT_EQ(third, "114 > 02 02 01 01");
  std::string line, reply;
  std::getline(in, reply);
  EXPECT_EQ(reply.substr(0, 5), "218 <");
  EXPECT_GT(reply.size(), 5u) << "the device at 2 answers its poll";
}

TEST(HeadlessScan, FailuresNameTheirCauseAndExitNonZero) {
  const std::string empty = WriteTemp("empty.json", R"({"devices": []})");
  const std::string broken =
      WriteTemp("broken.json", R"({"devices": [{"type": "Z91", "address": 5}]})");
  struct Case {
    std::string args, needle;
  } cases[] = {
      {"scan --sim " + empty, "no device answered"},
      {"scan --sim " + broken, "devices[0]"},
      {"scan --sim /nonexistent/scene.json", "scene.json"},
      {"scan --port /dev/nonexistent-tty", "/dev/nonexistent-tty"},
      {"scan", "scan needs"},
      {"frobnicate", "unknown command"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(c.args);
    EXPECT_NE(run.status, 0) << c.args;
    EXPECT_NE(run.out.find(c.needle), std::string::npos) << c.args << ": " << run.out;
  }
}

// The real termios port against simulated devices on a pseudo-terminal. A search covers all
// 255 addresses at the bus's own pace, so this takes about half a minute of real time.
TEST(HeadlessScan, RealPortAgainstSimulatedDevicesOnAPseudoTerminal) {
  const std::string scene = WriteTemp(
      "pty_scene.json",
      R"({"devices": [{"type": "Z7100", "address": 3}, {"type": "PU70", "address": 9}]})");
  // A file of this run's own: the path of an earlier run's pty must never be read.
  const std::string pathFile = testing::TempDir() + "pty_path_" + std::to_string(getpid()) + ".txt";
  std::remove(pathFile.c_str());
  const std::string serve = std::string(TM_CLI_PATH) + " simulate --scene " + scene + " --pty > " +
                            pathFile + " 2>&1 & echo $!";
  FILE* pipe = popen(serve.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  int pid = 0;
  ASSERT_EQ(fscanf(pipe, "%d", &pid), 1);
  pclose(pipe);
  std::string path;
  for (int i = 0; i < 200 && path.empty(); ++i) {
    std::ifstream in(pathFile);
    std::string line;
    // Only a whole first line counts: the server may be writing it right now.
    if (std::getline(in, line) && !in.eof()) path = line;
    if (path.empty()) usleep(20000);
  }
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  // A device that misses its one poll of the search is not found: on a machine under heavy load
  // the far side of the pty may answer too late once, so a second search is allowed.
  CliRun run = RunCli("scan --port " + path);
  if (run.status != 0 || run.out.find("Пульт PU70") == std::string::npos)
    run = RunCli("scan --port " + path);
  kill(pid, SIGTERM);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" 03(0x03) Контроллер Z7100 ["), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 09(0x09) Пульт PU70 [197]"), std::string::npos) << run.out;
}

}  // namespace

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(HeadlessMemoryImage, SaveAskBeforeReplacingAndRefuseAForeignFile) {
  const std::string z90 = testing::TempDir() + "cli_z90.hex";
  const std::string gsm = testing::TempDir() + "cli_gsm.hex";
  std::remove(z90.c_str());
  std::remove(gsm.c_str());
  CliRun run = RunCli("save-hex --demo --address 5 " + z90);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string saved = ReadAll(z90);
  EXPECT_EQ(saved.rfind(":10000000", 0), 0u);
  // Without --yes an existing file is not replaced.
  run = RunCli("save-hex --demo --address 5 " + z90);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.out.find("Такой файл уже имеется. Перезаписать ?"), std::string::npos);
  EXPECT_EQ(ReadAll(z90), saved);
  // A GSM module's file is refused by a Z90.
  ASSERT_EQ(RunCli("save-hex --demo --address 12 " + gsm).status, 0);
  run = RunCli("load-hex --demo --address 5 --yes " + gsm);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.out.find("НЕХ файл не для Z90"), std::string::npos) << run.out;
  run = RunCli("load-hex --demo --address 5 --yes " + z90);
  EXPECT_EQ(run.status, 0) << run.out;
  run = RunCli("save-hex --demo --address 20 " + gsm);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.out.find("neither a Z90 nor a GSM module"), std::string::npos) << run.out;
}

}  // namespace
