// Verified transfers: the check of one chunk, its message, and the engine reading and writing
// through devices whose memory does not hold still or does not keep what is written.
#include "engine/transfer_check.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "sim/models/z90_model.h"
#include "testing/sim_rig.h"

namespace tvm {
namespace {

using sim::SimDevice;
using sim::SimRig;
using sim::Space;
using Bytes = std::vector<uint8_t>;
using Verdict = ChunkCheck::Verdict;

// Each row: the reads of one chunk after the first, and what the check makes of each.
TEST(ChunkCheck, AReadIsTakenWhenTwoConsecutiveReadsAgreeAndFailsAfterFour) {
  const struct {
    const char* name;
    std::vector<uint8_t> reads;  // one byte per read, the first read included
    std::vector<Verdict> verdicts;
  } cases[] = {
      {"the second read agrees", {7, 7}, {Verdict::kAgreed}},
      {"the third agrees with the second", {7, 8, 8}, {Verdict::kReadAgain, Verdict::kAgreed}},
      {"the fourth agrees with the third",
       {7, 8, 9, 9},
       {Verdict::kReadAgain, Verdict::kReadAgain, Verdict::kAgreed}},
      {"the first and the third agree, not consecutive",
       {7, 8, 7, 9},
       {Verdict::kReadAgain, Verdict::kReadAgain, Verdict::kFailed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkCheck check;
    check.ReadArrived(3, 200, &c.reads[0], 1);
    ASSERT_TRUE(check.WantsCheckRead(3));
    EXPECT_FALSE(check.WantsCheckRead(4));  // another job's frame is not the check's
    std::vector<Verdict> got;
    for (size_t i = 1; i < c.reads.size(); ++i) got.push_back(check.CheckReadArrived(&c.reads[i]));
    EXPECT_EQ(got, c.verdicts);
    EXPECT_FALSE(check.Holds(3));
  }
}

TEST(ChunkCheck, AWriteIsReadBackWrittenOnceMoreAndFailsWhenTheDeviceStillHoldsOtherBytes) {
  const uint8_t written[2] = {0x1E, 0x02};
  const uint8_t wrong[2] = {0x1F, 0x02};
  ChunkCheck check;
  check.WriteAcknowledged(5, 300, written, 2);
  EXPECT_TRUE(check.WantsCheckRead(5));
  EXPECT_EQ(check.CheckReadArrived(wrong), Verdict::kWriteAgain);
  EXPECT_FALSE(check.WantsCheckRead(5));  // the job's own write goes again
  EXPECT_TRUE(check.Holds(5));
  check.WriteAcknowledged(5, 300, written, 2);
  EXPECT_EQ(check.CheckReadArrived(wrong), Verdict::kFailed);
  const TransferFailure f = check.failure();
  EXPECT_TRUE(f.write);
  EXPECT_EQ(f.first, 300);
  EXPECT_EQ(f.expected, (Bytes{0x1E, 0x02}));
  EXPECT_EQ(f.found, (Bytes{0x1F, 0x02}));

  // A difference that the second write mends is no failure.
  check.WriteAcknowledged(6, 300, written, 2);
  EXPECT_EQ(check.CheckReadArrived(wrong), Verdict::kWriteAgain);
  check.WriteAcknowledged(6, 300, written, 2);
  EXPECT_EQ(check.CheckReadArrived(written), Verdict::kAgreed);
}

TEST(TransferFailureMessage, NamesTheDeviceTheSpaceTheAddressesAndWhatDiffers) {
  TransferFailure write;
  write.address = 5;
  write.type = kTypeZ90;
  write.space = MemorySpace::kParam;
  write.first = 296;
  write.write = true;
  write.expected = {1, 2, 3, 4, 0x1E, 6};
  write.found = {1, 2, 3, 4, 0x1F, 6};
  EXPECT_EQ(TransferFailureMessage(write),
            "Проверка записи: контроллер Z90 05(0x05), ParamMemory 296..301: после двух записей "
            "устройство хранит не то, что записано. Адреса 300: записано 1E, в устройстве 1F");

  write.address = 120;
  EXPECT_EQ(TransferFailureMessage(write).rfind("Проверка записи: контроллер Z90 120(0x78), ", 0),
            0u);

  TransferFailure read;
  read.address = 12;
  read.type = kTypeGsm;
  read.space = MemorySpace::kExt;
  read.first = 64;
  read.expected.assign(64, 0);
  read.found.assign(64, 1);
  EXPECT_EQ(TransferFailureMessage(read),
            "Проверка чтения: GSM модуль 12(0x0C), ExtMemory 64..127: 4 чтения подряд не "
            "совпали, прочитанному нельзя доверять");
}

// A Z90 whose byte `flapAt` of ParamMemory changes before every read (a memory that does not
// hold still, as a damaged reply that passes its check looks), and whose ParamMemory byte
// `badAt` keeps its lowest bit set whatever is written (`badWrites` times, -1: always).
class UnsteadyDevice : public SimDevice {
 public:
  UnsteadyDevice(uint8_t address, int flapAt, int badAt, int badWrites)
      : SimDevice(kTypeZ90, address), flapAt_(flapAt), badAt_(badAt), badWrites_(badWrites) {
    memory(Space::kParam)[254] = kTypeZ90;  // the type byte the search reads
  }

 protected:
  void BeforeRead(Space space, uint32_t first, int n) override {
    if (space != Space::kParam || flapAt_ < 0) return;
    const uint32_t at = static_cast<uint32_t>(flapAt_);
    if (at >= first && at < first + static_cast<uint32_t>(n)) memory(Space::kParam)[at] += 1;
  }
  void OnWrite(Space space, uint32_t first, int n) override {
    if (space != Space::kParam || badAt_ < 0 || badWrites_ == 0) return;
    const uint32_t at = static_cast<uint32_t>(badAt_);
    if (at < first || at >= first + static_cast<uint32_t>(n)) return;
    memory(Space::kParam)[at] |= 0x01;
    if (badWrites_ > 0) --badWrites_;
  }

 private:
  int flapAt_;
  int badAt_;
  int badWrites_;
};

class VerifiedTransfers : public ::testing::Test {
 protected:
  UnsteadyDevice& Add(int flapAt, int badAt, int badWrites) {
    auto& d = static_cast<UnsteadyDevice&>(
        rig.bus.Add(std::make_unique<UnsteadyDevice>(5, flapAt, badAt, badWrites)));
    EXPECT_TRUE(rig.Open().ok);
    rig.session.linkFlags.Clear(LF_SEARCH);
    rig.session.devices[5].type = kTypeZ90;
    rig.engine.SetVerify(true);
    return d;
  }
  // The commands of the job frames sent to address 5, in order (not the polls or the status
  // requests between them).
  std::vector<uint8_t> Commands() const {
    std::vector<uint8_t> out;
    for (const auto& f : rig.PcFrames()) {
      if (f.size() < 5 || f[0] != 5 || f[2] == CommandCode(Cmd::kPoll)) continue;
      const bool status = f[2] == CommandCode(Cmd::kReadState) && f[4] == 120;
      if (!status) out.push_back(f[2]);
    }
    return out;
  }
  JobState Run(std::optional<JobId> id) {
    EXPECT_TRUE(id.has_value());
    rig.RunUntil([&] { return rig.session.jobs.StateOf(*id) != JobState::kPending; }, 20000);
    return rig.session.jobs.StateOf(*id);
  }
  Step CountingStep() {
    const Step step = Step::Number(200);
    rig.engine.RegisterStep(step, [this](Engine&, const Job&, uint8_t) {
      ++stepRuns;
      return StepResult::kContinue;
    });
    return step;
  }

  SimRig rig;
  int stepRuns = 0;
};

constexpr uint8_t kRead = CommandCode(Cmd::kReadParam);
constexpr uint8_t kWrite = CommandCode(Cmd::kWriteParam);

TEST_F(VerifiedTransfers, ASteadyReadIsReadTwice) {
  Add(-1, -1, 0);
  std::array<uint8_t, 64> buffer{};
  EXPECT_EQ(Run(rig.engine.EnqueueTransfer(Cmd::kReadParam, CountingStep(), 5, 200, 232,
                                           buffer.data())),
            JobState::kDone);
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{kRead, kRead}));
  EXPECT_EQ(stepRuns, 1);
}

// A read whose bytes are known beforehand (a backup): a chunk equal to them is taken at once,
// a chunk that differs is read until two reads agree.
TEST_F(VerifiedTransfers, AChunkThatEqualsWhatIsExpectedNeedsNoSecondRead) {
  UnsteadyDevice& d = Add(-1, -1, 0);
  for (int i = 0; i < 64; ++i) d.memory(Space::kParam)[200 + i] = static_cast<uint8_t>(i);
  std::array<uint8_t, 64> expected{};
  for (int i = 0; i < 64; ++i) expected[i] = static_cast<uint8_t>(i);
  expected[40] = 0xEE;  // the second chunk (232..263) differs from the device
  std::array<uint8_t, 64> buffer{};
  EXPECT_EQ(Run(rig.engine.EnqueueExpectedRead(Cmd::kReadParam, 5, 200, 264, buffer.data(),
                                               expected.data())),
            JobState::kDone);
  // 200..263 in chunks of 64 from 200: one chunk, read twice since byte 240 differs.
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{kRead, kRead}));
  EXPECT_EQ(buffer[40], 40);
  expected[40] = 40;
  EXPECT_EQ(Run(rig.engine.EnqueueExpectedRead(Cmd::kReadParam, 5, 200, 264, buffer.data(),
                                               expected.data())),
            JobState::kDone);
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{kRead, kRead, kRead}));
}

