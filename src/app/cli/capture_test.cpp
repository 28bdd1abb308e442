// The --capture file as Wireshark sees it: captures of simulated buses decoded by tshark with
// the dissector in tools/wireshark/, field by field.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "link/bus_vocabulary.h"
#include "link/frame_capture.h"

#include "testing/shell_run.h"

namespace {

// Found from the resource folder compiled into the test, so the source tree has to be in place
// when the test runs.
const std::string kDissector =
    std::string(TM_RESOURCE_DIR) + "/../tools/wireshark/tuvik_mirtan.lua";
// The header is read as text: the enumerator names do not exist in the compiled program.
const std::string kVocabulary = std::string(TM_RESOURCE_DIR) + "/../src/link/bus_vocabulary.h";

using tvm::testing::ShellRun;

ShellRun Shell(const std::string& command) { return tvm::testing::RunShell(command); }

// A file that cannot be opened gives an empty string, so a caller that needs the file must check
// for that.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Temp(const std::string& name) { return testing::TempDir() + name; }

std::string WriteScene(const std::string& name, const std::string& json) {
  const std::string path = Temp(name);
  // The temporary stream closes at the end of this statement, so the bytes are on disk before a
  // command reads the scene.
  std::ofstream(path) << json;
  return path;
}

// A capture of `tuvik-mirtan ARGS --capture FILE`; the command's own exit status is not the
// point here (a noisy bus may keep a first reading from completing).
std::string Capture(const std::string& name, const std::string& args) {
  const std::string path = Temp(name);
  // Without this, a command that wrote nothing would leave the capture of an earlier run to be
  // tested in its place.
  std::remove(path.c_str());
  Shell(std::string(TM_CLI_PATH) + " " + args + " --capture " + path + " >/dev/null 2>&1");
  return path;
}

// tshark with the dissector; its standard error is kept apart (it names Lua errors there).
ShellRun Tshark(const std::string& capture, const std::string& args) {
  const std::string errors = Temp("tshark_errors.txt");
  ShellRun run =
      Shell("tshark -X lua_script:" + kDissector + " -r " + capture + " " + args + " 2>" + errors);
  const std::string stderrText = ReadText(errors);
  // Lua errors join the output behind the mark STDERR, so callers find them with one search. Other
  // remarks of tshark on standard error are dropped.
  if (stderrText.find("Lua") != std::string::npos) run.out += "\nSTDERR: " + stderrText;
  return run;
}

using Row = std::map<std::string, std::string>;

// One row per packet with the named fields.
std::vector<Row> Fields(const std::string& capture, const std::vector<std::string>& fields) {
  // occurrence=f prints the first value only of a field that occurs several times in a packet, so
  // each cell holds a single value.
  std::string args = "-T fields -E occurrence=f";
  for (const std::string& f : fields) args += " -e " + f;
  const ShellRun run = Tshark(capture, args);
  // EXPECT and not ASSERT: the fatal form returns without a value, which a function returning rows
  // cannot do.
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("STDERR"), std::string::npos) << run.out;
  std::vector<Row> rows;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    Row row;
    std::istringstream cells(line);
    std::string cell;
    for (const std::string& f : fields) {
      // When the line has run out, getline can leave the previous cell in place. Clearing it makes
      // a field without a value read as empty, and every row has every field, so at() does not
      // throw.
      if (!std::getline(cells, cell, '\t')) cell.clear();
      row[f] = cell;
    }
    rows.push_back(row);
  }
  return rows;
}

// The pointer leads into rows, so rows must outlive it and not grow. Callers add to it to reach
// the packets that follow. Gives nullptr when no row matches.
const Row* FirstWhere(const std::vector<Row>& rows, const std::string& field,
                      const std::string& value, size_t from = 0) {
  for (size_t i = from; i < rows.size(); ++i)
    if (rows[i].at(field) == value) return &rows[i];
  return nullptr;
}

class Dissector : public testing::Test {
 protected:
  // A missing tshark is a failure and not a skip. A fatal failure in SetUp also keeps the test
  // body from running.
  void SetUp() override {
    if (Shell("command -v tshark >/dev/null").status != 0)
      FAIL() << "tshark is missing: scripts/install-deps.sh installs it";
  }
};

