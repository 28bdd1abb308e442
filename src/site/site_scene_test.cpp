// The site backup on the demo bus in virtual time: two backups around three edits (a timer, a
// key's level, an SMS text) differ in exactly those, in words and in JSON; a restore of the
// first writes only the chunks that differ (the frames sent say so) and the key record, and a
// backup after it equals the first; a device that stops answering fails the reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "automation/timers.h"
#include "base/windows1251.h"
#include "gsm/gsm_memory.h"
#include "gsm/sms_text.h"
#include "keys/access_keys.h"
#include "link/bus_vocabulary.h"
#include "sim/scene.h"
#include "site/site_diff.h"
#include "site/site_restore.h"
#include "site/site_transfer.h"
#include "testing/sim_rig.h"

namespace tvm::site {
namespace {

using sim::Space;
// Half an hour of the simulator's virtual time (1,800,000 ms), given to each wait in this file.
constexpr int64_t kLimitMs = 30LL * 60 * 1000;
constexpr int kYear = 2026;

class DemoSite : public ::testing::Test {
 protected:
  // The scene is filled in before the port opens, so the engine's first poll already meets the
  // whole bus. The checks are EXPECT because a constructor cannot use the fatal ASSERT macros,
  // which return from the function.
  DemoSite() {
    const sim::SceneResult scene = sim::ParseScene(sim::DemoSceneText());
    EXPECT_TRUE(scene) << scene.error;
    sim::PopulateBus(*scene.scene, rig.bus);
    rig.bus.SetRecording(false);
    EXPECT_TRUE(rig.Open().ok);
    // ReadAll takes its device list from the session, so the first readings must be over before a
    // test body runs.
    EXPECT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, kLimitMs));
  }

  // Runs one complete reading and returns only the devices; program, time, port and note stay
  // empty. A failed reading is recorded as a test failure, yet what was read is still returned.
  SiteSnapshot ReadAll() {
    SiteReader reader(rig.engine, keys);
    reader.Start(BackedUpDevices(rig.session));
    EXPECT_TRUE(rig.RunUntil(
        [&] {
          reader.Poll();
          return reader.done();
        },
        kLimitMs));
    EXPECT_TRUE(reader.ok()) << reader.error();
    SiteSnapshot s;
    s.devices = reader.devices();
    return s;
  }

  // The three edits, made in the devices' memory as another program would make them.
  void Edit() {
    // Address 5 is the Z90. Timer 2 takes the three bytes 203..205 of its ParamMemory, the range
    // the restore test later looks for in the plan.
    sim::SimDevice& z90 = *rig.bus.Find(5);
    // Timer 2: 31.12.2026 22:00.
    TimerValue::Date(31, 12, 6, 22, 0).ToBytes(z90.memory(Space::kParam).data() + 203);
    // The first key of the table that is not "Генеральный" becomes one.
    auto& ext = z90.memory(Space::kExt);
    // The key table's end is a 24-bit little-endian address in ExtMemory 10..12: bytes 0x16, 0x0C,
    // 0x00 give 0x0C16 = 3094, so the 12-byte records at 3070 and 3082 are in use.
    const uint32_t end = ext[10] | ext[11] << 8 | ext[12] << 16;
    for (uint32_t p = 3070; p < end; p += 12) {
      // Byte 4 of a record holds the access level. A record whose masked bits are all zero is
      // passed over, and the loop stops after the first change so that exactly one key differs.
      if (ext[p + 4] != kGeneralAccess && (ext[p + 4] & kGroupNumberMask) != 0) {
        ext[p + 4] = kGeneralAccess;
        // Kept in the form the difference prints, so that a test can look for this very key; it
        // stays empty when no record qualified.
        editedKey = KeyCodeText(KeyDisplayValue(&ext[p]));
        break;
      }
    }
    // SMS text 3.
    sim::SimDevice& gsm = *rig.bus.Find(12);
    // The literal is UTF-8 in the source, while the record is encoded from Windows-1251, hence the
    // conversion first.
    const gsm::SmsTextRecord record = gsm::EncodeSmsText(*Utf8ToWindows1251("Охрана: пожар!"));
    std::copy(record.begin(), record.end(), gsm.memory(Space::kExt).begin() + gsm::TextAt(3));
  }

  // Must stay declared before `keys`, which is built from its engine and event log: members are
  // constructed in this order and destroyed in reverse.
  sim::SimRig rig;
  AccessKeys keys{rig.engine, rig.eventLog};
  std::string editedKey;
};

