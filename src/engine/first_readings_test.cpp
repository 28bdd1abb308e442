// First readings of the devices a search finds, on the virtual bus.
#include <gtest/gtest.h>

#include <map>

#include "engine/engine.h"
#include "testing/recording_tree.h"
#include "testing/sim_rig.h"

namespace tvm {
namespace {

using sim::SimDevice;
using sim::SimRig;
using sim::Space;
using Bytes = std::vector<uint8_t>;

Bytes Body(const Bytes& frame) { return Bytes(frame.begin(), frame.end() - 1); }

using testing::RecordingTree;

class FirstReadingTest : public ::testing::Test {
 protected:
  FirstReadingTest() : rig(sim::BusConditions{}, &tree) {}

  SimDevice& AddZ90(uint8_t address) {
    SimDevice& d = rig.bus.Add(std::make_unique<SimDevice>(kTypeZ90, address));
    auto& param = d.memory(Space::kParam);
    param[254] = kTypeZ90;
    param[59] = 1;    // GsmPollEnable
    param[60] = 255;  // SmsSendEnable
    param[252] = 50;  // VersionByte
    auto& state = d.memory(Space::kState);
    std::fill(state.begin() + 192, state.begin() + 224, 255);
    return d;
  }
  std::vector<Bytes> FramesTo(uint8_t address) const {
    std::vector<Bytes> out;
    for (auto& f : rig.PcFrames())
      if (f[0] == address) out.push_back(f);
    return out;
  }
  // The search is over and every device found has had its whole first reading.
  bool SearchDone() {
    return rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 120000);
  }

  RecordingTree tree;
  SimRig rig;
};

TEST_F(FirstReadingTest, Z90ReadsPresenceTypesParametersThenLiveStateAndSetsItsClock) {
  SimDevice& z90 = AddZ90(5);
  auto& param = z90.memory(Space::kParam);
  param[0] = 8;
  z90.memory(Space::kState)[192 + 5] = 0;  // sensor 5 seen but configured as type 0
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(SearchDone());
  const auto frames = FramesTo(5);
  const std::vector<Bytes> expected = {
      {0x05, 0x02, 0x01},                    // poll
      {0x05, 0x04, 0x04, 0x01, 0xFE},        // TypeByte, short form
      {0x05, 0x05, 0x02, 0x20, 0xC0, 0x00},  // SensorPresence
      {0x05, 0x05, 0x04, 0x20, 0x00, 0x00},  // SensorTypes
  };
  ASSERT_GE(frames.size(), 15u);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Body(frames[i]), expected[i]) << i;
  EXPECT_EQ(frames[1], (Bytes{0x05, 0x04, 0x04, 0x01, 0xFE, 0xFA}));
  // The completed type goes back before the rest of the reading.
  EXPECT_EQ(Bytes(frames[4].begin(), frames[4].begin() + 5), (Bytes{0x05, 36, 0x05, 0x00, 0x00}));
  EXPECT_EQ(frames[4][5 + 0], 8);
  EXPECT_EQ(frames[4][5 + 5], 1);
  const std::vector<Bytes> rest = {
      {0x05, 0x05, 0x04, 0x40, 0x00, 0x00},                                         // 0..63
      {0x05, 0x05, 0x04, 0x03, 0x40, 0x00},                                         // 64..66
      {0x05, 0x06, 0x05, 59, 0x00, 0xFF, 0xFF}, {0x05, 0x05, 0x04, 61, 195, 0x00},  // 195..255
      {0x05, 0x05, 0x04, 0x40, 0xC0, 0x01},                                         // 448..511
      {0x05, 0x05, 0x04, 29, 0x00, 0x02},                                           // 512..540
      {0x05, 0x05, 0x02, 0x20, 0x80, 0x00},                                         // LiveState
  };
  for (size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(Body(frames[5 + i]), rest[i]) << i;
  EXPECT_EQ(Bytes(frames[12].begin(), frames[12].begin() + 4), (Bytes{0x05, 10, 0x09, 0x00}));
  // Only then the status requests.
  for (size_t i = 13; i < frames.size(); ++i)
    EXPECT_EQ(frames[i], (Bytes{0x05, 0x05, 0x02, 0x03, 0x78, 0x00, 0x79})) << i;
  EXPECT_EQ(param[5], 1);
  EXPECT_EQ(param[59], 255);
  EXPECT_EQ(param[60], 255);
  EXPECT_EQ(rig.session.mainControllerAddress, 5);
  EXPECT_EQ(rig.session.gsmRestoreFlags, 0x4);
  EXPECT_TRUE(rig.session.taskBindingSupported);
  EXPECT_EQ(rig.session.pendingDeviceLoads, 0);
  EXPECT_EQ(tree.log.front(), "root 5 4");
  EXPECT_NE(std::find(tree.log.begin(), tree.log.end(), "sensors 5: 0=8 5=1"), tree.log.end());
}

TEST_F(FirstReadingTest, WithoutACompletedTypeNoWriteGoesBack) {
  AddZ90(5);
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(SearchDone());
  const auto frames = FramesTo(5);
  EXPECT_EQ(Body(frames[4]), (Bytes{0x05, 0x05, 0x04, 0x40, 0x00, 0x00}));
}

TEST_F(FirstReadingTest, TwoZ90sBothSwitchedOffOnlyTheFirstRemembered) {
  SimDevice& first = AddZ90(3);
  SimDevice& second = AddZ90(9);
  first.memory(Space::kParam)[60] = 1;
  second.memory(Space::kParam)[59] = 255;
  second.memory(Space::kParam)[60] = 1;
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(SearchDone());
  EXPECT_EQ(rig.session.mainControllerAddress, 3);
  EXPECT_EQ(rig.session.gsmRestoreFlags, 0x6);
  for (SimDevice* d : {&first, &second}) {
    EXPECT_EQ(d->memory(Space::kParam)[59], 255);
    EXPECT_EQ(d->memory(Space::kParam)[60], 255);
  }
  // Closing writes the remembered values back to the main controller only.
  rig.engine.PressComButton("sim");
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.port.IsOpen(); }, 5000));
  EXPECT_EQ(first.memory(Space::kParam)[59], 1);
  EXPECT_EQ(first.memory(Space::kParam)[60], 1);
  EXPECT_EQ(second.memory(Space::kParam)[59], 255);
}

