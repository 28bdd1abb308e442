// The headless commands, run as a user runs them: the real executable, its output and status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/usage.h"
#include "testing/trace_frames.h"
#include "testing/message_language.h"

#include "testing/shell_run.h"

namespace {

using CliRun = tvm::testing::ShellRun;
using tvm::testing::RunCli;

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

TEST(HeadlessScan, OnlyTheAddressesAskedForAreSearched) {
  const CliRun run = RunCli("scan --demo --only 40,5", "2>/dev/null");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.rfind(" 05(0x05) Контроллер Z90 [", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\n 40(0x28) Пульт PU70 [197]\n"), std::string::npos) << run.out;
  for (const char* absent : {"GSM модуль", "Z7100", "Z7200"})
    EXPECT_EQ(run.out.find(absent), std::string::npos) << absent;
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
      {"scan --sim " + empty, "Ни одно устройство на шине не ответило"},
      {"scan --sim " + broken, "devices[0]"},
      {"scan --sim /nonexistent/scene.json",
       "«/nonexistent/scene.json»: нет такого файла или папки"},
      // A folder is no scene, not a scene with a syntax error.
      {"scan --sim /tmp", "Не могу прочитать сцену «/tmp»: это папка"},
      {"scan --port /dev/nonexistent-tty", "«/dev/nonexistent-tty»"},
      {"scan", "scan"},
      {"frobnicate", "frobnicate"},
      {"scan --demo --only 0", "--only"},
      {"scan --demo --only 5,,12", "--only"},
      {"scan --demo --only 5,256", "--only"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(c.args);
    EXPECT_NE(run.status, 0) << c.args;
    EXPECT_NE(run.out.find(c.needle), std::string::npos) << c.args << ": " << run.out;
  }
}

// A `simulate --pty` server of `scene` (empty: the demo bus) in the background: the path of
// the pty's other end, and the server's process to stop.
struct PtyServer {
  int pid = 0;
  std::string path;
  ~PtyServer() {
    if (pid > 0) kill(pid, SIGTERM);
  }
};

void StartPtyServer(const std::string& scene, PtyServer& server) {
  // A file of this run's own: the path of an earlier run's pty must never be read.
  const std::string pathFile = testing::TempDir() + "pty_path_" + std::to_string(getpid()) + "_" +
                               std::to_string(scene.size()) + ".txt";
  std::remove(pathFile.c_str());
  const std::string serve = std::string(TM_CLI_PATH) + " simulate " +
                            (scene.empty() ? "" : "--scene " + scene) + " --pty > " + pathFile +
                            " 2>&1 & echo $!";
  FILE* pipe = popen(serve.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  ASSERT_EQ(fscanf(pipe, "%d", &server.pid), 1);
  pclose(pipe);
  for (int i = 0; i < 200 && server.path.empty(); ++i) {
    std::ifstream in(pathFile);
    std::string line;
    // Only a whole first line counts: the server may be writing it right now.
    if (std::getline(in, line) && !in.eof()) server.path = line;
    if (server.path.empty()) usleep(20000);
  }
  ASSERT_EQ(server.path.rfind("/dev/pts/", 0), 0u) << server.path;
}

// A scan over a pty; a device that misses its one poll of the search is not found: on a machine
// under heavy load the far side of the pty may answer too late once, so a second search is
// allowed when `expected` is not in the tree.
CliRun ScanOverPty(const std::string& path, const std::string& options,
                   const std::string& expected) {
  CliRun run = RunCli("scan --port " + path + options, "2>/dev/null");
  if (run.status != 0 || run.out.find(expected) == std::string::npos)
    run = RunCli("scan --port " + path + options, "2>/dev/null");
  return run;
}

// The real termios port against simulated devices on a pseudo-terminal, in real time; the search
// polls only the scene's two addresses (`--only`), so it takes a second or two instead of the half
// minute of a search of all 255.
TEST(HeadlessScanRealTime, RealPortAgainstSimulatedDevicesOnAPseudoTerminal) {
  const std::string scene = WriteTemp(
      "pty_scene.json",
      R"({"devices": [{"type": "Z7100", "address": 3}, {"type": "PU70", "address": 9}]})");
  PtyServer server;
  ASSERT_NO_FATAL_FAILURE(StartPtyServer(scene, server));
  const CliRun run = ScanOverPty(server.path, " --only 3,9", "Пульт PU70");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" 03(0x03) Контроллер Z7100 ["), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 09(0x09) Пульт PU70 [197]"), std::string::npos) << run.out;
}

// Fast mode over the real port: the demo bus, scanned in both modes, gives the same tree. The
// searches poll only the demo's five addresses (`--only`), each device's first reading is read
// whole, in real time. Each scan has a server of its own, started afresh, since a scan leaves
// the devices in other states than a bus nobody has talked to yet; so has the second scan
// allowed when the first missed a device under heavy load.
TEST(HeadlessScanRealTime, FastScanOverAPseudoTerminalFindsTheTreeOfTheDefaultScan) {
  const std::string demo = " --only 5,12,20,30,40";
  auto scan = [&demo](const std::string& mode) {
    CliRun run;
    for (int attempt = 0; attempt < 2; ++attempt) {
      PtyServer server;
      StartPtyServer("", server);
      if (server.path.empty()) return CliRun{};
      run = RunCli("scan --port " + server.path + demo + mode, "2>/dev/null");
      if (run.status == 0 && run.out.find("Пульт PU70") != std::string::npos) break;
    }
    return run;
  };
  const CliRun normal = scan("");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(normal.status, 0) << normal.out;
  const CliRun fast = scan(" --fast");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(fast.status, 0) << fast.out;
  EXPECT_EQ(fast.out, normal.out);
  EXPECT_NE(fast.out.find(" 40(0x28) Пульт PU70 [197]"), std::string::npos) << fast.out;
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
  EXPECT_NE(run.out.find("не контроллер Z90 и не GSM модуль"), std::string::npos) << run.out;
}

// A result or trace that could not be written whole is a failure with a message.
TEST(HeadlessOutput, OutputThatCannotBeWrittenIsAnError) {
  CliRun run = RunCli("scan --demo", "2>&1 >/dev/full");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.out, "Не могу вывести результат: нет места на диске\n");
  run = RunCli("scan --demo --trace /dev/full", "2>&1 >/dev/null");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.out, "Не могу записать трассу «/dev/full»: нет места на диске\n");
  // A saved file that outgrows what the disk takes (here a file size limit) is not saved.
  const std::string hex = testing::TempDir() + "cli_big.hex";
  std::remove(hex.c_str());
  run = RunCli("save-hex --demo --address 5 " + hex, "2>&1");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string saved = ReadAll(hex);
  const std::string limited = "trap '' XFSZ; ulimit -f 1; exec " + std::string(TM_CLI_PATH) +
                              " save-hex --yes --demo --address 5 " + hex + " 2>&1";
  FILE* pipe = popen(("sh -c \"" + limited + "\"").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  for (int c; (c = std::fgetc(pipe)) != EOF;) out.push_back(static_cast<char>(c));
  const int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  EXPECT_NE(out.find("Не могу записать файл «" + hex + "»: файл слишком велик"), std::string::npos)
      << out;
  EXPECT_EQ(ReadAll(hex), saved);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The program started in the background with `args`; standard output and error go to `output`.
pid_t Spawn(const std::vector<std::string>& args, const std::string& output) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  dup2(fd, 2);
  std::vector<char*> argv{const_cast<char*>(TM_CLI_PATH)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(TM_CLI_PATH, argv.data());
  _exit(127);
}

bool HasTempFile(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".gsm.hex.", 0) == 0) return true;
  return false;
}

