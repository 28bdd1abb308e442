// The binding of Z90 events to GSM tasks: the rows of the binding dialog with the first SMS
// texts read from the demo GSM module, the event and source dialog's choices, adding,
// changing, deleting, and OK writing the table back packed.
#include "gsm/task_binding.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "gsm/gsm_report.h"
#include "sim/scene.h"
#include "testing/sim_rig.h"

namespace tvm::gsm {
namespace {

using Bytes = std::vector<uint8_t>;
using sim::Space;
constexpr uint8_t kZ90 = 5;

TEST(BindingTexts, EventAndSourceAsTheListShowsThem) {
  uint8_t types[32] = {};
  types[5] = 4;    // Геркон двери
  types[6] = 30;   // a code without a name
  EXPECT_EQ(BindingEventText({24, 5, 1}, types), "ВХОД (  05(0x05) Геркон двери )");
  EXPECT_EQ(BindingEventText({24, kAnySensor, 1}, types), "ВХОД");
  EXPECT_EQ(BindingEventText({24, 6, 1}, types), "ВХОД (  06(0x06)  )");
  EXPECT_EQ(BindingEventText({24, 100, 1}, types), "ВХОД ( 100(0x64)  )");
  const auto sensors = ControllerSensors(types);
  ASSERT_EQ(sensors.size(), 2u);
  EXPECT_EQ(sensors[0].text, " 05(0x05) Геркон двери");
}

class BindingRig : public ::testing::Test {
 protected:
  void Start(const std::string& sceneText) {
    const sim::SceneResult scene = sim::ParseScene(sceneText);
    ASSERT_TRUE(scene) << scene.error;
    sim::PopulateBus(*scene.scene, rig.bus);
    ASSERT_TRUE(rig.Open().ok);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 120000));
    z90 = rig.bus.Find(kZ90);
  }
  void OpenReady() {
    editor().Open(kZ90);
    ASSERT_TRUE(rig.RunUntil(
        [&] {
          editor().Poll();
          return editor().ready();
        },
        60000));
  }
  BindingEditor& editor() { return gsm.bindings(); }
  Bytes Bindings() const { return z90->Read(Space::kParam, kBindingStart, 45); }

  sim::SimRig rig;
  GsmModule gsm{rig.engine};
  sim::SimDevice* z90 = nullptr;
};

// The demo Z90 and GSM module, with the Z90's bindings replaced by these 45 bytes.
std::string DemoWith(const std::string& bindings) {
  std::string text = sim::DemoSceneText();
  const std::string key = "\"496\": [";
  const size_t at = text.find(key);
  const size_t end = text.find(']', at);
  return text.replace(at, end + 1 - at, "\"496\": \"" + bindings + "\"");
}

constexpr char kGapped[] =
    "5B FE 01 00 00 00 5C 06 02 FF FF FF 5F FE 03 54 02 00 FF FF FF FF FF FF FF FF FF FF FF FF "
    "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF";

TEST_F(BindingRig, FreeEntriesBetweenUsedOnesAreShownPackedAndWrittenBackPacked) {
  Start(DemoWith(kGapped));
  OpenReady();
  const auto& rows = editor().rows();
  ASSERT_EQ(rows.size(), 3u);  // the entry with task 0 is dropped too
  EXPECT_EQ(rows[0].task, "1");
  EXPECT_EQ(rows[0].event, "СРАБОТАЛА ТРЕВОГА ОТ ОХРАННОГО ДАТЧИКА");
  EXPECT_EQ(rows[0].firstText, "Охрана: тревога!");
  EXPECT_EQ(rows[1].event,
            "СРАБОТАЛА ТРЕВОГА ОТ ПОЖАРНОГО ДАТЧИКА(ПОЖАР) (  06(0x06) Пожарный датчик )");
  EXPECT_EQ(rows[2].firstText, "Вскрыт тампер");
  EXPECT_TRUE(editor().note().empty());
  ASSERT_TRUE(editor().Ok());
  ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 60000));
  Bytes want(45, 0xFF);
  const Bytes used = {0x5B, 0xFE, 1, 0x5C, 6, 2, 0x5F, 0xFE, 3};
  std::copy(used.begin(), used.end(), want.begin());
  EXPECT_EQ(Bindings(), want);
}

