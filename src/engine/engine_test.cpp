// The engine against the virtual bus: frames on the wire, chunking, retries, presence, steps.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <numeric>

#include "testing/recording_tree.h"
#include "testing/sim_rig.h"

namespace tvm {
namespace {

using sim::SimDevice;
using sim::SimRig;
using sim::Space;
using Bytes = std::vector<uint8_t>;

// A frame without its checksum.
Bytes Body(const Bytes& frame) { return Bytes(frame.begin(), frame.end() - 1); }

using testing::RecordingTree;

// Tests run in the simulator's virtual time, so waits such as RunForMs cost nothing and the timing
// is repeatable. A test usually adds devices, opens the port with OpenKnown, queues jobs, lets
// time run and then compares the frames that went out with literal bytes. Frames are laid out as
// address, length, command, payload and checksum; the length counts the bytes after itself, and
// the checksum is the XOR of those before it.
class EngineTest : public ::testing::Test {
 protected:
  // The rig gets the test's own tree, so the presence and status changes the engine reports end up
  // in tree.calls.
  EngineTest() : rig(sim::BusConditions{}, &tree) {}

  SimDevice& AddDevice(uint8_t type, uint8_t address) {
    return rig.bus.Add(std::make_unique<SimDevice>(type, address));
  }
  // Opens the port with the search switched off, and makes `address` a known device.
  void OpenKnown(uint8_t address, uint8_t type) {
    // ASSERT_TRUE leaves the function with a plain return, which is why this helper has to return
    // void.
    ASSERT_TRUE(rig.Open().ok);
    // No time has passed since the opening, so the first tick already finds the search off and
    // goes straight to jobs and polls.
    rig.session.linkFlags.Clear(LF_SEARCH);
    // The type is set after the port is open because opening clears the device table; set earlier,
    // it would be lost.
    rig.session.devices[address].type = type;
  }
  // Frames sent to `address` with the given command, in order.
  std::vector<Bytes> FramesTo(uint8_t address, uint8_t command) const {
    // The result includes repeats of unanswered frames, so its size counts attempts and not jobs.
    std::vector<Bytes> out;
    for (auto& f : rig.PcFrames())
      if (f.size() > 2 && f[0] == address && f[2] == command) out.push_back(f);
    return out;
  }
  // Registers a step number no subsystem uses, counting its runs.
  Step RegisterCountingStep(uint8_t number) {
    // All steps registered here share stepRuns, so a test that needs to tell two steps apart can't
    // use this helper for both.
    const Step step = Step::Number(number);
    rig.engine.RegisterStep(step, [this](Engine&, const Job&, uint8_t) {
      ++stepRuns;
      // kContinue lets the tick go on to its next frame, so counting does not alter what the
      // engine sends.
      return StepResult::kContinue;
    });
    return step;
  }

  // Must stay declared before rig: members are built in declaration order and destroyed in
  // reverse, so the tree outlives the rig that holds its address.
  RecordingTree tree;
  SimRig rig;
  int stepRuns = 0;
};

// With nobody on the bus each poll runs into its reply timeout, which makes both the frame list
// and the finishing time exact.
TEST_F(EngineTest, SearchOfAnEmptyBusPollsEveryAddressOnceAndNeverZero) {
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.session.treeEnabled; }, 60000));
  const auto frames = rig.PcFrames();
  ASSERT_EQ(frames.size(), 255u);
  for (int a = 1; a <= 255; ++a) {
    // The checksum is address ^ 2 ^ 1, which comes down to address ^ 3; for address 5 that is 6.
    const Bytes expected = {uint8_t(a), 2, 1, uint8_t(a ^ 3)};
    EXPECT_EQ(frames[a - 1], expected) << "address " << a;
  }
  // One frame spelled out in full, so that a mistake in the formula above can't hide the same
  // mistake in the engine.
  EXPECT_EQ(frames[4], (Bytes{0x05, 0x02, 0x01, 0x06}));
  EXPECT_FALSE(rig.session.linkFlags.Test(LF_SEARCH));
  // The first tick comes 10 ms after the timer starts; then one poll per 104 ms reply timeout.
  EXPECT_EQ(rig.scheduler.NowUs(), (10 + 255 * 104) * 1000);
  EXPECT_EQ(rig.recordingUi.searchProgress, 255);
  EXPECT_FALSE(rig.recordingUi.searchDialogOpen);
}

// The simulated device carries its type in parameter byte 254, and the engine has to read it from
// there after the poll is answered.
TEST_F(EngineTest, DeviceFoundInSearchGetsItsTypeReadInShortForm) {
  AddDevice(kTypeZ90, 5).memory(Space::kParam)[254] = kTypeZ90;
  ASSERT_TRUE(rig.Open().ok);
  rig.RunForMs(2000);
  const auto reads = FramesTo(5, 4);
  ASSERT_GE(reads.size(), 1u);
  // Short form: count 1 and a single address byte 0xFE (254). The length 4 covers command, count,
  // address and checksum.
  EXPECT_EQ(reads[0], (Bytes{0x05, 0x04, 0x04, 0x01, 0xFE, 0xFA}));
  EXPECT_EQ(rig.session.devices[5].type, kTypeZ90);
}