// One run writes both a trace and a capture. The trace first vouches for the number, size and
// direction of the packets, then chosen exchanges are checked field by field.
TEST_F(Dissector, DemoScanFramesAndRepliesDecodeFieldByField) {
  const std::string trace = Temp("demo_capture_trace.txt");
  const std::string capture = Capture("demo.pcapng", "scan --demo --trace " + trace);
  const std::vector<Row> rows =
      Fields(capture, {"frame.number", "frame.len", "frame.p2p_dir", "tm.addr", "tm.cmd", "tm.op",
                       "tm.mem.space", "tm.mem.addr", "tm.count", "tm.checksum.status",
                       "tm.reply.to", "tm.reply.time", "tm.reply.status", "tm.reply.data",
                       "tm.reply.missing", "tm.request", "tm.reply.type"});
  // One packet per trace line, with as many bytes.
  std::istringstream lines(ReadText(trace));
  std::vector<std::string> traceLines;
  for (std::string line; std::getline(lines, line);) traceLines.push_back(line);
  ASSERT_EQ(rows.size(), traceLines.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& line = traceLines[i];
    // A line with n bytes has n + 1 spaces, because two columns stand before the bytes. A poll of
    // 4 bytes has 5 spaces, and 5 - 1 = 4.
    const size_t bytes = std::count(line.begin(), line.end(), ' ') - 1;
    ASSERT_EQ(rows[i].at("frame.len"), std::to_string(bytes)) << line;
    // In Wireshark's direction field 0 is sent and 1 is received, seen here from the PC.
    ASSERT_EQ(rows[i].at("frame.p2p_dir"), line.find(" > ") != std::string::npos ? "0" : "1");
  }

  // The search: a poll to 1 that nobody answers, then the poll to 5 that the Z90 answers.
  EXPECT_EQ(rows[0].at("tm.addr"), "1");
  EXPECT_EQ(rows[0].at("tm.cmd"), "Poll");
  EXPECT_EQ(rows[0].at("tm.checksum.status"), "1");
  EXPECT_EQ(rows[1].at("tm.reply.to"), "1");
  EXPECT_EQ(rows[1].at("tm.reply.missing"), "1");
  const Row* poll5 = FirstWhere(rows, "tm.addr", "5");
  ASSERT_NE(poll5, nullptr);
  EXPECT_EQ(poll5->at("tm.cmd"), "Poll");
  // The packet after a frame is its reply window, also when nothing came back, so the reply is
  // always looked for one row on.
  const Row& poll5Reply = *(poll5 + 1);
  EXPECT_EQ(poll5Reply.at("tm.reply.to"), poll5->at("frame.number"));
  EXPECT_EQ(poll5Reply.at("tm.reply.time"), "0.104000000");
  EXPECT_EQ(poll5Reply.at("tm.reply.status"), "0x00");
  EXPECT_EQ(poll5Reply.at("tm.checksum.status"), "1");

  // The type read of the device found: one byte of ParamMemory at 254, answered with 4 (Z90).
  const Row* typeRead = FirstWhere(rows, "tm.request", "type read");
  ASSERT_NE(typeRead, nullptr);
  EXPECT_EQ(typeRead->at("tm.addr"), "5");
  EXPECT_EQ(typeRead->at("tm.cmd"), "ReadParam");
  EXPECT_EQ(typeRead->at("tm.op"), "read");
  EXPECT_EQ(typeRead->at("tm.mem.space"), "param");
  EXPECT_EQ(typeRead->at("tm.mem.addr"), "254");
  EXPECT_EQ(typeRead->at("tm.count"), "1");
  const Row& typeReply = *(typeRead + 1);
  EXPECT_EQ(typeReply.at("tm.reply.to"), typeRead->at("frame.number"));
  EXPECT_EQ(typeReply.at("tm.reply.data"), "04");
  // The same byte twice: above as raw hex digits, here as the decimal number the dissector made of
  // it.
  EXPECT_EQ(typeReply.at("tm.reply.type"), "4");
  EXPECT_EQ(typeReply.at("tm.checksum.status"), "1");

  // The next frame to 5: a 32-byte StateMemory read, answered with 32 bytes.
  const Row& stateRead = *(typeRead + 4);
  EXPECT_EQ(stateRead.at("tm.cmd"), "ReadState");
  EXPECT_EQ(stateRead.at("tm.mem.space"), "state");
  EXPECT_EQ(stateRead.at("tm.mem.addr"), "192");
  EXPECT_EQ(stateRead.at("tm.count"), "32");
  // Data is printed as hex, two digits a byte, so 32 bytes make 64 characters.
  EXPECT_EQ((&stateRead + 1)->at("tm.reply.data").size(), 64u);

  // A write: the GSM parameters switched off for the connection, acknowledged.
  const Row* write = FirstWhere(rows, "tm.cmd", "WriteParam");
  ASSERT_NE(write, nullptr);
  EXPECT_EQ(write->at("tm.op"), "write");
  EXPECT_EQ(write->at("tm.mem.addr"), "59");
  EXPECT_EQ(write->at("tm.count"), "2");
  EXPECT_EQ((write + 1)->at("tm.checksum.status"), "1");

  // A filter on the fields.
  const ShellRun filtered =
      Tshark(capture, "-Y 'tm.addr == 5 && tm.op == \"write\"' -T fields -e tm.cmd");
  EXPECT_NE(filtered.out.find("WriteParam"), std::string::npos) << filtered.out;
  // Device 5 was polled too, so the absence of Poll shows that the condition on the operation took
  // effect as well as the one on the address.
  EXPECT_EQ(filtered.out.find("Poll"), std::string::npos) << filtered.out;
}