struct StoppedRun {
  bool signalled = false;
  bool exited = false;  // normally, with `status`
  int status = -1;
  std::string output;         // standard output and error
  std::string before, after;  // the trace up to the signal and from it on
};

// Runs the program with `args` and `--trace` into a pipe of one page that the test reads slowly,
// so that a simulated bus runs no further than the test has read, and sends `signal` as soon as
// `when` holds for the trace read so far. `dir` holds the pipe and the output.
StoppedRun StopWhen(std::vector<std::string> args, int signal, const fs::path& dir,
                    const std::function<bool(const std::string& trace)>& when) {
  StoppedRun run;
  const fs::path fifo = dir / "trace.fifo";
  const fs::path output = dir / "output.txt";
  if (mkfifo(fifo.c_str(), 0600) != 0) return run;
  const int trace = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (trace < 0 || fcntl(trace, F_SETPIPE_SZ, 4096) < 0) return run;
  fcntl(trace, F_SETFL, 0);
  args.push_back("--trace");
  args.push_back(fifo.string());
  const pid_t pid = Spawn(args, output.string());
  int status = 0;
  bool exited = false;
  for (;;) {
    std::array<char, 256> chunk;
    const ssize_t n = read(trace, chunk.data(), chunk.size());
    if (n > 0) {
      (run.signalled ? run.after : run.before).append(chunk.data(), static_cast<size_t>(n));
      if (!run.signalled && when(run.before)) {
        kill(pid, signal);
        run.signalled = true;
      }
      continue;
    }
    // No writer yet, or the writer is gone.
    if (exited) break;
    exited = waitpid(pid, &status, WNOHANG) == pid;
    if (!exited) usleep(2000);
  }
  close(trace);
  fs::remove(fifo);
  run.output = ReadAll(output.string());
  fs::remove(output);
  run.exited = WIFEXITED(status);
  run.status = run.exited ? WEXITSTATUS(status) : -1;
  return run;
}