// The end is exclusive, so 0 to 67 is 67 bytes: one full chunk of 64 and a rest of 3. The step
// belongs to the job, not to the chunk.
TEST_F(EngineTest, ParamReadOf67BytesRunsAsTwoChunksAndItsStepOnce) {
  SimDevice& device = AddDevice(kTypeZ90, 5);
  auto& param = device.memory(Space::kParam);
  std::iota(param.begin(), param.begin() + 67, uint8_t{1});
  OpenKnown(5, kTypeZ90);
  std::array<uint8_t, 69> buffer{};
  // The transfer fills elements 1 to 67; elements 0 and 68 keep 0xEE as guards that show a write
  // outside the range.
  buffer.fill(0xEE);
  rig.engine.EnqueueTransfer(Cmd::kReadParam, RegisterCountingStep(200), 5, 0, 67,
                             buffer.data() + 1);
  rig.RunForMs(1500);
  const auto reads = FramesTo(5, 4);
  ASSERT_EQ(reads.size(), 2u);
  // Long form: length 5, command 4, the count, then the address with its low byte first. The
  // second chunk asks for 3 bytes from 64.
  EXPECT_EQ(Bytes(reads[0].begin(), reads[0].begin() + 6), (Bytes{5, 5, 4, 64, 0, 0}));
  EXPECT_EQ(Bytes(reads[1].begin(), reads[1].begin() + 6), (Bytes{5, 5, 4, 3, 64, 0}));
  EXPECT_EQ(stepRuns, 1);
  EXPECT_TRUE(std::equal(param.begin(), param.begin() + 67, buffer.begin() + 1));
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(buffer[68], 0xEE);
  EXPECT_TRUE(rig.session.jobs.Empty());
}

// The range 250 to 350 is cut at the page border 256 first and by the 64-byte limit after that:
// 250 to 256, 256 to 320, 320 to 350.
TEST_F(EngineTest, WritesNeverCrossA256BytePage) {
  SimDevice& device = AddDevice(kTypeZ90, 5);
  OpenKnown(5, kTypeZ90);
  std::array<uint8_t, 100> data;
  std::iota(data.begin(), data.end(), uint8_t{0});
  rig.engine.EnqueueTransfer(Cmd::kWriteExt, Step::kNone, 5, 250, 350, data.data());
  rig.RunForMs(4000);
  const auto writes = FramesTo(5, 7);
  ASSERT_EQ(writes.size(), 3u);
  const int sizes[] = {6, 64, 30};
  const int starts[] = {250, 256, 320};
  for (int i = 0; i < 3; ++i) {
    // The 5 extra bytes are the command, three address bytes and the checksum.
    EXPECT_EQ(writes[i][1], sizes[i] + 5);
    // Puts the three address bytes together, low byte first; 256 travels as 0, 1, 0.
    EXPECT_EQ(writes[i][3] | writes[i][4] << 8 | writes[i][5] << 16, starts[i]);
  }
  const auto& ext = device.memory(Space::kExt);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), ext.begin() + 250));
}

// On this device type address 249 travels as one byte, where the Z90 read from address 0 above
// uses two.
TEST_F(EngineTest, ShortParamFormsFollowTheDeviceType) {
  AddDevice(kTypeGsm, 7);
  OpenKnown(7, kTypeGsm);
  uint8_t byte = 0x33;
  uint8_t read[2] = {};
  rig.engine.EnqueueTransfer(Cmd::kWriteParam, Step::kNone, 7, 249, 250, &byte);
  // Queued behind the write, so the byte it brings back also proves that the write reached the
  // device.
  rig.engine.EnqueueTransfer(Cmd::kReadParam, Step::kNone, 7, 249, 251, read);
  rig.RunForMs(2000);
  ASSERT_EQ(FramesTo(7, 5).size(), 1u);
  EXPECT_EQ(FramesTo(7, 5)[0], (Bytes{7, 4, 5, 249, 0x33, uint8_t(7 ^ 4 ^ 5 ^ 249 ^ 0x33)}));
  EXPECT_EQ(Body(FramesTo(7, 4).at(0)), (Bytes{7, 4, 4, 2, 249}));
  EXPECT_EQ(read[0], 0x33);
}