// The damage rate and the seed belong together: another pair may spoil no reply at all, which the
// check on bad would report.
TEST_F(Dissector, ADamagedReplyIsMarkedAsABadChecksumAndItsFrameAsSentAgain) {
  const std::string scene = WriteScene(
      "damage.json",
      R"({"bus": {"damage": 0.03, "seed": 4}, "devices": [{"type": "Z7100", "address": 2}]})");
  const std::string capture = Capture("damage.pcapng", "scan --sim " + scene);
  const std::vector<Row> rows =
      Fields(capture, {"frame.number", "tm.cmd", "tm.reply.to", "tm.reply.missing",
                       "tm.checksum.status", "tm.resend"});
  int bad = 0, sentAgain = 0;
  // Stops one row early because the packet after each damaged reply is looked at too.
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    const Row& r = rows[i];
    // Passes over frames, which have no reply field, and replies whose checksum is not marked bad.
    if (r.at("tm.reply.to").empty() || r.at("tm.checksum.status") != "0") continue;
    ++bad;
    // Missing and damaged are separate marks: bytes did arrive here, they are just wrong.
    EXPECT_TRUE(r.at("tm.reply.missing").empty()) << "frame " << r.at("frame.number");
    // The program judged it as the dissector did: a job's frame goes out again (a poll is
    // not repeated, and after the third miss the device counts as absent).
    sentAgain += rows[i + 1].at("tm.resend") == "1";
  }
  EXPECT_GT(bad, 0) << "the scene's damage spoilt no reply";
  EXPECT_GT(sentAgain, 0);
}

TEST_F(Dissector, ANoisyBusWithEchoLossAndDamageDecodesWithoutLuaErrors) {
  const std::string scene =
      WriteScene("noisy.json", R"({"bus": {"echo": true, "loss": 0.01, "damage": 0.01, "seed": 1},
        "devices": [{"type": "Z90", "address": 5}, {"type": "Z7100", "address": 20},
                    {"type": "GSM", "address": 12}]})");
  const std::string capture = Capture("noisy.pcapng", "scan --sim " + scene);
  // -V prints the full tree of every packet, so the whole dissector runs and not just the fields
  // that a filter asks for.
  const ShellRun verbose = Tshark(capture, "-V");
  ASSERT_EQ(verbose.status, 0) << verbose.out.substr(0, 2000);
  EXPECT_EQ(verbose.out.find("Lua Error"), std::string::npos);
  EXPECT_EQ(verbose.out.find("STDERR"), std::string::npos) << verbose.out.substr(0, 2000);
  // The bracket is left open because Wireshark puts the protocol's name before the closing one.
  EXPECT_EQ(verbose.out.find("[Malformed Packet"), std::string::npos);
  const std::vector<Row> rows =
      Fields(capture, {"frame.number", "tm.echo", "tm.checksum.status", "tm.reply.missing"});
  // Loss and damage are 1 in 100 each, so a short capture could pass without ever meeting either.
  ASSERT_GT(rows.size(), 100u);
  int echoes = 0, bad = 0;
  for (const Row& r : rows) {
    echoes += !r.at("tm.echo").empty();
    bad += r.at("tm.checksum.status") == "0";
  }
  EXPECT_GT(echoes, 50) << "on a two-wire bus every reply window starts with the echo";
  EXPECT_GT(bad, 0);
}

