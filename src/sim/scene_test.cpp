// Scene files: parsing good and bad scenes, populating a bus, the built-in demo scene.
#include "sim/scene.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/engine.h"
#include "sim/models/pc_frames.h"
#include "sim/models/z90_model.h"
#include "sim/models/zone_controller_model.h"
#include "testing/message_language.h"
#include "testing/sim_rig.h"

namespace tvm::sim {
namespace {

using pc::Bytes;

// A failed parse is recorded as a test failure with the parser's own message, and the caller goes
// on with an empty scene. Tests that then index `devices` must check its size with ASSERT first.
Scene MustParse(const std::string& text) {
  SceneResult r = ParseScene(text);
  EXPECT_TRUE(r) << r.error;
  return r ? *r.scene : Scene{};
}

TEST(Scene, GoodSceneGivesDevicesMemoryEventsAndConditions) {
  // The text gives bytes in both accepted forms, one string ("0") and a list of strings ("63"),
  // and events in both forms, one with source and time and one with a key code.
  const Scene s = MustParse(R"({
    "bus": {"echo": true, "latency_ms": 2.5, "loss": 0.1, "damage": 0.05, "seed": 7},
    "devices": [
      {"type": "Z90", "address": 5, "status": 3, "silent_after": 10,
       "memory": {"param": {"0": "08 00 00 0E", "63": ["01 00", "00 00"]},
                  "state": {"128": "10"}},
       "events": [{"code": 91, "source": 3, "time": "31.12.26 10:02:40"},
                  {"code": 1, "key": "0x11223344"}]},
      {"type": "PU70", "address": 255, "log_commands": false, "description": "console"}
    ]})");
  EXPECT_TRUE(s.bus.echo);
  // Milliseconds with a fraction become whole microseconds: 2.5 * 1000 = 2500.
  EXPECT_EQ(s.bus.latencyUs, 2500);
  EXPECT_DOUBLE_EQ(s.bus.lossRate, 0.1);
  EXPECT_DOUBLE_EQ(s.bus.damageRate, 0.05);
  EXPECT_EQ(s.bus.seed, 7u);
  ASSERT_EQ(s.devices.size(), 2u);
  const SceneDevice& z = s.devices[0];
  // The type name is turned into the number the device carries on the bus: Z90 gives 4, and PU70
  // below gives 16.
  EXPECT_EQ(z.type, 4);
  EXPECT_EQ(z.address, 5);
  EXPECT_EQ(z.status, 3);
  EXPECT_EQ(z.silentAfter, 10);
  // One entry for each address key. The state block comes first although the text names param
  // first, so index 1 is param 0 and index 2 is param 63.
  ASSERT_EQ(z.memory.size(), 3u);
  EXPECT_EQ(z.memory[1].space, Space::kParam);
  EXPECT_EQ(z.memory[2].first, 63u);
  // The two strings "01 00" and "00 00" are joined into one block of four bytes, not stored as two
  // blocks.
  EXPECT_EQ(z.memory[2].bytes, (Bytes{1, 0, 0, 0}));
  ASSERT_EQ(z.events.size(), 2u);
  // The text gives day, month, year, while DeviceTime takes year, month, day: "31.12.26" becomes
  // 26, 12, 31. The number left out of the scene is 0.
  EXPECT_EQ(z.events[0], MakeEvent(91, 3, 0, DeviceTime{26, 12, 31, 10, 2, 40, 0}));
  // Byte 7 of a record is the event code. In a key event byte 0 holds the most significant byte of
  // the key, 0x11 of 0x11223344.
  EXPECT_EQ(z.events[1][7], 1);
  EXPECT_EQ(z.events[1][0], 0x11);
  EXPECT_EQ(s.devices[1].type, 16);
  // A key left out keeps the struct's default, here -1, so the device never falls silent.
  EXPECT_EQ(s.devices[1].silentAfter, -1);
  EXPECT_FALSE(s.devices[1].logCommands);