// One device is silent and one is healthy, with a job for each. Giving up on the first must cost
// only its own job, not the one behind it.
TEST_F(EngineTest, JobFrameIsSentThreeTimesThenTheDeviceIsAbsentAndTheJobDropped) {
  AddDevice(kTypeZ7100, 9);  // answers nothing below: it is silenced
  SimDevice& other = AddDevice(kTypeZ7100, 10);
  rig.bus.SetSilentAfter(9, 0);
  OpenKnown(9, kTypeZ7100);
  rig.session.devices[10].type = kTypeZ7100;
  uint8_t dead[4] = {}, live[4] = {};
  other.memory(Space::kState)[0] = 0x5A;
  rig.engine.EnqueueTransfer(Cmd::kReadState, Step::kNone, 9, 0, 4, dead);
  rig.engine.EnqueueTransfer(Cmd::kReadState, RegisterCountingStep(201), 10, 0, 4, live);
  rig.RunForMs(3000);
  EXPECT_EQ(FramesTo(9, 2).size(), 3u);
  EXPECT_EQ(rig.session.devices[9].presence, 0);
  bool shownAbsent = false;
  // A call for address 9 with an empty mask is how the tree is told that the device is absent.
  for (auto& c : tree.calls) shownAbsent |= (c.address == 9 && c.mask == 0);
  EXPECT_TRUE(shownAbsent);
  // Without a Z90 on the bus the next job still runs.
  EXPECT_EQ(stepRuns, 1);
  EXPECT_EQ(live[0], 0x5A);
  EXPECT_FALSE(rig.session.linkFlags.Test(LF_JOB_ACTIVE));
}

// Presence starts at 3 and drops as soon as a poll goes out, so it already reads 2 when the first
// poll is seen on the wire, before its timeout.
TEST_F(EngineTest, PollsAreChargedWhenSentNeverAtReplyTime) {
  AddDevice(kTypeZ7100, 9);
  rig.bus.SetSilentAfter(9, 0);
  OpenKnown(9, kTypeZ7100);
  // Each idle tick polls address 9 once; count polls against the countdown.
  rig.RunUntil([&] { return FramesTo(9, 1).size() == 1; }, 1000);
  EXPECT_EQ(rig.session.devices[9].presence, 2);
  rig.RunUntil([&] { return FramesTo(9, 1).size() == 2; }, 1000);
  EXPECT_EQ(rig.session.devices[9].presence, 1);
  rig.RunUntil([&] { return FramesTo(9, 1).size() == 3; }, 1000);
  EXPECT_EQ(rig.session.devices[9].presence, 0);
  // The poll is never repeated as a job frame would be.
  rig.RunForMs(50);
  EXPECT_EQ(FramesTo(9, 1).size(), 3u);
  // Answering again shows it present.
  rig.bus.SetSilentAfter(9, -1);
  // This can succeed only because a device that has counted down to 0 is still polled; one good
  // answer puts it straight back to 3.
  rig.RunUntil([&] { return rig.session.devices[9].presence == 3; }, 2000);
  EXPECT_EQ(rig.session.devices[9].presence, 3);
}

// A poll's answer may arrive while a job is waiting that has not sent anything yet. That answer
// must not count as the job's reply.
TEST_F(EngineTest, GoodPollReplyLeavesTheHeadJobUntouched) {
  AddDevice(kTypeZ7100, 9);
  OpenKnown(9, kTypeZ7100);
  Session& s = rig.session;
  // Until the answer to a poll of 9 is in, before the tick that judges it.
  ASSERT_TRUE(rig.RunUntil(
      [&] {
        // Bytes received since the mark. The AND with size minus one keeps the difference right
        // after the write position has wrapped, which holds for a ring size that is a power of
        // two.
        return s.txFrame[0] == 9 && s.txFrame[2] == 1 &&
               ((s.rxRing.Write() - s.rxRing.mark) & (kRxRingSize - 1)) >= 2;
      },
      1000));
  uint8_t buffer[3] = {};
  s.devices[12].type = kTypeZ7100;
  rig.engine.EnqueueTransfer(Cmd::kReadState, RegisterCountingStep(204), 12, 0, 3, buffer);
  // Called by hand, so the job queued a moment ago is certain to be at the head when the waiting
  // answer is judged.
  rig.engine.Tick();  // judges the poll's answer with the job at the head
  EXPECT_TRUE(rig.engine.LastReplyGood());
  ASSERT_EQ(s.jobs.Pending(), 1);
  // Still at its start: the poll's answer did not move the job on by a chunk.
  EXPECT_EQ(s.jobs.Head().current, 0);
  EXPECT_EQ(stepRuns, 0);
}

