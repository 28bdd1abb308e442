// The key dialog on the demo bus: every level and limit of the demo table, a key presented by
// the scene while the dialog waits, and the keys of one controller moved to another through a
// key file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "keys/access_keys.h"
#include "keys/key_dialog.h"
#include "sim/models/pc_frames.h"
#include "sim/models/z90_model.h"
#include "sim/scene.h"
#include "testing/sim_rig.h"

namespace tvm {
namespace {

using sim::Space;
namespace fs = std::filesystem;

constexpr int64_t kLimitMs = 30LL * 60 * 1000;

class QuietUi : public KeyDialogUi {
 public:
  bool AskYesNo(std::string_view text, std::string_view, KeyMessageIcon) override {
    questions.emplace_back(text);
    return true;
  }
  void ShowError(std::string_view text) override { errors.emplace_back(text); }
  std::optional<std::string> AskFileName(bool) override { return fileName; }
  void Close() override { closed = true; }
  std::optional<std::string> fileName;
  std::vector<std::string> questions;
  std::vector<std::string> errors;
  bool closed = false;
};

// The demo bus with a second, factory-fresh Z90 at address 6.
std::string DemoWithSecondZ90() {
  nlohmann::json scene = nlohmann::json::parse(sim::DemoSceneText());
  scene["devices"].push_back({{"type", "Z90"}, {"address", 6}});
  return scene.dump();
}

// The virtual bus with the key table object of the connection.
class KeysOnTheBus : public ::testing::Test {
 protected:
  // Presses COM and waits until every device found has been read.
  void Connect() {
    rig.bus.SetRecording(false);
    EXPECT_TRUE(rig.Open().ok);
    EXPECT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, kLimitMs));
  }
  // Runs the bus until `done`, watching a save as the window does after every tick.
  bool Run(const std::function<bool()>& done) {
    return rig.RunUntil(
        [&] {
          keys.Poll();
          return done();
        },
        kLimitMs);
  }

  sim::SimRig rig;
  AccessKeys keys{rig.engine, rig.eventLog};
};

class DemoKeys : public KeysOnTheBus {
 protected:
  DemoKeys() {
    const sim::SceneResult scene = sim::ParseScene(DemoWithSecondZ90());
    EXPECT_TRUE(scene) << scene.error;
    sim::PopulateBus(*scene.scene, rig.bus);
    Connect();
    file = (fs::temp_directory_path() / ("tm_keys_" + std::to_string(getpid()) + ".txt")).string();
    fs::remove(file);
  }
  ~DemoKeys() override { fs::remove(file); }

  sim::Z90Model& Z90(uint8_t address) { return dynamic_cast<sim::Z90Model&>(*rig.bus.Find(address)); }
  std::vector<uint8_t> Ext(uint8_t address, uint32_t first, uint32_t end) {
    const auto& ext = Z90(address).memory(Space::kExt);
    return {ext.begin() + first, ext.begin() + end};
  }

  std::string file;
};

TEST_F(DemoKeys, TableShowsEveryLevelAndBothLimitsAndCapturesTheScenesKey) {
  QuietUi ui;
  KeyDialogModel dialog(keys, ui);
  dialog.Open(5);
  ASSERT_TRUE(Run([&] { return dialog.loaded(); }));
  std::set<std::string> levels;
  bool range = false, limit = false, longOpening = false;
  for (const KeyRow& row : dialog.rows()) {
    levels.insert(row.columns[kColumnLevel]);
    range |= !row.columns[kColumnDateRange].empty();
    limit |= !row.columns[kColumnPasses].empty();
    longOpening |= !row.columns[kColumnLong].empty();
  }
  std::set<std::string> all;
  for (const AccessLevel& l : AccessLevelTexts()) all.insert(std::string(l.text));
  EXPECT_EQ(levels, all);
  EXPECT_TRUE(range && limit && longOpening);

  // The scene presents key 0x55667788 at the entry reader once the dialog waits for keys.
  ASSERT_TRUE(Run([&] { return dialog.rows().size() == 13; }));
  const KeyRow& captured = dialog.rows().back();
  EXPECT_EQ(captured.columns[kColumnKey], "-2005440939(0x88776655)");
  EXPECT_EQ(captured.columns[kColumnLevel], "НОВЫЙ КЛЮЧ");
  EXPECT_EQ(dialog.selected(), 12);
  dialog.Cancel();
  EXPECT_TRUE(ui.closed);
  EXPECT_FALSE(rig.session.linkFlags.Test(LF_KEY_CAPTURE));
}