  VirtualScheduler scheduler;
  VirtualBus bus(scheduler);
  PopulateBus(s, bus);
  EXPECT_TRUE(bus.conditions().echo);
  ASSERT_EQ(bus.device_count(), 2u);
  // The cast checks more than presence: PopulateBus must have built the Z90 class for type 4, not
  // just some device at address 5.
  auto* z90 = dynamic_cast<Z90Model*>(bus.Find(5));
  ASSERT_NE(z90, nullptr);
  // The scene loads four bytes at 0, so the fifth byte read shows that loading stops at the end of
  // the block.
  EXPECT_EQ(z90->Read(Space::kParam, 0, 5), (Bytes{8, 0, 0, 14, 0}));  // the rest: factory
  EXPECT_EQ(z90->ArmState(), 1u);
  // This is the byte the scene put at state address 128, seen through the model's own accessor.
  EXPECT_EQ(z90->LiveState(0), 0x10);
  EXPECT_EQ(z90->StatusByte(), 3);
  // Two events of 8 bytes each wait, so the write pointer is 16 ahead of the read pointer.
  EXPECT_EQ(z90->EventWritePointer() - z90->EventReadPointer(), 16u);
  // The scene says nothing about address 200, so the factory value must survive the loading of the
  // blocks around it.
  EXPECT_EQ(z90->memory(Space::kParam)[200], 0xFF);
  auto* pu = dynamic_cast<SimModel*>(bus.Find(255));
  ASSERT_NE(pu, nullptr);
  EXPECT_FALSE(pu->log_commands());
}

TEST(Scene, DeviceFallsSilentAfterItsFrames) {
  VirtualScheduler scheduler;
  VirtualBus bus(scheduler);
  PopulateBus(MustParse(R"({"devices": [{"type": "Z7100", "address": 9, "silent_after": 2}]})"),
              bus);
  int replies = 0;
  // Only bytes are counted. A poll answer is the status byte twice, so each answered poll adds 2.
  bus.Connect([&](const uint8_t*, size_t n) { replies += static_cast<int>(n); });
  // A poll frame is address, length 2, command 1 and the XOR of the three. Since 2 ^ 1 = 3, the
  // checksum is 9 ^ 3 = 10.
  const uint8_t poll[] = {9, 2, 1, 9 ^ 3};
  // With "silent_after" 2, polls 1 and 2 are answered and polls 3 and 4 get nothing, which shows
  // that the silence lasts.
  for (int i = 0; i < 4; ++i) {
    bus.SendFromPc(poll, sizeof poll);
    // Virtual time must pass for a reply to arrive; SendFromPc alone does not wait for it.
    scheduler.RunFor(200000);
  }
  EXPECT_EQ(replies, 4);  // two polls answered with two bytes each
}

// A device's own "loss" and "damage" apply to its replies alone, in place of the bus's.
TEST(Scene, DeviceLossAndDamageApplyToThatDevicesRepliesOnly) {
  // The three devices cover the cases: 9 has both rates of its own, 10 has only a loss of 0, and
  // 11 has none and falls back to the bus's 0.5.
  const Scene scene = MustParse(R"({"bus": {"loss": 0.5, "seed": 3}, "devices": [
      {"type": "Z7100", "address": 9, "loss": 0.05, "damage": 0.02},
      {"type": "Z7100", "address": 10, "loss": 0},
      {"type": "Z7100", "address": 11}]})");
  ASSERT_EQ(scene.devices.size(), 3u);
  EXPECT_DOUBLE_EQ(scene.devices[0].lossRate, 0.05);
  EXPECT_DOUBLE_EQ(scene.devices[0].damageRate, 0.02);
  // An explicit 0 is a real rate and must stay apart from "not given", which is negative.
  // Otherwise this device would lose half its bytes like the bus.
  EXPECT_DOUBLE_EQ(scene.devices[1].lossRate, 0.0);
  EXPECT_LT(scene.devices[1].damageRate, 0.0);  // the bus's
  EXPECT_LT(scene.devices[2].lossRate, 0.0);
  VirtualScheduler scheduler;
  VirtualBus bus(scheduler);
  PopulateBus(scene, bus);
  constexpr int kPolls = 2000;
  int lost[3] = {}, damagedPairs[3] = {};
  // Poll answers are one status byte twice: count the bytes heard and the damaged pairs.
  for (const uint8_t address : {9, 10, 11}) {
    // The callback holds `heard` by reference, so the scheduler must not run once this pass is
    // over. The next address connects its own callback before time moves again.
    std::vector<uint8_t> heard;
    bus.Connect([&](const uint8_t* d, size_t n) { heard.insert(heard.end(), d, d + n); });
    const uint8_t poll[] = {address, 2, 1, static_cast<uint8_t>(address ^ 3)};
    int damaged = 0;
    for (int i = 0; i < kPolls; ++i) {
      // Each poll is judged alone, so the bytes of the one before must be gone before the next
      // frame is sent.
      heard.clear();
      bus.SendFromPc(poll, sizeof poll);
      scheduler.RunFor(50000);
      // Damage can only be seen by comparing the two copies, so a pair counts only when both bytes
      // arrived; a shorter reply counts as loss alone.
      if (heard.size() == 2 && heard[0] != heard[1]) ++damaged;
      // Whatever is short of two bytes was lost. The addresses 9, 10 and 11 map to the indexes 0,
      // 1 and 2.
      lost[address - 9] += 2 - static_cast<int>(heard.size());
    }
    damagedPairs[address - 9] = damaged;
  }
  // 2000 polls bring 4000 reply bytes, so about 200 should be lost; the tolerance of 0.012 allows
  // 48 either way.
  EXPECT_NEAR(lost[0] / (2.0 * kPolls), 0.05, 0.012);
  // Either of two bytes may be damaged (2 * 0.02) and both must arrive (0.95 * 0.95), which gives
  // 0.0361, or about 72 of 2000 polls. The rare case of both being damaged is left out, well
  // within the tolerance.
  EXPECT_NEAR(damagedPairs[0] / static_cast<double>(kPolls), 2 * 0.02 * 0.95 * 0.95, 0.012);
  EXPECT_EQ(lost[1], 0);
  EXPECT_EQ(damagedPairs[1], 0);
  // Device 11 follows the bus: about 2000 of its 4000 bytes are lost, give or take 120.
  EXPECT_NEAR(lost[2] / (2.0 * kPolls), 0.5, 0.03);
}

