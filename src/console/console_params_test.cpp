// The console parameters model against a PU70 on the virtual bus: the switches as the flags
// byte shows them and as OK writes them back, the chain of reads that fills the group table,
// which records a controller's list shows, "Default", and the round trip of an edit.
#include "console/console_params.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "sim/models/pu70_model.h"
#include "testing/sim_rig.h"
#include "tree/device_tree.h"

namespace tvm {
namespace {

using sim::Space;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kPu70 = 40;
constexpr uint8_t kZ7100 = 20;
constexpr uint8_t kZ7200 = 30;
constexpr uint8_t kZ90 = 5;

// The numbers repeat the `control` values of kConsoleSwitches: 4098 has bit 0x01, 4106 bit 0x02,
// 4099 bit 0x04, 4100 bit 0x08 and 4101 bit 0x80.
constexpr int kNoSound = 4098, kNoActiveMode = 4106, kHex = 4099, kLatch = 4100, kHidden = 4101;

// A record as the console stores it: controller, group, the name in Windows-1251 padded with NUL.
Bytes Record(uint8_t controller, uint8_t group, const Bytes& name) {
  Bytes r{controller, group};
  r.insert(r.end(), name.begin(), name.end());
  // Pads to the 22 bytes of a record: a four-letter name gives 2 + 4 bytes and 16 NULs. A name
  // longer than 20 bytes would be cut here without notice.
  r.resize(kGroupNameRecordSize, 0);
  return r;
}
const Bytes kOffice = {0xCE, 0xF4, 0xE8, 0xF1};  // "Офис"

class ConsoleParamsTest : public ::testing::Test {
 protected:
  ConsoleParamsTest() {
    auto device = std::make_unique<sim::Pu70Model>(kPu70);
    // The bus takes ownership in the next step, so the pointer the tests use has to be taken
    // before the move.
    pu70 = device.get();
    rig.bus.Add(std::move(device));
    EXPECT_TRUE(rig.Open().ok);
    rig.session.linkFlags.Clear(LF_SEARCH);
    // The fixture puts just the PU70 on the bus. The other three are a type in the session and a
    // root in the tree, which is enough to get them into the controller list.
    for (auto [address, type] : {std::pair{kZ90, kTypeZ90}, std::pair{kZ7100, kTypeZ7100},
                                 std::pair{kZ7200, kTypeZ7200}, std::pair{kPu70, kTypePu70}}) {
      rig.session.devices[address].type = type;
      tree.InsertDeviceRoot(address, type);
    }
  }
  void SetSettings(uint8_t flags, uint8_t minutes) {
    const uint8_t b[] = {flags, minutes};
    pu70->Write(Space::kReg, kConsoleSettingsAt, b, 2);
  }
  // `end` is given apart from the table's size so that a test can place it in the middle of a
  // record or before the last one. It is stored least significant byte first: 22 becomes 0x16, 0,
  // 0.
  void SetTable(const Bytes& table, uint32_t end) {
    if (!table.empty()) pu70->Write(Space::kExt, 0, table.data(), static_cast<int>(table.size()));
    const uint8_t e[] = {static_cast<uint8_t>(end), static_cast<uint8_t>(end >> 8),
                         static_cast<uint8_t>(end >> 16)};
    pu70->Write(Space::kReg, kGroupNamesEndAt, e, 3);
  }
  Bytes Settings() const { return pu70->Read(Space::kReg, kConsoleSettingsAt, 2); }
  void Run() {
    // Runs the virtual bus until no job is queued, with 60000 as the limit. A fatal failure here
    // leaves only Run, so the calling test still goes on to its own checks.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 60000));
  }
  void OpenAndRead() {
    model.Open(kPu70, tree);
    Run();
  }
  // The entry of the controller list for `address`.
  int EntryOf(uint8_t address) const {
    // Finds the entry by the number its text starts with, so the tests do not depend on the order
    // of the tree. The result is an index for PickController, or -1 when no entry has that
    // address.
    const auto& list = model.controllers();
    for (size_t i = 0; i < list.size(); ++i)
      if (LeadingNumber(list[i]) == address) return static_cast<int>(i);
    return -1;
  }
  // Frames with command `cmd` sent to the console.
  std::vector<Bytes> FramesOf(Cmd cmd) const {
    std::vector<Bytes> out;
    // A frame starts with the address and has the command at index 2; the size check comes first
    // so that neither index goes past a short frame.
    for (const Bytes& f : rig.PcFrames())
      if (f.size() > 3 && f[0] == kPu70 && f[2] == static_cast<uint8_t>(cmd)) out.push_back(f);
    return out;
  }