fs::path FreshDir(const std::string& name) {
  const fs::path dir = fs::path(testing::TempDir()) / (name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// SIGINT or SIGTERM while a save runs: the signal comes in the middle of the save, as soon as
// its temporary file exists.
TEST(HeadlessStop, SignalDuringASaveEndsItAsTheComButtonDoes) {
  for (const int signal : {SIGINT, SIGTERM}) {
    const fs::path dir = FreshDir("cli_stop_" + std::to_string(signal));
    const fs::path hex = dir / "gsm.hex";
    std::ofstream(hex, std::ios::binary) << "old\r\n";
    const StoppedRun run =
        StopWhen({"save-hex", "--demo", "--address", "12", "--yes", hex.string()}, signal, dir,
                 [&](const std::string&) { return HasTempFile(dir); });
    const std::string& out = run.output;
    ASSERT_TRUE(run.signalled) << out;
    ASSERT_TRUE(run.exited) << out;
    EXPECT_EQ(run.status, 128 + signal) << out;
    EXPECT_NE(out.find(std::string("Прервано по сигналу ") +
                       (signal == SIGINT ? "SIGINT" : "SIGTERM") + ": файл не сохранён"),
              std::string::npos)
        << out;
    // The old file stays, and no temporary file is left beside it.
    EXPECT_EQ(ReadAll(hex.string()), "old\r\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    EXPECT_EQ(names, (std::vector<std::string>{"gsm.hex"}));
    // As the COM button ends a session: the Z90's restore write is the last frame sent.
    std::istringstream lines(run.after);
    std::vector<std::string> sent;
    for (std::string line; std::getline(lines, line);)
      if (line.find(" > ") != std::string::npos) sent.push_back(line.substr(line.find(" > ")));
    ASSERT_FALSE(sent.empty()) << run.after;
    EXPECT_EQ(sent.back().rfind(" > 05 06 05 3B 00", 0), 0u) << sent.back();
    fs::remove_all(dir);
  }
}

// `events --follow` runs until it is stopped, also when the stop comes during the search: that is
// its normal end, with the restore write, and it exits 0 without saying it was stopped.
TEST(HeadlessStop, FollowStoppedDuringTheSearchEndsNormally) {
  for (const int signal : {SIGINT, SIGTERM}) {
    const fs::path dir = FreshDir("cli_follow_" + std::to_string(signal));
    // The Z90 at 5 has been found, and the search is far from its end.
    const StoppedRun run =
        StopWhen({"events", "--follow", "--demo"}, signal, dir, [](const std::string& trace) {
          return trace.find(" > 09 02 01 0A") != std::string::npos;
        });
    ASSERT_TRUE(run.signalled && run.exited) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Прервано"), std::string::npos) << run.output;
    fs::remove_all(dir);
  }
}

// `keys export` stopped after its file is written (while the restore write waits for its
// answer, in real time over a pseudo-terminal) says that the file is written.
TEST(HeadlessStop, KeysExportStoppedAfterItsFileIsWrittenSaysSo) {
  PtyServer server;
  ASSERT_NO_FATAL_FAILURE(StartPtyServer("", server));
  const fs::path dir = FreshDir("cli_export_stop");
  const fs::path keys = dir / "keys.txt";
  const fs::path output = dir / "output.txt";
  const pid_t pid = Spawn({"keys", "export", "--port", server.path, "--only", "5", "--address",
                           "5", keys.string()},
                          output.string());
  int status = 0;
  bool exited = false;
  for (int i = 0; i < 12000 && !exited && !fs::exists(keys); ++i) {
    exited = waitpid(pid, &status, WNOHANG) == pid;
    usleep(5000);
  }
  ASSERT_FALSE(exited) << ReadAll(output.string());
  kill(pid, SIGINT);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string out = ReadAll(output.string());
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 130) << out;
  EXPECT_NE(out.find("Прервано по сигналу SIGINT: файл ключей записан"), std::string::npos) << out;
  EXPECT_EQ(out.find("не записан"), std::string::npos) << out;
  const std::string text = ReadAll(keys.string());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12) << text;
  fs::remove_all(dir);
}

}  // namespace