// The job starts at state address 120, as the engine's own status request does. Only the poll's
// request may be handled as status; this reply has to fill the job's buffer.
TEST_F(EngineTest, AJobReadingTheStatusAddressesIsNotTakenForTheStatusRequest) {
  SimDevice& z90 = AddDevice(kTypeZ90, 5);
  auto& state = z90.memory(Space::kState);
  for (int i = 0; i < 8; ++i) state[120 + i] = static_cast<uint8_t>(0x30 + i);
  OpenKnown(5, kTypeZ90);
  std::array<uint8_t, 8> buffer{};
  rig.engine.EnqueueTransfer(Cmd::kReadState, RegisterCountingStep(205), 5, 120, 128,
                             buffer.data());
  ASSERT_TRUE(rig.RunUntil([&] { return stepRuns == 1; }, 3000));
  EXPECT_EQ(buffer[7], 0x37);
  // If the reply were taken for a status answer, the job would stay at the head and its read would
  // go out again.
  EXPECT_EQ(FramesTo(5, 2).size(), 1u) << "the read went out once";
}

// The write waits behind a read that the silent device leaves unanswered at first. Its step can
// run only once the queue has got past that read.
TEST_F(EngineTest, AMissedModemStatusDoesNotHoldUpTheQueue) {
  AddDevice(kTypeGsm, 7);
  OpenKnown(7, kTypeGsm);
  rig.bus.SetSilentAfter(7, 0);
  uint8_t modem[2] = {}, value = 0x42;
  rig.engine.EnqueueTransfer(Cmd::kReadState, Step::kNone, 7, 0, 2, modem);
  rig.engine.EnqueueTransfer(Cmd::kWriteParam, RegisterCountingStep(206), 7, 249, 250, &value);
  rig.RunForMs(300);
  rig.bus.SetSilentAfter(7, -1);
  ASSERT_TRUE(rig.RunUntil([&] { return stepRuns == 1; }, 5000)) << "no Z90 on the bus";
  EXPECT_EQ(rig.bus.Find(7)->memory(Space::kParam)[249], 0x42);
}

TEST_F(EngineTest, Z90StatusRequestAndItsAnswer) {
  SimDevice& z90 = AddDevice(kTypeZ90, 5);
  auto& state = z90.memory(Space::kState);
  state[120] = 0x09;  // events waiting, bit 3
  state[121] = 0x00;
  state[122] = 0x04;  // bit 18
  OpenKnown(5, kTypeZ90);
  rig.RunUntil([&] { return !FramesTo(5, 2).empty(); }, 1000);
  // Asks for 3 state bytes from 0x0078, which is address 120.
  EXPECT_EQ(FramesTo(5, 2)[0], (Bytes{0x05, 0x05, 0x02, 0x03, 0x78, 0x00, 0x79}));
  rig.RunForMs(200);
  // The three bytes join low byte first: 0x09 | 0x00 << 8 | 0x04 << 16 = 0x040009.
  EXPECT_EQ(rig.session.devices[5].status, 0x040009u);
  EXPECT_TRUE(rig.session.linkFlags.Test(LF_EVENTS_BUSY));
  ASSERT_FALSE(tree.calls.empty());
  // The mask names the five icon bits that this update covers; of these, bits 0 and 4 are set.
  EXPECT_EQ(tree.calls.back().bits, 0x11u);
  EXPECT_EQ(tree.calls.back().mask, 0x1Fu);
  // The change in bit 3 and bits 16..23 queued the LiveState and ArmState re-reads.
  rig.RunForMs(2000);
  EXPECT_FALSE(FramesTo(5, 8).empty());  // the event pointers
  EXPECT_FALSE(FramesTo(5, 4).empty());  // ArmState
}

// Two requests sent means two off the countdown, 3 to 1. A status request is not sent again as a
// job frame is, so the resend flag stays clear.
TEST_F(EngineTest, StatusRequestMissesAreChargedOnlyWhenSent) {
  AddDevice(kTypeZ90, 5);
  rig.bus.SetSilentAfter(5, 0);
  OpenKnown(5, kTypeZ90);
  rig.RunUntil([&] { return FramesTo(5, 2).size() == 2; }, 2000);
  EXPECT_EQ(rig.session.devices[5].presence, 1);
  EXPECT_FALSE(rig.session.linkFlags.Test(LF_RESEND));
}

