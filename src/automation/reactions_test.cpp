// Reading and writing a Z90's reaction program through the engine, against the simulated Z90.
#include "automation/reactions.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "automation/automation_report.h"
#include "sim/models/z90_model.h"
#include "testing/sim_rig.h"

namespace tvm {
namespace {

using Bytes = std::vector<uint8_t>;
using sim::Space;
// The bus address at which the fixture places the simulated controller.
constexpr uint8_t kA = 5;

// One transfer as a half-open address range. The step is not visible in a frame, so Sent and the
// expected values both put 0 there.
struct Transfer {
  uint8_t kind, step;
  int32_t start, end;
  friend bool operator==(const Transfer&, const Transfer&) = default;
};
// Lets a failed comparison print the transfers readably; the unary plus turns the uint8_t fields
// into ints, which would otherwise print as characters.
std::ostream& operator<<(std::ostream& os, const Transfer& t) {
  return os << "{" << +t.kind << ", " << +t.step << ", " << t.start << ".." << t.end << "}";
}

class ReactionsRig : public ::testing::Test {
 protected:
  ReactionsRig() {
    EXPECT_TRUE(rig.AddFoundZ90(kA, z90).ok);
    // Labels and executor rules take the sensor types from this image. The program read starts at
    // 574 and does not fetch them, so they are set by hand.
    auto& image = rig.session.images.paramImage;
    image[9] = 9;
    image[15] = kRelayModuleType;
  }
  void Load(int at, const Bytes& bytes) { z90->Load(Space::kParam, at, bytes); }
  Bytes Param(int at, int n) const { return z90->Read(Space::kParam, at, n); }
  // Reads the program and waits for it to be decoded.
  void ReadAll() {
    // The counter tells a new reading from an earlier one even when both decode to the same table.
    const int before = reactions.decodedReadings();
    ASSERT_TRUE(reactions.Read(kA));
    ASSERT_TRUE(rig.RunUntil([&] { return reactions.decodedReadings() > before; }, 20000));
  }
  void RunJobs() {
    ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 20000));
  }
  // The reaction program's transfers the PC sent (the polls' own reads left out).
  std::vector<Transfer> Sent() const {
    std::vector<Transfer> out;
    for (const auto& f : rig.PcFrames()) {
      // Byte 2 is the command: 4 reads, 5 writes. Shorter frames are skipped before the address
      // bytes are indexed.
      if (f.size() < 6 || (f[2] != 4 && f[2] != 5)) continue;
      if (f[2] == 4) {
        // A read carries its start low byte first in bytes 4 and 5, and its length in byte 3.
        const int start = f[4] | f[5] << 8;
        if (start >= kReactionLengthAt) out.push_back({f[2], 0, start, start + f[3]});
      } else {
        // A write has its start in bytes 3 and 4. Byte 1 counts four bytes besides the data, so a
        // value of 4 is an empty write and gives start..start.
        const int start = f[3] | f[4] << 8;
        if (start >= kReactionLengthAt) out.push_back({f[2], 0, start, start + f[1] - 4});
      }
    }
    return out;
  }

  sim::SimRig rig;
  sim::Z90Model* z90 = nullptr;
  // Declared after the rig, so it is built on a live engine and destroyed before it.
  Reactions reactions{rig.engine};
};

TEST_F(ReactionsRig, AReadDecodesTheProgramAndAWriteSendsExactlyTheTableBack) {
  // The demo's three reactions.
  Load(574, {15, 3, 0x5B, 0x00, 0x00, 0xBE, 0x80, 0x03, 0x54, 0xE2, 0x0A});
  Load(768,
       {0x27, 0x0A, 0x00, 0x43, 0xAF, 0xFF, 0x00, 0x47, 0x05, 0x03, 0xE4, 0x07, 0x6E, 0x00, 0x00});
  ReadAll();
  // The index area 574..768 is 194 bytes, sent as three pieces of 64 and one of 2. The program
  // follows as its own 15-byte read, its length taken from the index.
  EXPECT_EQ(Sent(), (std::vector<Transfer>{{4, 0, 574, 638},
                                           {4, 0, 638, 702},
                                           {4, 0, 702, 766},
                                           {4, 0, 766, 768},
                                           {4, 0, 768, 783}}));
  ReactionTable& t = reactions.table();
  ASSERT_EQ(t.count, 3);
  EXPECT_EQ(t.dataLength, 15);
  EXPECT_EQ(reactions.Labels()[2], "ВЗЛОМ ДВЕРИ ( 02(0x02) НЕИЗВЕСТНЫЙ ТИП)");
  EXPECT_EQ(t.records[1].actions[0], (ReactionAction{15, 1, 255, 0}));  // the relay module
  EXPECT_EQ(t.records[2].combine, kCombineOr);

  // One action changes: reaction 1's second action switches off, with no time.
  t.records[1].actions[1].command = kCmdOff;
  t.records[1].actions[1].time = 255;
  EXPECT_EQ(reactions.Write(kA), ReactionWrite::kQueued);
  // The indicator opens when the write is queued and closes once the jobs have run, as the second
  // transfer's step is handled.
  EXPECT_TRUE(rig.recordingUi.indicatorOpen);
  RunJobs();
  EXPECT_FALSE(rig.recordingUi.indicatorOpen);
  EXPECT_EQ(Param(574, 11), (Bytes{15, 3, 0x5B, 0x00, 0x00, 0xBE, 0x80, 0x03, 0x54, 0xE2, 0x0A}));
  // The edit shows in one place: the time byte at 776 goes from 0x05 to 0xFF. The sixteenth byte
  // lies past the 15-byte program and must read 0xFF.
  EXPECT_EQ(Param(768, 16), (Bytes{0x27, 0x0A, 0x00, 0x43, 0xAF, 0xFF, 0x00, 0x47, 0xFF, 0x03, 0xE4,
                                   0x07, 0x6E, 0x00, 0x00, 0xFF}));

  // A copy, because t refers to the live table. The reset that follows makes the final comparison
  // depend on what the second reading decodes.
  const ReactionTable written = t;
  t.Reset();
  ReadAll();
  EXPECT_EQ(reactions.table(), written);
}

