// `keys export|import` and `show keys`, run as a user runs them: the real executable on the
// simulated demo bus, with the bytes the import sent to the second controller read from its
// trace.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "sim/scene.h"

#include "testing/shell_run.h"
#include "testing/trace_frames.h"

namespace {

using CliRun = tvm::testing::ShellRun;
using tvm::testing::RunCli;

// Binary mode keeps CR LF and the bytes above 0x7F as they are in the file, which the line break
// checks below rely on. A file that can't be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives a path with no file behind it: the names are fixed, so a file left by an earlier run would
// otherwise still be there, and an export would stop at its question about overwriting.
std::string Temp(const std::string& name) {
  const std::string path = testing::TempDir() + name;
  std::filesystem::remove(path);
  return path;
}

// The demo bus with a second, factory-fresh Z90 at address 6.
std::string SceneWithSecondZ90() {
  // The new device joins the demo's own devices, so one scene file serves the export from address
  // 5 and the import into address 6. The stream is a temporary, closed at the end of its
  // statement, so the scene is complete on disk before a command opens it.
  nlohmann::json scene = nlohmann::json::parse(tvm::sim::DemoSceneText());
  scene["devices"].push_back({{"type", "Z90"}, {"address", 6}});
  const std::string path = Temp("keys_two_z90.json");
  std::ofstream(path) << scene.dump();
  return path;
}

// The ExtMemory bytes that frames sent to `address` wrote, from a trace ("T > 06 len 07 a0 a1
// a2 data... xor").
std::map<uint32_t, uint8_t> ExtWrites(const std::string& trace, int address) {
  // Keyed by memory address, so a byte written twice keeps its last value, and the order and size
  // of the frames don't matter. A write of three bytes at 10 fills the entries 10, 11 and 12.
  std::map<uint32_t, uint8_t> written;
  for (const auto& [first, data] : tvm::testing::ExtMemoryWritesTo(trace, address))
    for (size_t i = 0; i < data.size(); ++i)
      written[first + static_cast<uint32_t>(i)] = static_cast<uint8_t>(data[i]);
  return written;
}

// Reads blank-separated hex bytes: "0a ff" gives 10 and 255. Text that isn't hex makes std::stoi
// throw, which fails the test; empty text gives an empty list.
std::vector<uint8_t> HexList(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::istringstream in(text);
  for (std::string b; in >> b;) bytes.push_back(static_cast<uint8_t>(std::stoi(b, nullptr, 16)));
  return bytes;
}

// A round trip: export from 5, import into 6, then compare what was sent to 6 with what show keys
// reports of 5. The exit statuses are asserted, since the later steps need the files and the
// output of the earlier ones.
TEST(HeadlessKeys, ExportFromTheDemoImportIntoASecondZ90GivesTheSameBytes) {
  const std::string scene = SceneWithSecondZ90();
  const std::string file = Temp("demo_keys.txt");
  const CliRun exported = RunCli("keys export --address 5 " + file + " --sim " + scene);
  ASSERT_EQ(exported.status, 0) << exported.out;
  const std::string text = ReadAll(file);
  // One line for each of the twelve keys.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
  // The first line feed has a carriage return right before it. With no line break at all both
  // searches give npos, and the comparison fails as well.
  EXPECT_EQ(text.find("\r\n"), text.find('\n') - 1);

  const std::string trace = Temp("keys_import_trace.txt");
  const CliRun imported =
      RunCli("keys import --address 6 " + file + " --sim " + scene + " --trace " + trace);
  ASSERT_EQ(imported.status, 0) << imported.out;
  const std::map<uint32_t, uint8_t> written = ExtWrites(ReadAll(trace), 6);

  // What the first controller holds, as `show keys` reads it.
  const CliRun shown = RunCli("show keys --address 5 --json --sim " + scene, "2>/dev/null");
  ASSERT_EQ(shown.status, 0) << shown.out;
  // Standard output must be the JSON document alone to be parsed, which is why the command above
  // drops standard error.
  const nlohmann::json source = nlohmann::json::parse(shown.out);
  ASSERT_EQ(source["keys"].size(), 12u);
  const uint32_t end = source["table_end"];
  // Twelve keys of twelve bytes from 3070 on: the end is 3214, the address just past the last key.
  EXPECT_EQ(end, 3070u + 12u * 12u);
  // The end address goes low byte first into three bytes at 10 to 12: 3214 is 0x0C8E, so 8E 0C 00
  // is expected.
  std::vector<uint8_t> expected = {static_cast<uint8_t>(end), static_cast<uint8_t>(end >> 8), 0};
  std::vector<uint8_t> got;
  // A byte the import didn't write shows as 0xFF, which differs from each of the three expected
  // here.
  for (uint32_t a = 10; a < 13; ++a) got.push_back(written.count(a) ? written.at(a) : 0xFF);
  EXPECT_EQ(got, expected) << "KeyTableEnd";
  for (const auto& group : source["groups"]) {
    const std::vector<uint8_t> bytes = HexList(group["bytes"]);
    // Group 2 is the first one, at 32, and each takes 49 bytes, so group 4 starts at 32 + 49 * 2 =
    // 130. A number below 2 would wrap around in this unsigned arithmetic.
    const uint32_t first = 32 + 49 * (static_cast<uint32_t>(group["number"]) - 2);
    for (uint32_t i = 0; i < bytes.size(); ++i)
      EXPECT_EQ(written.count(first + i) ? written.at(first + i) : 0xFF, bytes[i])
          << "group " << group["number"] << " byte " << i;
  }
  // Runs on across the keys without a reset: they must lie back to back, in the order show keys
  // lists them.
  uint32_t at = 3070;
  for (const auto& key : source["keys"]) {
    for (const uint8_t b : HexList(key["bytes"])) {
      // Asserted before the read, because at() throws for an address that was not written. Unlike
      // in the groups, a missing byte isn't taken as 0xFF here.
      ASSERT_TRUE(written.count(at)) << at;
      EXPECT_EQ(written.at(at), b) << "key table byte " << at;
      ++at;
    }
  }
}

// Without --yes the question about a known key is answered No. That key stays, the import goes on
// to the next line, and the command still ends with 0.
TEST(HeadlessKeys, ImportKeepsKnownKeysWithoutYes) {
  const std::string file = Temp("one_key.txt");
  // The demo's general key with another level, and a new key.
  std::ofstream(file, std::ios::binary) << "67305985(0x4030201);\xC2\xF5\xEE\xE4;;;;\r\n"
                                        << "77;\xC2\xF5\xEE\xE4;;;;\r\n";
  const CliRun kept = RunCli("keys import --address 5 " + file + " --demo");
  EXPECT_EQ(kept.status, 0) << kept.out;
  EXPECT_NE(kept.out.find("Ключ 67305985(0x4030201) уже имеется. Перезаписать ?"), std::string::npos)
      << kept.out;
  EXPECT_NE(kept.out.find("оставлен как был"), std::string::npos) << kept.out;
  // The count covers the new key 77 alone, not the one that was kept.
  EXPECT_NE(kept.out.find("из файла добавлено: 1"), std::string::npos) << kept.out;
}

// The line has four semicolons where the accepted files above have five. The whole file is
// refused, so the trace must show no memory write to the controller.
TEST(HeadlessKeys, BadFileWritesNothingAndFails) {
  const std::string file = Temp("bad_keys.txt");
  std::ofstream(file, std::ios::binary) << "77;\xC2\xF5\xEE\xE4;;;\r\n";
  const std::string trace = Temp("bad_keys_trace.txt");
  const CliRun run = RunCli("keys import --address 5 " + file + " --demo --trace " + trace);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("Не файл ключей"), std::string::npos) << run.out;
  const auto written = ExtWrites(ReadAll(trace), 5);
  EXPECT_TRUE(written.empty());