TEST_F(VerifiedTransfers, AReadThatNeverAgreesFailsAfterFourReadsWithoutItsStep) {
  Add(210, -1, 0);
  std::array<uint8_t, 64> buffer{};
  EXPECT_EQ(Run(rig.engine.EnqueueTransfer(Cmd::kReadParam, CountingStep(), 5, 200, 232,
                                           buffer.data())),
            JobState::kFailed);
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{kRead, kRead, kRead, kRead}));
  EXPECT_EQ(stepRuns, 0);
  ASSERT_EQ(rig.recordingUi.errors.size(), 1u);
  EXPECT_EQ(rig.recordingUi.errors[0].rfind(
                "Проверка чтения: контроллер Z90 05(0x05), ParamMemory 200..231", 0),
            0u);
  EXPECT_EQ(rig.engine.lastTransferFailure().first, 200);
  EXPECT_EQ(rig.engine.transferFailures(), 1);
}

TEST_F(VerifiedTransfers, AWriteIsReadBackAndOneTheDeviceDoesNotKeepFailsAndClosesTheIndicator) {
  Add(-1, 300, -1);
  std::array<uint8_t, 4> data{0x10, 0x1E, 0x20, 0x30};
  const std::optional<JobId> good =
      rig.engine.EnqueueTransfer(Cmd::kWriteParam, Step::kNone, 5, 296, 298, data.data());
  const std::optional<JobId> bad =
      rig.engine.EnqueueTransfer(Cmd::kWriteParam, Step::kWriteDone, 5, 300, 302, data.data() + 1);
  EXPECT_TRUE(rig.recordingUi.indicatorOpen);
  EXPECT_EQ(Run(good), JobState::kDone);
  EXPECT_EQ(Run(bad), JobState::kFailed);
  // Write, read back; write, read back, write again, read back.
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{kWrite, kRead, kWrite, kRead, kWrite, kRead}));
  EXPECT_FALSE(rig.recordingUi.indicatorOpen);
  ASSERT_EQ(rig.recordingUi.errors.size(), 1u);
  EXPECT_NE(rig.recordingUi.errors[0].find("ParamMemory 300..301"), std::string::npos);
  EXPECT_NE(rig.recordingUi.errors[0].find("Адреса 300: записано 1E, в устройстве 1F"),
            std::string::npos);
}