namespace {

struct Streams {
  int status = -1;
  std::string out, err;
};

// Runs the program with `args` (shell words; `env` before it), standard output and standard
// error apart.
Streams RunApart(const std::string& args) {
  const std::string errFile =
      testing::TempDir() + "cli_stderr_" + std::to_string(getpid()) + ".txt";
  const CliRun run = RunCli(args, "2>" + errFile);
  Streams s{run.status, run.out, ReadAll(errFile)};
  std::remove(errFile.c_str());
  return s;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(HeadlessHelp, HelpVersionAndUsageErrorsHaveTheirExitCodesAndFirstLines) {
  const std::string overall = "Использование: tuvik-mirtan [КОМАНДА] [КЛЮЧИ]";
  // Usage lines are checked up to their options, which grow as options are added.
  const std::string scanUsage =
      "Использование: tuvik-mirtan scan [--demo | --sim СЦЕНА.json | --port УСТРОЙСТВО | "
      "--offline ПАПКА]";
  struct Case {
    std::string args;
    int status;
    // How the first line on standard output and on standard error begins ("": it is empty).
    std::string firstOut, firstErr;
  } cases[] = {
      {"--help", 0, overall, ""},
      {"-h", 0, overall, ""},
      {"--demo --help", 0, overall, ""},
      {"scan --help", 0, scanUsage, ""},
      {"scan -h --demo", 0, scanUsage, ""},
      {"save-hex --help", 0,
       "Использование: tuvik-mirtan save-hex --address АДРЕС ФАЙЛ [--yes] [--demo | --sim "
       "СЦЕНА.json | --port УСТРОЙСТВО | --offline ПАПКА]",
       ""},
      {"--version", 0, std::string("tuvik-mirtan ") + TM_VERSION, ""},
      {"scan --bogus", 2, "", "Неизвестный ключ «--bogus»"},
      {"scan --sim", 2, "", "Ключу --sim нужно значение"},
      {"scan --demo --address 0", 2, "",
       "Ключу --address нужен адрес на шине от 1 до 255, а не «0»"},
      {"scan --demo --port /dev/ttyUSB0", 2, "",
       "Ключи --demo, --sim, --port и --offline исключают друг друга"},
      {"scan", 2, "", "Команде scan нужен ключ --demo, --sim, --port или --offline"},
      {"frobnicate", 2, "", "Неизвестная команда «frobnicate»"},
      {"frobnicate --help", 2, "", "Неизвестная команда «frobnicate»"},
  };
  for (const Case& c : cases) {
    const Streams run = RunApart(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
    for (const auto& [text, begins] :
         {std::pair{FirstLine(run.out), c.firstOut}, std::pair{FirstLine(run.err), c.firstErr}}) {
      if (begins.empty()) {
        EXPECT_EQ(text, "") << c.args;
      } else {
        EXPECT_EQ(text.rfind(begins, 0), 0u) << c.args << ": " << text;
      }
    }
    // A mistake is followed by the usage on standard error.
    if (c.status == 2) {
      EXPECT_NE(run.err.find("\nИспользование:"), std::string::npos) << c.args;
    }
  }
  EXPECT_EQ(RunApart("--version").out, std::string("tuvik-mirtan ") + TM_VERSION + "\n");
  // The usage of a mistake made for a command is that command's.
  EXPECT_NE(RunApart("scan --bogus").err.find("\n" + scanUsage), std::string::npos);
#if TM_CLI_HAS_WINDOWS
  // The window's options are checked before a window opens (a program built without windows
  // shows scan --demo instead).
  const CliRun window = RunCli("--frobnicate", "2>&1 </dev/null", "QT_QPA_PLATFORM=offscreen ");
  EXPECT_EQ(window.status, 2) << window.out;
  EXPECT_EQ(FirstLine(window.out), "Неизвестный ключ «--frobnicate»");
#endif
}

// Every command and option the program knows is in --help and in the completion.
TEST(HeadlessHelp, HelpAndCompletionNameEveryCommandAndOption) {
  const std::string help = RunApart("--help").out;
  const std::string completion = RunApart("--print-bash-completion").out;
  const std::string manual = RunApart("--print-manual-page").out;
  for (const tvm::cli::CommandSpec& c : tvm::cli::CommandTable()) {
    if (c.name.empty()) continue;
    const std::string name(c.name);
    EXPECT_NE(help.find("\n  " + name + " "), std::string::npos) << name;
    EXPECT_NE(completion.find("    " + name + ") opts=\""), std::string::npos) << name;
    std::string roff;  // a hyphen in troff is "\-"
    for (char ch : name) roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
    EXPECT_NE(manual.find(".B " + roff + "\n"), std::string::npos) << name;
    EXPECT_EQ(RunApart(name + " --help").status, 0) << name;
  }
  for (const tvm::cli::OptionSpec& o : tvm::cli::OptionTable()) {
    const std::string name(o.name);
    EXPECT_NE(help.find("  " + name + " "), std::string::npos) << name;
    EXPECT_NE(completion.find(name), std::string::npos) << name;
  }
  // The completion is a script bash takes.
  const std::string script = testing::TempDir() + "completion.bash";
  std::ofstream(script) << completion;
  EXPECT_EQ(std::system(("bash -n " + script).c_str()), 0);
}

// The messages of the failure paths: each line is in one language, with Latin letters only in
// names (files, devices, options, commands, device types).
TEST(HeadlessMessages, FailureMessagesDoNotMixLanguages) {
  const std::string dir = testing::TempDir() + "cli_messages_" + std::to_string(getpid()) + "/";
  fs::create_directories(dir);
  const std::string empty = WriteTemp("msg_empty.json", R"({"devices": []})");
  const std::string broken = WriteTemp("msg_broken.json", R"({"devices": [{"type": "Z91"}]})");
  const std::string syntax = WriteTemp("msg_syntax.json", R"({"devices": [}})");
  const std::string keys = WriteTemp("msg_keys.json", R"({"bus": {"latency": 1}, "devices": []})");
  const std::string bad = WriteTemp("msg_bad.hex", ":0100300011BF\r\n");
  const std::string z90 = dir + "z90.hex";
  const std::string gsm = dir + "gsm.hex";
  ASSERT_EQ(RunCli("save-hex --demo --address 5 " + z90).status, 0);
  ASSERT_EQ(RunCli("save-hex --demo --address 12 " + gsm).status, 0);
  const std::string onBus = " --demo --address 5 ";
  const std::vector<std::string> failures = {
      "scan --sim " + empty,
      "scan --sim " + broken,
      "scan --sim " + syntax,
      "scan --sim " + keys,
      "scan --sim /nonexistent/scene.json",
      "scan --sim /tmp",
      "scan --port /dev/nonexistent-tty",
      "scan --port /tmp",
      "scan --port /dev/null",
      "scan --demo --trace /nonexistent/dir/trace.txt",
      "scan --demo --trace /dev/full",
      "scan --demo >/dev/full",
      "scan",
      "scan --bogus",
      "scan --address x",
      "scan --demo --only 5,x",
      "scan --demo --search-wait 20",
      "scan --demo --fast --search-wait 0",
      "scan --trace",
      "scan --demo --sim " + empty,
      "frobnicate",
      "save-hex --demo",
      "save-hex" + onBus + z90,
      "save-hex" + onBus + "/tmp",
      "save-hex" + onBus + "/nonexistent/dir/z90.hex",
      "save-hex --demo --address 20 " + dir + "z7100.hex",
      "save-hex --demo --address 99 " + dir + "none.hex",
      "load-hex" + onBus + z90,
      "load-hex" + onBus + "--yes " + dir + "missing.hex",
      "load-hex" + onBus + "--yes /tmp",
      "load-hex" + onBus + "--yes " + bad,
      "load-hex" + onBus + "--yes " + gsm,
      "load-hex --demo --address 12 --yes " + z90,
      "simulate",
      "simulate --scene /tmp --pty",
      "show --demo",
      "show weather --demo --address 5",
      "show timers --demo --address 12",
      "show gsm --demo --address 99",
      "gsm --demo",
      "gsm dial --demo --address 5 123",
  };
  // The names of the commands and of the words they take (show's kinds) are names.
  std::vector<std::string> commands;
  for (const tvm::cli::CommandSpec& c : tvm::cli::CommandTable()) {
    if (!c.name.empty()) commands.emplace_back(c.name);
    std::istringstream words(c.words != nullptr ? c.words() : std::string());
    for (std::string w; words >> w;) commands.push_back(w);
  }
  int lines = 0;
  for (const std::string& args : failures) {
    const Streams run = RunApart(args);
    EXPECT_NE(run.status, 0) << args;
    EXPECT_FALSE(run.err.empty()) << args;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) {
      ++lines;
      EXPECT_EQ(tvm::testing::ForeignWords(line, commands), std::vector<std::string>{})
          << args << ": " << line;
    }
  }
  EXPECT_GT(lines, static_cast<int>(failures.size()));
  fs::remove_all(dir);
}

}  // namespace

namespace {

int FramesTo(const std::string& trace, const std::string& address, std::string* last = nullptr) {
  std::istringstream lines(trace);
  int frames = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(" > " + address + " ");
    if (at == std::string::npos) continue;
    ++frames;
    if (last != nullptr) *last = line.substr(at + 3);
  }
  return frames;
}

// The main Z90 falls silent just before the end of a command, so the write that switches its
// GSM polling and SMS sending back on goes unanswered: the command fails and names the
// controller, whatever it did before.
TEST(HeadlessClose, AnUnansweredRestoreWriteFailsNamingTheController) {
  // GSM polling and SMS sending as they were (off: 255) written back into ParamMemory 59..60.
  const std::string kRestoreWrite = "05 06 05 3B 00 FF FF";
  const std::string keys = testing::TempDir() + "cli_restore_keys.txt";
  const std::string trace = testing::TempDir() + "cli_restore_trace.txt";
  const std::string clean =
      WriteTemp("restore_clean.json", R"({"devices": [{"type": "Z90", "address": 5}]})");
  for (const std::string& command :
       std::vector<std::string>{"scan", "keys export --yes --address 5 " + keys}) {
    // On a clean bus the restore write is the last frame the Z90 answers.
    ASSERT_EQ(RunCli(command + " --sim " + clean + " --trace " + trace).status, 0) << command;
    std::string last;
    const int answered = FramesTo(ReadAll(trace), "05", &last);
    ASSERT_EQ(last.rfind(kRestoreWrite, 0), 0u) << command << ": " << last;
    const int writes = FramesTo(ReadAll(trace), kRestoreWrite);

    const std::string silent = WriteTemp(
        "restore_silent.json", R"({"devices": [{"type": "Z90", "address": 5, "silent_after": )" +
                                   std::to_string(answered - 1) + "}]}");
    const Streams run = RunApart(command + " --sim " + silent + " --trace " + trace);
    EXPECT_EQ(run.status, 1) << command << "\n" << run.err;
    EXPECT_NE(run.err.find("Параметры GSM контроллера Z90 по адресу 5 (опрос GSM модуля и "
                           "отправка SMS) не восстановлены"),
              std::string::npos)
        << command << "\n" << run.err;
    // The write went out with its two retries.
    EXPECT_EQ(FramesTo(ReadAll(trace), kRestoreWrite), writes + 2) << command;
  }
}

}  // namespace