TEST_F(BindingRig, AddChangeAndDeleteThroughTheEntryChoice) {
  Start(DemoWith(kGapped));
  OpenReady();
  // The event and source dialog for a binding to sensor 6 preselects that sensor and task 2.
  ASSERT_TRUE(editor().Change(1));
  EntryChoice c = editor().Choice();
  EXPECT_EQ(c.events.front().index, 1);
  EXPECT_EQ(c.events[c.eventRow].index, 0x5C);
  ASSERT_GT(c.sourceRow, 0);
  EXPECT_EQ(c.sources[c.sourceRow].index, 6);
  EXPECT_EQ(c.sources[0].text, "Все датчики");
  EXPECT_EQ(c.task, 2);
  // OK without changes keeps the entry.
  editor().ChooseEntry(c.eventRow, c.sourceRow, c.task);
  EXPECT_EQ(editor().table()[1], (BindingEntry{0x5C, 6, 2}));

  // A new binding: nothing preselected, the up-down at 1; leaving without an event adds nothing.
  ASSERT_TRUE(editor().Add());
  c = editor().Choice();
  EXPECT_EQ(c.eventRow, -1);
  EXPECT_EQ(c.sourceRow, -1);
  EXPECT_EQ(c.task, 1);
  editor().ChooseEntry(-1, -1, 3);
  editor().EndEntry();
  EXPECT_EQ(editor().rows().size(), 3u);
  ASSERT_TRUE(editor().Add());
  editor().ChooseEntry(0, -1, 0);  // the first event, any sensor, task 0 (written, then dropped)
  editor().EndEntry();
  ASSERT_EQ(editor().rows().size(), 4u);
  EXPECT_EQ(editor().table()[3], (BindingEntry{static_cast<uint8_t>(c.events[0].index), 254, 0}));
  EXPECT_EQ(editor().selectedRow(), 3);

  // Deleting the last row selects the one before it.
  editor().Delete(3);
  EXPECT_EQ(editor().rows().size(), 3u);
  EXPECT_EQ(editor().selectedRow(), 2);
  editor().Delete(0);
  EXPECT_EQ(editor().table()[0], (BindingEntry{0x5C, 6, 2}));
  EXPECT_EQ(editor().table()[14], (BindingEntry{0xFF, 0xFF, 0xFF}));
}

TEST_F(BindingRig, FifteenBindingsLeaveNoRoomAndDeletingTheOnlyOneEmptiesTheList) {
  std::string full;
  for (int k = 0; k < 15; ++k) full += (k ? " " : "") + std::string("5B FE 01");
  Start(DemoWith(full));
  OpenReady();
  EXPECT_EQ(editor().rows().size(), 15u);
  EXPECT_FALSE(editor().Add());
  for (int k = 0; k < 14; ++k) editor().Delete(0);
  ASSERT_EQ(editor().rows().size(), 1u);
  editor().Delete(0);
  EXPECT_TRUE(editor().rows().empty());
  EXPECT_EQ(editor().selectedRow(), -1);
}

TEST_F(BindingRig, WithoutAGsmModuleTheBindingsAreEditableAtOnceAndTheDialogSaysWhy) {
  Start(R"({"devices": [{"type": "Z90", "address": 5,
            "memory": {"param": {"0": "08", "496": "5B 00 01 FF"}}}]})");
  editor().Open(kZ90);
  EXPECT_TRUE(editor().ready());
  EXPECT_EQ(editor().note(), kNoGsmModule);
  ASSERT_EQ(editor().rows().size(), 1u);
  // A binding to sensor 0 shows it, and the event and source dialog preselects the sensor 0 row, not "Все датчики".
  EXPECT_EQ(editor().rows()[0].event, "СРАБОТАЛА ТРЕВОГА ОТ ОХРАННОГО ДАТЧИКА (  00(0x00) Охранный датчик )");
  EXPECT_EQ(editor().rows()[0].firstText, "");
  ASSERT_TRUE(editor().Change(0));
  const EntryChoice c = editor().Choice();
  EXPECT_EQ(c.sourceRow, 1);
  editor().ChooseEntry(c.eventRow, c.sourceRow, c.task);
  EXPECT_EQ(editor().table()[0].source, 0);
}

