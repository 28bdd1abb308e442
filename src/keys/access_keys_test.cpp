// The key table on the virtual bus: loading it, capturing presented keys and the save sequence,
// asserted on the jobs queued and on the controller's memory.
#include "keys/access_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>

#include "base/windows1251.h"
#include "engine/event_log.h"
#include "keys/key_dialog.h"
#include "sim/models/z90_model.h"
#include "testing/sim_rig.h"

namespace tvm {
namespace {

using sim::Space;
using sim::Z90Model;

constexpr uint8_t kAddress = 5;
// Limit handed to RunUntil for the waits below. They end as soon as their condition holds, so it
// is reached only when something expected never happens.
constexpr int64_t kLimitMs = 600000;

// Builds a 12-byte key record with the sort value high byte first, so that comparing bytes 0..3 in
// order compares sort values. With the default bytes 4 and 5 the dialog shows the level
// "Генеральный"; 0x90 in byte 5 shows "1" in the long column.
KeyRecordBytes Key(uint32_t sortValue, uint8_t byte4 = 0xC1, uint8_t byte5 = 0x10) {
  return {static_cast<uint8_t>(sortValue >> 24), static_cast<uint8_t>(sortValue >> 16),
          static_cast<uint8_t>(sortValue >> 8), static_cast<uint8_t>(sortValue), byte4, byte5,
          0, 0, 0, 0, 0, 0};
}

// Answers the dialog's questions from a script and records what it showed.
class ScriptedKeyUi : public KeyDialogUi {
 public:
  // Scripted answers are used up in order. Once none is left the answer is yes, so a test that
  // scripts nothing confirms whatever the dialog asks.
  bool AskYesNo(std::string_view text, std::string_view, KeyMessageIcon) override {
    questions.emplace_back(text);
    if (answers.empty()) return true;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  void ShowError(std::string_view text) override { errors.emplace_back(text); }
  // The same name is returned whatever the argument. Left unset it is nullopt, so a test must set
  // fileName before LoadFile.
  std::optional<std::string> AskFileName(bool) override { return fileName; }
  void Hide() override { hidden = true; }
  void Close() override { closed = true; }

  std::deque<bool> answers;
  std::optional<std::string> fileName;
  std::vector<std::string> questions;
  std::vector<std::string> errors;
  bool hidden = false;
  bool closed = false;
};

// A Z90 with a key table, found by a search, and the key dialog's model on it.
class KeysRig {
 public:
  // groupKinds must hold at least four entries, since the loop indexes it with 0..3. The memory is
  // filled before rig.Open, so the engine meets a complete controller.
  explicit KeysRig(const std::vector<KeyRecordBytes>& records,
                   std::vector<uint8_t> groupKinds = {0, 1, 2, 3}) {
    auto model = std::make_unique<Z90Model>(kAddress);
    // The bus takes ownership on the next line, so the plain pointer is kept first. It stays
    // usable as long as the bus keeps the model.
    z90 = model.get();
    rig.bus.Add(std::move(model));
    rig.bus.SetRecording(false);
    for (int j = 0; j < 4; ++j) {
      std::vector<uint8_t> group(49, 0);
      // Group record j takes 49 bytes from 32 + 49 * j, so the four start at 32, 81, 130 and 179
      // and end at 228. Bytes 0..6 hold the kind, and 0x90 goes to bytes 8, 14 and so on up to 44.
      std::fill(group.begin(), group.begin() + 7, groupKinds[static_cast<size_t>(j)]);
      for (int e = 0; e < 7; ++e) group[static_cast<size_t>(8 + 6 * e)] = 0x90;
      z90->Load(Space::kExt, static_cast<uint32_t>(32 + 49 * j), group);
    }
    z90->StoreKeys(records);
    EXPECT_TRUE(rig.Open().ok);
    EXPECT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, kLimitMs));
  }