// Activity: each event again every period from its start on, stamped with the device clock,
// which keeps running from wherever it was set.
// The records between a controller's read and write pointers (no wrap).
std::vector<EventBytes> WaitingEvents(const SimModel& model) {
  std::vector<EventBytes> events;
  // The pointers are addresses in the ext space and a record takes 8 bytes. Equal pointers mean
  // that nothing waits, and the result is empty.
  for (uint32_t at = model.EventReadPointer(); at < model.EventWritePointer(); at += 8) {
    // Read copies the memory directly instead of sending a command as the PC would, so looking at
    // the events does not consume them and a test may call this repeatedly.
    const std::vector<uint8_t> b = model.Read(Space::kExt, at, 8);
    EventBytes e;
    std::copy(b.begin(), b.end(), e.begin());
    events.push_back(e);
  }
  return events;
}

TEST(Scene, ActivityRecordsItsEventsEveryPeriodWithTheRunningClock) {
  VirtualScheduler scheduler;
  VirtualBus bus(scheduler);
  // The clock bytes at reg 0 run from seconds up, two decimal digits to a byte: 50 59 23 is
  // 23:59:50, and 31 12 26 is the date, so the year turns 10 s into the run. The key event has no
  // "start" and first comes after one full period, at 100 s.
  PopulateBus(MustParse(R"({"devices": [{"type": "Z90", "address": 5,
      "memory": {"reg": {"0": "50 59 23 04 31 12 26"}},
      "activity": [{"code": 130, "source": 2, "period": 40, "start": 15},
                   {"code": 1, "key": "0x0A0B0C0D", "period": 100}]}]})"),
              bus);
  auto& z90 = dynamic_cast<SimModel&>(bus.device(0));
  // Stops 0.1 s before the first event is due at 15 s, so an event recorded at once or too early
  // would show.
  scheduler.RunFor(14'900'000);
  EXPECT_EQ(WaitingEvents(z90).size(), 0u);
  scheduler.RunFor(200'000);  // 15.1 s
  ASSERT_EQ(WaitingEvents(z90).size(), 1u);
  // RunUntil takes a point in time, not a span: 205 s lies past the key at 200 s and before the
  // next door event at 215 s. Five door events and two key events make seven.
  scheduler.RunUntil(205'000'000);  // 15, 55, 95, 135, 175 s; the key at 100 and 200 s
  const std::vector<EventBytes> events = WaitingEvents(z90);
  ASSERT_EQ(events.size(), 7u);
  std::vector<int> codes;
  for (const EventBytes& e : events) codes.push_back(e[7]);
  // In order of time: 15, 55, 95, then the key at 100, then 135, 175, and the key at 200.
  EXPECT_EQ(codes, (std::vector<int>{130, 130, 130, 1, 130, 130, 1}));
  // The first door event at 23:59:50 + 15 s: the next day, 01.01.27 00:00:05.
  const EventBytes& first = events[0];
  // Byte 2 carries the source given in the scene.
  EXPECT_EQ(first[2], 2);
  EXPECT_EQ(first[3], 0x71);  // year digit 7, January
  EXPECT_EQ(first[4] >> 3, 1);
  // The upper five bits of byte 4 are the day of the month.
  EXPECT_EQ(first[6], 5);
  const EventBytes& key = events[3];
  // The first three key bytes lie at 0 to 2 and the last at 6, where the door event above holds
  // its seconds. A reader must therefore know the code before it takes byte 6 as time.
  EXPECT_EQ((std::array<uint8_t, 4>{key[0], key[1], key[2], key[6]}),
            (std::array<uint8_t, 4>{0x0A, 0x0B, 0x0C, 0x0D}));
}