TEST_F(BindingRig, AControllerOfflineAtOkWritesNothingAndSaysSo) {
  Start(sim::DemoSceneText());
  OpenReady();
  rig.bus.SetSilentAfter(kZ90, 0);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.session.devices[kZ90].presence == 0; }, 60000));
  EXPECT_FALSE(editor().Ok());
  EXPECT_EQ(editor().note(), kControllerOffline);
  EXPECT_TRUE(rig.session.jobs.Empty());
}

}  // namespace
}  // namespace tvm::gsm

namespace tvm::gsm {
namespace {

TEST_F(BindingRig, ARoundTripShowsExactlyTheChangedBinding) {
  Start(sim::DemoSceneText());
  const ReportContext context{rig.engine,
                              [this](const std::function<bool()>& done, int64_t limitMs) {
                                return rig.RunUntil(done, limitMs);
                              },
                              60000, kZ90, true};
  const auto report = [&] {
    const ReportOutput out = BindingsReport(context, gsm);
    EXPECT_TRUE(out.ok) << out.error;
    return nlohmann::ordered_json::parse(out.text);
  };
  const auto before = report();
  ASSERT_EQ(before["bindings"].size(), 4u);  // the demo's free entry between is not shown
  EXPECT_EQ(before["bindings"][3]["event_text"], "ВЗЛОМ ДВЕРИ");
  const Bytes memoryBefore = z90->memory(Space::kParam);

  OpenReady();
  ASSERT_TRUE(editor().Change(1));
  const EntryChoice c = editor().Choice();
  editor().ChooseEntry(c.eventRow, 0, 3);  // any sensor now, task 3
  editor().EndEntry();
  ASSERT_TRUE(editor().Ok());
  ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 60000));

  auto want = before;
  want["bindings"][1]["source"] = nullptr;
  want["bindings"][1]["task"] = 3;
  want["bindings"][1]["sms_index"] = 2;
  want["bindings"][1]["first_sms_text"] = "Вскрыт тампер";
  EXPECT_EQ(report(), want);
  // The controller's memory: the table now packed, nothing else changed.
  Bytes memoryAfter = z90->memory(Space::kParam);
  const Bytes table(memoryAfter.begin() + kBindingStart, memoryAfter.begin() + kBindingStart + 15);
  EXPECT_EQ(table, (Bytes{0x5B, 0xFE, 1, 0x5C, 0xFE, 3, 0x5F, 0xFE, 3, 0x54, 2, 1, 0xFF, 0xFF,
                          0xFF}));
  std::copy(memoryBefore.begin() + kBindingStart, memoryBefore.begin() + kBindingStart + 45,
            memoryAfter.begin() + kBindingStart);
  EXPECT_EQ(memoryAfter, memoryBefore);
}

}  // namespace
}  // namespace tvm::gsm