  bool Run(const std::function<bool()>& done) {
    return rig.RunUntil(
        [&] {
          // Poll is what ends a save: the steps only mark the chain as done, and a failed read or
          // a dropped job is noticed here too. Without this call a save would stay in kSaving
          // until the limit.
          keys.Poll();
          return done();
        },
        kLimitMs);
  }
  // Opens the dialog and waits for the table.
  void OpenDialog() {
    dialog.Open(kAddress);
    // Either result ends the wait, so tests of a damaged table can use this helper as well. A
    // failed ASSERT returns from the helper only; the calling test goes on.
    ASSERT_TRUE(Run([&] { return dialog.loaded() || dialog.damaged(); }));
  }
  // OK, then the save to its end.
  void Save() {
    dialog.Ok();
    // True at once when Ok started no save. kEnding would also end this wait, so a test that gives
    // a save up has to wait for kIdle instead.
    ASSERT_TRUE(Run([&] { return keys.state() != AccessKeys::State::kSaving; }));
  }
  // The ExtMemory writes of the last save: {start, end, step}.
  std::vector<KeySaveJob> Writes() const {
    // Group records and the table end are ExtMemory writes too and stay in the list. The read of
    // an unchanged end and the Reg and Param writes of a moved event ring are left out.
    std::vector<KeySaveJob> writes;
    for (const KeySaveJob& j : keys.saveLog())
      if (j.cmd == Cmd::kWriteExt) writes.push_back(j);
    return writes;
  }
  // Bytes first to first + n - 1, taken straight from the model's memory, so checking them queues
  // no job.
  std::vector<uint8_t> Ext(uint32_t first, int n) const {
    const auto& ext = z90->memory(Space::kExt);
    return {ext.begin() + first, ext.begin() + first + n};
  }
  KeyRow& Row(int i) { return const_cast<KeyRow&>(dialog.rows()[static_cast<size_t>(i)]); }