// A device that stores one byte of a write wrong: every bus write covering that address stores
// it changed and is acknowledged as always; writes beside it, loads and the other spaces are
// stored as sent. A GSM module's two views of its memory keep the wrong byte alike.
TEST(Scene, CorruptWriteStoresOneByteWrongAndAcknowledgesAsAlways) {
  VirtualScheduler scheduler;
  VirtualBus bus(scheduler);
  // The Z90 gives no "xor" and gets the default of 1, which flips the lowest bit; the GSM module
  // asks for 128, the highest.
  PopulateBus(MustParse(R"({"devices": [
      {"type": "Z90", "address": 5, "corrupt_write": {"space": "param", "address": 300},
       "memory": {"param": {"300": "AA"}}},
      {"type": "GSM", "address": 12, "corrupt_write": {"space": "param", "address": 7, "xor": 128}}]})"),
              bus);
  auto* z90 = dynamic_cast<SimModel*>(bus.Find(5));
  auto* gsm = dynamic_cast<SimModel*>(bus.Find(12));
  ASSERT_NE(z90, nullptr);
  ASSERT_NE(gsm, nullptr);
  EXPECT_EQ(z90->Read(Space::kParam, 300, 1), (Bytes{0xAA})) << "a scene's load is stored as given";

  // The write covers 298 to 301, so address 300 is its third byte: the 3 is stored as 3 ^ 1 = 2
  // and the other three stay as sent.
  const pc::Exchange x = pc::Send(*z90, pc::WriteParam(5, 298, {1, 2, 3, 4}));
  // The acknowledgement repeats the request's checksum whatever was stored, so the PC cannot tell
  // from it that a byte went wrong.
  EXPECT_TRUE(x.accepted);
  EXPECT_EQ(z90->Read(Space::kParam, 298, 4), (Bytes{1, 2, 3 ^ 1, 4}));
  // A write beside the address, and one of the same address in another space, are kept.
  EXPECT_TRUE(pc::Send(*z90, pc::WriteParam(5, 301, {9, 9})).accepted);
  // A write from 301 on does not reach 300: the distance from its start wraps round to almost the
  // whole space, far beyond its 2 bytes. Address 300 keeps the 2 stored earlier and is not flipped
  // back.
  EXPECT_EQ(z90->Read(Space::kParam, 300, 3), (Bytes{3 ^ 1, 9, 9}));
  EXPECT_TRUE(pc::Send(*z90, pc::WriteState(5, 300, {0x55})).accepted);
  // The space is compared as well as the address, so state 300 is stored as sent.
  EXPECT_EQ(z90->Read(Space::kState, 300, 1), (Bytes{0x55}));
  // Written again, it is wrong again: the same wrong byte every time.
  EXPECT_TRUE(pc::Send(*z90, pc::WriteParam(5, 300, {3})).accepted);
  // The flip is applied to the byte just written, not to the old content. Repeating the write
  // gives 2 again instead of alternating between 2 and 3.
  EXPECT_EQ(z90->Read(Space::kParam, 300, 1), (Bytes{3 ^ 1}));
  // The read answers what is stored, with a checksum the PC accepts.
  const pc::Exchange read = pc::Send(*z90, pc::ReadParam(5, 300, 1));
  EXPECT_TRUE(read.accepted);
  // AnswerRead takes the XOR over the stored bytes, so the wrong byte comes with a matching
  // checksum. Only comparing the data read back with the data sent reveals it.
  EXPECT_EQ(read.Data(), (Bytes{3 ^ 1}));

  EXPECT_TRUE(pc::Send(*gsm, pc::WriteParamShort(12, 0, {1, 2, 3, 4, 5, 6, 7, 8})).accepted);
  // Eight bytes from 0 put the 8 at address 7, where it becomes 8 ^ 128 = 136.
  EXPECT_EQ(gsm->Read(Space::kParam, 7, 1), (Bytes{8 ^ 128}));
  // The same address seen through the ext space must show the same wrong byte, while its neighbour
  // at 6 keeps the 7 that was sent.
  EXPECT_EQ(gsm->Read(Space::kExt, 7, 1), (Bytes{8 ^ 128}));
  EXPECT_EQ(gsm->Read(Space::kExt, 6, 1), (Bytes{7}));
}