namespace {

// `keys import` of 800 new keys stopped part-way: the table's end is written back to the keys
// written before the command ends as the COM button does, and the message says how far it came.
TEST(HeadlessStop, KeysImportStoppedPartWayEndsTheTableAtTheKeysWritten) {
  const fs::path dir = FreshDir("cli_import_stop");
  const fs::path file = dir / "keys.txt";
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 800; ++i) out << 0x10000000 + i * 7919 << ";\xC2\xF5\xEE\xE4;;;;\r\n";
  }
  constexpr uint32_t kOldEnd = 3070 + 12 * 12;  // the demo Z90's twelve keys
  const StoppedRun run =
      StopWhen({"keys", "import", "--demo", "--address", "5", file.string()}, SIGINT, dir,
               [&](const std::string& trace) {
                 int records = 0;
                 for (const auto& [start, data] : tvm::testing::ExtMemoryWritesTo(trace, 5))
                   records += start >= kOldEnd ? 1 : 0;
                 return records >= 200;
               });
  const std::string& out = run.output;
  ASSERT_TRUE(run.signalled && run.exited) << out;
  EXPECT_EQ(run.status, 130) << out;
  const std::string said = "Прервано по сигналу SIGINT: записано записей ключей ";
  ASSERT_NE(out.find(said), std::string::npos) << out;
  const std::string trimmed = "таблица ключей контроллера укорочена до записанных, ключей в ней: ";
  const size_t at = out.find(trimmed);
  ASSERT_NE(at, std::string::npos) << out;
  const int kept = std::stoi(out.substr(at + trimmed.size()));
  EXPECT_GT(kept, 12 + 200 - 5) << out;
  EXPECT_LT(kept, 812) << out;
  EXPECT_NE(out.find("ключи с " + std::to_string(kept + 1) + " по 812 (по порядку таблицы) не "
                     "записаны"),
            std::string::npos)
      << out;
  // The end is written back after the last record, and every record below it was written.
  const auto writes = tvm::testing::ExtMemoryWritesTo(run.before + run.after, 5);
  ASSERT_FALSE(writes.empty());
  const auto& last = writes.back();
  ASSERT_EQ(last.first, 10u) << out;
  const uint32_t end = static_cast<uint32_t>(last.second[0] | last.second[1] << 8 |
                                             last.second[2] << 16);
  EXPECT_EQ(end, 3070u + 12u * static_cast<uint32_t>(kept));
  std::set<uint32_t> records;
  for (const auto& [start, data] : writes) records.insert(start);
  for (uint32_t p = kOldEnd; p < end; p += 12) EXPECT_TRUE(records.count(p)) << p;
  fs::remove_all(dir);
}