TEST_F(FirstReadingTest, SearchLimitedToSomeAddressesPollsOnlyThemAndSwitchesTheMainOneOff) {
  SimDevice& skipped = AddZ90(3);
  SimDevice& main = AddZ90(9);
  rig.bus.Add(std::make_unique<SimDevice>(kTypeZ7100, 20)).memory(Space::kParam)[254] = kTypeZ7100;
  SearchOptions search;
  search.only.set(9);
  search.only.set(20);
  rig.engine.SetSearchOptions(search);
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(SearchDone());
  std::vector<uint8_t> searched;
  for (const Bytes& f : rig.PcFrames()) {
    EXPECT_NE(f[0], 3);
    if (f[2] == CommandCode(Cmd::kPoll) && (searched.empty() || searched.back() < f[0]))
      searched.push_back(f[0]);
  }
  EXPECT_EQ(searched, (std::vector<uint8_t>{9, 20}));
  EXPECT_EQ(rig.recordingUi.searchProgress, 255);
  EXPECT_EQ(rig.session.devices[3].type, kTypeNone);
  EXPECT_EQ(rig.session.devices[20].type, kTypeZ7100);
  // The first Z90 the limited search finds is the main controller, as in a full search.
  EXPECT_EQ(rig.session.mainControllerAddress, 9);
  EXPECT_EQ(main.memory(Space::kParam)[59], 255);
  EXPECT_EQ(skipped.memory(Space::kParam)[59], 1);
  rig.engine.PressComButton("sim");
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.port.IsOpen(); }, 5000));
  EXPECT_EQ(main.memory(Space::kParam)[59], 1);
}

TEST_F(FirstReadingTest, DeviceAt255IsFoundAndZoneControllersGetTheirSubtrees) {
  SimDevice& z7100 = rig.bus.Add(std::make_unique<SimDevice>(kTypeZ7100, 255));
  z7100.memory(Space::kParam)[254] = kTypeZ7100;
  z7100.memory(Space::kParam)[16] = 7;
  SimDevice& z7200 = rig.bus.Add(std::make_unique<SimDevice>(kTypeZ7200, 40));
  z7200.memory(Space::kParam)[254] = kTypeZ7200;
  z7200.memory(Space::kParam)[48] = 9;
  z7200.memory(Space::kState)[122] = 0x02;
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(SearchDone());
  auto has = [&](const std::string& line) {
    return std::find(tree.log.begin(), tree.log.end(), line) != tree.log.end();
  };
  EXPECT_TRUE(has("zone 255 38 first 7"));
  EXPECT_TRUE(has("zone 40 40 first 9"));
  EXPECT_TRUE(has("bits 40 16/62"));
  EXPECT_EQ(rig.session.devices[255].type, kTypeZ7100);
}