struct BadScene {
  const char* text;
  const char* error;
};

// Messages are compared whole, so a row fixes the wording, the place and the limits; a changed
// range or key name must be changed here too. Bounds are tested at their edge: in the 256-byte reg
// space two bytes from 255 would need address 256, and 256 itself is already outside. Some rows
// check a block against its device: for address 5, param 253 of a Z90 may not be 6.
const BadScene kBadScenes[] = {
    {R"([1, 2])", "сцена: нужен объект"},
    {R"({"devices": [], "extra": 1})", "сцена: неизвестный ключ «extra»"},
    {R"({"bus": {}})", "сцена: нет ключа «devices»"},
    {R"({"devices": {}})", "«devices»: нужен список устройств"},
    {R"({"devices": [7]})", "«devices[0]»: нужен объект"},
    {R"({"devices": [{"address": 5}]})", "«devices[0]»: нет ключа «type»"},
    {R"({"devices": [{"type": "Z91", "address": 5}]})",
     "«devices[0].type»: «Z91» — не тип устройства (Z90, Z7100, Z7200, GSM, PU70)"},
    {R"({"devices": [{"type": "Z90", "address": 0}]})",
     "«devices[0].address»: 0 вне диапазона 1..255"},
    {R"({"devices": [{"type": "Z90", "address": 256}]})",
     "«devices[0].address»: 256 вне диапазона 1..255"},
    {R"({"devices": [{"type": "Z90", "address": "5"}]})",
     "«devices[0].address»: нужно целое число"},
    {R"({"devices": [{"type": "Z90", "address": 5, "colour": 1}]})",
     "«devices[0]»: неизвестный ключ «colour»"},
    {R"({"devices": [{"type": "GSM", "address": 5}, {"type": "Z90", "address": 5}]})",
     "«devices[1].address»: адрес 5 уже занят устройством devices[0]"},
    {R"({"devices": [{"type": "Z90", "address": 5, "status": 300}]})",
     "«devices[0].status»: 300 вне диапазона 0..255"},
    {R"({"devices": [{"type": "Z90", "address": 5, "silent_after": -1}]})",
     "«devices[0].silent_after»: -1 вне диапазона 0..2147483647"},
    {R"({"devices": [{"type": "Z90", "address": 1}, {"type": "Z90", "address": 2},
                     {"type": "Z90", "address": 3, "memory": {"param": {"x": "00"}}}]})",
     "«devices[2].memory.param»: ключ «x» — не десятичный адрес"},
    {R"({"devices": [{"type": "Z90", "address": 5, "memory": {"flash": {}}}]})",
     "«devices[0].memory»: неизвестный ключ «flash»"},
    {R"({"devices": [{"type": "Z90", "address": 5, "memory": {"param": {"-1": "00"}}}]})",
     "«devices[0].memory.param»: ключ «-1» — не десятичный адрес"},
    {R"({"devices": [{"type": "Z90", "address": 5, "memory": {"param": {"3": "00 0G"}}}]})",
     "«devices[0].memory.param[\"3\"]»: «0G» — не шестнадцатеричный байт"},
    {R"({"devices": [{"type": "Z90", "address": 5, "memory": {"param": {"3": "001"}}}]})",
     "«devices[0].memory.param[\"3\"]»: «001» — не шестнадцатеричный байт"},
    {R"({"devices": [{"type": "Z90", "address": 5, "memory": {"param": {"3": " "}}}]})",
     "«devices[0].memory.param[\"3\"]»: байты не заданы"},
    {R"({"devices": [{"type": "Z90", "address": 5, "memory": {"param": {"3": ["00", 1]}}}]})",
     "«devices[0].memory.param[\"3\"][1]»: нужна строка шестнадцатеричных байтов"},
    {R"({"devices": [{"type": "Z90", "address": 5, "memory": {"reg": {"255": "00 00"}}}]})",
     "«devices[0].memory.reg[\"255\"]»: 2 байт с адреса 255 выходят за конец области (256 байт)"},
    {R"({"devices": [{"type": "Z90", "address": 5, "memory": {"reg": {"256": "00"}}}]})",
     "«devices[0].memory.reg[\"256\"]»: адрес 256 за концом области (256 байт)"},
    {R"({"devices": [{"type": "GSM", "address": 5, "memory": {"param": {"255": "00 00"}}}]})",
     "«devices[0].memory.param[\"255\"]»: 2 байт с адреса 255 выходят за конец области (256 "
     "байт)"},
    {R"({"devices": [{"type": "Z90", "address": 5, "memory": {"state": {"8": "00 00", "9": "01"}}}]})",
     "«devices[0].memory.state[\"9\"]»: перекрывает байты с адреса 8"},
    {R"({"devices": [{"type": "Z90", "address": 5, "memory": {"param": {"253": "06"}}}]})",
     "«devices[0].memory»: байт адреса (253) должен быть адресом устройства 5"},
    {R"({"devices": [{"type": "GSM", "address": 5, "memory": {"ext": {"254": "04"}}}]})",
     "«devices[0].memory»: байт типа (254) должен быть типом устройства 5"},
    {R"({"devices": [{"type": "GSM", "address": 5, "events": [{"code": 1}]}]})",
     "«devices[0].events»: у GSM нет кольца событий"},
    {R"({"devices": [{"type": "Z90", "address": 5, "events": [{"source": 1}]}]})",
     "«devices[0].events[0]»: нет ключа «code»"},
    {R"({"devices": [{"type": "Z90", "address": 5, "events": [{"code": 1, "time": "32.01.26 10:00"}]}]})",
     "«devices[0].events[0].time»: «32.01.26 10:00» — не время «ДД.ММ.ГГ ЧЧ:ММ:СС»"},
    {R"({"devices": [{"type": "Z90", "address": 5, "events": [{"code": 1, "key": 5, "source": 1}]}]})",
     "«devices[0].events[0]»: у события ключа есть «key» и нет «source» и «number»"},
    {R"({"devices": [{"type": "Z90", "address": 5, "events": [{"code": 1, "key": "0xZZ"}]}]})",
     "«devices[0].events[0].key»: «0xZZ» — не код ключа (число или «0x...»)"},
    {R"({"devices": [{"type": "Z90", "address": 5, "memory": {"param": {"255": "00"}},
                      "events": [{"code": 1}]}]})",
     "«devices[0].events[0]»: кольцо событий не вмещает ни одной записи"},
    {R"({"devices": [{"type": "PU70", "address": 5, "activity": [{"code": 1, "period": 9}]}]})",
     "«devices[0].activity»: у PU70 нет кольца событий"},
    {R"({"devices": [{"type": "Z90", "address": 5, "activity": [{"code": 130}]}]})",
     "«devices[0].activity[0]»: нет ключа «period»"},
    {R"({"devices": [{"type": "Z90", "address": 5, "activity": [{"code": 130, "period": 0}]}]})",
     "«devices[0].activity[0].period»: 0 вне диапазона 0.1..86400"},
    {R"({"devices": [{"type": "Z90", "address": 5, "activity": [{"code": 1, "period": 5, "key": 1, "number": 2}]}]})",
     "«devices[0].activity[0]»: у события ключа есть «key» и нет «source» и «number»"},
    {R"({"devices": [{"type": "Z90", "address": 5, "activity": [{"code": 1, "period": 5, "every": 2}]}]})",
     "«devices[0].activity[0]»: неизвестный ключ «every»"},
    {R"({"devices": [{"type": "Z90", "address": 5, "corrupt_write": {"address": 3}}]})",
     "«devices[0].corrupt_write»: нет ключа «space»"},
    {R"({"devices": [{"type": "Z90", "address": 5, "corrupt_write": {"space": "flash", "address": 3}}]})",
     "«devices[0].corrupt_write.space»: нужна область «state», «param», «ext» или «reg»"},
    {R"({"devices": [{"type": "GSM", "address": 5, "corrupt_write": {"space": "param", "address": 256}}]})",
     "«devices[0].corrupt_write.address»: 256 вне диапазона 0..255"},
    {R"({"devices": [{"type": "Z90", "address": 5, "corrupt_write": {"space": "reg", "address": 1, "xor": 0}}]})",
     "«devices[0].corrupt_write.xor»: 0 вне диапазона 1..255"},
    {R"({"bus": {"echo": "yes"}, "devices": []})", "«bus.echo»: нужно «true» или «false»"},
    {R"({"bus": {"loss": 1.5}, "devices": []})", "«bus.loss»: 1.5 вне диапазона 0..1"},
    {R"({"devices": [{"type": "Z90", "address": 5, "damage": -0.1}]})",
     "«devices[0].damage»: -0.1 вне диапазона 0..1"},
    {R"({"bus": {"latency": 2}, "devices": []})", "«bus»: неизвестный ключ «latency»"},
    {R"({"bus": {"seed": 4294967296}, "devices": []})",
     "«bus.seed»: 4294967296 вне диапазона 0..4294967295"},
};