  // Status 1 is for a command that was understood but could not be done, here for want of the
  // file. Status 2 is for a wrong command line: no file name, or a word other than export and
  // import.
  EXPECT_EQ(RunCli("keys import --address 5 " + Temp("missing.txt") + " --demo").status, 1);
  EXPECT_EQ(RunCli("keys export --address 5 --demo").status, 2);
  EXPECT_EQ(RunCli("keys copy --address 5 x --demo").status, 2);
  // The device at address 12 of the demo bus is of another type, so the export fails and leaves
  // the bad file in place for the next step.
  const CliRun notZ90 = RunCli("keys export --address 12 " + file + " --demo");
  EXPECT_EQ(notZ90.status, 1);
  EXPECT_NE(notZ90.out.find("не контроллер Z90"), std::string::npos) << notZ90.out;
  // An existing file is replaced only with --yes.
  const CliRun refused = RunCli("keys export --address 5 " + file + " --demo");
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.out.find("Такой файл уже имеется. Перезаписать ?"), std::string::npos);
  // With --yes the same export replaces the one bad line by the twelve keys. The temporary stream
  // below lives until the end of its statement, so the iterator reads from an open file.
  EXPECT_EQ(RunCli("keys export --address 5 " + file + " --yes --demo").status, 0);
  EXPECT_EQ(std::count(std::istreambuf_iterator<char>(std::ifstream(file).rdbuf()), {}, '\n'), 12);
}

// Checks the same keys as tab-separated text and as JSON. The text has one line per key and no
// heading, hence twelve line breaks.
TEST(HeadlessKeys, ShowKeysPrintsTheColumnTexts) {
  const CliRun run = RunCli("show keys --address 5 --demo", "2>/dev/null");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 12);
  // Searching backwards from position 0 can match only at the start, so this key must be the first
  // line. Its unset columns stay empty between the tabs.
  EXPECT_EQ(run.out.rfind("67305985(0x4030201)\tГенеральный\t\t\t\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("117444924(0x700113c)\tПостановка и снятие\tс 01.01.26 08:00:00 по "
                         "31.12.26 20:59:59\t100\t\n"),
            std::string::npos)
      << run.out;
  const nlohmann::json doc =
      nlohmann::json::parse(RunCli("show keys --address 5 --demo --json", "2>/dev/null").out);
  // The fourth key is the one whose text line was checked above, with its code, rights and pass
  // limit now as separate values.
  const auto& key = doc["keys"][3];
  EXPECT_EQ(key["code"], 117444924u);
  EXPECT_EQ(key["group"], 4);
  EXPECT_EQ(key["arming"], true);
  EXPECT_EQ(key["disarming"], true);
  EXPECT_EQ(key["pass_limit"], 100);
  // A key without dates has null here, where the text leaves the column empty.
  EXPECT_EQ(doc["keys"][0]["date_range"], nullptr);
  EXPECT_EQ(doc["keys"][11]["code"], 0x010000F0u);
  EXPECT_EQ(doc["groups"][0]["number"], 2);
  EXPECT_EQ(doc["groups"][0]["kind"], 3);
  EXPECT_EQ(doc["address"], 5);
}

}  // namespace
