// The task dialogs' models against the simulated GSM module of the demo bus (and an erased
// one), in virtual time: the load chain, the writes of OK, the white list, the call test, and
// a module that stops answering in the middle of the chain.
#include "gsm/gsm_module.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "gsm/device_text.h"
#include "sim/scene.h"
#include "testing/sim_rig.h"

namespace tvm::gsm {
namespace {

using Bytes = std::vector<uint8_t>;
using sim::Space;

constexpr uint8_t kGsm = 12;
constexpr uint8_t kZ90 = 5;

std::string Cp(std::string_view utf8) { return DeviceFromUtf8(utf8).bytes; }

class ListenerCount final : public TaskListListener {
 public:
  void FieldsFilled() override { ++fills; }
  void ListChanged() override { ++changes; }
  int fills = 0;
  int changes = 0;
};

// A bus whose search is done: the demo scene, or a scene of the caller's.
class GsmRig : public ::testing::Test {
 protected:
  void Start(const std::string& sceneText = sim::DemoSceneText()) {
    const sim::SceneResult scene = sim::ParseScene(sceneText);
    ASSERT_TRUE(scene) << scene.error;
    sim::PopulateBus(*scene.scene, rig.bus);
    ASSERT_TRUE(rig.Open().ok);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 120000));
    module = rig.bus.Find(kGsm);
    ASSERT_NE(module, nullptr);
    framesBefore = rig.PcFrames().size();
  }
  // Runs until the queue is empty (and a little more, for the polls in between).
  void Settle() {
    ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 60000));
    rig.RunForMs(500);
  }
  void OpenList() {
    ASSERT_TRUE(gsm.tasks().Open(kGsm));
    ASSERT_TRUE(rig.RunUntil([&] { return gsm.tasks().listEnabled(); }, 60000));
  }
  // The PC's frames to the module with `command` since the search.
  std::vector<Bytes> FramesSince(Cmd command) const {
    std::vector<Bytes> out;
    const auto frames = rig.PcFrames();
    for (size_t i = framesBefore; i < frames.size(); ++i)
      if (frames[i][0] == kGsm && frames[i][2] == CommandCode(command)) out.push_back(frames[i]);
    return out;
  }
  // ExtMemory reads of text records since the search: the record index of each.
  std::vector<int> TextReads() const {
    std::vector<int> slots;
    for (const Bytes& f : FramesSince(Cmd::kReadExt)) {
      const int at = f[4] | f[5] << 8 | f[6] << 16;
      // A record takes several frames; its first starts at the record.
      if (at >= kSmsTexts.start && at < kSmsTexts.end() && (at - 256) % 164 == 0)
        slots.push_back((at - 256) / 164);
    }
    return slots;
  }
  Bytes Ext(int first, int n) const { return module->Read(Space::kExt, first, n); }

  sim::SimRig rig;
  GsmModule gsm{rig.engine};
  sim::SimDevice* module = nullptr;
  size_t framesBefore = 0;
};

constexpr char kErasedScene[] = R"({"devices": [{"type": "GSM", "address": 12}]})";