  sim::SimRig rig;
  Z90Model* z90 = nullptr;
  // Declaration order matters: keys is built on rig and dialog on keys and ui. Destruction runs
  // the other way, so the AccessKeys destructor can still unregister its steps and its capture
  // hook.
  AccessKeys keys{rig.engine, rig.eventLog};
  ScriptedKeyUi ui;
  KeyDialogModel dialog{keys, ui};
};

// Ascending sort values, so the sort in Save leaves the order alone and an untouched table
// compares equal slot by slot.
std::vector<KeyRecordBytes> FiveKeys() {
  return {Key(0x10000000), Key(0x20000000), Key(0x30000000), Key(0x40000000), Key(0x50000000)};
}

TEST(KeyTableLoad, RowsInTableOrderWithTheirTexts) {
  KeysRig r({Key(0x01020304, 0xC1), Key(0x0A005E21, 0x05, 0x90)});
  r.OpenDialog();
  ASSERT_EQ(r.dialog.rows().size(), 2u);
  // The number shown takes the record's bytes low byte first: 01 02 03 04 reads as 0x04030201,
  // which is 67305985.
  EXPECT_EQ(r.dialog.rows()[0].columns[kColumnKey], "67305985(0x4030201)");
  EXPECT_EQ(r.dialog.rows()[0].columns[kColumnLevel], "Генеральный");
  EXPECT_EQ(r.dialog.rows()[1].columns[kColumnLevel], "Проход через дверь");
  EXPECT_EQ(r.dialog.rows()[1].columns[kColumnLong], "1");
  EXPECT_EQ(r.dialog.totalText(), "2");
  EXPECT_TRUE(r.dialog.IsEnabled(keys_ui::kKeyList));
  EXPECT_TRUE(r.dialog.IsEnabled(keys_ui::kLoadFile));
  EXPECT_FALSE(r.dialog.IsEnabled(keys_ui::kLevel));
  EXPECT_TRUE(r.rig.session.linkFlags.Test(LF_KEY_CAPTURE));
}

TEST(KeyTableLoad, EmptyTableStillReadsTheGroups) {
  // With no key records to read, the read of the groups itself carries step kKeyTableRead. Kind 1
  // in record 0 differs from the rig's usual 0, so the check of kind(0) shows where the groups
  // came from.
  KeysRig r({}, {1, 0xFF, 0xFF, 0xFF});
  r.OpenDialog();
  EXPECT_TRUE(r.dialog.rows().empty());
  EXPECT_EQ(r.dialog.totalText(), "");  // keeps its initial empty text
  EXPECT_TRUE(r.dialog.IsEnabled(keys_ui::kKeyList));
  // The controller's groups, not an earlier copy: an entry key uses group record 0.
  EXPECT_EQ(r.keys.groups().kind(0), 1);
  r.z90->PushEvent(sim::MakeKeyEvent(1, 0x11223344, {}));
  ASSERT_TRUE(r.Run([&] { return r.dialog.rows().size() == 1; }));
  r.dialog.ChooseLevel(2);  // "Вход"
  r.Save();
  // Byte 4 follows the group record used: 2 here for record 0, and 5 for record 3 in
  // EntryLevelCreatesGroupRecordBeforeTheKey.
  EXPECT_EQ(r.Ext(3070, 12), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 2, 0x10, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r.Ext(10, 3), (std::vector<uint8_t>{0x0A, 0x0C, 0}));  // 3082
}

TEST(KeyTableLoad, DamagedTableEndShowsAnEmptyReadOnlyList) {
  // One end for each test in KeyTableEndValid: 3000 lies below the table start 3070, 3071 is not a
  // whole number of 12-byte records from it, and 3070 + 132000 = 135070 is whole but past the
  // 131072 bytes of this memory.
  for (uint32_t end : {3000u, 3071u, 3070u + 12u * 11000u}) {
    KeysRig r({Key(0x10000000)});
    // Loading this after the rig has started is early enough, because Open reads the memory size
    // code from the controller again.
    r.z90->Load(Space::kParam, 255, std::vector<uint8_t>{0x20});  // a memory of 128 KB
    const uint8_t bytes[3] = {static_cast<uint8_t>(end), static_cast<uint8_t>(end >> 8),
                              static_cast<uint8_t>(end >> 16)};
    r.z90->Load(Space::kExt, 10, bytes);
    r.OpenDialog();
    EXPECT_TRUE(r.dialog.damaged()) << end;
    EXPECT_EQ(r.ui.errors, (std::vector<std::string>{"Таблица ключей контроллера повреждена"}));
    EXPECT_TRUE(r.dialog.rows().empty());
    EXPECT_FALSE(r.dialog.IsEnabled(keys_ui::kKeyList));
    EXPECT_FALSE(r.dialog.IsEnabled(keys_ui::kLoadFile));
    r.dialog.Ok();  // writes nothing
    EXPECT_TRUE(r.ui.closed);
    EXPECT_TRUE(r.keys.saveLog().empty());
    EXPECT_EQ(r.Ext(10, 3), std::vector<uint8_t>(bytes, bytes + 3));
  }
}

TEST(KeyCapture, NewKeyAppendedOnceThenSelected) {
  KeysRig r({Key(0x10000000)});
  r.OpenDialog();
  r.z90->PushEvent(sim::MakeKeyEvent(1, 0xC0FFEE01, {}));
  ASSERT_TRUE(r.Run([&] { return r.dialog.rows().size() == 2; }));
  // The sort value's bytes C0 FF EE 01 read low byte first give 0x01EEFFC0.
  EXPECT_EQ(r.dialog.rows()[1].columns[kColumnKey], KeyCodeText(0x01EEFFC0));
  EXPECT_EQ(r.dialog.rows()[1].columns[kColumnLevel], "НОВЫЙ КЛЮЧ");
  EXPECT_EQ(r.dialog.selected(), 1);
  EXPECT_EQ(r.dialog.totalText(), "2");
  EXPECT_TRUE(r.dialog.IsEnabled(keys_ui::kLevel));
  EXPECT_EQ(r.dialog.levelIndex(), -1);
  // Presented again (here as a reader event naming key record 0, then the new key): the rows
  // are selected, nothing is added.
  r.z90->Load(Space::kParam, 0, std::vector<uint8_t>{1});  // sensor 0 is an entry reader
  // The test changed the controller's memory directly, so the program's copy of the parameters is
  // given the same sensor type by hand.
  r.rig.session.images.paramImage[0] = 1;
  r.z90->PushEvent(sim::MakeEvent(24, 0, 0, {}));
  ASSERT_TRUE(r.Run([&] { return r.dialog.selected() == 0; }));
  r.z90->PushEvent(sim::MakeKeyEvent(111, 0xC0FFEE01, {}));
  ASSERT_TRUE(r.Run([&] { return r.dialog.selected() == 1; }));
  EXPECT_EQ(r.dialog.rows().size(), 2u);
  // A door contact event presents no key.
  r.rig.session.images.paramImage[1] = 4;
  r.z90->PushEvent(sim::MakeEvent(130, 1, 0, {}));
  // Waits until the event has been fetched and dealt with; otherwise the two checks below could
  // pass simply because it had not arrived yet.
  r.Run([&] { return !r.z90->EventsWaiting() && !r.rig.session.linkFlags.Test(LF_EVENTS_BUSY); });
  EXPECT_EQ(r.dialog.rows().size(), 2u);
  EXPECT_EQ(r.dialog.selected(), 1);
}

TEST(KeySave, UnchangedTableWritesNothing) {
  KeysRig r(FiveKeys());
  r.OpenDialog();
  r.Save();
  EXPECT_EQ(r.keys.lastOutcome(), KeySaveOutcome::kWritten);
  // Equal ends make Save read the end instead of writing it. The answer still runs
  // kKeyTableEndWritten, whose comparison finds no changed record and opens no run, so this read
  // is the whole log.
  EXPECT_EQ(r.keys.saveLog(),
            (std::vector<KeySaveJob>{{Cmd::kReadExt, KeyStep::kKeyTableEndWritten, 10, 13}}));
  EXPECT_TRUE(r.ui.closed);
  EXPECT_FALSE(r.rig.recordingUi.indicatorOpen);
  // The indicator opens once the first job is queued, before it is known whether any record
  // differs.
  EXPECT_EQ(r.rig.recordingUi.indicatorOpens, 1);
}

TEST(KeySave, DeletingTheFirstOfFiveWritesOneRun) {
  KeysRig r(FiveKeys());
  r.OpenDialog();
  r.dialog.Select(0);
  r.dialog.DeleteKey();
  r.Save();
  // Each remaining key moves up one slot, so slots 0..3 all differ and form one run. It is still
  // open when the walk reaches the new end, 3118, and therefore carries kKeyRunWritten.
  EXPECT_EQ(r.Writes(),
            (std::vector<KeySaveJob>{{Cmd::kWriteExt, KeyStep::kKeyTableEndWritten, 10, 13},
                                     {Cmd::kWriteExt, KeyStep::kKeyRunWritten, 3070, 3070 + 48}}));
  EXPECT_EQ(r.z90->KeyCount(), 4);
  EXPECT_EQ(r.z90->Keys()[0], Key(0x20000000));
  EXPECT_EQ(r.z90->Keys()[3], Key(0x50000000));
  // The fifth old record stays in memory past the new end.
  const KeyRecordBytes fifth = Key(0x50000000);
  EXPECT_EQ(r.Ext(3070 + 48, 12), std::vector<uint8_t>(fifth.begin(), fifth.end()));
  EXPECT_EQ(r.keys.lastOutcome(), KeySaveOutcome::kWritten);
}

TEST(KeySave, KeyInTheMiddleRewritesARunThenOneRecordWithStep41) {
  KeysRig r(FiveKeys());
  r.OpenDialog();
  r.z90->PushEvent(sim::MakeKeyEvent(1, 0x25000000, {}));
  ASSERT_TRUE(r.Run([&] { return r.dialog.rows().size() == 6; }));
  // Level 4 encodes as byte 4 = 0xC1, the default of Key, so the inserted record can be compared
  // with Key(0x25000000) below.
  r.dialog.ChooseLevel(4);  // "Генеральный"
  r.Save();
  // The new key takes slot 2. Slots 0 and 1 are unchanged, and slots 2..4 form a run from 3094 to
  // 3130 that is queued without a step when the walk passes the old end. The sixth record lies
  // beyond the old table and goes out alone.
  EXPECT_EQ(r.Writes(), (std::vector<KeySaveJob>{
                            {Cmd::kWriteExt, KeyStep::kKeyTableEndWritten, 10, 13},
                            {Cmd::kWriteExt, Step::kNone, 3070 + 24, 3070 + 60},
                            {Cmd::kWriteExt, KeyStep::kKeyRecordWritten, 3070 + 60, 3070 + 72}}));
  const auto keys = r.z90->Keys();
  ASSERT_EQ(keys.size(), 6u);
  for (size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(keys[i], Key(std::vector<uint32_t>{0x10000000, 0x20000000, 0x25000000, 0x30000000,
                                                 0x40000000, 0x50000000}[i]))
        << i;
}

TEST(KeySave, GrowingIntoTheEventRingMovesIt) {
  // 5000 + 15 = 5015 is cut to 5008, and 5002 + 15 = 5017 to 5016: a multiple of 8 at least 8
  // bytes above the table's end.
  EXPECT_EQ(MovedEventRingStart(5000), 5008u);
  EXPECT_EQ(MovedEventRingStart(5002), 5016u);
  // A ring starting at 4992: 161 keys end at 5002 and move it to 5016.
  std::vector<KeyRecordBytes> records;
  // 160 records end at 3070 + 1920 = 4990, just below the ring at 4992. One more key takes the end
  // to 5002, past the ring's start.
  for (uint32_t i = 0; i < 160; ++i) records.push_back(Key((i + 1) * 0x100));
  KeysRig r(records);
  const std::vector<uint8_t> ringStart = {0x80, 0x13, 0x00};  // 4992
  r.z90->Load(Space::kParam, 247, ringStart);
  std::copy(ringStart.begin(), ringStart.end(), r.rig.session.images.paramImage.begin() + 247);
  r.z90->SetEventPointers(4992, 4992);
  r.OpenDialog();
  ASSERT_EQ(r.dialog.rows().size(), 160u);
  // This value sorts after the other 160, so their slots stay equal and the one record written is
  // that at 4990.
  r.z90->PushEvent(sim::MakeKeyEvent(1, 0xFFFFFF00, {}));
  ASSERT_TRUE(r.Run([&] { return r.dialog.rows().size() == 161; }));
  r.Save();
  EXPECT_EQ(r.Ext(10, 3), (std::vector<uint8_t>{0x8A, 0x13, 0}));  // 5002
  EXPECT_EQ(r.z90->EventRing().start, 5016u);
  EXPECT_EQ(r.z90->EventReadPointer(), 5016u);
  EXPECT_EQ(r.z90->EventWritePointer(), 5016u);
  EXPECT_EQ(r.rig.session.images.paramImage[247], 5016 & 0xFF);  // the program's copy too
  const std::vector<KeySaveJob>& log = r.keys.saveLog();
  ASSERT_GE(log.size(), 3u);
  // log[0] is the table end. The ring's pointers and its new start are queued next, ahead of the
  // key record that will cover the old start of the ring.
  EXPECT_EQ(log[1], (KeySaveJob{Cmd::kWriteReg, Step::kNone, 11, 17}));
  EXPECT_EQ(log[2], (KeySaveJob{Cmd::kWriteParam, Step::kNone, 247, 250}));
  EXPECT_EQ(log.back(), (KeySaveJob{Cmd::kWriteExt, KeyStep::kKeyRecordWritten, 4990, 5002}));
  EXPECT_EQ(r.z90->Keys().back(), Key(0xFFFFFF00, 0x00));  // still "НОВЫЙ КЛЮЧ": no level
}

TEST(KeySave, EntryLevelCreatesGroupRecordBeforeTheKey) {
  // No record has kind 1 and record 3 is marked 0xFF, so the entry level has to create its group
  // there, at 32 + 49 * 3 = 179.
  KeysRig r({Key(0x10000000)}, {0, 2, 3, 0xFF});
  r.OpenDialog();
  r.dialog.Select(0);
  r.dialog.ChooseLevel(2);  // "Вход"
  r.Save();
  // EncodeAt queues the group record at once, while the run waits until the walk closes it, so the
  // group reaches the controller before the key that refers to it. The table end is unchanged and
  // only read, hence missing here.
  EXPECT_EQ(r.Writes(),
            (std::vector<KeySaveJob>{{Cmd::kWriteExt, Step::kNone, 179, 228},
                                     {Cmd::kWriteExt, KeyStep::kKeyRunWritten, 3070, 3082}}));
  EXPECT_EQ(r.Ext(179, 8), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(r.z90->Keys()[0][4], 5);
}

TEST(KeySave, ControllerFallingSilentEndsTheHiddenDialog) {
  std::vector<KeyRecordBytes> records;
  for (uint32_t i = 0; i < 40; ++i) records.push_back(Key((i + 1) << 20));
  KeysRig r(records);
  r.OpenDialog();
  r.dialog.DeleteAll();
  // Slot i held (i + 1) << 20 and now gets (i + 1) << 21, so no slot compares equal although some
  // keys occur in both tables.
  for (uint32_t i = 0; i < 40; ++i) r.z90->PushEvent(sim::MakeKeyEvent(1, (i + 1) << 21, {}));
  // Rewrite every record: one long run.
  ASSERT_TRUE(r.Run([&] { return r.dialog.rows().size() == 40 || !r.z90->EventsWaiting(); }));
  ASSERT_EQ(r.dialog.rows().size(), 40u);
  for (int i = 0; i < 40; ++i) {
    r.dialog.Select(i);
    r.dialog.ChooseLevel(4);
  }
  r.rig.bus.SetSilentAfter(kAddress, 3);
  r.dialog.Ok();
  EXPECT_TRUE(r.ui.hidden);
  EXPECT_TRUE(r.rig.recordingUi.indicatorOpen);
  // Waits for the dialog, not the state: Finish goes to kIdle first and then tells the listener,
  // which closes the dialog.
  ASSERT_TRUE(r.Run([&] { return r.ui.closed; }));
  EXPECT_EQ(r.keys.lastOutcome(), KeySaveOutcome::kPartial);
  EXPECT_FALSE(r.rig.recordingUi.indicatorOpen);
  EXPECT_EQ(r.rig.recordingUi.errors.back(), std::string(kKeySavePartial));
  // A later save starts from a fresh read once the controller answers again.
  r.rig.bus.SetSilentAfter(kAddress, -1);
  ASSERT_TRUE(r.Run([&] { return r.rig.session.devices[kAddress].presence != 0; }));
  // The ended save left the state at kIdle, where Save returns kNone. Another save needs an Open,
  // which reads the table again.
  KeyDialogModel again(r.keys, r.ui);
  again.Open(kAddress);
  ASSERT_TRUE(r.Run([&] { return again.loaded(); }));
  EXPECT_EQ(again.rows().size(), r.z90->Keys().size());
}

TEST(KeySave, ALongTableBeyondTheOldEndIsWrittenWhole) {
  // More records than the job queue has slots: each is written on its own with step
  // kKeyRecordWritten.
  KeysRig r({});
  const std::string file = ::testing::TempDir() + "keys_600.txt";
  {
    std::string text;
    for (int i = 1; i <= 600; ++i) text += std::to_string(i * 7) + ";" + *Utf8ToWindows1251("Генеральный") + ";;;;\r\n";
    // Binary mode keeps the \r\n line ends and the Windows-1251 bytes as they were built.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  r.OpenDialog();
  r.ui.fileName = file;
  r.dialog.LoadFile();
  ASSERT_EQ(r.dialog.rows().size(), 600u);
  r.Save();
  EXPECT_EQ(r.keys.lastOutcome(), KeySaveOutcome::kWritten);
  EXPECT_TRUE(r.rig.recordingUi.errors.empty());
  ASSERT_EQ(r.z90->KeyCount(), 600);
  std::vector<uint32_t> codes;
  for (const auto& key : r.z90->Keys()) codes.push_back(KeyDisplayValue(key.data()));
  // Table order is by sort value, not by the number shown: 259 is stored as 03 01 00 00 and comes
  // before 7, stored as 07 00 00 00. Sorting the codes makes them comparable with the file.
  std::sort(codes.begin(), codes.end());
  for (uint32_t i = 0; i < 600; ++i) EXPECT_EQ(codes[i], (i + 1) * 7) << i;
  std::remove(file.c_str());
}

TEST(KeySave, OkWhileAbsentWritesNothing) {
  KeysRig r(FiveKeys());
  r.OpenDialog();
  // Save tests presence before its state, so a loaded table still gives kNotPresent. Key capture
  // is switched off before that test, which the last check confirms.
  r.rig.session.devices[kAddress].presence = 0;
  r.dialog.DeleteAll();
  r.dialog.Ok();
  EXPECT_TRUE(r.ui.closed);
  EXPECT_EQ(r.dialog.outcome(), KeySaveOutcome::kNotPresent);
  EXPECT_TRUE(r.keys.saveLog().empty());
  EXPECT_FALSE(r.rig.session.linkFlags.Test(LF_KEY_CAPTURE));
}

}  // namespace
}  // namespace tvm

namespace tvm {
namespace {

// A save of 100 new keys into a table of five that stops part-way: given up by the command that
// runs it, or cut by the controller falling silent and written back once it answers again. The
// table's end then covers only records the controller acknowledged: each a key of the save, none
// blank, none twice.
TEST(KeySave, ASaveStoppedPartWayEndsAtTheRecordsWritten) {
  const std::string file = ::testing::TempDir() + "keys_100.txt";
  {
    std::string text;
    for (int i = 1; i <= 100; ++i)
      text += std::to_string(i * 7) + ";" + *Utf8ToWindows1251("Генеральный") + ";;;;\r\n";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "the controller falls silent" : "given up");
    KeysRig r(FiveKeys());
    std::set<uint32_t> codes;
    for (const auto& key : r.z90->Keys()) codes.insert(KeyDisplayValue(key.data()));
    // The five old keys show as 16, 32, 48, 64 and 80, none a multiple of 7, so the set holds 105
    // different codes.
    for (uint32_t i = 1; i <= 100; ++i) codes.insert(i * 7);
    r.OpenDialog();
    r.ui.fileName = file;
    r.dialog.LoadFile();
    ASSERT_EQ(r.dialog.rows().size(), 105u);
    r.dialog.Ok();
    // At 40 records the run over the five old slots is acknowledged and so are some single records
    // beyond it. The written-back end therefore has to lie between the old end and the new one.
    ASSERT_TRUE(r.Run([&] { return r.keys.progress().written >= 40; }));
    if (silent) {
      r.rig.bus.SetSilentAfter(kAddress, 0);
      ASSERT_TRUE(r.Run([&] { return r.ui.closed; }));
      EXPECT_EQ(r.keys.lastOutcome(), KeySaveOutcome::kPartial);
      EXPECT_FALSE(r.keys.EndAtWrittenRecords());  // not while it is silent
      r.rig.bus.SetSilentAfter(kAddress, -1);
      ASSERT_TRUE(r.Run([&] { return r.rig.session.devices[kAddress].presence != 0; }));
      // True means the write of the end is queued and the state is kEnding; Poll turns its answer
      // into kGivenUp.
      ASSERT_TRUE(r.keys.EndAtWrittenRecords());
    } else {
      r.keys.GiveUp();
    }
    ASSERT_TRUE(r.Run([&] { return r.keys.state() == AccessKeys::State::kIdle; }));
    EXPECT_EQ(r.keys.lastOutcome(), KeySaveOutcome::kGivenUp);
    EXPECT_TRUE(r.ui.closed);
    EXPECT_FALSE(r.rig.recordingUi.indicatorOpen);
    const KeySaveProgress& p = r.keys.progress();
    // All five old slots change as well: 259, 518, 7, 266 and 525 have low bytes 3, 6, 7, 10 and
    // 13 and so sort before 16, the first old key.
    EXPECT_EQ(p.total, 105u);
    EXPECT_GE(p.written, 40u);
    EXPECT_LT(p.written, 105u);
    ASSERT_TRUE(p.trimmedTo.has_value());
    // trimmedTo is set only when the write of the end is acknowledged. Both values come from the
    // same written end, so they must agree.
    EXPECT_EQ(*p.trimmedTo, p.safeRecords);
    EXPECT_EQ(r.z90->KeyCount(), static_cast<int>(*p.trimmedTo));
    std::set<uint32_t> seen;
    for (const auto& key : r.z90->Keys()) {
      const uint32_t code = KeyDisplayValue(key.data());
      EXPECT_TRUE(codes.count(code)) << code;
      // insert reports false for a code already seen, which catches a key left in two slots by a
      // half-shifted table.
      EXPECT_TRUE(seen.insert(code).second) << code;
    }
  }
  // Both rounds load the same file, so it is removed after the loop.
  std::remove(file.c_str());
}

}  // namespace
}  // namespace tvm