TEST_F(EngineTest, PortCloseStepEndsTheTick) {
  AddDevice(kTypeZ90, 5);
  OpenKnown(5, kTypeZ90);
  // The search that would find the main controller is switched off, so its address is set by hand.
  // Without it the COM button would close at once and queue no restore write.
  rig.session.mainControllerAddress = 5;
  rig.session.gsmRestoreFlags = 0x4;
  rig.RunForMs(300);
  rig.engine.PressComButton("sim");  // queues the restore write with Step::kPortClose
  // The port stays open here because the close waits for the device to acknowledge the write.
  EXPECT_TRUE(rig.session.linkFlags.Test(LF_PORT_OPEN));
  rig.RunUntil([&] { return !rig.session.linkFlags.Test(LF_PORT_OPEN); }, 3000);
  EXPECT_FALSE(rig.port.IsOpen());
  const auto frames = rig.PcFrames();
  ASSERT_FALSE(frames.empty());
  // The acknowledged restore write (59: 1, 60: 255) was the last frame: nothing went out after.
  const Bytes& last = frames.back();
  // Parameters 59 and 60 are neighbours, so one write from address 59 carries both; the checksum,
  // the eighth byte, is left out of the comparison.
  EXPECT_EQ(Bytes(last.begin(), last.begin() + 7), (Bytes{5, 6, 5, 59, 0, 1, 255}));
  EXPECT_EQ(rig.session.linkFlags.Load(), 0u);
  // The tick ended with the step: no poll was pushed and nothing was enabled after the close.
  EXPECT_TRUE(rig.session.txRing.Empty());
  // A poll started after the step would have lowered this to 2.
  EXPECT_EQ(rig.session.devices[5].presence, 3);
  EXPECT_FALSE(rig.session.treeEnabled);
}

TEST_F(EngineTest, ComClosesAtOnceWhenTheMainControllerNoLongerAnswers) {
  AddDevice(kTypeZ90, 5);
  OpenKnown(5, kTypeZ90);
  rig.session.mainControllerAddress = 5;
  rig.RunForMs(300);
  // With the countdown at 0 nobody could acknowledge a restore write, so the close may not wait
  // for one. The port must be shut when the call returns, with no time run in between.
  rig.session.devices[5].presence = 0;
  rig.engine.PressComButton("sim");
  EXPECT_FALSE(rig.port.IsOpen());
}

TEST_F(EngineTest, ComClosesWhenTheRestoreWriteIsDropped) {
  AddDevice(kTypeZ90, 5);
  OpenKnown(5, kTypeZ90);
  rig.session.mainControllerAddress = 5;
  rig.RunForMs(300);
  // Silenced while presence is still above 0, so the restore write is queued and then never
  // acknowledged. Dropping that job must still close the port.
  rig.bus.SetSilentAfter(5, 0);
  rig.engine.PressComButton("sim");
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.port.IsOpen(); }, 5000));
  EXPECT_GE(FramesTo(5, 5).size(), 1u) << "the restore write was tried";
  EXPECT_LE(FramesTo(5, 5).size(), 3u);
}

TEST_F(EngineTest, ReaddressedMainControllerGetsItsRestoreWriteAtItsNewAddress) {
  AddDevice(kTypeZ90, 5);
  OpenKnown(5, kTypeZ90);
  rig.session.mainControllerAddress = 5;
  uint8_t newAddress = 9;
  rig.engine.EnqueueTransfer(Cmd::kWriteParam, Step::kReaddress, 5, 253, 254, &newAddress);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 2000));
  // Moved only after the queue is empty: the write goes to address 5, and the device has to answer
  // there.
  rig.bus.Find(5)->set_address(9);  // the device itself moves when its address byte is written
  EXPECT_EQ(rig.session.mainControllerAddress, 9);
  rig.engine.PressComButton("sim");
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.port.IsOpen(); }, 5000));
  // Exactly one write means that the device acknowledged the first attempt at its new address.
  EXPECT_EQ(FramesTo(9, 5).size(), 1u);
}

TEST_F(EngineTest, OpeningAgainAfterANewPortNumberStartsANewSearch) {
  AddDevice(kTypeZ7100, 9);
  OpenKnown(9, kTypeZ7100);
  // Stops with the poll cursor in the middle of the table, so that opening again has something
  // left over to reset.
  rig.RunUntil([&] { return rig.session.pollCursor == 9; }, 2000);
  rig.engine.ClosePortForNewNumber();
  // Cleared by hand, so that finding it set below proves a new search opened it.
  rig.recordingUi.searchDialogOpen = false;
  ASSERT_TRUE(rig.Open().ok);
  rig.RunForMs(300);
  EXPECT_TRUE(rig.recordingUi.searchDialogOpen);
  EXPECT_EQ(rig.session.devices[9].type, kTypeNone) << "the device table starts afresh";
}

TEST_F(EngineTest, ProgramCloseStepEndsTheTickAndTheMainDialog) {
  AddDevice(kTypeZ90, 5);
  OpenKnown(5, kTypeZ90);
  rig.session.mainControllerAddress = 5;
  rig.RunForMs(300);
  // False tells the caller to wait: the program may end only after the restore write has run its
  // step.
  EXPECT_FALSE(rig.engine.RequestProgramClose());
  rig.RunUntil([&] { return rig.recordingUi.mainDialogResult == 0; }, 3000);
  EXPECT_EQ(rig.recordingUi.mainDialogResult, 0);
  // Taken right after the close; the count must stay the same through another second of virtual
  // time.
  const size_t sent = rig.PcFrames().size();
  EXPECT_TRUE(rig.session.txRing.Empty()) << "the tick ended with Step::kProgramClose";
  rig.RunForMs(1000);
  EXPECT_EQ(rig.PcFrames().size(), sent);
  EXPECT_FALSE(rig.port.IsOpen());
}

