// `show gsm` on the demo module, and the round trip: edits made through the dialogs' models and
// written with OK show up in a fresh report exactly, and nothing else in the module changes.
#include "gsm/gsm_report.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "gsm/device_text.h"
#include "sim/scene.h"
#include "testing/sim_rig.h"

namespace tvm::gsm {
namespace {

using Bytes = std::vector<uint8_t>;
using json = nlohmann::ordered_json;
using sim::Space;

// The demo scene must place the module at this address, since the fixture looks the simulated
// device up by it and the report, the dialogs and the silencing all address it.
constexpr uint8_t kGsm = 12;

// Each test gets its own bus filled from the demo scene and an engine that has finished its first
// readings, so edits made in one test can't reach another.
class GsmReportRig : public ::testing::Test {
 protected:
  GsmReportRig() {
    const sim::SceneResult scene = sim::ParseScene(sim::DemoSceneText());
    EXPECT_TRUE(scene);
    sim::PopulateBus(*scene.scene, rig.bus);
    EXPECT_TRUE(rig.Open().ok);
    EXPECT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 120000));
    module = rig.bus.Find(kGsm);
  }
  ReportContext Context(bool asJson) {
    // The report waits through this callback, which runs the rig until done returns true or the
    // limit passes. It captures the fixture, so a context must not outlive the test that made it.
    return ReportContext{rig.engine,
                         [this](const std::function<bool()>& done, int64_t limitMs) {
                           return rig.RunUntil(done, limitMs);
                         },
                         60000, kGsm, asJson};
  }
  // A failed report is noted with EXPECT because the ASSERT macros need a function that returns
  // void.
  json Report() {
    const ReportOutput out = GsmReport(Context(true), gsm);
    EXPECT_TRUE(out.ok) << out.error;
    return json::parse(out.text);
  }
  // Runs the rig until the job queue is empty, so that writes queued by an OK have left it before
  // memory is compared.
  void Settle() {
    ASSERT_TRUE(rig.RunUntil([&] { return rig.session.jobs.Empty(); }, 60000));
  }

  sim::SimRig rig;
  // Declared after rig because it is built from rig.engine: members are constructed in this order
  // and destroyed in reverse.
  GsmModule gsm{rig.engine};
  sim::SimDevice* module = nullptr;
};

TEST_F(GsmReportRig, TheDemoModuleAsJson) {
  const json r = Report();
  EXPECT_EQ(r["address"], kGsm);
  EXPECT_EQ(r["sms_center"], "+79161234567");
  EXPECT_EQ(r["check_interval"], 0);
  EXPECT_EQ(r["phone_book"].size(), 3u);
  // ordered_json keeps objects as sequences, so equality also depends on key order and these
  // literals must list the keys as the report does.
  EXPECT_EQ(r["phone_book"][2], (json{{"index", 2}, {"number", "+74957778899"}}));
  ASSERT_EQ(r["texts"].size(), 4u);
  EXPECT_EQ(r["texts"][1], (json{{"index", 1}, {"text", "Fire alarm, building 2"},
                                 {"form", "latin"}}));
  EXPECT_EQ(r["texts"][0]["form"], "ucs2");
  ASSERT_EQ(r["tasks"].size(), 4u);
  const json& t2 = r["tasks"][2];
  EXPECT_EQ(t2["index"], 2);
  // The id of a task with pairs is its index plus one, so index 2 carries id 3; the label happens
  // to be 3 as well.
  EXPECT_EQ(t2["id"], 3);
  EXPECT_EQ(t2["label"], 3);
  EXPECT_EQ(t2["purpose_text"], "СРАБОТАЛА ТРЕВОГА ОТ ПОЖАРНОГО ДАТЧИКА(ПОЖАР)");
  ASSERT_EQ(t2["pairs"].size(), 3u);
  EXPECT_EQ(t2["pairs"][0], (json{{"phone", "+79031112233"}, {"text", "Fire alarm, building 2"}}));
  // The braces around the two numbers make a JSON array, because nlohmann builds an object only
  // when every element is itself a pair starting with a string.
  EXPECT_EQ(r["white_list"], (json{{"enabled", true},
                                   {"numbers", {"+79031112233", "+79264445566"}}}));
}