TEST_F(VerifiedTransfers, ADifferenceTheSecondWriteMendsIsNoFailure) {
  Add(-1, 300, 1);
  std::array<uint8_t, 1> data{0x1E};
  EXPECT_EQ(Run(rig.engine.EnqueueTransfer(Cmd::kWriteParam, CountingStep(), 5, 300, 301,
                                           data.data())),
            JobState::kDone);
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{kWrite, kRead, kWrite, kRead}));
  EXPECT_EQ(stepRuns, 1);
  EXPECT_TRUE(rig.recordingUi.errors.empty());
}

// A job marked kAlways is read back with verification off too, in any memory space.
TEST_F(VerifiedTransfers, AJobMarkedAlwaysIsReadBackWithVerificationOff) {
  Add(-1, -1, 0);
  rig.engine.SetVerify(false);
  std::array<uint8_t, 2> data{0x01, 0x1E};
  EXPECT_EQ(Run(rig.engine.EnqueueTransfer(Cmd::kWriteReg, Step::kNone, 5, 8, 10, data.data(),
                                           Verification::kAlways)),
            JobState::kDone);
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{CommandCode(Cmd::kWriteReg),
                                              CommandCode(Cmd::kReadReg)}));
}

TEST_F(VerifiedTransfers, OffOrForJobsMarkedNeverTheFramesAreThoseWithoutVerification) {
  Add(210, 300, -1);
  std::array<uint8_t, 64> buffer{};
  EXPECT_EQ(Run(rig.engine.EnqueueTransfer(Cmd::kReadParam, Step::kNone, 5, 200, 232,
                                           buffer.data(), Verification::kNever)),
            JobState::kDone);
  rig.engine.SetVerify(false);
  EXPECT_EQ(Run(rig.engine.EnqueueTransfer(Cmd::kWriteParam, Step::kNone, 5, 300, 301,
                                           buffer.data())),
            JobState::kDone);
  // The clock and the live state are never read back or read twice.
  rig.engine.SetVerify(true);
  rig.engine.SetDeviceClock(5);
  EXPECT_EQ(Run(rig.engine.EnqueueTransfer(Cmd::kReadState, Step::kNone, 5, 128, 160,
                                           buffer.data())),
            JobState::kDone);
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{kRead, kWrite, CommandCode(Cmd::kWriteReg),
                                              CommandCode(Cmd::kReadState)}));
}