TEST_F(EngineTest, ClosingWithoutAZ90IsImmediateAndResets) {
  OpenKnown(9, kTypeZ7100);
  uint8_t b[1];
  rig.engine.EnqueueTransfer(Cmd::kReadState, Step::kNone, 9, 0, 1, b);
  // No Z90 is known, so there is nothing to restore, and the pending job is discarded with the
  // rest of the connection state.
  rig.engine.PressComButton("sim");
  EXPECT_FALSE(rig.port.IsOpen());
  EXPECT_TRUE(rig.session.jobs.Empty());
  EXPECT_EQ(rig.session.linkFlags.Load(), 0u);
}

// No time runs in this test, so no tick takes a job out and the queue fills up to its limit.
TEST_F(EngineTest, QueueHolds511JobsAndRefusesTheNext) {
  OpenKnown(9, kTypeZ7100);
  uint8_t b[1];
  for (int i = 0; i < 511; ++i)
    ASSERT_TRUE(rig.engine.EnqueueTransfer(Cmd::kReadState, Step::kNone, 9, 0, 1, b).has_value());
  EXPECT_TRUE(rig.recordingUi.errors.empty());
  EXPECT_FALSE(rig.engine.EnqueueCommand(Cmd::kSwitchOn, Step::kNone, 9, 1).has_value());
  ASSERT_EQ(rig.recordingUi.errors.size(), 1u);
  EXPECT_EQ(rig.recordingUi.errors[0], "Переполнение записи параметров");
  EXPECT_EQ(rig.session.jobs.Pending(), 511);
  // Command code 2 is the state read queued first; the refused switch command has not overwritten
  // it.
  EXPECT_EQ(CommandCode(rig.session.jobs.Head().kind), 2);
}

TEST_F(EngineTest, CheckPendingJobsKeepsPresentDevicesAndMarksAbsentOnes) {
  OpenKnown(9, kTypeZ7100);
  uint8_t b[1];
  rig.engine.EnqueueTransfer(Cmd::kReadState, Step::kNone, 9, 0, 1, b);
  rig.engine.EnqueueTransfer(Cmd::kReadState, Step::kNone, 11, 0, 1, b);
  rig.engine.EnqueueTransfer(Cmd::kReadState, Step::kNone, 9, 0, 1, b);
  // Device 9 is present, so its jobs are left alone and the result is false.
  EXPECT_FALSE(rig.engine.CheckPendingJobs(9));
  const JobId first = rig.session.jobs.HeadId();
  // Job ids are consecutive, so the id of the head plus i finds the i-th job in the queue.
  auto addressOf = [&](int i) { return rig.session.jobs.Find(first + i)->address; };
  EXPECT_EQ(addressOf(0), 9);
  rig.session.devices[9].presence = 0;
  EXPECT_TRUE(rig.engine.CheckPendingJobs(9));
  // Jobs of the absent device stay in the queue with address 0. The job for 11 keeps its address,
  // since only the given device is dealt with.
  EXPECT_EQ(addressOf(0), 0);
  EXPECT_EQ(addressOf(1), 11);
  EXPECT_EQ(addressOf(2), 0);
}

TEST_F(EngineTest, WriteIndicatorOpensOnceAndClosesAtStepOne) {
  AddDevice(kTypeZ90, 5);
  OpenKnown(5, kTypeZ90);
  uint8_t data[2] = {1, 2};
  rig.engine.EnqueueTransfer(Cmd::kWriteParam, Step::kNone, 5, 100, 101, data);
  rig.engine.EnqueueTransfer(Cmd::kWriteParam, Step::kWriteDone, 5, 101, 102, data + 1);
  rig.engine.EnqueueTransfer(Cmd::kWriteParam, Step::kWriteDone, 5, 102, 103, data + 1);
  // Checked before any time has run: the indicator opens when a write is queued, and the two later
  // writes do not open it again.
  EXPECT_EQ(rig.recordingUi.indicatorOpens, 1);
  rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 5000);
  EXPECT_FALSE(rig.recordingUi.indicatorOpen);
}

TEST_F(EngineTest, ZeroLengthTransferStillRunsItsStep) {
  AddDevice(kTypeZ90, 5);
  OpenKnown(5, kTypeZ90);
  // Start equals end, so no byte is transferred and the null buffer is never filled. A frame with
  // count 0 still goes out, and its reply completes the job.
  rig.engine.EnqueueTransfer(Cmd::kReadParam, RegisterCountingStep(202), 5, 10, 10, nullptr);
  rig.RunForMs(500);
  EXPECT_EQ(stepRuns, 1);
  EXPECT_EQ(Body(FramesTo(5, 4).at(0)), (Bytes{5, 5, 4, 0, 10, 0}));
}