TEST_F(FirstReadingTest, Z7100PollAnswerWithAndWithoutChange) {
  SimDevice& z = rig.bus.Add(std::make_unique<SimDevice>(kTypeZ7100, 12));
  z.memory(Space::kParam)[254] = kTypeZ7100;
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(SearchDone());
  rig.RunForMs(1000);
  const size_t before = FramesTo(12).size();
  rig.RunForMs(1000);
  for (size_t i = before; i < FramesTo(12).size(); ++i)
    EXPECT_EQ(Body(FramesTo(12)[i]), (Bytes{12, 2, 1})) << "an unchanged status reads nothing";
  z.set_status_byte(0x01);
  rig.RunForMs(2500);
  std::vector<Bytes> reads;
  for (auto& f : FramesTo(12))
    if (f[2] != 1) reads.push_back(Body(f));
  ASSERT_GE(reads.size(), 4u);
  const std::vector<Bytes> expected = {
      {12, 4, 8, 6, 11}, {12, 5, 2, 1, 125, 0}, {12, 5, 2, 32, 0x80, 1}, {12, 5, 2, 64, 0, 1}};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(reads[reads.size() - 4 + i], expected[i]) << i;
}

TEST_F(FirstReadingTest, MissedPollsShowTheDeviceAbsentAndAnAnswerShowsItBack) {
  SimDevice& z = rig.bus.Add(std::make_unique<SimDevice>(kTypeZ7100, 12));
  z.memory(Space::kParam)[254] = kTypeZ7100;
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(SearchDone());
  rig.bus.SetSilentAfter(12, 0);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.session.devices[12].presence == 0; }, 3000));
  rig.session.linkFlags.Set(LF_EVENTS_BUSY);
  tree.log.clear();
  rig.bus.SetSilentAfter(12, -1);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.session.devices[12].presence == 3; }, 3000));
  EXPECT_FALSE(rig.session.linkFlags.Test(LF_EVENTS_BUSY));
  EXPECT_EQ(tree.log.front(), "bits 12 0/0");
}

// A zone controller that falls silent in the middle of its first reading and answers again
// later is read anew, and its subtree is built once.
TEST_F(FirstReadingTest, DeviceSilentInTheMiddleOfItsReadingIsReadWhenItAnswersAgain) {
  SimDevice& z = rig.bus.Add(std::make_unique<SimDevice>(kTypeZ7100, 12));
  z.memory(Space::kParam)[254] = kTypeZ7100;
  z.memory(Space::kParam)[16] = 3;  // sensor 0 of group 0 is a security sensor
  // The poll and the type read are answered, then the first part of the reading.
  rig.bus.SetSilentAfter(12, 4);
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.session.devices[12].presence == 0; }, 60000));
  EXPECT_EQ(rig.engine.firstReadings().StateOf(12), ReadingState::kLost);
  rig.bus.SetSilentAfter(12, -1);
  ASSERT_TRUE(rig.RunUntil(
      [&] {
        return rig.engine.FirstReadingsDone() &&
               rig.engine.firstReadings().StateOf(12) == ReadingState::kDone;
      },
      120000));
  EXPECT_EQ(std::count_if(tree.log.begin(), tree.log.end(),
                          [](const std::string& line) { return line.rfind("zone 12", 0) == 0; }),
            1);
  EXPECT_TRUE(rig.engine.firstReadings().Incomplete().empty());
}

// The Z90 found second waits for the first one's reading; meanwhile it is not polled, so its
// status word is taken only once its sensor items exist, and its icons are drawn when its
// reading completes.
TEST_F(FirstReadingTest, ASecondZ90IsNotPolledBeforeItsReadingAndGetsItsIconsAfterIt) {
  AddZ90(3);
  AddZ90(7);
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(SearchDone());
  const std::vector<Bytes> frames = FramesTo(7);
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(Body(frames[0]), (Bytes{7, 2, 1})) << "the search poll";
  EXPECT_EQ(Body(frames[1]), (Bytes{7, 4, 4, 1, 254})) << "the type read";
  EXPECT_EQ(Body(frames[2]), (Bytes{7, 5, 2, 32, 192, 0})) << "the reading's first frame";
  EXPECT_NE(std::find(tree.sensorRefreshes.begin(), tree.sensorRefreshes.end(), 7),
            tree.sensorRefreshes.end());
}

