// `health`: the line's figures per device on a simulated bus in virtual time, as the real
// executable prints them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "testing/folder_test.h"
#include "testing/shell_run.h"

namespace {

using Json = nlohmann::json;
using tvm::testing::kErrorsApart;
using tvm::testing::RunCli;

// Three controllers on a clean line; the Z7100 at 9 loses 5 % of its reply bytes.
constexpr char kLossyScene[] = R"({"bus": {"seed": 11}, "devices": [
    {"type": "Z90", "address": 5},
    {"type": "Z7100", "address": 9, "loss": 0.05},
    {"type": "Z7200", "address": 10}]})";

class HealthCommand : public tvm::testing::FolderTest {
 protected:
  HealthCommand() : FolderTest("health_command_") {}
  // The file name is fixed, so a second call within one test replaces the scene of the first.
  std::string Scene(const char* text) {
    const std::string path = At("scene.json");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // executable opens it.
    std::ofstream(path) << text;
    return path;
  }
};

// The result points into `doc`, which must outlive it; nullptr when no device has the address.
const Json* DeviceAt(const Json& doc, int address) {
  for (const Json& d : doc["devices"])
    if (d["address"] == address) return &d;
  return nullptr;
}

TEST_F(HealthCommand, TheLossyDeviceShowsItsLossAndTheOthersNone) {
  // Messages are kept apart from run.out, since any extra text there would break the JSON parse.
  const auto run =
      RunCli("health --sim " + Scene(kLossyScene) + " --seconds 600 --json", kErrorsApart);
  ASSERT_EQ(run.status, 0) << run.out;
  const Json doc = Json::parse(run.out);
  // Exact equality holds because the virtual clock is run in 100 ms slices, and 6000 of them make
  // 600 s with nothing left over.
  EXPECT_DOUBLE_EQ(doc["seconds"].get<double>(), 600.0);
  ASSERT_EQ(doc["devices"].size(), 3u) << run.out;
  const Json* lossy = DeviceAt(doc, 9);
  ASSERT_NE(lossy, nullptr);
  EXPECT_EQ((*lossy)["type"], "Z7100");
  EXPECT_NEAR((*lossy)["loss_percent"].get<double>(), 5.0, 1.0) << lossy->dump();
  EXPECT_GT((*lossy)["damaged"].get<int>() + (*lossy)["missing"].get<int>(), 0);
  const std::string verdict = (*lossy)["verdict"];
  // rfind with position 0 can match only at the start, so this is a prefix test; the loss figure
  // that follows is left open.
  EXPECT_EQ(verdict.rfind("потери ", 0), 0u) << verdict;
  // Every frame but perhaps the one in flight at the end has been judged.
  const int judged =
      (*lossy)["good"].get<int>() + (*lossy)["missing"].get<int>() + (*lossy)["damaged"].get<int>();
  EXPECT_LE((*lossy)["frames"].get<int>() - judged, 1);
  // The quickest reply: 2 ms latency, then the Z90's 4-byte status answer, the Z7200's 2-byte
  // poll answer, at 1.146 ms a byte.
  const struct {
    int address;
    double minMs;
  } others[] = {{5, 2 + 4 * 1.146}, {10, 2 + 2 * 1.146}};
  // The expected minimums come to 2 + 4 × 1.146 = 6.584 ms for address 5 and 2 + 2 × 1.146 = 4.292
  // ms for address 10.
  for (const auto& [address, minMs] : others) {
    const Json* d = DeviceAt(doc, address);
    ASSERT_NE(d, nullptr);
    EXPECT_GT((*d)["frames"].get<int>(), 1000);
    EXPECT_EQ((*d)["missing"], 0);
    EXPECT_EQ((*d)["damaged"], 0);
    EXPECT_EQ((*d)["retries"], 0);
    EXPECT_EQ((*d)["absent"], 0);
    EXPECT_DOUBLE_EQ((*d)["loss_percent"].get<double>(), 0.0);
    EXPECT_EQ((*d)["verdict"], "связь в норме");
    EXPECT_NEAR((*d)["reply_ms"]["min"].get<double>(), minMs, 0.01);
    EXPECT_LE((*d)["reply_ms"]["median"].get<double>(), (*d)["reply_ms"]["p95"].get<double>());
  }
  const Json& line = doc["line"];
  // The line's loss is taken over the frames of all three devices, so the two clean ones pull it
  // below the 5 % of the lossy one without hiding it.
  EXPECT_GT(line["loss_percent"].get<double>(), 0.5);
  EXPECT_LT(line["loss_percent"].get<double>(), 5.0);
  EXPECT_EQ(line["stray_bytes"], 0);
  EXPECT_EQ(line["echo"], "нет");
}