// A Z90 whose type byte or sensor types never read the same twice: the read is tried three
// times, then the device counts as not read; no tree item is made from reads that did not agree,
// and a type byte that did not agree leaves no type behind.
TEST(VerifiedFirstReading, OfAControllerWhoseReadsNeverAgreeIsTriedThreeTimesThenNotRead) {
  const struct {
    const char* name;
    int flapAt;
    uint8_t count;  // the count byte of the read that never agrees
    uint8_t at;     // its low address byte
  } cases[] = {{"the type byte", 254, 1, 254}, {"a sensor type", 3, 32, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimRig rig;
    rig.bus.Add(std::make_unique<UnsteadyDevice>(5, c.flapAt, -1, 0));
    SearchOptions only;
    only.only.set(5);
    rig.engine.SetSearchOptions(only);
    rig.engine.SetVerify(true);
    ASSERT_TRUE(rig.Open().ok);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 120000));
    EXPECT_EQ(rig.engine.firstReadings().Incomplete(), (std::vector<uint8_t>{5}));
    EXPECT_EQ(rig.engine.transferFailures(), FirstReadings::kMaxAttempts);
    if (c.flapAt == 254) {
      EXPECT_EQ(rig.session.devices[5].type, kTypeNone);
    }
    int reads = 0;
    for (const auto& f : rig.PcFrames())
      if (f.size() > 5 && f[0] == 5 && f[2] == kRead && f[3] == c.count && f[4] == c.at) ++reads;
    EXPECT_EQ(reads, FirstReadings::kMaxAttempts * ChunkCheck::kMaxReads);
  }
}

// A sensor's one-byte setting: read twice, and read back with its own read command after a write.
TEST(VerifiedSensorSettings, AreReadTwiceAndReadBackWithTheirOwnReadCommand) {
  SimRig rig;
  auto& z90 = static_cast<sim::Z90Model&>(rig.bus.Add(std::make_unique<sim::Z90Model>(5)));
  (void)z90;
  ASSERT_TRUE(rig.Open().ok);
  rig.session.linkFlags.Clear(LF_SEARCH);
  rig.session.devices[5].type = kTypeZ90;
  rig.engine.SetVerify(true);
  uint8_t config = 0x25;
  const std::optional<JobId> write =
      rig.engine.EnqueueByteCommand(Cmd::kSensorConfigWrite, Step::kNone, 5, 3, &config);
  uint8_t back = 0;
  const std::optional<JobId> read =
      rig.engine.EnqueueByteCommand(Cmd::kSensorConfigRead, Step::kNone, 5, 3, &back);
  rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 5000);
  EXPECT_EQ(rig.session.jobs.StateOf(*write), JobState::kDone);
  EXPECT_EQ(rig.session.jobs.StateOf(*read), JobState::kDone);
  EXPECT_EQ(back, 0x25);
  std::vector<Bytes> frames;
  for (const auto& f : rig.PcFrames())
    if (f.size() > 2 && f[0] == 5 && (f[2] == 58 || f[2] == 59)) frames.emplace_back(f.begin(), f.end() - 1);
  // The write (address, length, command, sensor, value), its read-back, then the read twice: the
  // read-back is the read command's own frame.
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0], (Bytes{5, frames[0][1], 58, 3, 0x25}));
  EXPECT_EQ(frames[1], frames[2]);
  EXPECT_EQ(frames[2], frames[3]);
  EXPECT_EQ(frames[1][2], 59);
}

}  // namespace
}  // namespace tvm