TEST_F(GsmReportRig, ARoundTripChangesExactlyTheEditedFields) {
  const json before = Report();
  // Copied before any edit, as the baseline for the byte comparison at the end.
  const Bytes memoryBefore = module->memory(Space::kExt);

  // The dialogs: the task list opens, task 1 is edited in the task editor (its second pair
  // deleted, a label), and in the phone and text choice text 3 and phone 1 are changed; then OK
  // of the task list.
  TaskList& tasks = gsm.tasks();
  ASSERT_TRUE(tasks.Open(kGsm));
  // Open only starts the load, so the rig has to run until the list is enabled before a task can
  // be edited.
  ASSERT_TRUE(rig.RunUntil([&] { return tasks.listEnabled(); }, 60000));
  ASSERT_TRUE(tasks.BeginEdit(1));
  PairEditor& pairs = gsm.pairs();
  pairs.Open();
  ASSERT_TRUE(pairs.ready());
  pairs.Delete(1);
  ASSERT_TRUE(pairs.Change(0));
  PhoneTextPicker& picker = gsm.picker();
  picker.Open();
  ASSERT_TRUE(rig.RunUntil([&] { return !picker.loading(); }, 60000));
  TextEditor text(TextEditor::Mode::kText, gsm.state().cache.Decoded(3));
  ASSERT_EQ(text.Accept("Связь есть"), std::nullopt);
  picker.StoreText(3, text.result(), false);
  TextEditor phone(TextEditor::Mode::kPhone, "+79264445566");
  ASSERT_EQ(phone.Accept("+79267770000"), std::nullopt);
  picker.StorePhone(1, phone.result());
  // With -1 for both choices pair 0 keeps its text and phone: the bytes checked at the end still
  // hold index 0 for each.
  picker.Ok(-1, -1);
  pairs.EndPick();
  pairs.Ok("7");
  tasks.EndEdit();
  const TaskListOk ok = tasks.Ok("+79161234567", "0", "12");
  // Only task 1 is listed, although changed text 3 and phone 1 may be used elsewhere: tasks hold
  // indexes, and those stay the same.
  EXPECT_EQ(ok.tasks, std::vector<int>{1});
  EXPECT_TRUE(ok.labels);
  // The center, interval and address given to Ok equal the module's present values, so none of
  // them counts as a change.
  EXPECT_FALSE(ok.smsCenter || ok.interval || ok.address);
  Settle();

  json want = before;
  want["phone_book"][1]["number"] = "+79267770000";
  want["texts"][3]["text"] = "Связь есть";
  json& t1 = want["tasks"][1];
  t1["label"] = 7;
  t1["pairs"].erase(1);
  // The report resolves indexes to numbers and texts, so one changed phone or text slot shows up
  // in every pair that points to it.
  for (json& task : want["tasks"])
    for (json& pair : task["pairs"]) {
      if (pair["phone"] == "+79264445566") pair["phone"] = "+79267770000";
      if (pair["text"] == "Связь в норме") pair["text"] = "Связь есть";
    }
  EXPECT_EQ(Report(), want);

  // The module's memory outside the edited fields is as it was.
  Bytes memoryAfter = module->memory(Space::kExt);
  // Offset and length of each field the dialogs were meant to write: one phone number, one text
  // record, one whole task and one label byte.
  const std::pair<int, int> edited[] = {{PhoneAt(1), kNumberFieldSize},
                                        {TextAt(3), kTextRecordSize},
                                        {TaskAt(1), kTaskSize},
                                        {LabelAt(1), 1}};
  // Each range must first differ, which proves the write arrived. Its old bytes are then put back,
  // so the full comparison below fails on a change anywhere else.
  for (auto [at, n] : edited) {
    EXPECT_NE(Bytes(memoryAfter.begin() + at, memoryAfter.begin() + at + n),
              Bytes(memoryBefore.begin() + at, memoryBefore.begin() + at + n))
        << at;
    std::copy(memoryBefore.begin() + at, memoryBefore.begin() + at + n, memoryAfter.begin() + at);
  }
  EXPECT_EQ(memoryAfter, memoryBefore);
  const Bytes task1 = module->Read(Space::kExt, TaskAt(1), kTaskSize);
  // Id 2 is index 1 plus one, then reserved 0, text index 0 with seven free slots, and phone index
  // 0 with seven free slots.
  EXPECT_EQ(task1, (Bytes{2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(GsmReportRig, TheReportAsTextAndAModuleThatDoesNotAnswer) {
  const ReportOutput text = GsmReport(Context(false), gsm);
  ASSERT_TRUE(text.ok);
  EXPECT_NE(text.text.find("  2 Метка 3, СРАБОТАЛА ТРЕВОГА ОТ ПОЖАРНОГО ДАТЧИКА(ПОЖАР)\n"
                           "    +79031112233 -> Fire alarm, building 2\n"),
            std::string::npos)
      << text.text;
  EXPECT_NE(text.text.find("  1 [latin] Fire alarm, building 2\n"), std::string::npos);
  // The same gsm has just reported successfully, so this also shows that a module falling silent
  // gives an error instead of the values read earlier.
  rig.bus.SetSilentAfter(kGsm, 3);
  const ReportOutput silent = GsmReport(Context(true), gsm);
  EXPECT_FALSE(silent.ok);
  EXPECT_EQ(silent.error, "GSM модуль не ответил на чтение");
}

}  // namespace
}  // namespace tvm::gsm