TEST_F(HealthCommand, TextHasALinePerDeviceAndTheLine) {
  const auto run = RunCli("health --sim " + Scene(kLossyScene) + " --seconds 120", kErrorsApart);
  ASSERT_EQ(run.status, 0) << run.out;
  std::istringstream in(run.out);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // One line for each of the three devices in address order, then the line's own, which is why it
  // is looked for at index 3.
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0].rfind("5 Z90: кадров ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("— связь в норме"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("9 Z7100: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("— потери "), std::string::npos) << lines[1];
  EXPECT_EQ(lines[3].rfind("линия: ", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find("эхо нет"), std::string::npos) << lines[3];
}

// Blocks fall due at 5 and 10 s; when the time runs out at 12 s, a last one covers the 2 s since
// the second. Without pacing the virtual clock does not wait for the wall clock.
TEST_F(HealthCommand, WatchPrintsABlockEveryFiveSecondsOfBusTime) {
  const auto run =
      RunCli("health --demo --watch --no-pace --seconds 12 --json --address 12", kErrorsApart);
  ASSERT_EQ(run.status, 0) << run.out;
  std::istringstream in(run.out);
  std::vector<Json> blocks;
  // With --watch each JSON document is printed on a single line, so the output can be parsed line
  // by line.
  for (std::string l; std::getline(in, l);) blocks.push_back(Json::parse(l));
  ASSERT_EQ(blocks.size(), 3u) << run.out;
  const double seconds[] = {5, 10, 12};
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_NEAR(blocks[i]["seconds"].get<double>(), seconds[i], 0.2);
    ASSERT_EQ(blocks[i]["devices"].size(), 1u);
    EXPECT_EQ(blocks[i]["devices"][0]["address"], 12);
    EXPECT_EQ(blocks[i]["devices"][0]["type"], "GSM");
  }
  // The counts run on from the start of the watching and are not reset between blocks, so the last
  // block must show more frames than the first.
  EXPECT_GT(blocks[2]["devices"][0]["frames"].get<int>(),
            blocks[0]["devices"][0]["frames"].get<int>());
}

// The comments of the last block of a pcapng file, when it is an Interface Statistics Block.
std::string LastStatisticsComment(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reads four bytes as a little-endian number, starting from the highest; the caller keeps `at`
  // within the file.
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
  };
  size_t at = 0, last = 0;
  // Steps from block to block by the total length stored 4 bytes into each. 12 bytes is the
  // smallest block: type, length and the length repeated at the end.
  while (at + 12 <= b.size()) {
    last = at;
    at += u32(at + 4);
  }
  // Landing exactly on the end of the file shows that the last block is whole; type 5 is the
  // Interface Statistics Block.
  if (at != b.size() || u32(last) != 5) return {};
  std::string comments;
  // Options begin 20 bytes in, after type, length, interface number and the 8-byte timestamp, and
  // stop before the 4-byte length that closes the block.
  for (size_t o = last + 20; o + 4 <= last + u32(last + 4) - 4;) {
    // One little-endian word holds both halves of the option header: the code in the low 16 bits,
    // the value's length in the high ones.
    const uint32_t head = u32(o);
    const uint16_t code = head & 0xFFFF, n = head >> 16;
    // Code 0 ends the options; code 1 is a comment, and several are joined without a separator.
    if (code == 0) break;
    if (code == 1) comments += b.substr(o + 4, n);
    // Values are padded to a multiple of 4: a 5-byte one takes 8, so with its header the step is
    // 12.
    o += 4 + (n + 3u) / 4 * 4;
  }
  return comments;
}

TEST_F(HealthCommand, TheCaptureEndsWithTheLinesFigures) {
  const std::string capture = At("line.pcapng");
  const auto run = RunCli(
      "health --sim " + Scene(kLossyScene) + " --seconds 60 --capture " + capture, kErrorsApart);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string summary = LastStatisticsComment(capture);
  ASSERT_EQ(summary.rfind("Состояние линии\n", 0), 0u) << summary;
  // The figures of the watching, the close with its restore write included.
  EXPECT_NE(summary.find("\n5 Z90: кадров "), std::string::npos) << summary;
  // The leading line break ties the match to the start of a line, so the address cannot be the
  // tail of a longer number.
  EXPECT_NE(summary.find("\n9 Z7100: "), std::string::npos) << summary;
  EXPECT_NE(summary.find("— потери "), std::string::npos) << summary;
  EXPECT_NE(summary.find("\nлиния: "), std::string::npos) << summary;
}

TEST_F(HealthCommand, MistakesAreTold) {
  // Status 2 stands for a mistake in the command line itself, 1 for a well-formed command that
  // finds no device to report on.
  struct Case {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"health", 2, "Команде health нужен ключ --demo, --sim или --port"},
      {"health --demo --seconds 0", 2, "Ключу --seconds нужно число секунд от 1 до 86400"},
      {"health --demo --address 77", 1, "По адресу 77 ни одно устройство не ответило"},
      {"health --sim " + Scene(R"({"devices": []})"), 1, "Ни одно устройство на шине не ответило"},
  };
  for (const Case& c : cases) {
    // Here errors are not kept apart, so the message can be looked for in run.out.
    const auto run = RunCli(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.args << "\n" << run.out;
  }
}

}  // namespace