  // The members below are built from `rig`, so it must stay declared before them: it is then
  // constructed first and destroyed last.
  sim::SimRig rig;
  DeviceTreeModel tree{rig.session};  // the main window's tree: the controller list's texts
  sim::Pu70Model* pu70 = nullptr;
  ConsoleParams model{rig.engine};
};

TEST_F(ConsoleParamsTest, FlagsShowTheirSwitchesAndOkWritesOnlyTheSwitchBitsBack) {
  // 0x70 holds only bits 4 to 6, which belong to no switch, so no box is ticked and OK writes
  // 0x00. 0xFF loses the same three bits and comes back as 0x8F.
  struct Case {
    uint8_t flags;
    std::vector<int> ticked;
    uint8_t written;
  } const cases[] = {
      {0x85, {kNoSound, kHex, kHidden}, 0x85},
      {0x70, {}, 0x00},
      {0xFF, {kNoSound, kNoActiveMode, kHex, kLatch, kHidden}, 0x8F},
      {0x0A, {kNoActiveMode, kLatch}, 0x0A},
  };
  for (const Case& c : cases) {
    SetSettings(c.flags, 17);
    OpenAndRead();
    for (const ConsoleSwitch& s : kConsoleSwitches) {
      const bool ticked = std::find(c.ticked.begin(), c.ticked.end(), s.control) != c.ticked.end();
      EXPECT_EQ(model.IsChecked(s.control), ticked) << int{c.flags} << " " << s.text;
    }
    EXPECT_EQ(model.minutes(), 17);
    EXPECT_TRUE(model.Ok());
    Run();
    EXPECT_EQ(Settings(), (Bytes{c.written, 17})) << int{c.flags};
  }
}

TEST_F(ConsoleParamsTest, UntilTheSettingsArriveTheMinutesShowOneAndNeitherEditsNorOkTakeEffect) {
  SetSettings(0x85, 10);
  // Run is left out on purpose: the checks that follow look at the model between Open and the
  // first answer.
  model.Open(kPu70, tree);
  EXPECT_EQ(model.minutes(), 1);
  EXPECT_FALSE(model.controllerListEnabled());
  EXPECT_FALSE(model.editable());
  // Edits before the read take nothing.
  model.SetMinutes(42);
  model.SetChecked(kLatch, true);
  model.Default();
  EXPECT_EQ(model.minutes(), 1);
  EXPECT_FALSE(model.IsChecked(kLatch));
  EXPECT_FALSE(model.Ok());
  // Lets the queued reads finish. Had the early Ok queued a write, its frame would have gone out
  // here and the next check would find it.
  Run();
  EXPECT_TRUE(FramesOf(Cmd::kWriteReg).empty());
  EXPECT_EQ(Settings(), (Bytes{0x85, 10}));
  EXPECT_TRUE(model.editable());
  EXPECT_EQ(model.minutes(), 10);
}

TEST_F(ConsoleParamsTest, DefaultShowsFlagsZeroAndFiveMinutesAndWritesOnlyWithOk) {
  SetSettings(0x85, 10);
  OpenAndRead();
  model.Default();
  for (const ConsoleSwitch& s : kConsoleSwitches) EXPECT_FALSE(model.IsChecked(s.control));
  EXPECT_EQ(model.minutes(), 5);
  Run();  // the dialog closed with "Отмена": nothing goes out
  EXPECT_TRUE(FramesOf(Cmd::kWriteReg).empty());
  EXPECT_EQ(Settings(), (Bytes{0x85, 10}));
  // The first Default was followed by no Ok and left the console at 0x85 and 10. The same call
  // followed by Ok is what changes both bytes.
  model.Default();
  EXPECT_TRUE(model.Ok());
  Run();
  EXPECT_EQ(Settings(), (Bytes{0x00, 5}));
}

TEST_F(ConsoleParamsTest, AnOfflineConsoleIsNotWritten) {
  SetSettings(0x01, 10);
  OpenAndRead();
  // The settings have been read by now, so the missing presence is what makes Ok return false. The
  // empty queue then shows that no write is waiting for the console to come back.
  rig.session.devices[kPu70].presence = 0;
  model.SetChecked(kHidden, true);
  EXPECT_FALSE(model.Ok());
  EXPECT_TRUE(rig.session.jobs.Empty());
}

TEST_F(ConsoleParamsTest, AnEditWrittenWithOkIsExactlyWhatAFreshReadShows) {
  SetSettings(0x85, 10);
  SetTable(Record(kZ7100, 3, kOffice), 22);
  OpenAndRead();
  // From 0x85, clearing 0x01 and setting 0x08 gives 0x8C, the flags byte expected at the end.
  model.SetChecked(kNoSound, false);
  model.SetChecked(kLatch, true);
  model.SetMinutes(200);
  EXPECT_TRUE(model.Ok());
  Run();
  const Bytes table = pu70->Read(Space::kExt, 0, 22);
  // A second model starts with nothing read, so what it shows has come from the console and not
  // from the edits kept in the first one.
  ConsoleParams fresh(rig.engine);
  fresh.Open(kPu70, tree);
  Run();
  for (const ConsoleSwitch& s : kConsoleSwitches)
    EXPECT_EQ(fresh.IsChecked(s.control),
              s.control == kHex || s.control == kHidden || s.control == kLatch)
        << s.text;
  EXPECT_EQ(fresh.minutes(), 200);
  EXPECT_EQ(Settings(), (Bytes{0x8C, 200}));
  EXPECT_EQ(pu70->Read(Space::kExt, 0, 22), table) << "the group table is only read";
}

TEST_F(ConsoleParamsTest, TheGroupListShowsTheChosenZoneControllersRecordsOnly) {
  Bytes table;
  // The Z7100's records are the first and the last of the four, so its rows are complete only if
  // the whole table is searched. They are expected in table order: group 0, then 12.
  for (const Bytes& r : {Record(kZ7100, 0, kOffice), Record(kZ7200, 7, {0xC0}),
                         Record(kZ90, 1, kOffice), Record(kZ7100, 12, {0x41, 0x42})})
    table.insert(table.end(), r.begin(), r.end());
  SetTable(table, static_cast<uint32_t>(table.size()));
  OpenAndRead();
  ASSERT_TRUE(model.controllerListEnabled());
  ASSERT_EQ(model.controllers().size(), 4u);
  EXPECT_EQ(model.controllers()[0], tree.Item(tree.Children(kTreeRoot)[0])->text);

  model.PickController(EntryOf(kZ7100));
  EXPECT_EQ(model.groupRows(), (std::vector<ConsoleGroupRow>{{0, "Офис"}, {12, "AB"}}));
  EXPECT_TRUE(model.groupListEnabled());
  model.PickController(EntryOf(kZ7200));
  // The expected name is the Cyrillic letter of byte 0xC0, not a Latin A.
  EXPECT_EQ(model.groupRows(), (std::vector<ConsoleGroupRow>{{7, "А"}}));
  // A Z90's records are not shown, nor are a console's own.
  for (uint8_t address : {kZ90, kPu70}) {
    model.PickController(EntryOf(address));
    EXPECT_TRUE(model.groupRows().empty()) << int{address};
    EXPECT_FALSE(model.groupListEnabled());
  }
}

TEST_F(ConsoleParamsTest, OnlyWholeRecordsAreReadAndAnEmptyTableIsNotReadAtAll) {
  struct Case {
    // The read ends at the last whole record: 23 / 22 is 1 record, so 22 bytes; 21 holds none, so
    // no request goes out; 50 gives 2 records and 44 bytes, although the table written below has
    // three.
    uint32_t end;
    int readEnd;  // one past the last ExtMemory address read; 0: no read
    size_t records;
  } const cases[] = {{23, 22, 1}, {0, 0, 0}, {21, 0, 0}, {50, 44, 2}};
  Bytes table;
  for (int i = 0; i < 3; ++i) {
    const Bytes r = Record(kZ7100, static_cast<uint8_t>(i), kOffice);
    table.insert(table.end(), r.begin(), r.end());
  }
  for (const Case& c : cases) {
    SetTable(table, c.end);
    // The rig keeps the frames of the earlier cases, so only those after this count belong to the
    // current one.
    const size_t before = FramesOf(Cmd::kReadExt).size();
    OpenAndRead();
    // Keeps the highest end address among the new frames, which holds however many requests the
    // read is split into. It stays 0 when there are none.
    int readEnd = 0;
    const auto frames = FramesOf(Cmd::kReadExt);
    for (size_t i = before; i < frames.size(); ++i) {
      const Bytes& f = frames[i];
      // Address (3 bytes in ExtMemory requests) and count follow the command byte.
      readEnd = std::max(readEnd, (f[3] | f[4] << 8 | f[5] << 16) + f[6]);
    }
    EXPECT_EQ(readEnd, c.readEnd) << c.end;
    EXPECT_EQ(model.groupNamesEnd(), c.end);
    EXPECT_TRUE(model.controllerListEnabled()) << c.end;
    model.PickController(EntryOf(kZ7100));
    EXPECT_EQ(model.groupRows().size(), c.records) << c.end;
    EXPECT_EQ(model.groupListEnabled(), c.records > 0) << c.end;
  }
}

TEST_F(ConsoleParamsTest, AChainFromAnEarlierOpeningChangesNothingOfTheConsoleOpenedSince) {
  SetSettings(0x85, 10);
  // Nothing runs between the two openings, so the reads for the PU70 are still to be answered when
  // the model moves to address 41. Taking that late answer would show 10 minutes instead of 1.
  model.Open(kPu70, tree);
  model.Open(41, tree);  // another console, not on the bus: its reads are dropped
  Run();
  EXPECT_FALSE(model.settingsRead());
  EXPECT_EQ(model.minutes(), 1);
}

TEST(ConsoleGroupNames, NamesEndAtTheirNulOrAfterTwentyBytes) {
  struct Case {
    // The 0x41 after a NUL must not show up in the name, 20 bytes without a NUL are all taken, and
    // a byte with no character costs only itself: decoding goes on with the 0x42 after it.
    Bytes field;
    std::string name;
  } const cases[] = {
      {{0xCE, 0xF4, 0xE8, 0xF1, 0, 0x41}, "Офис"},
      {Bytes(20, 0xC0), "АААААААААААААААААААА"},
      {{0, 0x41}, ""},
      {{0x41, 0x98, 0x42}, "A\uFFFDB"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeGroupName(c.field), c.name);
  // A record's name never reaches into the next record.
  Bytes two = Record(kZ7100, 1, Bytes(20, 0xC1));
  const Bytes next = Record(kZ7100, 2, kOffice);
  two.insert(two.end(), next.begin(), next.end());
  const auto records = DecodeGroupNames(two);
  ASSERT_EQ(records.size(), 2u);
  // This name fills its field and has no NUL, so only the 20-byte limit stops it before the next
  // record's controller byte.
  EXPECT_EQ(records[0].name, "ББББББББББББББББББББ");
  EXPECT_EQ(records[1], (GroupNameRecord{kZ7100, 2, "Офис"}));
}

TEST(ConsoleGroupNames, TheReadStaysInsideTheBufferAndEndsOnAWholeRecord) {
  struct Case {
    // 262130 is 11915 records of 22 bytes. The last row has an end far beyond the buffer and must
    // stop at the same place.
    uint32_t end;
    int32_t readEnd;
  } const cases[] = {{0, 0},   {22, 22},         {23, 22},          {43, 22},
                     {44, 44}, {262144, 262130}, {0xFFFFFF, 262130}};
  for (const Case& c : cases) EXPECT_EQ(GroupTableReadEnd(c.end, kImageBufferSize), c.readEnd);
  // Three different bytes, so that any mix-up of their order changes the result.
  const uint8_t bytes[] = {0x34, 0x12, 0xAB};
  EXPECT_EQ(DecodeGroupNamesEnd(bytes), 0xAB1234u);
}

}  // namespace
}  // namespace tvm