TEST_F(GsmRig, TheLoadChainShowsTheDemoTasksWithTheirFirstTexts) {
  Start();
  ListenerCount listener;
  gsm.tasks().SetListener(&listener);
  OpenList();
  const auto& rows = gsm.tasks().rows();
  EXPECT_EQ(gsm.tasks().SmsCenterText(), "+79161234567");
  EXPECT_EQ(gsm.tasks().IntervalText(), "0");
  EXPECT_EQ(rows[0].id, "0");
  EXPECT_EQ(rows[0].purpose, "Контроль связи");
  EXPECT_EQ(rows[0].label, "1");
  EXPECT_EQ(rows[0].firstText, "Связь в норме");
  EXPECT_EQ(rows[2].firstText, "Fire alarm, building 2");
  // Tasks 1..15 show the events the demo Z90 binds to them.
  EXPECT_EQ(gsm.tasks().PurposeTitle(), "Назначение (событие)");
  EXPECT_EQ(rows[1].purpose, "СРАБОТАЛА ТРЕВОГА ОТ ОХРАННОГО ДАТЧИКА");
  for (int i = 4; i < kTaskCount; ++i) {
    EXPECT_EQ(rows[i].id, "") << i;
    EXPECT_EQ(rows[i].firstText, "") << i;
  }
  // Each first text read once, in task order.
  EXPECT_EQ(TextReads(), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(listener.fills, 1);
  EXPECT_GT(listener.changes, 0);
  gsm.tasks().Close();
}

TEST_F(GsmRig, NoTaskIsEditedWhileTheFirstTextsAreRead) {
  Start();
  ASSERT_TRUE(gsm.tasks().Open(kGsm));
  ASSERT_TRUE(rig.RunUntil([&] { return gsm.tasks().loaded(); }, 60000));
  ASSERT_FALSE(gsm.tasks().listEnabled());
  EXPECT_FALSE(gsm.tasks().BeginEdit(0));
  gsm.tasks().Delete(0);
  gsm.tasks().DeleteAll();
  Settle();
  EXPECT_TRUE(FramesSince(Cmd::kWriteExt).empty());
  EXPECT_TRUE(FramesSince(Cmd::kWriteParam).empty());
  ASSERT_TRUE(gsm.tasks().listEnabled());
  EXPECT_EQ(gsm.tasks().rows()[0].id, "0");
  EXPECT_EQ(gsm.tasks().rows()[0].firstText, "Связь в норме");
  EXPECT_EQ(gsm.tasks().Ok("+79161234567", "0", "12").tasks, std::vector<int>{});
}

TEST_F(GsmRig, AnErasedModuleShowsOnlyThePurposesAndReadsNoText) {
  Start(kErasedScene);
  OpenList();
  const auto& rows = gsm.tasks().rows();
  EXPECT_EQ(gsm.tasks().PurposeTitle(), "Назначение");
  for (int i = 0; i < kTaskCount; ++i) {
    EXPECT_EQ(rows[i].id + rows[i].label + rows[i].firstText, "") << i;
    EXPECT_EQ(rows[i].purpose, std::string(TaskPurposeTexts[i])) << i;
  }
  EXPECT_TRUE(TextReads().empty());
  // OK over the untouched list writes nothing.
  const TaskListOk ok = gsm.tasks().Ok("", "0", "12");
  EXPECT_TRUE(ok.written);
  EXPECT_TRUE(ok.tasks.empty());
  EXPECT_FALSE(ok.labels || ok.smsCenter || ok.interval || ok.address);
  EXPECT_TRUE(rig.session.jobs.Empty());
}

TEST_F(GsmRig, TheHexButtonsWaitForTheChainsImageBufferRead) {
  Start();
  ASSERT_TRUE(gsm.tasks().Open(kGsm));
  bool sawImageStepBeforeLabels = false;
  ASSERT_TRUE(rig.RunUntil(
      [&] {
        if (!gsm.tasks().hexEnabled() && rig.session.jobs.Empty()) return true;
        if (!gsm.tasks().hexEnabled() && !rig.engine.QueueHasStep(GsmStep::kGsmImageRead))
          sawImageStepBeforeLabels = true;
        return gsm.tasks().hexEnabled();
      },
      60000));
  EXPECT_TRUE(sawImageStepBeforeLabels);  // image read, labels pending: still disabled
  EXPECT_TRUE(gsm.tasks().hexEnabled());
  EXPECT_FALSE(rig.engine.QueueHasStep(GsmStep::kGsmLabelsRead));
}

TEST_F(GsmRig, AModuleThatFallsSilentInTheChainLeavesTheDialogUsableAndWritesNothing) {
  Start();
  rig.bus.SetSilentAfter(kGsm, 2);  // answers the GsmImage and the task image read only
  ListenerCount listener;
  gsm.tasks().SetListener(&listener);
  ASSERT_TRUE(gsm.tasks().Open(kGsm));
  ASSERT_TRUE(rig.RunUntil(
      [&] {
        gsm.tasks().Poll();
        return gsm.tasks().silent();
      },
      60000));
  EXPECT_FALSE(gsm.tasks().listEnabled());
  EXPECT_FALSE(gsm.tasks().loaded());
  const TaskListOk ok = gsm.tasks().Ok("+7000", "9", "40");
  EXPECT_FALSE(ok.written);
  Settle();
  EXPECT_TRUE(FramesSince(Cmd::kWriteExt).empty());
  EXPECT_TRUE(FramesSince(Cmd::kWriteParam).empty());
}

TEST_F(GsmRig, OkWritesOnlyWhatDiffersAndTheIntervalAndAddressRules) {
  Start();
  OpenList();
  const Bytes before = module->memory(Space::kExt);
  gsm.tasks().Delete(-1);  // no selection: task 0
  EXPECT_EQ(gsm.tasks().rows()[0].id, "");
  EXPECT_EQ(gsm.tasks().IntervalEdited("300"), std::optional<std::string>("255"));
  EXPECT_EQ(gsm.tasks().IntervalEdited("255"), std::nullopt);
  EXPECT_TRUE(gsm.tasks().AddressTaken("5"));   // the Z90
  EXPECT_FALSE(gsm.tasks().AddressTaken("12"));  // its own
  EXPECT_FALSE(gsm.tasks().AddressTaken("77"));
  rig.session.gsmRestoreFlags = 0x1;
  const TaskListOk ok = gsm.tasks().Ok("+79161234567", "", "5");
  EXPECT_EQ(ok.tasks, std::vector<int>{0});
  EXPECT_FALSE(ok.labels || ok.smsCenter || ok.interval || ok.address);
  EXPECT_EQ(rig.session.gsmRestoreFlags & 0x1, 0);  // an empty interval counts as 0
  Settle();
  Bytes after = module->memory(Space::kExt);
  EXPECT_EQ(Bytes(after.begin() + TaskAt(0), after.begin() + TaskAt(1)),
            (Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                   0xFF, 0xFF, 0xFF, 0xFF}));
  std::copy(before.begin() + TaskAt(0), before.begin() + TaskAt(1), after.begin() + TaskAt(0));
  EXPECT_EQ(after, before);  // nothing else changed
}