TEST_F(EngineTest, KindWithoutAFrameIsDropped) {
  AddDevice(kTypeZ90, 5);
  OpenKnown(5, kTypeZ90);
  rig.engine.EnqueueCommand(static_cast<Cmd>(11), RegisterCountingStep(203), 5, 0);  // no frame
  // Waits behind the job that can't be sent; its frame on the wire proves that the queue was not
  // blocked. The dropped job's step must not run.
  rig.engine.EnqueueCommand(Cmd::kSwitchOn, Step::kNone, 5, 3);
  rig.RunForMs(800);
  EXPECT_TRUE(FramesTo(5, 11).empty());
  EXPECT_EQ(FramesTo(5, 24).size(), 1u);
  EXPECT_EQ(stepRuns, 0);
}

TEST_F(EngineTest, CommandsAndByteJobsHaveTheirFrames) {
  SimDevice& z90 = AddDevice(kTypeZ90, 5);
  (void)z90;
  OpenKnown(5, kTypeZ90);
  uint8_t out = 0x24, in = 0;
  // This kind has no argument byte in its frame, so the 0 given here does not appear on the wire.
  rig.engine.EnqueueCommand(Cmd::kLockOpen, Step::kNone, 5, 0);
  rig.engine.EnqueueCommand(Cmd::kSwitchOff, Step::kNone, 5, 0x81);
  rig.engine.EnqueueByteCommand(Cmd::kVoltageResetTimeWrite, Step::kNone, 5, 4, &out);
  rig.engine.EnqueueByteCommand(Cmd::kVoltageResetTimeRead, Step::kNone, 5, 4, &in);
  uint8_t dial[14];
  std::iota(dial, dial + 14, uint8_t{'0'});
  rig.engine.EnqueueDial(5, dial);
  rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 5000);
  EXPECT_EQ(Body(FramesTo(5, 16).at(0)), (Bytes{5, 2, 16}));
  EXPECT_EQ(Body(FramesTo(5, 25).at(0)), (Bytes{5, 3, 25, 0x81}));
  // The write carries the argument and then the byte from the buffer; the read below sends the
  // argument alone and expects the byte in the reply.
  EXPECT_EQ(Body(FramesTo(5, 36).at(0)), (Bytes{5, 4, 36, 4, 0x24}));
  EXPECT_EQ(Body(FramesTo(5, 37).at(0)), (Bytes{5, 3, 37, 4}));
  // The 14 dial bytes plus address, length, command and checksum make 18; the length byte says 16
  // because it leaves out the address and itself.
  EXPECT_EQ(FramesTo(5, 232).at(0).size(), 18u);
  EXPECT_EQ(FramesTo(5, 232).at(0)[1], 16);
}

TEST_F(EngineTest, ResentFrameIsTheSameBytesAndDoesNotAdvanceTheRing) {
  AddDevice(kTypeZ90, 5);
  rig.bus.SetSilentAfter(5, 0);
  OpenKnown(5, kTypeZ90);
  uint8_t b[3];
  rig.engine.EnqueueTransfer(Cmd::kReadParam, Step::kNone, 5, 0, 3, b);
  rig.RunForMs(1000);
  const auto reads = FramesTo(5, 4);
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0], reads[1]);
  EXPECT_EQ(reads[1], reads[2]);
}

TEST_F(EngineTest, HostPollOfAddressZeroIsAnsweredWithFFFF) {
  // With type none, address 9 is not a known device, so the engine has no one to poll and the line
  // is free for the injected frame.
  OpenKnown(9, kTypeNone);
  rig.RunForMs(50);
  const uint8_t poll[] = {0x00, 0x02, 0x01, 0x03};
  // The poll comes in two halves 20 ms apart, so the receiver has to keep the first half until the
  // second arrives.
  rig.bus.InjectToPc(poll, 2);
  rig.RunForMs(20);
  rig.bus.InjectToPc(poll + 2, 2);
  rig.RunForMs(20);
  int ff = 0;
  for (auto& b : rig.bus.wire())
    if (b.fromPc && b.value == 0xFF) ++ff;
  EXPECT_EQ(ff, 2);
}

TEST_F(EngineTest, UnpluggedPortIsClosedAndReported) {
  OpenKnown(9, kTypeZ7100);
  rig.RunForMs(100);
  rig.port.Unplug();
  rig.RunForMs(200);
  EXPECT_FALSE(rig.session.linkFlags.Test(LF_PORT_OPEN));
  EXPECT_FALSE(rig.port.IsOpen());
  // A single message, although time ran on after the loss: it is reported once.
  ASSERT_EQ(rig.recordingUi.errors.size(), 1u);
  EXPECT_NE(rig.recordingUi.errors[0].find("устройство отключено"), std::string::npos);
}

