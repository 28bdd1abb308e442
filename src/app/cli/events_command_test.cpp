// `events`: the event stream of the demo bus in virtual time, as the real executable prints it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/shell_run.h"

namespace {

using Json = nlohmann::json;

using CliRun = tvm::testing::ShellRun;
using tvm::testing::kErrorsApart;
using tvm::testing::RunCli;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last two lines of a trace: the restore write of the demo Z90's two GSM parameters (GSM
// polling and SMS sending on, as its memory held them) and its acknowledgement.
void ExpectEndsWithTheRestoreWrite(const std::string& trace) {
  const std::vector<std::string> lines = Lines(ReadText(trace));
  ASSERT_GE(lines.size(), 2u);
  const std::string& frame = lines[lines.size() - 2];
  EXPECT_NE(frame.find(" > 05 06 05 3B 00 "), std::string::npos) << frame;
  EXPECT_EQ(lines.back().substr(lines.back().rfind(' ')),
            frame.substr(frame.rfind(' ')))  // the checksum comes back
      << lines.back();
}

TEST(HeadlessEvents, TheDemosWaitingEventsEachDecodedThenTheEnd) {
  const CliRun json = RunCli("events --demo --json", kErrorsApart);
  ASSERT_EQ(json.status, 0) << json.out;
  const std::vector<std::string> lines = Lines(json.out);
  ASSERT_GE(lines.size(), 6u) << json.out;
  std::vector<Json> events;
  for (const std::string& line : lines) events.push_back(Json::parse(line));
  // The six records waiting in the ring, in the order they were recorded.
  EXPECT_EQ(events[0], Json::parse(R"js({"address": 5, "time": "2026-12-31T09:58:12", "code": 82,
                "text": "ПОСТАНОВКА НА ОХРАНУ", "source": 3, "number": 0,
                "line": "31.12.26 09:58:12 ПОСТАНОВКА НА ОХРАНУ  03(0x03)"})js"));
  EXPECT_EQ(events[2]["code"], 24);
  EXPECT_EQ(events[2]["number"], 1);
  EXPECT_EQ(events[3], Json::parse(R"js({"address": 5, "time": "2026-12-31T10:07:00", "code": 1,
                "text": "ЧУЖОЙ(СЧИТЫВАТЕЛЬ ВХОД)", "key": "0x11223344",
                "line": "31.12.26 10:07:00 ЧУЖОЙ(СЧИТЫВАТЕЛЬ ВХОД)  51(0x33)"})js"));
  EXPECT_EQ(events[5]["code"], 190);
  EXPECT_EQ(events[5]["source"], 255);
  // What happened during the search comes after them: only the scene's activity.
  for (size_t i = 6; i < events.size(); ++i)
    EXPECT_TRUE(std::set<int>({130, 131, 107, 1}).count(events[i]["code"].get<int>())) << lines[i];

  // As text: the viewer's lines, the same ones.
  const CliRun text = RunCli("events --demo", kErrorsApart);
  ASSERT_EQ(text.status, 0) << text.out;
  const std::vector<std::string> textLines = Lines(text.out);
  ASSERT_EQ(textLines.size(), events.size());
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(textLines[i], events[i]["line"]);

  // The Z7100 at 20 keeps no events for the program (they are skipped): nothing for it.
  const CliRun other = RunCli("events --demo --address 20", kErrorsApart);
  EXPECT_EQ(other.status, 0) << other.out;
  EXPECT_EQ(other.out, "");
}

// `events --follow` runs until a stop signal, then ends as the COM button does: the restore
// write goes out and is acknowledged, and the command exits 0.
TEST(HeadlessEvents, FollowShowsTheActivityUntilStoppedThenWritesTheRestore) {
  for (const int stop : {SIGINT, SIGTERM}) {
    const std::string trace = testing::TempDir() + "events_follow_trace.txt";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(TM_CLI_PATH, TM_CLI_PATH, "events", "--follow", "--no-pace", "--demo", "--json", "--trace",
            trace.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    std::set<int> seen;
    std::set<std::string> keys;
    int count = 0;
    char buffer[4096];
    while (count < 400 && std::fgets(buffer, sizeof buffer, lines) != nullptr) {
      ++count;
      const Json event = Json::parse(buffer);
      seen.insert(event["code"].get<int>());
      if (event.contains("key")) keys.insert(event["key"].get<std::string>());
      if (seen.count(130) && seen.count(131) && seen.count(107) && keys.count("0x0A0B0C0D")) break;
    }
    kill(pid, stop);
    while (std::fgets(buffer, sizeof buffer, lines) != nullptr) {
    }
    fclose(lines);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(seen.count(130) && seen.count(131) && seen.count(107)) << "stop " << stop;
    EXPECT_TRUE(keys.count("0x0A0B0C0D")) << "stop " << stop;
    ASSERT_TRUE(WIFEXITED(status)) << "stop " << stop;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "stop " << stop;
    ExpectEndsWithTheRestoreWrite(trace);
  }
}

// A reader that goes away (`events --follow | head -1`) ends the command with a message, and
// still with the restore write.
TEST(HeadlessEvents, OutputThatCannotBeWrittenEndsWithTheRestoreWrite) {
  const std::string trace = testing::TempDir() + "events_pipe_trace.txt";
  const std::string errors = testing::TempDir() + "events_pipe_errors.txt";
  const CliRun run =
      RunCli("events --follow --no-pace --demo --trace " + trace, "2>" + errors + " | head -1");
  EXPECT_EQ(Lines(run.out).size(), 1u) << run.out;
  EXPECT_NE(ReadText(errors).find("Не могу вывести результат"), std::string::npos)
      << ReadText(errors);
  ExpectEndsWithTheRestoreWrite(trace);
}

}  // namespace
