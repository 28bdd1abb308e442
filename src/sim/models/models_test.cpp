// The device models: replies in the forms the PC checks, factory contents, the effects of the
// commands, the status words and bytes, event rings, readdressing.
#include <gtest/gtest.h>

#include "engine/event_log.h"
#include "sim/models/gsm_model.h"
#include "sim/models/pc_frames.h"
#include "sim/models/pu70_model.h"
#include "sim/models/z90_model.h"
#include "sim/models/zone_controller_model.h"
#include "sim/virtual_bus.h"

namespace tvm::sim {
namespace {

using pc::Bytes;
using pc::Send;

// Every request form the PC sends, to every model: each reply passes the PC's check.
struct RequestCase {
  const char* what;
  Bytes (*build)(uint8_t address);
};

// These run against all five model types, so only forms that each type takes belong here. Writing
// ParamMemory is left out because its form depends on the type.
const RequestCase kRequests[] = {
    {"poll", [](uint8_t a) { return pc::Poll(a); }},
    {"state read", [](uint8_t a) { return pc::ReadState(a, 120, 3); }},
    {"param read", [](uint8_t a) { return pc::ReadParam(a, 0, 64); }},
    {"param read short", [](uint8_t a) { return pc::ReadParamShort(a, 254, 1); }},
    {"ext read", [](uint8_t a) { return pc::ReadExt(a, 3670, 18); }},
    {"reg read", [](uint8_t a) { return pc::ReadReg(a, 11, 6); }},
    {"zero-length read", [](uint8_t a) { return pc::ReadParam(a, 10, 0); }},
    {"state write",
     [](uint8_t a) {
       return pc::WriteState(a, 400, {1, 2});
     }},
    {"ext write",
     [](uint8_t a) {
       return pc::WriteExt(a, 0x20000, {1, 2, 3});
     }},
    {"reg write",
     [](uint8_t a) {
       return pc::WriteReg(a, 0, {0x30, 0x15, 0x10, 4, 0x31, 0x12, 0x26});
     }},
    {"lock open", [](uint8_t a) { return pc::Command(a, 16); }},
    {"lock close", [](uint8_t a) { return pc::Command(a, 17); }},
    {"lock long open", [](uint8_t a) { return pc::Command(a, 20); }},
    {"arm", [](uint8_t a) { return pc::Command(a, 24, 255); }},
    {"disarm", [](uint8_t a) { return pc::Command(a, 25, 255); }},
    {"siren off", [](uint8_t a) { return pc::Command(a, 26, 0); }},
    {"relay on", [](uint8_t a) { return pc::Command(a, 34, 3); }},
    {"relay off", [](uint8_t a) { return pc::Command(a, 35, 3); }},
    {"byte write 36", [](uint8_t a) { return pc::ByteWrite(a, 36, 5, 7); }},
    {"byte write 58", [](uint8_t a) { return pc::ByteWrite(a, 58, 5, 1); }},
    {"byte read 37", [](uint8_t a) { return pc::ByteRead(a, 37, 5); }},
    {"byte read 59", [](uint8_t a) { return pc::ByteRead(a, 59, 5); }},
    {"dial", [](uint8_t a) { return pc::Dial(a, "+79031112233"); }},
};

TEST(SimModelsReplies, EveryModelAnswersEveryRequestInItsCheckedForm) {
  for (uint8_t type : {4, 5, 16, 38, 40}) {
    auto model = MakeModel(type, 7);
    ASSERT_NE(model, nullptr);
    for (const auto& r : kRequests) {
      Bytes frame = r.build(7);
      // The GSM module takes its ParamMemory writes in the short form.
      const auto x = Send(*model, frame);
      EXPECT_TRUE(x.accepted) << ModelTypeName(type) << ": " << r.what;
    }
    const Bytes write =
        type == 5 ? pc::WriteParamShort(7, 100, {9, 8}) : pc::WriteParam(7, 100, {9, 8});
    EXPECT_TRUE(Send(*model, write).accepted) << ModelTypeName(type) << ": param write";
    // Read straight from the model, because an accepted reply alone does not show that the bytes
    // were stored.
    EXPECT_EQ(model->Read(Space::kParam, 100, 2), (Bytes{9, 8})) << ModelTypeName(type);
  }
}

TEST(SimModelsReplies, ReadsReturnMemoryAndWritesStoreIt) {
  Z90Model z90(5);
  // Three bytes from 0x1FFFE end at 0x20000, so the carry into the third address byte is exercised
  // for both the write and the read.
  ASSERT_TRUE(Send(z90, pc::WriteExt(5, 0x1FFFE, {0xAA, 0xBB, 0xCC})).accepted);
  const auto x = Send(z90, pc::ReadExt(5, 0x1FFFE, 3));
  ASSERT_TRUE(x.accepted);
  EXPECT_EQ(x.Data(), (Bytes{0xAA, 0xBB, 0xCC}));
  // The search's type read in short form: 05 04 04 01 FE.
  const auto type = Send(z90, pc::ReadParamShort(5, 254, 1));
  // One data byte and its check: the XOR of a single byte is the byte itself, so type 4 comes back
  // as 4, 4.
  EXPECT_EQ(type.reply, (Bytes{4, 4}));
}

// ---------------------------------------------------------------------------------------------
// Factory contents.

TEST(SimModelsFactory, TypeAndAddressBytesOfEveryModel) {
  for (uint8_t type : {4, 5, 16, 38, 40}) {
    auto model = MakeModel(type, 33);
    EXPECT_EQ(model->type(), type);
    EXPECT_EQ(model->memory(Space::kParam)[254], type);
    EXPECT_EQ(model->memory(Space::kParam)[253], 33);
    // Name and type must convert both ways; an unknown type gives a null model and an unknown name
    // gives 0, as checked below.
    EXPECT_EQ(ModelTypeFromName(ModelTypeName(type)), type);
  }
  EXPECT_EQ(MakeModel(7, 1), nullptr);
  EXPECT_EQ(ModelTypeFromName("Z91"), 0);
}

TEST(SimModelsFactory, Z90Defaults) {
  Z90Model z(5);
  const auto& p = z.memory(Space::kParam);
  EXPECT_EQ(z.Read(Space::kParam, 0, 32), Bytes(32, 0));      // no sensors
  EXPECT_EQ(z.Read(Space::kState, 192, 32), Bytes(32, 255));  // none detected
  EXPECT_EQ(p[59], 255);
  EXPECT_EQ(p[60], 255);
  EXPECT_EQ(z.Read(Space::kParam, 200, 24), Bytes(24, 0xFF));  // timers free
  EXPECT_EQ(z.Read(Space::kParam, 448, 6), (Bytes{255, 255, 0, 0, 0, 0}));
  EXPECT_EQ(z.Read(Space::kParam, 256, 6), (Bytes{30, 15, 25, 26, 19, 20}));
  EXPECT_EQ(z.Read(Space::kParam, 67, 4), (Bytes{25, 20, 30, 15}));
  EXPECT_GT(p[252], 49);
  EXPECT_EQ(z.StatusWord(), Z90Model::kAllClassesConnected);
  EXPECT_EQ(z.KeyCount(), 0);
  // Three bytes, low one first: 0xFE + 0x0B * 256 = 254 + 2816 = 3070, the end of an empty key
  // table.
  EXPECT_EQ(z.Read(Space::kExt, 10, 3), (Bytes{0xFE, 0x0B, 0}));  // KeyTableEnd = 3070
  const RingBounds ring = z.EventRing();
  EXPECT_EQ(ring.start, Z90Model::kFactoryRingStart);
  EXPECT_EQ(ring.end, 262144u);
  // Equal pointers mean an empty ring, so a new device reports no events.
  EXPECT_EQ(z.EventReadPointer(), ring.start);
  EXPECT_EQ(z.EventWritePointer(), ring.start);
  // The smoke detector times of every sensor and its configuration byte.
  EXPECT_EQ(Send(z, pc::ByteRead(5, 37, 9)).reply[0], 3);
  EXPECT_EQ(Send(z, pc::ByteRead(5, 39, 9)).reply[0], 16);
  EXPECT_EQ(Send(z, pc::ByteRead(5, 41, 9)).reply[0], 10);
  EXPECT_EQ(Send(z, pc::ByteRead(5, 59, 9)).reply[0], 0);
}

TEST(SimModelsFactory, ZoneGsmAndConsoleDefaults) {
  Z7100Model z71(20);
  EXPECT_EQ(z71.Read(Space::kParam, 80, 64), Bytes(64, 32));  // no sensor in a group
  EXPECT_EQ(z71.Read(Space::kParam, 144, 32), Bytes(32, 0));
  EXPECT_EQ(z71.StatusByte(), 0);
  Z7200Model z72(30);
  // The 64-byte group table starts at 112 on this model, not at 80 as on the Z7100 above.
  EXPECT_EQ(z72.Read(Space::kParam, 112, 64), Bytes(64, 32));
  EXPECT_EQ(z72.StatusByte(), 0);

  GsmModel gsm(12);
  EXPECT_EQ(gsm.Read(Space::kParam, 0, 14), Bytes(14, 0));
  EXPECT_EQ(gsm.memory(Space::kParam)[249], 0);
  EXPECT_EQ(gsm.Read(Space::kExt, 3670, 18), Bytes(18, 0xFF));  // erased tasks
  EXPECT_EQ(gsm.ModemState(), GsmModel::kModemIdle);
  EXPECT_EQ(gsm.SpaceSize(Space::kParam), 256u);

  Pu70Model pu(40);
  EXPECT_EQ(Send(pu, pc::ReadReg(40, 8, 3)).Data(), (Bytes{0, 5, 0}));
  EXPECT_EQ(pu.GroupNamesEnd(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Z90.

class SimModelsZ90 : public ::testing::Test {
 protected:
  // Reads the word as the PC does, through a frame for state bytes 120..122, low byte first: a
  // reply of 08 00 FF gives 0xFF0008.
  uint32_t PolledStatusWord() {
    const auto x = Send(z, pc::ReadState(5, 120, 3));
    EXPECT_TRUE(x.accepted);
    return static_cast<uint32_t>(x.reply[0] | x.reply[1] << 8 | x.reply[2] << 16);
  }
  Z90Model z{5};
};

TEST_F(SimModelsZ90, ArmingTheControllerSetsStatusBit3AndLogsIt) {
  // Logging is off at first, since a logged command would raise the events-waiting bit that is
  // expected to be clear below.
  z.set_log_commands(false);
  EXPECT_TRUE(Send(z, pc::Command(5, 24, 255)).accepted);
  EXPECT_EQ(PolledStatusWord() & Z90Model::kArmed, Z90Model::kArmed);
  EXPECT_EQ(z.ArmState(), 0u);  // the sensor mask is not the controller's state
  EXPECT_TRUE(Send(z, pc::Command(5, 25, 255)).accepted);
  EXPECT_EQ(PolledStatusWord() & Z90Model::kArmed, 0u);
  EXPECT_EQ(PolledStatusWord() & Z90Model::kEventsWaiting, 0u);

  z.set_log_commands(true);
  Send(z, pc::Command(5, 24, 255));
  EXPECT_EQ(PolledStatusWord() & Z90Model::kEventsWaiting, Z90Model::kEventsWaiting);
  // The record is fetched over the bus at the read pointer; a record has 8 bytes and its code is
  // the last, hence index 7.
  const auto record = Send(z, pc::ReadExt(5, z.EventReadPointer(), 8)).Data();
  EXPECT_EQ(record[7], 82);  // ПОСТАНОВКА НА ОХРАНУ
}

TEST_F(SimModelsZ90, ArmingASensorSetsItsArmStateBitAndAsksForARead) {
  // Arming sensor 5: argument 21.
  ASSERT_TRUE(Send(z, pc::Command(5, 24, 21)).accepted);
  // Sensor arguments are 16 + number, so 21 is sensor 5, and bit 5 of the 32-bit mask is 0x20 in
  // its first byte.
  EXPECT_EQ(Send(z, pc::ReadParam(5, 63, 4)).Data(), (Bytes{0x20, 0, 0, 0}));
  EXPECT_TRUE(PolledStatusWord() & Z90Model::kSensorStatesChanged);
  Send(z, pc::ReadState(5, 128, 32));  // the re-read the bit asks for
  EXPECT_FALSE(PolledStatusWord() & Z90Model::kSensorStatesChanged);
  Send(z, pc::Command(5, 24, 16 + 31));
  Send(z, pc::Command(5, 25, 21));
  EXPECT_EQ(z.ArmState(), 0x80000000u);
  Send(z, pc::Command(5, 24, 16 + 32));  // no sensor 32: nothing changes
  EXPECT_EQ(z.ArmState(), 0x80000000u);
}

TEST_F(SimModelsZ90, ClassCommandsSwitchTheClassBits) {
  Send(z, pc::Command(5, 25, 6));  // disconnect class 6 (thermo sensors): bit 21
  Send(z, pc::Command(5, 25, 3));  // disarm the tamper: bit 18
  // Class n has bit 15 + n. Shifting by 16 drops the low status bits, and clearing bits 5 and 2 of
  // 0xFF leaves 0xDB.
  EXPECT_EQ(PolledStatusWord() >> 16, 0xFFu & ~(1u << 5) & ~(1u << 2));
  Send(z, pc::Command(5, 24, 6));
  EXPECT_TRUE(PolledStatusWord() & Z90Model::ClassConnected(6));
}

TEST_F(SimModelsZ90, RelayCommandsChangeTheLiveStateAndAnswerWithARepeatedByte) {
  const auto on = Send(z, pc::Command(5, 34, 7));
  EXPECT_TRUE(on.accepted);
  EXPECT_EQ(on.reply.size(), 2u);
  EXPECT_EQ(z.LiveState(7) >> 5, 1);
  EXPECT_TRUE(PolledStatusWord() & Z90Model::kSensorStatesChanged);
  // 0x21 has the relay bit and a low bit set; switching off must clear only 0x20, so 0x01 is read
  // at 128 + 7.
  z.SetLiveState(7, 0x21);
  Send(z, pc::Command(5, 35, 7));
  EXPECT_EQ(Send(z, pc::ReadState(5, 128 + 7, 1)).Data(), (Bytes{0x01}));
}

TEST_F(SimModelsZ90, SirenOffAndLockCommands) {
  z.SetStatusBits(Z90Model::kAlarm | Z90Model::kFault);
  Send(z, pc::Command(5, 26, 0));
  EXPECT_EQ(PolledStatusWord() & (Z90Model::kAlarm | Z90Model::kFault), Z90Model::kFault);
  // Three different states in a row, so an open or close command that did nothing would be
  // noticed.
  Send(z, pc::Command(5, 20));
  EXPECT_EQ(z.lock(), Z90Model::Lock::kLongOpen);
  Send(z, pc::Command(5, 16));
  EXPECT_EQ(z.lock(), Z90Model::Lock::kOpen);
  Send(z, pc::Command(5, 17));
  EXPECT_EQ(z.lock(), Z90Model::Lock::kClosed);
}

TEST_F(SimModelsZ90, OneByteCommandsStorePerSensorBytes) {
  struct Pair {
    uint8_t write, read;
  };
  for (Pair p : {Pair{36, 37}, Pair{38, 39}, Pair{40, 41}, Pair{42, 43}, Pair{58, 59}}) {
    EXPECT_TRUE(Send(z, pc::ByteWrite(5, p.write, 4, 0x5A)).accepted);
    const auto x = Send(z, pc::ByteRead(5, p.read, 4));
    EXPECT_TRUE(x.accepted);
    EXPECT_EQ(x.reply[0], 0x5A) << int(p.read);
    // The neighbouring sensor must not hold 0x5A, or the byte would be shared between sensors
    // instead of stored for each.
    EXPECT_NE(Send(z, pc::ByteRead(5, p.read, 3)).reply[0], 0x5A) << int(p.read);
  }
}

TEST_F(SimModelsZ90, StatusBit0FollowsTheEventPointers) {
  z.set_log_commands(false);
  EXPECT_EQ(PolledStatusWord() & 1, 0u);
  ASSERT_TRUE(z.PushEvent(MakeEvent(91, 3, 0, DeviceTime{})));
  const uint32_t start = z.EventRing().start;
  EXPECT_EQ(z.EventWritePointer(), start + 8);
  EXPECT_EQ(PolledStatusWord() & 1, 1u);
  // The PC reads both pointers, then writes its read pointer past the record.
  const auto pointers = Send(z, pc::ReadReg(5, 11, 6));
  ASSERT_TRUE(pointers.accepted);
  // Registers 11..13 are the read pointer and 14..16 the write pointer, each with its low byte
  // first.
  EXPECT_EQ(pointers.Data(), (Bytes{pc::Lo(start), pc::Mid(start), pc::Hi(start), pc::Lo(start + 8),
                                    pc::Mid(start + 8), pc::Hi(start + 8)}));
  // Making the pointers equal empties the ring. The high byte is sent as 0, which holds only while
  // start + 8 is below 0x10000.
  EXPECT_TRUE(Send(z, pc::WriteReg(5, 11, {pc::Lo(start + 8), pc::Mid(start + 8), 0})).accepted);
  EXPECT_EQ(PolledStatusWord() & 1, 0u);
}

TEST_F(SimModelsZ90, EventRingWrapsAndDropsTheOldestWhenFull) {
  // A ring of three records, 0x7FE8 .. 0x7FFF: size code 0x08 puts its end at 0x8000.
  z.Load(Space::kParam, 255, std::vector<uint8_t>{0x08});           // end = 8 * 4096 = 0x8000
  z.Load(Space::kParam, 247, std::vector<uint8_t>{0xE8, 0x7F, 0});  // start = 0x7FE8
  // Both pointers go to the new start, which makes the moved ring empty before the first push.
  z.SetEventPointers(0x7FE8, 0x7FE8);
  ASSERT_TRUE(z.PushEvent(MakeEvent(1, 0, 0, DeviceTime{})));
  ASSERT_TRUE(z.PushEvent(MakeEvent(2, 0, 0, DeviceTime{})));
  EXPECT_EQ(z.EventWritePointer(), 0x7FF8u);
  ASSERT_TRUE(z.PushEvent(MakeEvent(3, 0, 0, DeviceTime{})));
  // The write pointer wrapped to the start, where the oldest record was: it is dropped.
  EXPECT_EQ(z.EventWritePointer(), 0x7FE8u);
  // Equal pointers would read as empty, so filling the third slot costs the first record: a ring
  // of 24 bytes keeps two records.
  EXPECT_EQ(z.EventReadPointer(), 0x7FF0u);
  EXPECT_EQ(z.Read(Space::kExt, 0x7FF0, 8)[7], 2);
  EXPECT_EQ(z.Read(Space::kExt, 0x7FF8, 8)[7], 3);
  // A ring without room for a record takes none.
  z.Load(Space::kParam, 255, std::vector<uint8_t>{0x00});
  // Size code 0 puts the end at 0, below the start, so the push is refused instead of writing
  // outside the ring.
  EXPECT_FALSE(z.PushEvent(MakeEvent(4, 0, 0, DeviceTime{})));
}

TEST(SimModelsEvents, RecordsDecodeAsThePcReadsThem) {
  const DeviceTime t{20, 3, 5, 14, 7, 42, 4};
  const auto ordinary = MakeEvent(24, 0x12, 0x0102, t);
  const EventRecord r = EventRecord::FromBytes(ordinary.data());
  EXPECT_EQ(r.day(), 5);
  EXPECT_EQ(r.month(), 3);
  // The record gives the year as one digit: 20 becomes 0, and with 2015 as the local year the line
  // below prints 10.
  EXPECT_EQ(r.yearDigit(), 0);
  EXPECT_EQ(r.hour(), 14);
  EXPECT_EQ(r.minute(), 7);
  EXPECT_EQ(r.number(), 0x0102);
  EXPECT_EQ(r.source(), 0x12);
  EXPECT_EQ(r.code(), 24);
  EXPECT_EQ(FormatEventLine(r, LocalTime{2015, 1, 1, 0, 0, 0, 4}),
            "05.03.10 14:07:42 ВХОД  18(0x12)");

  // A key event carries a four-byte code, and its line shows no seconds: 42 prints as 00. The 0x12
  // printed as the source comes from the code 0xAABB12CC.
  const auto key = MakeKeyEvent(1, 0xAABB12CC, t);
  const EventRecord k = EventRecord::FromBytes(key.data());
  EXPECT_EQ(k.KeyCode(), 0xAABB12CCu);
  EXPECT_EQ(FormatEventLine(k, LocalTime{2015, 1, 1, 0, 0, 0, 4}),
            "05.03.10 14:07:00 ЧУЖОЙ(СЧИТЫВАТЕЛЬ ВХОД)  18(0x12)");
}

TEST_F(SimModelsZ90, KeysAreStoredSortedByCodeAndPushTheRingUp) {
  using Key = std::array<uint8_t, 12>;
  // Given in descending order, so that finding 0x01 first afterwards proves the sorting.
  std::vector<Key> keys = {Key{0xF0, 0, 0, 1, 0xC1, 0x10}, Key{0x01, 2, 3, 4, 0xC1, 0x10}};
  z.StoreKeys(keys);
  ASSERT_EQ(z.KeyCount(), 2);
  EXPECT_EQ(z.Keys()[0][0], 0x01);
  EXPECT_EQ(z.Read(Space::kExt, 10, 3), (Bytes{0x16, 0x0C, 0}));  // 3070 + 24 = 3094
  // So many keys that the table passes the ring start: the ring moves up past it.
  z.StoreKeys(std::vector<Key>(2800, Key{1, 1, 1, 1}));
  // The two earlier keys are not counted, as StoreKeys replaces the table; equal keys are all
  // kept.
  const uint32_t end = 3070 + 12 * 2800;
  // Rounds to a multiple of 8 with at least 8 bytes to spare: the end 36670 gives a start of
  // 36680.
  EXPECT_EQ(z.EventRing().start, (end + 15) & ~7u);
  EXPECT_EQ(z.EventReadPointer(), z.EventRing().start);
}

// ---------------------------------------------------------------------------------------------
// Readdressing and the identity bytes.

TEST(SimModelsAddress, WritingTheAddressByteMovesTheDeviceAfterItsAcknowledgement) {
  VirtualScheduler scheduler;
  VirtualBus bus(scheduler);
  Bytes heard;
  bus.Connect([&](const uint8_t* b, size_t n) { heard.insert(heard.end(), b, b + n); });
  SimDevice& z = bus.Add(std::make_unique<Z90Model>(5));

  Bytes write = pc::WriteParam(5, 253, {9});
  // The builder leaves out the checksum, so it is added for the wire; the acknowledgement expected
  // below is this same byte.
  write.push_back(Checksum(write.data(), write.size()));
  bus.SendFromPc(write.data(), write.size());
  scheduler.RunFor(100000);
  EXPECT_EQ(heard, (Bytes{write.back()}));  // acknowledged from the old address
  EXPECT_EQ(z.address(), 9);
  EXPECT_EQ(bus.Find(5), nullptr);
  EXPECT_EQ(bus.Find(9), &z);

  heard.clear();
  for (uint8_t a : {5, 9}) {
    // The checksum is the XOR of the first three bytes: a ^ 2 ^ 1 = a ^ 3, which is 6 for address
    // 5.
    Bytes poll = {a, 2, 1, static_cast<uint8_t>(a ^ 3)};
    bus.SendFromPc(poll.data(), poll.size());
    scheduler.RunFor(100000);
  }
  EXPECT_EQ(heard.size(), 2u);  // only the poll of 9 is answered
}

TEST(SimModelsAddress, AddressZeroAndTypeWritesAreRefused) {
  Z90Model z(5);
  // The write is acknowledged although neither byte is taken: address 0 and type 99 leave 5 and 4
  // in place.
  EXPECT_TRUE(Send(z, pc::WriteParam(5, 253, {0, 99})).accepted);
  EXPECT_EQ(z.address(), 5);
  EXPECT_EQ(z.Read(Space::kParam, 253, 2), (Bytes{5, 4}));
  // The GSM module takes its address in the short form, and through its linear memory.
  GsmModel g(12);
  EXPECT_TRUE(Send(g, pc::WriteParamShort(12, 253, {14})).accepted);
  EXPECT_EQ(g.address(), 14);
  EXPECT_EQ(g.memory(Space::kExt)[253], 14);
  // Addresses 250..254 receive these bytes, so 15 lands on the address byte and 0 on the type
  // byte, which must still read 5 afterwards. The frame goes to 14, the address set just before.
  EXPECT_TRUE(Send(g, pc::WriteExt(14, 250, {1, 0, 0, 15, 0})).accepted);
  EXPECT_EQ(g.address(), 15);
  EXPECT_EQ(Send(g, pc::ReadParamShort(15, 253, 2)).Data(), (Bytes{15, 5}));
}

// ---------------------------------------------------------------------------------------------
// Zone controllers.

TEST(SimModelsZone, Z7100GroupArmingAndEventsWaiting) {
  Z7100Model z(20);
  z.set_status_byte(0x80);  // alarm, as a scene gives it
  ASSERT_TRUE(Send(z, pc::Command(20, 24, 2)).accepted);
  // State byte 384 + n holds group n, and 0x40 marks it armed here; the Z7200 below uses 0x80.
  EXPECT_EQ(Send(z, pc::ReadState(20, 384 + 2, 1)).Data(), (Bytes{0x40}));
  // The arming was logged: the poll answer says events are waiting.
  auto poll = Send(z, pc::Poll(20));
  EXPECT_TRUE(poll.accepted);
  EXPECT_EQ(poll.reply[0], 0x81);
  // The PC skips a zone controller's events: read pointer := write pointer.
  const auto w = Send(z, pc::ReadReg(20, 14, 3)).Data();
  Send(z, pc::WriteReg(20, 11, w));
  EXPECT_EQ(Send(z, pc::Poll(20)).reply[0], 0x80);
  Send(z, pc::Command(20, 25, 2));
  EXPECT_EQ(z.GroupState(2), 0);
  Send(z, pc::Command(20, 24, 64));  // the tamper
  EXPECT_EQ(z.ZoneStatus(), ZoneControllerModel::kTamperArmed);
  Send(z, pc::Command(20, 26, 0));  // siren off ends the alarm indication
  // Skips events logged since the last skip, as any of them would keep bit 0 set in the final
  // poll.
  Send(z, pc::WriteReg(20, 11, Send(z, pc::ReadReg(20, 14, 3)).Data()));
  EXPECT_EQ(Send(z, pc::Poll(20)).reply[0], 0x00);
}

TEST(SimModelsZone, Z7200StatusBitsTellWhichBlockChangedUntilItIsRead) {
  Z7200Model z(30);
  // The bits 0x41 are given from outside and must survive while the change bits come and go.
  z.set_status_byte(0x41);
  Send(z, pc::Command(30, 24, 3));  // arm group 3
  EXPECT_EQ(z.GroupState(3), 0x80);
  EXPECT_EQ(z.StatusByte(), 0x41 | Z7200Model::kGroupsChanged);
  // Reading the group block 320..351 acknowledges the change and clears its bit, and no other.
  Send(z, pc::ReadState(30, 320, 32));
  EXPECT_EQ(z.StatusByte(), 0x41);

  z.SetSensorState(9, 0x02);
  Send(z, pc::Command(30, 24, 64));
  EXPECT_EQ(z.ZoneStatus(1), ZoneControllerModel::kTamperArmed);
  // A poll answer is one byte sent twice, so both bytes are compared. Polling does not clear the
  // change bits; reading the two blocks below does.
  EXPECT_EQ(Send(z, pc::Poll(30)).reply,
            (Bytes{0x41 | Z7200Model::kZoneChanged | Z7200Model::kSensorsChanged,
                   0x41 | Z7200Model::kZoneChanged | Z7200Model::kSensorsChanged}));
  Send(z, pc::ReadState(30, 121, 2));
  Send(z, pc::ReadState(30, 256, 64));
  EXPECT_EQ(z.StatusByte(), 0x41);
  // Bits the controller derives cannot be given by a scene.
  z.set_status_byte(0x0E);
  // 0x0E covers bits 1 to 3, which are masked out, and the earlier 0x41 is replaced, so 0 remains.
  EXPECT_EQ(z.StatusByte(), 0x00);
}

// ---------------------------------------------------------------------------------------------
// GSM module and console.

TEST(SimModelsGsm, DialRunsACallThatTheModemStatusFollows) {
  GsmModel g(12);
  ASSERT_TRUE(Send(g, pc::Dial(12, "+79031112233")).accepted);
  ASSERT_EQ(g.dialled().size(), 1u);
  EXPECT_EQ(g.dialled()[0], "+79031112233");
  std::vector<int> states;
  // Seven reads go one past the end of the call, to show that idle lasts.
  for (int i = 0; i < 7; ++i) {
    const auto x = Send(g, pc::ReadState(12, 0, 2));
    ASSERT_TRUE(x.accepted);
    states.push_back(x.reply[1] & 0x0F);
  }
  // The number ends in 3, so the call is answered: two reads of dialling (4), two of voice (2),
  // one of closing (3), then idle (0).
  EXPECT_EQ(states, (std::vector<int>{4, 4, 2, 2, 3, 0, 0}));
  EXPECT_EQ(g.DialResult(), GsmModel::kResultSuccess);

  Send(g, pc::Dial(12, ""));  // nothing to dial
  EXPECT_EQ(g.ModemState(), GsmModel::kModemIdle);
  EXPECT_EQ(g.DialResult(), GsmModel::kResultError);
  // An empty number returns before it is recorded, so the list still has only the first call.
  EXPECT_EQ(g.dialled().size(), 1u);
}

TEST(SimModelsGsm, ParamMemoryIsTheStartOfTheLinearMemory) {
  GsmModel g(12);
  Send(g, pc::WriteParamShort(12, 0, {'+', '7', '9', 0}));
  EXPECT_EQ(Send(g, pc::ReadExt(12, 0, 4)).Data(), (Bytes{'+', '7', '9', 0}));
  Send(g, pc::WriteExt(12, 249, {30, 1}));
  EXPECT_EQ(Send(g, pc::ReadParamShort(12, 249, 2)).Data(), (Bytes{30, 1}));
  // A short-form read that runs past 255 goes on into the linear memory.
  Send(g, pc::WriteExt(12, 256, {0x00, 0x08}));
  // Address 255 was never written and keeps 0xFF; 256 and 257 hold the two bytes stored just
  // above.
  EXPECT_EQ(Send(g, pc::ReadParamShort(12, 255, 3)).Data(), (Bytes{0xFF, 0x00, 0x08}));
  g.Load(Space::kParam, 14, std::vector<uint8_t>{'+', '1'});
  EXPECT_EQ(g.Read(Space::kExt, 14, 2), (Bytes{'+', '1'}));
}

TEST(SimModelsPu70, GroupNamesTable) {
  Pu70Model pu(40);
  pu.AddGroupName(20, 1, "Office");
  pu.AddGroupName(30, 2, std::string(25, 'x'));  // cut to the 20-byte field
  // Each record is 2 bytes of numbers and a 20-byte name, so two records end at 44.
  EXPECT_EQ(pu.GroupNamesEnd(), 44u);
  EXPECT_EQ(Send(pu, pc::ReadReg(40, 14, 3)).Data(), (Bytes{44, 0, 0}));
  const auto rec = Send(pu, pc::ReadExt(40, 22, 22)).Data();
  EXPECT_EQ(rec[0], 30);
  EXPECT_EQ(rec[1], 2);
  // Index 21 is the last byte of the name field, so a cut name fills it without a terminator.
  EXPECT_EQ(rec[21], 'x');
}

}  // namespace
}  // namespace tvm::sim