// Packets no simulated bus makes: a poll of bus address 0 inside a reply window and the PC's
// answer, bytes before any frame, frames that lie about their length or checksum, an unknown
// command, a reply shorter than the read asked for.
TEST_F(Dissector, HostPollAndMalformedPacketsAreShownWithoutLuaErrors) {
  const std::string path = Temp("hostile.pcapng");
  {
    // The clock is a constant, so the file does not depend on the machine's time. The enclosing
    // block ends the capture's life before tshark opens the file.
    auto capture = tvm::PcapngCapture::Create(path, [] { return int64_t{1'800'000'000'000'000}; });
    ASSERT_TRUE(capture->ok()) << capture->error();
    auto in = [&](int64_t ms, std::vector<uint8_t> b) {
      capture->OnReplyBytes(ms, b.data(), static_cast<int>(b.size()));
    };
    auto out = [&](int64_t ms, std::vector<uint8_t> b) {
      capture->OnFrameSent(ms, b.data(), static_cast<int>(b.size()));
    };
    // The numbers at the ends of these lines are frame numbers, counted from 1. The checks below
    // index rows from 0, so packet 3 is rows[2].
    in(0, {0x42});                                                          // 1: before any frame
    // Address, length, command, checksum. The length counts the bytes after it, here 2, and the
    // checksum is the XOR of all before it: 05 ^ 02 ^ 01 = 06.
    out(10, {0x05, 0x02, 0x01, 0x06});                                      // 2: poll to 5
    // Three parts in one window: the echo of the frame sent, a poll of address 0 with its own XOR
    // (00 ^ 02 ^ 01 = 03), then the status 40 and its check byte 40.
    in(114, {0x05, 0x02, 0x01, 0x06, 0x00, 0x02, 0x01, 0x03, 0x40, 0x40});  // 3: echo, host poll
    const uint8_t answer[] = {0xFF, 0xFF};
    // Stamped 60, between the poll at 10 and the window recorded at 114, yet written after that
    // window, so the times in the file step back here.
    capture->OnHostPollAnswer(60, answer, 2);              // 4: the PC's answer
    out(120, {0x05});                                      // 5: one byte
    // Promises 9 bytes after the length where only 2 follow.
    out(130, {0x05, 0x09, 0x04, 0x06});                    // 6: length byte too big
    out(140, {0x05, 0x02, 0x01, 0x07});                    // 7: bad checksum
    // The frame's own checksum is right (05 ^ 02 ^ 0B = 0C), so the command code is the only odd
    // thing about it.
    out(150, {0x05, 0x02, 0x0B, 0x0C});                    // 8: a code with no check
    // Two equal bytes, the shape of a good short reply like the 40 40 above, but to a command
    // whose replies have no check.
    in(260, {0x0B, 0x0B});                                 // 9
    // Length 5, command 4, count 20 hex = 32, address 0, and 05 ^ 05 ^ 04 ^ 20 = 24.
    out(270, {0x05, 0x05, 0x04, 0x20, 0x00, 0x00, 0x24});  // 10: read 32 bytes
    in(420, {0x01, 0x02, 0x03});                           // 11: far too short
    out(430, {});                                          // 12: empty
    in(440, {});                                           // 13
  }
  const ShellRun verbose = Tshark(path, "-V");
  ASSERT_EQ(verbose.status, 0) << verbose.out;
  EXPECT_EQ(verbose.out.find("Lua Error"), std::string::npos) << verbose.out;
  EXPECT_EQ(verbose.out.find("STDERR"), std::string::npos) << verbose.out;
  const std::vector<Row> rows = Fields(
      path, {"frame.number", "tm.hostpoll", "tm.hostpoll.answer", "tm.echo", "tm.reply.status",
             "tm.checksum.status", "tm.cmd", "tm.reply.to", "tm.reply.accepted"});
  // One row for each call above, the two empty ones included. If a packet went missing, every
  // index below would point at the wrong one.
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[2].at("tm.echo"), "05020106");
  EXPECT_EQ(rows[2].at("tm.hostpoll"), "00020103");
  EXPECT_EQ(rows[2].at("tm.reply.status"), "0x40");
  EXPECT_EQ(rows[2].at("tm.checksum.status"), "1");
  EXPECT_EQ(rows[2].at("tm.reply.accepted"), "0") << "the host poll's bytes make it too long";
  EXPECT_EQ(rows[3].at("tm.hostpoll.answer"), "ffff");
  EXPECT_EQ(rows[6].at("tm.checksum.status"), "0");
  // An unknown code is shown in decimal: 0B is 11.
  EXPECT_EQ(rows[7].at("tm.cmd"), "code 11");
  EXPECT_EQ(rows[8].at("tm.reply.to"), "8");
  EXPECT_EQ(rows[8].at("tm.checksum.status"), "0") << "a code with no check is never accepted";
  EXPECT_EQ(rows[10].at("tm.reply.to"), "10");
  EXPECT_EQ(rows[10].at("tm.checksum.status"), "0");
}

// Stands outside the fixture because it reads only the command's message, so it runs without
// tshark.
TEST(CaptureOption, AFileThatCannotBeWrittenEndsTheCommandWithItsName) {
  const ShellRun run =
      Shell(std::string(TM_CLI_PATH) + " scan --demo --capture /nonexistent-dir/bus.pcapng 2>&1");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("Не могу записать захват обмена «/nonexistent-dir/bus.pcapng»"),
            std::string::npos)
      << run.out;
}

// The dissector's command table names each command as the bus vocabulary does and judges its
// replies with the same check.
TEST(DissectorTable, NamesAndReplyChecksAreTheVocabularys) {
  const std::string lua = ReadText(kDissector);
  const std::string header = ReadText(kVocabulary);
  // A wrong path reads as an empty text, and this names that cause before the searches below fail
  // for it.
  ASSERT_FALSE(lua.empty());
  ASSERT_FALSE(header.empty());
  const size_t cmdAt = header.find("enum class Cmd");
  ASSERT_NE(cmdAt, std::string::npos);
  // Cut at the first "};" after the enum's name, so that constants of later enums are not taken
  // for commands.
  const std::string cmdEnum = header.substr(cmdAt, header.find("};", cmdAt) - cmdAt);
  std::map<int, std::string> enumNames;
  // Matches an entry at the start of a line with a written decimal value and a comma after it:
  // "kPoll = 1," gives 1 and "Poll".
  const std::regex enumRow(R"(\n\s*k(\w+) = (\d+),)");
  for (std::sregex_iterator it(cmdEnum.begin(), cmdEnum.end(), enumRow), end; it != end; ++it)
    enumNames[std::stoi((*it)[2])] = (*it)[1];
  // Guards against a change of layout in the header that the pattern no longer matches, which
  // would leave little to compare.
  ASSERT_GT(enumNames.size(), 20u);

  std::map<int, std::string> luaNames;
  std::map<int, int> luaChecks;
  // Group 1 is the code, 2 the name and 6 the reply check. The raw string needs its own delimiter
  // because the pattern itself contains )" and would end there.
  const std::regex commandRow(
      R"re(\[(\d+)\] = \{"(\w+)", "([\w-]+)", (nil|"\w+"), (\d), (\d)\})re");
  for (std::sregex_iterator it(lua.begin(), lua.end(), commandRow), end; it != end; ++it) {
    luaNames[std::stoi((*it)[1])] = (*it)[2];
    luaChecks[std::stoi((*it)[1])] = std::stoi((*it)[6]);
  }
  // Checks for codes that the command table does not name. They go into the same map, so the loop
  // below treats both tables as one.
  const size_t otherAt = lua.find("local other_checks = {");
  ASSERT_NE(otherAt, std::string::npos);
  const std::string others = lua.substr(otherAt, lua.find('}', otherAt) - otherAt);
  const std::regex otherRow(R"(\[(\d+)\] = (\d))");
  for (std::sregex_iterator it(others.begin(), others.end(), otherRow), end; it != end; ++it)
    luaChecks[std::stoi((*it)[1])] = std::stoi((*it)[2]);

  // All 256 byte values are tried, so a name in the Lua table for a code that is no command is
  // found as well.
  for (int code = 0; code < 256; ++code) {
    const tvm::CommandInfo& info = tvm::InfoOfCode(static_cast<uint8_t>(code));
    if (info.cmd != tvm::Cmd::kNone) {
      EXPECT_EQ(luaNames[code], enumNames[code]) << "code " << code;
    } else {
      // count and not operator[], because the latter would add an empty name for the code it looks
      // up.
      EXPECT_EQ(luaNames.count(code), 0u) << "code " << code << " is no command of ours";
    }
    // A code in neither Lua table reads as 0 from operator[], so it passes only if the
    // vocabulary's check for it also has the value 0.
    EXPECT_EQ(luaChecks[code], static_cast<int>(tvm::ReplyCheckFor(static_cast<uint8_t>(code))))
        << "code " << code;
  }
}

}  // namespace