TEST_F(DemoKeys, KeysMoveToAnotherControllerThroughAKeyFile) {
  QuietUi ui;
  ui.fileName = file;
  {
    KeyDialogModel source(keys, ui);
    source.Open(5);
    ASSERT_TRUE(Run([&] { return source.loaded(); }));
    source.SaveFile();
    source.Cancel();
  }
  ASSERT_TRUE(fs::exists(file));
  {
    KeyDialogModel target(keys, ui);
    target.Open(6);
    ASSERT_TRUE(Run([&] { return target.loaded(); }));
    target.LoadFile();
    EXPECT_EQ(target.rows().size(), 12u);
    EXPECT_EQ(target.totalText(), "12");
    target.Ok();
    ASSERT_TRUE(Run([&] { return ui.closed && keys.state() != AccessKeys::State::kSaving; }));
    EXPECT_EQ(keys.lastOutcome(), KeySaveOutcome::kWritten);
  }
  EXPECT_TRUE(ui.errors.empty());
  const uint32_t end = 3070 + 12 * 12;
  EXPECT_EQ(Ext(6, 10, 13), Ext(5, 10, 13));
  EXPECT_EQ(Ext(6, 32, 228), Ext(5, 32, 228));
  EXPECT_EQ(Ext(6, 3070, end), Ext(5, 3070, end));
}

}  // namespace
}  // namespace tvm

namespace tvm {
namespace {

TEST(KeyDialogScene, EventsHeldForTheKeyDialog) {
  const sim::SceneResult scene = sim::ParseScene(
      R"({"devices": [{"type": "Z90", "address": 5,
           "events": [{"code": 1, "key": "0x01020304", "when": "key_dialog"}]}]})");
  ASSERT_TRUE(scene) << scene.error;
  EXPECT_TRUE(scene.scene->devices[0].events.empty());
  ASSERT_EQ(scene.scene->devices[0].keyDialogEvents.size(), 1u);
  sim::VirtualScheduler scheduler;
  sim::VirtualBus bus(scheduler);
  sim::PopulateBus(*scene.scene, bus);
  auto& z90 = dynamic_cast<sim::Z90Model&>(*bus.Find(5));
  EXPECT_FALSE(z90.EventsWaiting());
  sim::pc::Send(z90, sim::pc::ReadExt(5, 10, 3));  // the table end alone: still held
  EXPECT_FALSE(z90.EventsWaiting());
  sim::pc::Send(z90, sim::pc::ReadExt(5, 32, 49));  // the key groups: the dialog opens
  EXPECT_TRUE(z90.EventsWaiting());
  EXPECT_EQ(z90.heldForKeyDialog(), 0u);

  for (const char* bad :
       {R"({"devices": [{"type": "Z7100", "address": 5, "events": [{"code": 1, "when": "key_dialog"}]}]})",
        R"({"devices": [{"type": "Z90", "address": 5, "events": [{"code": 1, "when": "later"}]}]})"}) {
    const sim::SceneResult refused = sim::ParseScene(bad);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.error.find("devices[0].events[0].when"), std::string::npos) << refused.error;
  }
}