TEST(Scene, BadScenesNameTheErrorAndItsPlace) {
  for (const auto& bad : kBadScenes) {
    const SceneResult r = ParseScene(bad.text);
    EXPECT_FALSE(r) << bad.text;
    EXPECT_EQ(r.error, bad.error) << bad.text;
    // The messages quote Latin key and device names, and the helper must still report nothing.
    // Comparing with an empty list prints the words it found when the check fails.
    EXPECT_EQ(testing::ForeignWords(r.error), std::vector<std::string>{}) << r.error;
  }
}

TEST(Scene, SyntaxErrorsGiveLineAndColumn) {
  // Line and column count from 1. In the third line four spaces, the brace, "type", the colon and
  // a space fill columns 1 to 13, so the Z that cannot start a value is at column 14.
  const SceneResult r = ParseScene("{\n  \"devices\": [\n    {\"type\": Z90}\n  ]\n}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error, "строка 3, столбец 14: ошибка синтаксиса JSON, прочитано «\"type\": Z»");
}

TEST(Scene, EmptyDeviceListIsABusWithoutDevices) {
  const Scene s = MustParse(R"({"devices": []})");
  EXPECT_TRUE(s.devices.empty());
  // Without a "bus" key the conditions stay those of a default BusConditions; the comparison uses
  // that default rather than a number, so it may change freely.
  EXPECT_EQ(s.bus.latencyUs, BusConditions{}.latencyUs);
}