TEST_F(GsmRig, AFreeAddressMovesTheModuleAndItsGsmAddress) {
  Start();
  OpenList();
  const TaskListOk ok = gsm.tasks().Ok("+79161234567", "0", "77");
  EXPECT_TRUE(ok.address);
  EXPECT_EQ(rig.session.gsmModuleAddress, 77);
  Settle();
  EXPECT_EQ(rig.session.devices[77].type, kTypeGsm);
  EXPECT_EQ(rig.session.devices[kGsm].type, kTypeNone);
  // Address 0 is the PC's own: never written.
  gsm.tasks().Open(77);
  ASSERT_TRUE(rig.RunUntil([&] { return gsm.tasks().listEnabled(); }, 60000));
  EXPECT_FALSE(gsm.tasks().Ok("+79161234567", "0", "0").address);
}

TEST_F(GsmRig, DeleteAllErasesTasksTextsAndPhonesButKeepsLabelsCentreAndWhiteList) {
  Start();
  OpenList();
  const Bytes before = module->memory(Space::kExt);
  gsm.tasks().DeleteAll();
  Settle();
  EXPECT_TRUE(gsm.tasks().listEnabled());
  const Bytes after = module->memory(Space::kExt);
  for (int a = 0; a < static_cast<int>(after.size()); ++a) {
    const bool phone = a >= kPhoneBook.start && a < kPhoneBook.end();
    const bool erased = (a >= kSmsTexts.start && a < kSmsTexts.end()) ||
                        (a >= kGsmTasks.start && a < kGsmTasks.end());
    if (phone) ASSERT_EQ(after[a], 0) << a;
    else if (erased) ASSERT_EQ(after[a], 0xFF) << a;
    else ASSERT_EQ(after[a], before[a]) << a;
  }
  for (const TaskRowView& r : gsm.tasks().rows()) EXPECT_EQ(r.id, "");
}