// A device lost in its reading as often as a reading is tried is given up and named.
TEST_F(FirstReadingTest, DeviceLostInEveryReadingIsGivenUp) {
  SimDevice& z = rig.bus.Add(std::make_unique<SimDevice>(kTypeZ7200, 12));
  z.memory(Space::kParam)[254] = kTypeZ7200;
  rig.bus.SetSilentAfter(12, 3);
  ASSERT_TRUE(rig.Open().ok);
  for (int attempt = 0; attempt < FirstReadings::kMaxAttempts; ++attempt) {
    ASSERT_TRUE(rig.RunUntil([&] { return rig.session.devices[12].presence == 0; }, 60000));
    rig.bus.SetSilentAfter(12, 2);  // answers the poll and one frame of the new reading
    ASSERT_TRUE(rig.RunUntil([&] { return rig.session.devices[12].presence == 3; }, 60000));
  }
  ASSERT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 60000));
  EXPECT_EQ(rig.engine.firstReadings().StateOf(12), ReadingState::kFailed);
  EXPECT_EQ(rig.engine.firstReadings().Incomplete(), (std::vector<uint8_t>{12}));
  EXPECT_EQ(rig.session.pendingDeviceLoads, 0);
}

TEST_F(FirstReadingTest, CancelledSearchStillFinishesTheDevicesFound) {
  AddZ90(2);
  AddZ90(200);
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.session.searchCursor == 10; }, 10000));
  // "Отмена" in the search dialog.
  rig.session.searchCursor = 0;
  rig.session.linkFlags.Clear(LF_SEARCH);
  ASSERT_TRUE(SearchDone());
  EXPECT_EQ(rig.session.devices[2].type, kTypeZ90);
  EXPECT_EQ(rig.session.devices[200].type, kTypeNone);
  EXPECT_TRUE(FramesTo(200).empty());
}

}  // namespace
}  // namespace tvm

namespace tvm {
namespace {

// Two Z90s share the one ParamImage: their first readings run one after the other, so that each
// keeps its own sensor types, on the device and in the tree.
TEST(FirstReadingOfTwoZ90s, EachKeepsItsOwnSensorTypes) {
  class TypesTree : public TreeOps {
   public:
    void BuildZ90SensorItems(uint8_t address, const uint8_t* types) override {
      built[address] = {types[0], types[1], types[7]};
    }
    std::map<uint8_t, std::array<uint8_t, 3>> built;
  } tree;
  sim::SimRig rig(sim::BusConditions{}, &tree);
  for (uint8_t a : {3, 4}) {
    SimDevice& d = rig.bus.Add(std::make_unique<SimDevice>(kTypeZ90, a));
    auto& param = d.memory(Space::kParam);
    param[254] = kTypeZ90;
    param[0] = a == 3 ? 8 : 14;
    param[1] = a == 3 ? 0 : 6;
    auto& state = d.memory(Space::kState);
    std::fill(state.begin() + 192, state.begin() + 224, 255);
    state[192 + 7] = 0;  // sensor 7 seen with type 0: its type is completed and written back
  }
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 600000));
  const auto& first = rig.bus.Find(3)->memory(Space::kParam);
  const auto& second = rig.bus.Find(4)->memory(Space::kParam);
  EXPECT_EQ((std::array<uint8_t, 3>{first[0], first[1], first[7]}),
            (std::array<uint8_t, 3>{8, 0, 1}));
  EXPECT_EQ((std::array<uint8_t, 3>{second[0], second[1], second[7]}),
            (std::array<uint8_t, 3>{14, 6, 1}));
  EXPECT_EQ(tree.built[3], (std::array<uint8_t, 3>{8, 0, 1}));
  EXPECT_EQ(tree.built[4], (std::array<uint8_t, 3>{14, 6, 1}));
}

// A Z90 that falls silent during its first reading does not hold up the next one.
TEST(FirstReadingOfTwoZ90s, ASilentFirstDoesNotHoldUpTheSecond) {
  class CountingTree : public TreeOps {
   public:
    void BuildZ90SensorItems(uint8_t address, const uint8_t*) override { built.push_back(address); }
    std::vector<uint8_t> built;
  } tree;
  sim::SimRig rig(sim::BusConditions{}, &tree);
  for (uint8_t a : {3, 4}) {
    SimDevice& d = rig.bus.Add(std::make_unique<SimDevice>(kTypeZ90, a));
    d.memory(Space::kParam)[254] = kTypeZ90;
  }
  rig.bus.SetSilentAfter(3, 3);  // poll, type read, one more frame
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(rig.RunUntil([&] { return !tree.built.empty(); }, 600000));
  EXPECT_EQ(tree.built, std::vector<uint8_t>{4});
}

}  // namespace
}  // namespace tvm