// A scene that cannot be read says why, not that its text is wrong.
TEST(Scene, LoadSceneNamesTheCauseOfAnUnreadableFile) {
  const std::string folder = ::testing::TempDir() + "scene_test_folder.json";
  const std::string fifo = ::testing::TempDir() + "scene_test_fifo.json";
  // Does not fail if the folder is left over from an earlier run.
  std::filesystem::create_directories(folder);
  // mkfifo fails if the name already exists, so a pipe left by a run that stopped early is removed
  // first.
  std::remove(fifo.c_str());
  // Opening a pipe for reading normally blocks until someone writes to it. LoadScene has to notice
  // what kind of file it is before that, or this test would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path, error;
  } cases[] = {
      {"/nonexistent/dir/scene.json",
       "Не могу прочитать сцену «/nonexistent/dir/scene.json»: нет такого файла или папки"},
      {folder, "Не могу прочитать сцену «" + folder + "»: это папка"},
      {fifo, "Не могу прочитать сцену «" + fifo + "»: это не обычный файл"},
  };
  for (const auto& c : cases) {
    const SceneResult r = LoadScene(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error, c.error);
  }
  if (geteuid() != 0) {  // permissions do not hold for root
    const std::string closed = ::testing::TempDir() + "scene_test_closed.json";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // permissions are taken away.
    std::ofstream(closed) << R"({"devices": []})";
    std::filesystem::permissions(closed, std::filesystem::perms::none);
    EXPECT_EQ(LoadScene(closed).error,
              "Не могу прочитать сцену «" + closed + "»: нет прав доступа");
    // Deleting needs rights on the folder, not on the file, so this works although the file itself
    // cannot be opened.
    std::remove(closed.c_str());
  }
  std::filesystem::remove(folder);
  std::remove(fifo.c_str());
}

TEST(Scene, LoadSceneReadsAFileAndPrefixesErrorsWithItsPath) {
  const std::string path = ::testing::TempDir() + "scene_test_bad.json";
  {
    // The inner block closes the stream, which flushes the text, before LoadScene opens the file.
    std::ofstream out(path);
    out << R"({"devices": [{"type": "Z90"}]})";
  }
  const SceneResult r = LoadScene(path);
  // The file's path comes in front of the parser's message, which keeps its own place within the
  // scene.
  EXPECT_EQ(r.error, "«" + path + "»: «devices[0]»: нет ключа «address»");
  {
    // Opening the same path again empties it first, so nothing of the bad scene remains.
    std::ofstream out(path);
    out << R"({"devices": [{"type": "Z90", "address": 3}]})";
  }
  EXPECT_TRUE(LoadScene(path));
  std::remove(path.c_str());
}

// ---------------------------------------------------------------------------------------------
// The demo scene.