// `keys import` of 2500 new keys takes longer than any fixed limit would allow (well over half
// an hour of bus time): it runs to its end while the controller acknowledges its writes, and
// says how far it has come at every tenth of the records.
TEST(HeadlessKeys, ALongImportRunsToItsEndShowingProgress) {
  const fs::path dir = FreshDir("cli_import_long");
  const fs::path file = dir / "keys.txt";
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 2500; ++i) out << 0x10000000 + i * 7919 << ";\xC2\xF5\xEE\xE4;;;;\r\n";
  }
  const fs::path trace = dir / "trace.txt";
  const Streams run = RunApart("keys import --demo --address 5 " + file.string() + " --trace " +
                               trace.string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  std::istringstream lines(run.err);
  std::vector<std::string> progress;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Записано записей ключей: ", 0) == 0) progress.push_back(line);
  ASSERT_EQ(progress.size(), 10u) << run.err;
  EXPECT_EQ(progress.back(), "Записано записей ключей: 2512 из 2512");
  // The bus time the import took: its last trace line.
  const std::string text = ReadAll(trace.string());
  const size_t lastLine = text.rfind('\n', text.size() - 2);
  EXPECT_GT(std::stoll(text.substr(lastLine + 1)), 30LL * 60 * 1000) << text.substr(lastLine);
  fs::remove_all(dir);
}

}  // namespace