namespace tvm::gsm {
namespace {

constexpr uint8_t kModule = 12;

// `show bindings` while the GSM module stops answering as its first SMS texts are read: a
// module that answers again within a while has its texts read anew and the report is the one
// of a quiet bus; one that does not makes the report fail naming it, with no list at all.
TEST_F(BindingRig, ASilentModuleIsReadAgainOrTheReportFails) {
  Start(sim::DemoSceneText());
  struct Case {
    const char* what;
    int64_t silentMs;  // -1: for good
  };
  const ReportContext clean{rig.engine,
                            [this](const std::function<bool()>& done, int64_t limitMs) {
                              return rig.RunUntil(done, limitMs);
                            },
                            60000, kZ90, true};
  const ReportOutput quiet = BindingsReport(clean, gsm);
  ASSERT_TRUE(quiet.ok) << quiet.error;
  for (const Case& k : {Case{"for 20 s", 20000}, Case{"for good", -1}}) {
    bool silenced = false;
    bool wentAbsent = false;
    const ReportContext noisy{
        rig.engine,
        [&](const std::function<bool()>& done, int64_t limitMs) {
          return rig.RunUntil(
              [&] {
                // Silent from the first text read on.
                if (!silenced && rig.engine.QueueHasStep(GsmStep::kBindingTextRead)) {
                  silenced = true;
                  rig.bus.SetSilentAfter(kModule, 0);
                  if (k.silentMs >= 0)
                    rig.scheduler.After(k.silentMs * 1000,
                                        [this] { rig.bus.SetSilentAfter(kModule, -1); });
                }
                wentAbsent = wentAbsent || rig.session.devices[kModule].presence == 0;
                return done();
              },
              limitMs);
        },
        60000, kZ90, true};
    const ReportOutput out = BindingsReport(noisy, gsm);
    ASSERT_TRUE(silenced) << k.what;
    EXPECT_TRUE(wentAbsent) << k.what;
    if (k.silentMs >= 0) {
      EXPECT_TRUE(out.ok) << k.what << ": " << out.error;
      EXPECT_EQ(out.text, quiet.text) << k.what;
      EXPECT_TRUE(out.note.empty()) << k.what;
    } else {
      EXPECT_FALSE(out.ok) << k.what;
      EXPECT_TRUE(out.text.empty()) << k.what;
      EXPECT_EQ(out.error, "GSM модуль по адресу 12 не ответил на чтение текстов SMS задач");
    }
  }
}

// What JSON tells of a first SMS text: "read" with the text (which may be empty), "none" for a
// task without a first SMS, "not_read" without a GSM module to read it from (the report says
// why beside the list).
TEST(BindingsReport, JsonTellsATextNotReadFromNoText) {
  struct Case {
    std::string scene;
    std::vector<std::string> firstSms;
    std::string note;
  };
  // Task 5 of the demo module has no first SMS.
  const Case cases[] = {
      {DemoWith("5B FE 01 5C FE 05 FF"), {"read", "none"}, ""},
      {R"({"devices": [{"type": "Z90", "address": 5,
           "memory": {"param": {"0": "08", "496": "5B FE 01 5C FE 05 FF"}}}]})",
       {"not_read", "not_read"},
       std::string(kNoGsmModule)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.scene.substr(0, 60));
    sim::SimRig fresh;
    const sim::SceneResult scene = sim::ParseScene(k.scene);
    ASSERT_TRUE(scene) << scene.error;
    sim::PopulateBus(*scene.scene, fresh.bus);
    ASSERT_TRUE(fresh.Open().ok);
    ASSERT_TRUE(fresh.RunUntil([&] { return fresh.engine.FirstReadingsDone(); }, 120000));
    GsmModule module{fresh.engine};
    const ReportContext context{fresh.engine,
                                [&](const std::function<bool()>& done, int64_t limitMs) {
                                  return fresh.RunUntil(done, limitMs);
                                },
                                60000, kZ90, true};
    const ReportOutput out = BindingsReport(context, module);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.note, k.note);
    const auto doc = nlohmann::ordered_json::parse(out.text);
    ASSERT_EQ(doc["bindings"].size(), k.firstSms.size());
    for (size_t i = 0; i < k.firstSms.size(); ++i) {
      const auto& entry = doc["bindings"][i];
      EXPECT_EQ(entry["first_sms"], k.firstSms[i]) << i;
      EXPECT_EQ(entry["first_sms_text"].is_string(), k.firstSms[i] == "read") << i;
    }
  }
}

}  // namespace
}  // namespace tvm::gsm