// Two Z90s on the bus, at 5 and 6, each with an entry reader as sensor 0 and keys of its own.
class TwoZ90Keys : public KeysOnTheBus {
 protected:
  static KeyRecordBytes Key(uint32_t sortValue) {
    return {static_cast<uint8_t>(sortValue >> 24), static_cast<uint8_t>(sortValue >> 16),
            static_cast<uint8_t>(sortValue >> 8), static_cast<uint8_t>(sortValue), 0xC1, 0x10,
            0, 0, 0, 0, 0, 0};
  }
  TwoZ90Keys() {
    for (uint8_t address : {uint8_t{5}, uint8_t{6}}) {
      auto model = std::make_unique<sim::Z90Model>(address);
      const uint8_t reader = 1;
      model->Load(Space::kParam, sim::Z90Model::kSensorTypesAt, {&reader, 1});
      z90[address - 5] = model.get();
      rig.bus.Add(std::move(model));
    }
    z90[0]->StoreKeys({Key(0x10000000), Key(0x20000000)});
    z90[1]->StoreKeys({Key(0x30000000), Key(0x40000000)});
    Connect();
  }
  // Key code reads (the first four bytes of a key record) sent to `address`.
  std::vector<uint32_t> KeyCodeReads(uint8_t address) const {
    std::vector<uint32_t> reads;
    for (const auto& f : rig.PcFrames()) {
      if (f.size() < 7 || f[0] != address || f[2] != sim::pc::Code(Cmd::kReadExt) || f[3] != 4)
        continue;
      const uint32_t at = f[4] | f[5] << 8 | f[6] << 16;
      if (at >= 3070) reads.push_back(at);
    }
    return reads;
  }

  std::array<sim::Z90Model*, 2> z90{};
};

TEST_F(TwoZ90Keys, KeysPresentedAtAnotherControllerNeitherAddNorSelectARow) {
  QuietUi ui;
  KeyDialogModel dialog(keys, ui);
  dialog.Open(5);
  ASSERT_TRUE(Run([&] { return dialog.loaded(); }));
  ASSERT_EQ(dialog.rows().size(), 2u);
  rig.bus.SetRecording(true);

  // At the Z90 at 6: a key neither controller knows, a key of the table of 5, and an entry by
  // the first key of 6's own table (a reader event that names its key by number).
  z90[1]->PushEvent(sim::MakeKeyEvent(1, 0x0A0B0C0D, {}));
  z90[1]->PushEvent(sim::MakeKeyEvent(111, 0x20000000, {}));
  z90[1]->PushEvent(sim::MakeEvent(24, 0, 0, {}));
  ASSERT_TRUE(Run([&] { return !z90[1]->EventsWaiting(); }));
  rig.RunForMs(2000);
  EXPECT_EQ(dialog.rows().size(), 2u);
  EXPECT_EQ(dialog.selected(), -1);
  EXPECT_EQ(dialog.totalText(), "2");
  EXPECT_TRUE(KeyCodeReads(6).empty());  // 6's key is not even looked up

  // The same at the Z90 at 5 reaches the dialog: the entry selects the second key, the
  // unknown key is added.
  z90[0]->PushEvent(sim::MakeEvent(24, 0, 1, {}));
  ASSERT_TRUE(Run([&] { return dialog.selected() == 1; }));
  EXPECT_EQ(KeyCodeReads(5), std::vector<uint32_t>{3070 + 12});
  z90[0]->PushEvent(sim::MakeKeyEvent(1, 0x0A0B0C0D, {}));
  ASSERT_TRUE(Run([&] { return dialog.rows().size() == 3; }));
  EXPECT_EQ(dialog.rows()[2].columns[kColumnLevel], "НОВЫЙ КЛЮЧ");
  EXPECT_EQ(dialog.selected(), 2);

  // OK writes the new key into the controller at 5 only.
  dialog.Ok();
  ASSERT_TRUE(Run([&] { return ui.closed && keys.state() != AccessKeys::State::kSaving; }));
  EXPECT_EQ(keys.lastOutcome(), KeySaveOutcome::kWritten);
  EXPECT_EQ(z90[0]->KeyCount(), 3);
  EXPECT_EQ(z90[1]->KeyCount(), 2);
}

}  // namespace
}  // namespace tvm