#if TM_CLI_HAS_WINDOWS
namespace {

// The dialog tour (the program's window driven through its dialogs) with `args` on the
// offscreen platform, its home and user settings in `home` (so that nothing of the user's is
// read or written), within 60 s.
CliRun RunTour(const fs::path& home, const std::string& args) {
  return tvm::testing::RunShell("HOME=" + home.string() + " XDG_CONFIG_HOME=" +
                                (home / "config").string() + " QT_QPA_PLATFORM=offscreen timeout 60 " +
                                TM_DIALOG_TOUR_PATH + " " + args + " 2>&1 </dev/null");
}

std::vector<std::string> FilesUnder(const fs::path& dir) {
  std::vector<std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dir).string());
  return files;
}

// The dialog tour opens the port itself; a port that does not open ends it at once with the
// reason and exit status 1 (not a window left waiting for COM). Its settings are those of the
// folder --settings names: fast mode is remembered there and nowhere else.
TEST(WindowRun, TheTourOpensThePortOrEndsSayingWhyAndSettingsStayInTheirFolder) {
  const fs::path dir = FreshDir("cli_window");
  const fs::path home = dir / "home";
  const fs::path settings = dir / "settings";
  fs::create_directories(home);
  const std::string missing = (dir / "no-such-port").string();
  for (const char* fast : {"--fast", "--no-fast"}) {
    const CliRun run = RunTour(home, (dir / "tour").string() + " " + fast + " --settings " +
                                         settings.string() + " --port " + missing);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("обход окон прерван: порт не открыт: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("tour: "), std::string::npos) << run.out;
    const std::string conf = ReadAll((settings / "tuvik-mirtan.conf").string());
    EXPECT_NE(conf.find(std::string("fast=") + (fast == std::string("--fast") ? "true" : "false")),
              std::string::npos)
        << conf;
    EXPECT_EQ(FilesUnder(home), std::vector<std::string>{}) << fast;
  }
  fs::remove_all(dir);
}

}  // namespace
#endif