TEST_F(DemoSite, TwoBackupsAroundEditsDifferInExactlyThoseEdits) {
  const SiteSnapshot before = ReadAll();
  ASSERT_EQ(before.devices.size(), 5u);
  // Two readings with nothing changed between them must give no difference; otherwise the three
  // lines expected below could not be put down to Edit.
  EXPECT_TRUE(DiffSnapshots(before, ReadAll(), kYear).empty());
  Edit();
  ASSERT_FALSE(editedKey.empty());
  const SiteSnapshot after = ReadAll();
  const SiteDiff diff = DiffSnapshots(before, after, kYear);
  const std::string text = DiffText(diff);
  std::vector<std::string> lines;
  // Splits the text at its newlines: for "a\nb\n" `at` goes 0, 2, 4 and stops at the size. Each
  // line, the last one included, must end in a newline, since npos + 1 would wrap `at` back to 0.
  for (size_t at = 0, next; at < text.size(); at = next + 1) {
    next = text.find('\n', at);
    lines.push_back(text.substr(at, next - at));
  }
  ASSERT_EQ(lines.size(), 3u) << text;
  // The order is by device address, and within the Z90 the timer comes before the key.
  EXPECT_TRUE(lines[0].starts_with("05(0x05) Контроллер Z90: Таймер2: ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" → 31.12.2026 22:00")) << lines[0];
  EXPECT_TRUE(
      lines[1].starts_with("05(0x05) Контроллер Z90: ключ " + editedKey + ": уровень доступа «"))
      << lines[1];
  EXPECT_TRUE(lines[1].ends_with("» → «Генеральный»")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("12(0x0C) GSM модуль: текст SMS 3: «")) << lines[2];
  EXPECT_TRUE(lines[2].ends_with("» → «Охрана: пожар!»")) << lines[2];

  const nlohmann::ordered_json json = DiffJson(diff);
  ASSERT_EQ(json.size(), 3u) << json.dump(2);
  EXPECT_EQ(json[0]["area"], "Таймеры");
  EXPECT_EQ(json[0]["item"], "Таймер2");
  EXPECT_EQ(json[0]["new"], "31.12.2026 22:00");
  EXPECT_EQ(json[1]["area"], "Ключи");
  EXPECT_EQ(json[1]["field"], "уровень доступа");
  EXPECT_EQ(json[1]["new"], "Генеральный");
  EXPECT_EQ(json[2]["device"], "12(0x0C) GSM модуль");
  // The old text belongs to the demo scene, so only its being a string is checked.
  EXPECT_TRUE(json[2]["old"].is_string());
  EXPECT_EQ(json[2]["new"], "Охрана: пожар!");
}

TEST_F(DemoSite, RestoreWritesOnlyTheDifferingChunksAndLeavesTheBackupsEqual) {
  // The frames expected are the same in both modes, because the writer asks for verification of
  // its chunks itself. The first pass ends with the bus restored, so the second Edit finds the
  // same key to change.
  for (const bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "verified" : "not verified");
    rig.engine.SetVerify(verify);
    const SiteSnapshot before = ReadAll();
    Edit();
    const SiteSnapshot edited = ReadAll();
    // Recording starts only after both readings, and the wire is cleared, so the frames examined
    // below are those of the restore alone.
    rig.bus.SetRecording(true);
    rig.bus.ClearWire();
    std::set<std::pair<int, int32_t>> planned;  // (address, first byte) of each chunk written
    // One writer serves the devices in turn; each Start resets its state, and it is called only
    // after the previous run is done.
    SiteWriter writer(rig.engine, keys);
    for (const SiteDevice& live : edited.devices) {
      const RestorePlan plan =
          PlanRestore(*before.Find(live.address), live, rig.session.gsmModuleAddress);
      if (live.type == kTypeZ90) {
        // One chunk must cover bytes 203..205: ends are exclusive, so `end` has to be above 205.
        // The changed key is not a chunk but shows as the `keys` flag.
        ASSERT_EQ(plan.chunks.size(), 1u);
        EXPECT_EQ(plan.chunks[0].kind, Cmd::kWriteParam);
        EXPECT_LE(plan.chunks[0].start, 203);
        EXPECT_GT(plan.chunks[0].end, 205);
        EXPECT_TRUE(plan.keys);
      } else if (live.type == kTypeGsm) {
        ASSERT_FALSE(plan.chunks.empty());
        // A chunk may be wider than the text, so the check is for overlap with text 3: it starts
        // before text 4 and ends after the beginning of text 3.
        for (const WriteChunk& c : plan.chunks) {
          EXPECT_EQ(c.kind, Cmd::kWriteExt);
          EXPECT_LT(c.start, gsm::TextAt(4));
          EXPECT_GT(c.end, gsm::TextAt(3));
        }
      } else {
        // The three devices that Edit leaves alone must get an empty plan, and nothing is started
        // for them.
        EXPECT_TRUE(plan.chunks.empty()) << int(live.address);
        continue;
      }
      for (const WriteChunk& c : plan.chunks) planned.insert({live.address, c.start});
      writer.Start(plan);
      ASSERT_TRUE(rig.RunUntil(
          [&] {
            writer.Poll();
            return writer.done();
          },
          kLimitMs));
      ASSERT_TRUE(writer.ok()) << writer.error();
    }
    // The memory writes sent are exactly the planned chunks; the Z90's ExtMemory writes are its
    // key table's (the one record changed), nothing else.
    std::set<std::pair<int, int32_t>> sent;
    int keyWrites = 0;
    for (const std::vector<uint8_t>& f : rig.PcFrames()) {
      if (f.size() < 5) continue;
      // In a frame, byte 0 is the device address, byte 2 the command, and the memory address
      // follows. The Z90's ParamMemory has 1024 bytes and so needs two address bytes: 0xCB, 0x00
      // is 203. Other devices use one.
      if (f[2] == CommandCode(Cmd::kWriteParam))
        sent.insert({f[0], f[0] == 5 ? f[3] | f[4] << 8 : f[3]});
      if (f[2] == CommandCode(Cmd::kWriteExt)) {
        const int32_t at = f[3] | f[4] << 8 | f[5] << 16;
        // Key writes go out through AccessKeys and are not among the plan's chunks, so they are
        // counted apart and only checked to lie at or above the table's start, 3070.
        if (f[0] == 5) {
          EXPECT_GE(at, 3070) << "a key write below the table";
          ++keyWrites;
        } else {
          sent.insert({f[0], at});
        }
      }
    }
    // Both sides are sets, so a chunk sent twice counts once; what is compared is which places
    // were written, not how often.
    EXPECT_EQ(sent, planned);
    EXPECT_EQ(keyWrites, 1);
    rig.bus.SetRecording(false);
    const SiteDiff left = DiffSnapshots(before, ReadAll(), kYear);
    EXPECT_TRUE(left.empty()) << DiffText(left);
  }
}

// The silence begins after Start has queued the first device's jobs. The reading must still come
// to an end by itself, well before the time limit, with an error that carries the module's label.
TEST_F(DemoSite, ADeviceThatStopsAnsweringFailsTheReadingNamingIt) {
  SiteReader reader(rig.engine, keys);
  reader.Start(BackedUpDevices(rig.session));
  rig.bus.SetSilentAfter(12, 5);
  ASSERT_TRUE(rig.RunUntil(
      [&] {
        reader.Poll();
        return reader.done();
      },
      kLimitMs));
  EXPECT_FALSE(reader.ok());
  EXPECT_NE(reader.error().find("12(0x0C) GSM модуль"), std::string::npos) << reader.error();
}

TEST_F(DemoSite, ARestoreCutShortNamesTheDeviceAndTheRangesPartlyWritten) {
  const SiteSnapshot before = ReadAll();
  // Every SMS text of the module differs from the backup: many chunks to write.
  sim::SimDevice& gsm = *rig.bus.Find(12);
  // XOR with a non-zero value changes the byte whatever it held, so each text is sure to differ
  // from the backup.
  for (int i = 0; i < gsm::kTextCount; ++i) gsm.memory(Space::kExt)[gsm::TextAt(i) + 5] ^= 0x5A;
  const SiteSnapshot edited = ReadAll();
  const RestorePlan plan =
      PlanRestore(*before.Find(12), *edited.Find(12), rig.session.gsmModuleAddress);
  // Enough chunks are needed for the module to fall silent midway, with some confirmed and some
  // still open.
  ASSERT_GT(plan.chunks.size(), 4u);
  SiteWriter writer(rig.engine, keys);
  writer.Start(plan);
  rig.bus.SetSilentAfter(12, 3);
  ASSERT_TRUE(rig.RunUntil(
      [&] {
        writer.Poll();
        return writer.done();
      },
      kLimitMs));
  EXPECT_FALSE(writer.ok());
  EXPECT_TRUE(writer.error().starts_with("12(0x0C) GSM модуль: ")) << writer.error();
  // Holds the chunk under way and those never sent alike: the writer cannot tell how far an
  // unacknowledged one got.
  const std::vector<WriteChunk> partly = writer.Unconfirmed();
  EXPECT_FALSE(partly.empty());
  EXPECT_LT(partly.size(), plan.chunks.size());  // the first ones were acknowledged
  EXPECT_TRUE(ChunkRangesText(kTypeGsm, partly).starts_with("ExtMemory "))
      << ChunkRangesText(kTypeGsm, partly);
}

}  // namespace
}  // namespace tvm::site