TEST(SceneDemo, EmbeddedTextIsTheResourceFile) {
  std::ifstream in(std::string(TM_RESOURCE_DIR) + "/demo_scene.json");
  // Stops here if the resource is missing; parsing an empty text below would throw and hide the
  // cause.
  ASSERT_TRUE(in) << "resources/demo_scene.json";
  std::stringstream file;
  file << in.rdbuf();
  // Both sides are parsed first, so spacing and key order may differ but values may not. A change
  // to the resource must reach the embedded text as well.
  EXPECT_EQ(nlohmann::json::parse(DemoSceneText()), nlohmann::json::parse(file.str()));
}

TEST(SceneDemo, ParsesIntoOneDeviceOfEachTypeWithRichContents) {
  const Scene s = MustParse(DemoSceneText());
  VirtualScheduler scheduler;
  VirtualBus bus(scheduler);
  PopulateBus(s, bus);
  ASSERT_EQ(bus.device_count(), 5u);
  std::vector<int> types;
  for (size_t i = 0; i < bus.device_count(); ++i) types.push_back(bus.device(i).type());
  // Sorted so that the order of the devices in the scene does not matter, only that each type is
  // there once.
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<int>{4, 5, 16, 38, 40}));

  auto* z90 = dynamic_cast<Z90Model*>(bus.Find(5));
  ASSERT_NE(z90, nullptr);
  int sensors = 0;
  // Adds 1 for each of the 32 sensors whose type is not 0, that is, each one configured.
  for (int n = 0; n < 32; ++n) sensors += z90->SensorType(n) != 0;
  // The checks of quantity are lower bounds, so the demo can gain contents without breaking this
  // test.
  EXPECT_GE(sensors, 16);
  EXPECT_TRUE(z90->StatusWord() & Z90Model::kEventsWaiting);
  EXPECT_GE(z90->KeyCount(), 3);
  EXPECT_GT(z90->memory(Space::kParam)[575], 0);     // reactions
  // 0xFF is the factory value at this address, so anything else means that the scene filled it in.
  EXPECT_NE(z90->memory(Space::kParam)[200], 0xFF);  // a timer
  // Must agree with the address of the GSM device in the same scene, looked up below as 12; moving
  // that device means changing this byte too.
  EXPECT_EQ(z90->memory(Space::kParam)[61], 12);     // the GSM module's address
  auto* z71 = dynamic_cast<Z7100Model*>(bus.Find(20));
  ASSERT_NE(z71, nullptr);
  EXPECT_TRUE(z71->StatusByte() & Z7100Model::kEventsWaiting);
  ASSERT_NE(bus.Find(12), nullptr);
  EXPECT_EQ(bus.Find(12)->type(), 5);
  EXPECT_EQ(bus.Find(12)->memory(Space::kExt)[3670], 1);  // task 0 defined
  ASSERT_NE(bus.Find(40), nullptr);
  EXPECT_GT(dynamic_cast<SimModel*>(bus.Find(40))->Read(Space::kReg, 14, 1)[0], 0);
}

TEST(SceneDemo, TheEngineFindsAndLoadsEveryDemoDevice) {
  SimRig rig;
  // The devices have to be on the bus before the rig opens the connection, so that the engine's
  // search can find them.
  PopulateBus(MustParse(DemoSceneText()), rig.bus);
  ASSERT_TRUE(rig.Open().ok);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.engine.FirstReadingsDone(); }, 120000));
  // `session.devices` is indexed by bus address, not by the order in the scene.
  EXPECT_EQ(rig.session.devices[5].type, 4);
  EXPECT_EQ(rig.session.devices[12].type, 5);
  EXPECT_EQ(rig.session.devices[20].type, 38);
  EXPECT_EQ(rig.session.devices[30].type, 40);
  EXPECT_EQ(rig.session.devices[40].type, 16);
  EXPECT_EQ(rig.session.mainControllerAddress, 5);
  EXPECT_EQ(rig.session.gsmModuleAddress, 12);
  // The address is printed on failure to show which of the five was not seen.
  for (int a : {5, 12, 20, 30, 40}) EXPECT_GT(rig.session.devices[a].presence, 0) << a;
  // The Z90's waiting events are read one by one until its pointers meet.
  auto* z90 = dynamic_cast<Z90Model*>(rig.bus.Find(5));
  // The model's own pointers are watched, so this passes only when the engine has really read the
  // events from the device.
  ASSERT_TRUE(rig.RunUntil([&] { return !z90->EventsWaiting(); }, 60000));
  // Checked last, so it covers the search, the first readings and the reading of events together.
  EXPECT_TRUE(rig.recordingUi.errors.empty());
}

}  // namespace
}  // namespace tvm::sim