TEST_F(GsmRig, PairsTextsAndPhonesEditedThroughTheTaskEditor) {
  Start();
  OpenList();
  // Task 2 has three pairs with text 1; the editor shows them once the text is cached.
  ASSERT_TRUE(gsm.tasks().BeginEdit(2));
  PairEditor& pairs = gsm.pairs();
  pairs.Open();
  EXPECT_TRUE(pairs.ready());  // text 1 came with the list
  EXPECT_EQ(pairs.caption(), kEventCaption);
  EXPECT_EQ(pairs.LabelText(), "3");
  ASSERT_EQ(pairs.rows().size(), 3u);
  EXPECT_EQ(pairs.rows()[2].phone, "+74957778899");
  pairs.Delete(0);
  ASSERT_EQ(pairs.rows().size(), 2u);
  EXPECT_EQ(pairs.rows()[0].phone, "+79264445566");

  // A new pair: the picker reads every text slot not cached, then lists the four in use.
  ASSERT_TRUE(pairs.Add());
  PhoneTextPicker& picker = gsm.picker();
  picker.Open();
  ASSERT_TRUE(rig.RunUntil([&] { return !picker.loading(); }, 60000));
  EXPECT_EQ(picker.texts().size(), 4u);
  EXPECT_EQ(picker.phones().size(), 3u);
  EXPECT_EQ(picker.selectedPhone(), -1);
  const int slot = picker.SlotForNewText();
  EXPECT_EQ(slot, 4);
  picker.StoreText(slot, Cp("Протечка"), true);
  const int entry = picker.EntryForNewPhone();
  EXPECT_EQ(entry, 3);
  picker.StorePhone(entry, "+79990001122");
  picker.Ok(entry, slot);
  pairs.EndPick();
  ASSERT_EQ(pairs.rows().size(), 3u);
  EXPECT_EQ(pairs.rows()[2].phone, "+79990001122");
  EXPECT_EQ(pairs.rows()[2].text, "Протечка");
  pairs.Ok("300");
  gsm.tasks().EndEdit();
  EXPECT_EQ(gsm.tasks().rows()[2].label, "255");
  EXPECT_EQ(gsm.tasks().rows()[2].firstText, "Fire alarm, building 2");

  // The text and the phone are written at once; the task on OK.
  Settle();
  EXPECT_EQ(Ext(TextAt(4), 8), (Bytes{0, 8, 0x04, 0x1F, 0x04, 0x40, 0x04, 0x3E}));
  EXPECT_EQ(Ext(PhoneAt(3), 14),
            (Bytes{'+', '7', '9', '9', '9', '0', '0', '0', '1', '1', '2', '2', 0, 0}));
  EXPECT_EQ(Ext(TaskAt(2), 18)[11], 1);  // not yet
  const TaskListOk ok = gsm.tasks().Ok("+79161234567", "0", "12");
  EXPECT_EQ(ok.tasks, std::vector<int>{2});
  EXPECT_TRUE(ok.labels);
  Settle();
  EXPECT_EQ(Ext(TaskAt(2), 18), (Bytes{3, 0, 1, 1, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Ext(LabelAt(2), 1), Bytes{255});
}

TEST_F(GsmRig, AddingWithEverySlotInUseDoesNothingAndAnEmptyAddedTextIsNotWritten) {
  Start();
  OpenList();
  PhoneTextPicker& picker = gsm.picker();
  picker.Open();
  ASSERT_TRUE(rig.RunUntil([&] { return !picker.loading(); }, 60000));
  picker.StoreText(picker.SlotForNewText(), "", true);
  Settle();
  EXPECT_TRUE(FramesSince(Cmd::kWriteExt).empty());
  for (int i = 0; i < kTextCount; ++i) gsm.state().cache.entries[i].record[0] = kSlotInUse;
  EXPECT_EQ(picker.SlotForNewText(), -1);
  for (int i = 0; i < kPhoneCount; ++i)
    StoreNumber(rig.session.images.gsmImage.data() + PhoneAt(i), "+1");
  EXPECT_EQ(picker.EntryForNewPhone(), -1);
}

// `show gsm` opens the picker straight after the task list, with no task being edited: the
// picker lists the texts and phones and selects none, and its OK changes no task.
TEST_F(GsmRig, ThePickerOpenedWithNoTaskSelectsNothingAndChangesNoTask) {
  Start();
  OpenList();
  ASSERT_EQ(gsm.state().CurrentRow(), nullptr);
  const TaskEditRows before = gsm.state().rows;
  PhoneTextPicker& picker = gsm.picker();
  picker.Open();
  ASSERT_TRUE(rig.RunUntil([&] { return !picker.loading(); }, 60000));
  EXPECT_EQ(picker.texts().size(), 4u);
  EXPECT_EQ(picker.selectedPhone(), -1);
  EXPECT_EQ(picker.selectedText(), -1);
  picker.Ok(0, 0);
  EXPECT_EQ(gsm.state().rows, before);
}

TEST_F(GsmRig, TheWhiteListOfAnErasedModuleIsWrittenBackAsReadExceptWhereEdited) {
  Start(R"({"devices": [{"type": "GSM", "address": 12,
            "memory": {"ext": {"5593": "FF FF FF FF FF FF FF FF FF FF FF FF FF FF"}}}]})");
  module->memory(Space::kExt)[WhiteListAt(9)] = 0xFF;
  OpenList();
  WhiteListEditor& w = gsm.whiteList();
  w.Open();
  EXPECT_FALSE(w.ready());
  ASSERT_TRUE(rig.RunUntil([&] { return w.ready(); }, 60000));
  EXPECT_TRUE(w.rows().empty());
  EXPECT_FALSE(w.enabled());
  const Bytes read = Ext(kWhiteList.start, kWhiteList.size);
  w.Add("+79001112233");
  ASSERT_TRUE(w.Ok(true));
  Settle();
  Bytes want = read;
  const Bytes entry{'+', '7', '9', '0', '0', '1', '1', '1', '2', '2', '3', '3', 0, 0};
  std::copy(entry.begin(), entry.end(), want.begin());
  EXPECT_EQ(Ext(kWhiteList.start, kWhiteList.size), want);
  EXPECT_EQ(Ext(kWhiteListEnable.start, 1), Bytes{1});
}