TEST_F(ReactionsRig, NoReactionsMeansNoProgramReadAndAnEmptyWrite) {
  Load(574, {0, 0});
  ReadAll();
  // The same four pieces that cover 574..768; with a count of 0 nothing is asked from 768 on.
  EXPECT_EQ(Sent().size(), 4u);  // only the index
  EXPECT_EQ(reactions.table().count, 0);
  EXPECT_EQ(reactions.Write(kA), ReactionWrite::kQueued);
  RunJobs();
  EXPECT_EQ(Param(574, 2), (Bytes{0, 0}));
  // The empty program still goes out as a write of no bytes, so the write's last step takes place.
  EXPECT_EQ(Sent().back(), (Transfer{5, 0, 768, 768}));
}

TEST_F(ReactionsRig, AFullProgramIsReadWhole) {
  // With one reaction present, a length byte of 0 stands for 256, which does not fit in a byte. In
  // the test above, 0 with a count of 0 means no program.
  Bytes index = {0, 1, 24, 0x00, 0};
  Load(574, index);
  Bytes program(256, 0xA9);
  program[255 - 2] = 0x29;  // the 85th action ends the chain (32 are kept)
  Load(768, program);
  ReadAll();
  // 256 bytes go in four pieces of 64; the last one is 960..1024.
  EXPECT_EQ(Sent().back(), (Transfer{4, 0, 1024 - 64, 1024}));
  EXPECT_EQ(reactions.table().records[0].ActionCount(), kMaxActions);
}

TEST_F(ReactionsRig, WritesThatCannotBeEncodedOrReachNoOneQueueNothing) {
  Load(574, {3, 1, 24, 0x00, 0});
  Load(768, {0x29, 1, 0});
  ReadAll();
  ReactionTable& t = reactions.table();
  t.records[1].event = 25;
  t.records[1].ClearLists();
  t.count = 2;  // a reaction added and left without actions
  // Counted before the refused writes, to be compared at the end after the engine has had time to
  // send.
  const size_t sent = Sent().size();
  EXPECT_EQ(reactions.Write(kA), ReactionWrite::kNoAction);
  EXPECT_EQ(reactions.reactionWithoutAction(), 1);
  EXPECT_TRUE(rig.session.jobs.Empty());

  // Back to the one reaction that can be encoded, so the absent controller is the sole reason for
  // the next refusal.
  t.count = 1;
  rig.session.devices[kA].presence = 0;
  EXPECT_EQ(reactions.Write(kA), ReactionWrite::kNotPresent);
  EXPECT_TRUE(rig.session.jobs.Empty());
  // An empty queue alone would not show that the bus stayed quiet, so the engine runs for a second
  // before the count is compared.
  rig.RunForMs(1000);
  EXPECT_EQ(Sent().size(), sent);
}

TEST_F(ReactionsRig, TheJsonReportGivesTheStoredCommandAndTheShownOneBesideIt) {
  // The controller gets the same types the fixture put in the image, so reading these bytes would
  // not change the rules.
  Bytes types(32, 0);
  types[9] = 9;
  types[15] = kRelayModuleType;
  Load(0, types);
  // Reaction 0, all without a time: wire 0 and wire 3 both show "Переключить", wire 1 shows
  // "Включить"; the relay module's wire 0 stays itself. Then wire 0 with a time.
  Load(574, {15, 1, 24, 0x00, 0});
  // Three bytes an action. In the first, the low five bits are the executor, the next two the wire
  // command, and the top bit says another action follows: 0xE9 is 0x80 + (3 << 5) + 9, so executor
  // 9, wire 3, more to come. The second byte is the time, 0xFF for none.
  Load(768, {0x89, 0xFF, 0, 0xE9, 0xFF, 0, 0xA9, 0xFF, 0, 0x8F, 0xFF, 0, 0x09, 0x05, 0});
  const ReportContext context{rig.engine,
                              [this](const std::function<bool()>& done, int64_t limitMs) {
                                return rig.RunUntil(done, limitMs);
                              },
                              20000, kA, true};
  const ReportOutput out = ReactionsReport(context, reactions);
  ASSERT_TRUE(out.ok) << out.error;
  const auto actions = nlohmann::json::parse(out.text)["reactions"][0]["actions"];
  // Stops the test on a wrong count, as the loop below indexes the five expected rows by the
  // report's size.
  ASSERT_EQ(actions.size(), 5u);
  struct Expected {
    int command, programCommand;
    const char* text;
    int time;
  };
  // The first number is the command as stored on the wire, the second the one the table shows.
  // Wire 0 becomes three different things here, depending on the executor and on whether a time is
  // set.
  const Expected expected[] = {{0, kCmdToggle, "Переключить", 255},
                               {3, kCmdToggle, "Переключить", 255},
                               {1, kCmdOn, "Включить", 255},
                               {0, 0, "ВЫКЛЮЧИТЬ РЕЛЕ_2", 255},
                               {0, kCmdWriteP0, "Записать параметр Р0", 5}};
  for (size_t k = 0; k < actions.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(actions[k]["command"], expected[k].command);
    EXPECT_EQ(actions[k]["program_command"], expected[k].programCommand);
    EXPECT_EQ(actions[k]["command_text"], expected[k].text);
    EXPECT_EQ(actions[k]["time"], expected[k].time);
  }
}

}  // namespace
}  // namespace tvm