TEST_F(EngineTest, FailedOpenLeavesThePortClosedAndCanBeRetried) {
  rig.port.FailNextOpen("нет такого устройства");
  const OpenResult first = rig.Open();
  EXPECT_FALSE(first.ok);
  EXPECT_EQ(first.reason, "нет такого устройства");
  EXPECT_FALSE(rig.session.linkFlags.Test(LF_PORT_OPEN));
  // Only the next opening was set to fail. This one succeeds only if the failed attempt left
  // nothing behind that blocks it.
  EXPECT_TRUE(rig.Open().ok);
  EXPECT_TRUE(rig.session.linkFlags.Test(LF_PORT_OPEN | LF_SEARCH));
}

TEST_F(EngineTest, ThePortAndTheSearchAreReportedAsTheyHappen) {
  SearchOptions options;
  // Two addresses keep the search short: about 10 + 2 * 104 ms, where the full range takes over 26
  // seconds.
  options.only.set(3);
  options.only.set(4);
  rig.engine.SetSearchOptions(options);
  rig.port.FailNextOpen("нет такого устройства");
  EXPECT_FALSE(rig.Open().ok);
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.session.treeEnabled; }, 2000));
  rig.engine.PressComButton("sim");  // no Z90 known: the port closes at once
  ASSERT_TRUE(rig.Open().ok);
  rig.RunForMs(300);
  rig.engine.ClosePortForNewNumber();
  // The failed attempt starts no search, and the two ways of closing are told apart: "closed" for
  // the COM button, "released" for a new port number.
  EXPECT_EQ(rig.recordingUi.events,
            (std::vector<std::string>{"open failed: нет такого устройства", "opened",
                                      "search started", "search finished", "closed", "opened",
                                      "search started", "released"}));
}

TEST_F(EngineTest, TimerStopsWhileThePortIsClosedAndOpeningStartsTheSearchAtOnce) {
  // Twice: at start-up, and after the port was closed again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    rig.RunForMs(300);
    EXPECT_FALSE(rig.session.linkFlags.Test(LF_PORT_OPEN));
    // No tick with nothing to do: nothing at all is left to run.
    EXPECT_FALSE(rig.scheduler.NextEventUs().has_value());
    const size_t framesBefore = rig.PcFrames().size();
    ASSERT_TRUE(rig.Open().ok);
    EXPECT_EQ(rig.ticks.armedMs(), 10);
    // Exactly one timer period: the first poll has to leave on the first tick after opening.
    rig.RunForMs(10);
    EXPECT_GT(rig.PcFrames().size(), framesBefore);  // the search's first poll went out
    rig.RunForMs(500);
    // The full search is still running at this point, so the second round also covers a close in
    // the middle of a search.
    rig.engine.PressComButton("sim");  // no Z90 known: the port closes at once
  }
}

// The first reading it ends is counted by the first readings themselves, once it is queued.
TEST_F(EngineTest, DeviceClockIsWrittenInBcd) {
  AddDevice(kTypePu70, 16);
  OpenKnown(16, kTypePu70);
  rig.engine.SetDeviceClock(16);
  rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 2000);
  const auto& reg = rig.bus.Find(16)->memory(Space::kReg);
  // 2026-12-31 10:15:30 is a Thursday; a few virtual seconds may have passed.
  EXPECT_EQ(reg[1], 0x15);
  EXPECT_EQ(reg[2], 0x10);
  EXPECT_EQ(reg[3], 4);
  EXPECT_EQ(reg[4], 0x31);
  EXPECT_EQ(reg[5], 0x12);
  EXPECT_EQ(reg[6], 0x26);
}

TEST_F(EngineTest, ReaddressStepMovesTheDeviceEntry) {
  SimDevice& z90 = AddDevice(kTypeZ90, 5);
  (void)z90;
  OpenKnown(5, kTypeZ90);
  // A recognisable value, to show that the whole entry moves to the new address and is not created
  // afresh there.
  rig.session.devices[5].status = 0x1234;
  uint8_t newAddress = 77;
  rig.engine.EnqueueTransfer(Cmd::kWriteParam, Step::kReaddress, 5, 253, 254, &newAddress);
  rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 2000);
  EXPECT_EQ(rig.session.devices[77].type, kTypeZ90);
  EXPECT_EQ(rig.session.devices[77].status, 0x1234u);
  EXPECT_EQ(rig.session.devices[5].type, kTypeNone);
  EXPECT_EQ(rig.session.devices[5].presence, 0);
  // The selection follows the device, so the user still has the same one selected after its
  // address has changed.
  EXPECT_EQ(rig.session.selection.address, 77);
}

}  // namespace
}  // namespace tvm