TEST_F(GsmRig, UntickingTheFilterWritesZeroAndTheListAsRead) {
  Start();
  OpenList();
  const Bytes list = Ext(kWhiteList.start, kWhiteList.size);
  WhiteListEditor& w = gsm.whiteList();
  w.Open();
  ASSERT_TRUE(rig.RunUntil([&] { return w.ready(); }, 60000));
  EXPECT_TRUE(w.enabled());
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"+79031112233", "+79264445566"}));
  ASSERT_TRUE(w.Ok(false));
  Settle();
  EXPECT_EQ(Ext(kWhiteListEnable.start, 1), Bytes{0});
  EXPECT_EQ(Ext(kWhiteList.start, kWhiteList.size), list);
  const auto writes = FramesSince(Cmd::kWriteExt);
  EXPECT_EQ(std::count_if(writes.begin(), writes.end(),
                          [](const Bytes& f) { return (f[3] | f[4] << 8) == kWhiteList.start; }),
            1);
}

TEST_F(GsmRig, AWhiteListNeverReadIsNeverWritten) {
  Start();
  OpenList();
  rig.bus.SetSilentAfter(kGsm, 0);
  WhiteListEditor& w = gsm.whiteList();
  w.Open();
  rig.RunUntil([&] { return rig.session.devices[kGsm].presence == 0; }, 60000);
  EXPECT_FALSE(w.Ok(true));
}

class StatusLog final : public CallTestListener {
 public:
  explicit StatusLog(CallTest& t) : test(t) {}
  void StatusChanged() override {
    states.push_back(test.status().ModemState());
    enabled.push_back(test.dialEnabled());
  }
  CallTest& test;
  std::vector<int> states;
  std::vector<bool> enabled;
};

TEST_F(GsmRig, TheCallTestDialsOnceAndWatchesTheModemWhileItsWindowExists) {
  Start();
  CallTest& test = gsm.callTest();
  StatusLog log(test);
  test.Open(kGsm, &log);
  ASSERT_TRUE(test.Dial("+79031112233"));
  EXPECT_FALSE(test.dialEnabled());
  ASSERT_TRUE(rig.RunUntil(
      [&] { return log.states.size() > 2 && log.states.back() == 0; }, 60000));
  EXPECT_TRUE(test.dialEnabled());
  EXPECT_EQ(test.status().ResultText(), "УСПЕШНОЕ ВЫПОЛНЕНИЕ ДОЗВОНА");
  // The dial frame, byte for byte: length 16, command 232, the number, its NUL and zeros.
  const auto dials = FramesSince(Cmd::kDial);
  ASSERT_EQ(dials.size(), 1u);
  const Bytes want = {kGsm, 16, 232, '+', '7', '9', '0', '3', '1', '1', '1', '2', '2', '3', '3',
                      0, 0};
  EXPECT_EQ(Bytes(dials[0].begin(), dials[0].end() - 1), want);
  // Pressing was disabled until the modem came back to idle.
  for (size_t i = 0; i + 1 < log.states.size(); ++i)
    EXPECT_EQ(log.enabled[i], log.states[i] == 0) << i;

  // Closed: the polling stops reading the status.
  test.Close(&log);
  EXPECT_EQ(rig.session.modemStatusWatch, 0);
  Settle();
  const size_t reads = FramesSince(Cmd::kReadState).size();
  rig.RunForMs(3000);
  EXPECT_EQ(FramesSince(Cmd::kReadState).size(), reads);
}

TEST_F(GsmRig, AStatusFromAnotherModuleChangesNothing) {
  Start();
  CallTest& test = gsm.callTest();
  StatusLog log(test);
  test.Open(kGsm, &log);
  rig.session.images.modemStatus = {0xF9, 0x12};
  test.StatusRead(13);
  EXPECT_TRUE(log.states.empty());
  EXPECT_FALSE(test.statusKnown());
  test.StatusRead(kGsm);
  ASSERT_EQ(log.states.size(), 1u);
  EXPECT_EQ(test.status().StateText(), "УСТАНОВЛЕНО ГОЛОСОВОЕ СОЕДИНЕНИЕ");
  EXPECT_FALSE(test.dialEnabled());
  // Only the newest window gets the updates; the watch ends with the last window.
  StatusLog second(test);
  test.Open(kGsm, &second);
  test.StatusRead(kGsm);
  EXPECT_EQ(log.states.size(), 1u);
  EXPECT_EQ(second.states.size(), 1u);
  test.Close(&second);
  EXPECT_EQ(rig.session.modemStatusWatch, kGsm);
  test.Close(&log);
  EXPECT_EQ(rig.session.modemStatusWatch, 0);
  test.StatusRead(kGsm);  // a read queued before the close
  EXPECT_EQ(log.states.size(), 1u);
}

}  // namespace
}  // namespace tvm::gsm
