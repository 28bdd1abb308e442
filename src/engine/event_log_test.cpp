// Event records, texts and lines, and the event reading (its steps) against the virtual bus.
#include "engine/event_log.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/memory_map.h"
#include "testing/sim_rig.h"

namespace tvm {
namespace {

using sim::SimDevice;
using sim::SimRig;
using sim::Space;
using Bytes = std::vector<uint8_t>;

// Tests build these with designated initializers, which must follow the declaration order here. An
// untouched record is dated 1 January, year digit 0, 00:00, and its code 24 has a text, so it
// yields a line.
struct RecordFields {
  int day = 1, month = 1, yearDigit = 0, hour = 0, minute = 0;
  uint8_t code = 24;
  uint8_t source = 0;
  uint16_t number = 0;
  uint8_t byte6 = 0;
};

// Packs the fields without masking them. Day 5, 14:07 gives byte 4 = 5<<3 | 14>>2 = 0x2B and byte
// 5 = (14&3)<<6 | 7 = 0x87. A minute above 63 would spill into the hour bits, and an hour above 31
// into the day, so keep values within their bit widths; month and year digit have four bits each.
EventRecord MakeRecord(const RecordFields& f) {
  EventRecord r;
  r.bytes[0] = static_cast<uint8_t>(f.number);
  r.bytes[1] = static_cast<uint8_t>(f.number >> 8);
  r.bytes[2] = f.source;
  r.bytes[3] = static_cast<uint8_t>(f.yearDigit << 4 | f.month);
  r.bytes[4] = static_cast<uint8_t>(f.day << 3 | (f.hour >> 2));
  r.bytes[5] = static_cast<uint8_t>((f.hour & 3) << 6 | f.minute);
  r.bytes[6] = f.byte6;
  r.bytes[7] = f.code;
  return r;
}

// A record stores one digit for its year, so the formatter needs a current year to supply the
// decade. The expectations in these tests follow decade plus digit: 2015 with 0 prints 10, 2026
// with 9 prints 29, and 2019 with 15 prints 25.
LocalTime InYear(int year) {
  LocalTime t;
  t.year = year;
  return t;
}

// ---------------------------------------------------------------------------------------------
// Records, texts, lines

TEST(EventLogLineTest, WorkedExampleByteForByte) {
  const EventRecord r = MakeRecord(
      {.day = 5, .month = 3, .yearDigit = 0, .hour = 14, .minute = 7, .code = 1, .source = 0x12});
  // The hour is split over two bytes: the low three bits of byte 4 hold 3 and the top two bits of
  // byte 5 hold 2, so 3*4 + 2 = 14.
  EXPECT_EQ(r.hour(), 14);
  const auto line = FormatEventLine(r, InYear(2015));
  ASSERT_TRUE(line.has_value());
  // The source is padded so that the column keeps its width: two spaces before a two-digit number,
  // one space before a three-digit one such as 171.
  EXPECT_EQ(*line, "05.03.10 14:07:00 ЧУЖОЙ(СЧИТЫВАТЕЛЬ ВХОД)  18(0x12)");
}

TEST(EventLogLineTest, FieldsOfKeyAndOrdinaryEvents) {
  struct Case {
    RecordFields fields;
    int year;
    const char* line;
  };
  const Case cases[] = {
      // A key event prints 00 after the minute whatever its byte 6 (a key code byte) holds.
      {{.day = 31,
        .month = 12,
        .yearDigit = 9,
        .hour = 23,
        .minute = 59,
        .code = 200,
        .source = 0xAB,
        .byte6 = 0x77},
       2026,
       "31.12.29 23:59:00 ЧУЖАЯ КАРТА В КАМЕРЕ ХРАНЕНИЯ 171(0xAB)"},
      // An ordinary event prints its byte 6 there; the source in the three-digit form.
      {{.day = 1,
        .month = 1,
        .yearDigit = 6,
        .hour = 0,
        .minute = 0,
        .code = 130,
        .source = 123,
        .byte6 = 42},
       2026,
       "01.01.26 00:00:42 СРАБОТАЛ ГЕРКОН ДВЕРИ 123(0x7B)"},
      // Out-of-range bit fields are printed as two-digit fields (value modulo 100).
      {{.day = 0,
        .month = 15,
        .yearDigit = 15,
        .hour = 31,
        .minute = 63,
        .code = 26,
        .source = 0,
        .byte6 = 199},
       2019,
       "00.15.25 31:63:99 ОБРЫВ ШЛЕЙФА ДАТЧИКА \"DIF\"  00(0x00)"},
  };
  for (const Case& c : cases) {
    const auto line = FormatEventLine(MakeRecord(c.fields), InYear(c.year));
    // Stops the test here when there is no line, because dereferencing an empty optional on the
    // next line would be undefined.
    ASSERT_TRUE(line.has_value()) << c.line;
    EXPECT_EQ(*line, c.line);
  }
}

TEST(EventLogLineTest, CodesWithoutTextGiveNoLine) {
  // The list takes both ends of the byte range, gaps inside the table, and the two neighbours of
  // the last code, 210.
  for (uint8_t code : {0, 2, 23, 33, 99, 112, 147, 189, 208, 209, 211, 255}) {
    // The code is streamed as an int because a uint8_t would be printed as a character.
    EXPECT_FALSE(FormatEventLine(MakeRecord({.code = code}), InYear(2020)).has_value())
        << int{code};
  }
}

TEST(EventLogTextsTest, TableHoldsEachCodeOnceInOrder) {
  const auto texts = EventTexts();
  ASSERT_EQ(texts.size(), 101u);
  EXPECT_EQ(texts.front().code, 1);
  EXPECT_EQ(texts.back().code, 210);
  EXPECT_EQ(texts.back().text, "РЕЖИМ ДВЕРЬ ОТКРЫТА ДОЛГО ВЫКЛЮЧЕН");
  // Strictly less, so this one comparison proves both the ascending order and that no code occurs
  // twice.
  for (size_t i = 1; i < texts.size(); ++i) EXPECT_LT(texts[i - 1].code, texts[i].code);
  for (const auto& e : texts) EXPECT_FALSE(e.text.empty()) << int{e.code};
  EXPECT_EQ(EventText(138), "РАБОТА ОТ АККУМУЛЯТОРА (для версии \"NET\")");
  EXPECT_EQ(EventText(27), "КЗ ШЛЕЙФА ДАТЧИКА (DIF)");
  // A code missing from the table gives an empty text instead of an error; FormatEventLine returns
  // no line for this same code 33.
  EXPECT_TRUE(EventText(33).empty());
}

TEST(EventLogRecordTest, KeyEventsCarryTheKeyCodeInBytes0126) {
  // The bound stays below 255 because the counter is a uint8_t: with <= 255 it would wrap to 0 and
  // the loop would not end.
  for (uint8_t code = 0; code < 255; ++code)
    EXPECT_EQ(IsKeyEventCode(code), code == 1 || code == 98 || code == 111 || code == 200);
  EventRecord r;
  r.bytes = {0xA1, 0xB2, 0xC3, 0x00, 0x00, 0x00, 0xD4, 111};
  // The key is read most significant byte first from bytes 0, 1, 2 and 6, whereas number() reads
  // bytes 0 and 1 low byte first. The same two bytes therefore give 0xA1B2 at the top of the key
  // and 0xB2A1 as a number.
  EXPECT_EQ(r.KeyCode(), 0xA1B2C3D4u);
  EXPECT_EQ(r.number(), 0xB2A1);
}

// ---------------------------------------------------------------------------------------------
// Ring bounds and the plan of kEventPointersRead

TEST(EventLogRingTest, BoundsComeFromEventRingStartAndMemorySizeCode) {
  std::array<uint8_t, kParamImageSize> image{};
  image[247] = 0x08;
  image[248] = 0x10;
  image[249] = 0xFC;  // bits above 18 are not used
  image[255] = 0x27;  // low three bits are not used
  // The start is stored low byte first: 0xFC1008 cut to 18 bits is 0x01008. The end is the size
  // code without its low three bits, in units of 4096 bytes: 0x27 becomes 0x20, giving 131072.
  const EventRingBounds ring = EventRingFromImage(image);
  EXPECT_EQ(ring.start, 0x01008u);
  EXPECT_EQ(ring.end, 0x20u * 4096u);
  EXPECT_TRUE(ring.Valid());
}

TEST(EventLogRingTest, PlanOfThePointerPair) {
  // With 8-byte records the last whole record of this ring starts at 32760. The write pointer may
  // equal the end, 32768, but a read pointer there has no record behind it.
  constexpr EventRingBounds kRing{4096, 32768};
  using A = EventReadAction;
  struct Case {
    const char* what;
    uint32_t r, w;
    bool z90;
    EventRingBounds ring;
    A action;
    uint32_t record, next;
  };
  // The rows also fix the order of the decisions. Equality in the low 18 bits comes first
  // (0xFC1000 against 0x1000), then the ring and the write pointer are judged, and only then is a
  // stray read pointer replaced by the ring start. After that replacement a write pointer at the
  // start leaves nothing to read, hence the skip. The next read pointer is the record plus 8, but
  // no further than the write pointer: 32760 + 8 is cut to 32764.
  const Case cases[] = {
      {"equal", 5000, 5000, true, kRing, A::kNone, 0, 0},
      {"equal in the low 18 bits", 0xFC1000, 0x1000, true, kRing, A::kNone, 0, 0},
      {"next record", 4096, 4112, true, kRing, A::kReadRecord, 4096, 4104},
      {"last record, write pointer at the ring end", 32760, 32768, true, kRing, A::kReadRecord,
       32760, 32768},
      {"wrapped: write behind read", 8000, 4104, true, kRing, A::kSkip, 0, 0},
      {"not a Z90", 100, 200, false, kRing, A::kSkip, 0, 0},
      {"memory size code 0", 4096, 4112, true, {4096, 0}, A::kSkip, 0, 0},
      {"ring start above its end", 4096, 4112, true, {40000, 32768}, A::kSkip, 0, 0},
      {"ring too small for a record", 4096, 4100, true, {4096, 4100}, A::kSkip, 0, 0},
      {"write pointer past the ring", 4096, 40000, true, kRing, A::kSkip, 0, 0},
      {"write pointer below the ring", 5000, 1000, true, kRing, A::kSkip, 0, 0},
      // A read pointer outside the ring is read as the ring start.
      {"read pointer below the ring", 1000, 4112, true, kRing, A::kReadRecord, 4096, 4104},
      {"read pointer just below the ring", 4088, 4104, true, kRing, A::kReadRecord, 4096, 4104},
      {"read pointer at the ring end", 32768, 4104, true, kRing, A::kReadRecord, 4096, 4104},
      {"read pointer past the ring", 40000, 4200, true, kRing, A::kReadRecord, 4096, 4104},
      {"no whole record at the read pointer", 32764, 32768, true, kRing, A::kReadRecord, 4096,
       4104},
      {"read pointer outside, write pointer at the ring start", 1000, 4096, true, kRing, A::kSkip,
       0, 0},
      {"last record, write pointer off the records' spacing", 32752, 32764, true, kRing,
       A::kReadRecord, 32752, 32760},
      {"past the last record the read pointer stops at the write pointer", 32760, 32764, true,
       kRing, A::kReadRecord, 32760, 32764},
  };
  for (const Case& c : cases) {
    const EventReadPlan plan = PlanEventRead(c.r, c.w, c.z90, c.ring);
    EXPECT_EQ(plan.action, c.action) << c.what;
    // The record address and next read pointer are compared just for a planned read; the zeros in
    // the other rows are placeholders.
    if (c.action != A::kReadRecord) continue;
    EXPECT_EQ(plan.record, c.record) << c.what;
    EXPECT_EQ(plan.nextRead, c.next) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// The viewer's list

TEST(EventLogLineListTest, KeepsAtMost501LinesAndTheNewestOnTheLastVisibleRow) {
  // The view shows 16 rows, so the top line is the line count minus 16, and 0 while everything
  // fits: 16 lines give 0, 17 give 1, 501 give 485.
  EventLineList list;
  for (int i = 0; i < 16; ++i) list.Add(std::to_string(i));
  EXPECT_EQ(list.topLine(), 0);
  list.Add("16");
  EXPECT_EQ(list.topLine(), 1);
  for (int i = 17; i < 501; ++i) list.Add(std::to_string(i));
  ASSERT_EQ(list.lines().size(), 501u);
  EXPECT_EQ(list.topLine(), 485);
  // The 502nd line pushes out the oldest one, "0". The count stays at 501, so the top line must
  // stay at 485 instead of moving on.
  list.Add("501");
  ASSERT_EQ(list.lines().size(), 501u);
  EXPECT_EQ(list.lines().front(), "1");
  EXPECT_EQ(list.lines().back(), "501");
  EXPECT_EQ(list.topLine(), 485);
  list.Clear();
  EXPECT_TRUE(list.lines().empty());
  list.Add("again");
  EXPECT_EQ(list.lines().front(), "again");
  EXPECT_EQ(list.topLine(), 0);
}

// ---------------------------------------------------------------------------------------------
// Steps kEventPointersRead to kEventReadPointerWritten with the engine and the virtual bus

class RecordingSink : public EventSink {
 public:
  // Builds an owned string from the view, so the tests can compare the line after the caller's
  // buffer is gone.
  void AddEventLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// A bus address, not a device type; the type is kTypeZ90.
constexpr uint8_t kZ90 = 5;
constexpr uint32_t kRingStart = 4096;
constexpr uint32_t kRingEnd = 32768;  // MemorySizeCode 0x08

// Fixture that joins the simulated bus, the engine and one EventLog, and collects what the log
// hands out in `sink` and `keys`. A test adds its devices and fills their memory first, then calls
// Open, and then either lets a status poll start the event reading or starts it with
// StartEventRead.
class EventLogEngineTest : public ::testing::Test {
 protected:
  EventLogEngineTest() {
    RegisterEventSteps(rig.engine, log);
    log.SetSink(&sink);
    // Registering the callback does not by itself deliver keys: LF_KEY_CAPTURE must be set as
    // well, and the fixture leaves it clear.
    log.SetKeyCapture(kZ90, [this](uint32_t key) { keys.push_back(key); });
  }

  SimDevice& AddDevice(uint8_t type, uint8_t address) {
    SimDevice& d = rig.bus.Add(std::make_unique<SimDevice>(type, address));
    // Entering the type in the session's table makes the device known to the engine, which stands
    // in for the search that Open switches off.
    rig.session.devices[address].type = type;
    return d;
  }
  // A Z90 whose first reading has filled the ParamImage with its ring bounds.
  SimDevice& AddZ90(uint32_t ringStart = kRingStart, uint8_t sizeCode = 0x08) {
    SimDevice& d = AddDevice(kTypeZ90, kZ90);
    auto& image = rig.session.images.paramImage;
    // Low byte first, so 4096 is stored as 00 10 00. The default size code 0x08 puts the end at 8
    // * 4096 = 32768, matching kRingEnd.
    image[247] = static_cast<uint8_t>(ringStart);
    image[248] = static_cast<uint8_t>(ringStart >> 8);
    image[249] = static_cast<uint8_t>(ringStart >> 16);
    image[255] = sizeCode;
    return d;
  }
  // Registers 11 to 13 hold the read pointer and 14 to 16 the write pointer, each 24 bits with the
  // low byte first. The event reading fetches both in one transfer of 11 up to, but not including,
  // 17.
  static void SetPointers(SimDevice& d, uint32_t r, uint32_t w) {
    const uint8_t p[6] = {uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16),
                          uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16)};
    d.Write(Space::kReg, 11, p, 6);
  }
  static uint32_t ReadPointer(const SimDevice& d) {
    const Bytes p = d.Read(Space::kReg, 11, 3);
    return p[0] | p[1] << 8 | p[2] << 16;
  }
  static void PutRecord(SimDevice& d, uint32_t at, const EventRecord& r) {
    d.Write(Space::kExt, at, r.bytes.data(), EventRecord::kSize);
  }
  // Opens the port with the search off; the engine then polls the known devices.
  void Open() {
    // A failed ASSERT leaves this helper but not the test that called it; such a test would run on
    // and fail at its later checks.
    ASSERT_TRUE(rig.Open().ok);
    rig.session.linkFlags.Clear(LF_SEARCH);
  }
  // One event reading started as the Z90 status answer starts it.
  void StartEventRead(uint8_t address) {
    // The flag has to be set by hand because this bypasses the status answer. The sequence clears
    // it when it ends, and RunUntilIdle waits for that.
    rig.session.linkFlags.Set(LF_EVENTS_BUSY);
    rig.engine.EnqueueTransfer(Cmd::kReadReg, EventStep::kEventPointersRead, address, 11, 17,
                               rig.session.images.eventPointers.data());
  }
  // Runs virtual time until the queue is empty and both the event sequence and the current job
  // have finished, so that checks do not fall between a record read and its pointer write. Returns
  // false if that has not happened within the limit.
  bool RunUntilIdle(int64_t limitMs = 5000) {
    return rig.RunUntil(
        [&] {
          return rig.session.jobs.Empty() && !rig.session.linkFlags.Test(LF_EVENTS_BUSY) &&
                 !rig.session.linkFlags.Test(LF_JOB_ACTIVE);
        },
        limitMs);
  }
  std::vector<Bytes> FramesTo(uint8_t address, uint8_t command) const {
    std::vector<Bytes> out;
    // Byte 0 of a frame is the address and byte 2 the command; the size test keeps shorter frames
    // from being read past their end.
    for (auto& f : rig.PcFrames())
      if (f.size() > 2 && f[0] == address && f[2] == command) out.push_back(f);
    return out;
  }
  // ExtMemory read addresses of the frames to `address`, in order.
  std::vector<uint32_t> ExtReads(uint8_t address) const {
    std::vector<uint32_t> out;
    // Bytes 4 to 6 are the memory address, low byte first: 00 10 00 is 4096.
    for (auto& f : FramesTo(address, 6)) out.push_back(f[4] | f[5] << 8 | f[6] << 16);
    return out;
  }

  SimRig rig;
  EventLog log;
  RecordingSink sink;
  std::vector<uint32_t> keys;
};

TEST_F(EventLogEngineTest, StatusBit0ReadsEveryWaitingRecordOnePerSequence) {
  SimDevice& z90 = AddZ90();
  // The pointers lie 24 bytes apart, which is three records.
  SetPointers(z90, kRingStart, kRingStart + 24);
  PutRecord(
      z90, kRingStart,
      MakeRecord(
          {.day = 5, .month = 3, .hour = 14, .minute = 7, .code = 24, .source = 2, .byte6 = 9}));
  PutRecord(z90, kRingStart + 8, MakeRecord({.code = 33}));  // no text: consumed, not shown
  PutRecord(z90, kRingStart + 16, MakeRecord({.day = 6, .code = 82, .source = 200}));
  z90.memory(Space::kState)[120] = 0x01;  // StatusWord bit 0: events are waiting
  Open();
  // Waits for the pointer first, because the bus can look idle before the first status poll has
  // started any reading. Only then does waiting for idleness mean that the last sequence is over.
  ASSERT_TRUE(rig.RunUntil([&] { return ReadPointer(z90) == kRingStart + 24; }, 20000));
  ASSERT_TRUE(RunUntilIdle());

  EXPECT_EQ(ExtReads(kZ90), (std::vector<uint32_t>{kRingStart, kRingStart + 8, kRingStart + 16}));
  const auto recordRead = FramesTo(kZ90, 6).front();
  // The frame reads as address 5, 6 bytes to follow, command 6, 8 bytes wanted, from 0x001000. The
  // final byte is left out of the comparison.
  EXPECT_EQ(Bytes(recordRead.begin(), recordRead.end() - 1), (Bytes{5, 6, 6, 8, 0x00, 0x10, 0}));
  // Each record is followed by the write of the read pointer past it (3 bytes at 11).
  const auto writes = FramesTo(kZ90, 9);
  // Exactly three: once the pointers are equal, further polls may read them again but must not
  // write.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(Bytes(writes[0].begin(), writes[0].end() - 1), (Bytes{5, 6, 9, 11, 0x08, 0x10, 0}));
  ASSERT_EQ(sink.lines.size(), 2u);
  // Byte 6 holds 9 and appears as the seconds, since code 24 is not a key event.
  EXPECT_EQ(sink.lines[0], "05.03.20 14:07:09 ВХОД  02(0x02)");
  EXPECT_EQ(sink.lines[1], "06.01.20 00:00:00 ПОСТАНОВКА НА ОХРАНУ 200(0xC8)");
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(rig.recordingUi.errors.empty());
}

TEST_F(EventLogEngineTest, EqualPointersReadSixBytesOnlyAndEndTheSequence) {
  SimDevice& z90 = AddZ90();
  SetPointers(z90, kRingStart + 40, kRingStart + 40);
  Open();
  StartEventRead(kZ90);
  ASSERT_TRUE(RunUntilIdle());
  const auto reads = FramesTo(kZ90, 8);
  ASSERT_EQ(reads.size(), 1u);
  // Command 8 asks for 6 bytes from register 11, so both pointers arrive in a single frame.
  EXPECT_EQ(Bytes(reads[0].begin(), reads[0].end() - 1), (Bytes{5, 4, 8, 6, 11}));
  EXPECT_TRUE(FramesTo(kZ90, 6).empty());
  EXPECT_TRUE(FramesTo(kZ90, 9).empty());
}

TEST_F(EventLogEngineTest, LastRecordBeforeAWritePointerAtTheRingEndIsReadOnce) {
  SimDevice& z90 = AddZ90();
  SetPointers(z90, kRingEnd - 8, kRingEnd);
  PutRecord(z90, kRingEnd - 8, MakeRecord({.code = 83}));
  Open();
  StartEventRead(kZ90);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(ExtReads(kZ90), (std::vector<uint32_t>{kRingEnd - 8}));
  // The pointer is left at 32768 and not wrapped to 4096. A wrapped value would differ from the
  // write pointer, and the next sequence would take that for waiting events.
  EXPECT_EQ(ReadPointer(z90), kRingEnd);
  // A later sequence finds the pointers equal and reads no record again.
  StartEventRead(kZ90);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(ExtReads(kZ90), (std::vector<uint32_t>{kRingEnd - 8}));
  ASSERT_EQ(sink.lines.size(), 1u);
}

TEST_F(EventLogEngineTest, WrappedRingSkipsTheWaitingEvents) {
  SimDevice& z90 = AddZ90();
  SetPointers(z90, kRingStart + 800, kRingStart + 16);
  Open();
  StartEventRead(kZ90);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_TRUE(ExtReads(kZ90).empty());
  // With the write pointer (4112) behind the read pointer (4896) the waiting events are given up:
  // the read pointer jumps to the write pointer and no line is shown.
  EXPECT_EQ(ReadPointer(z90), kRingStart + 16);
  EXPECT_TRUE(sink.lines.empty());
}

TEST_F(EventLogEngineTest, ReadPointerOutsideTheRingReadsFromTheRingStart) {
  struct Case {
    const char* what;
    uint32_t r;
  };
  const Case cases[] = {
      {"just below the ring start", kRingStart - 8},
      {"at the ring end", kRingEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own bus, session and log, so pointers and frames left by the previous
    // case cannot affect the counts.
    SimRig fresh;
    EventLog fresh_log;
    RecordingSink fresh_sink;
    RegisterEventSteps(fresh.engine, fresh_log);
    fresh_log.SetSink(&fresh_sink);
    SimDevice& z90 = fresh.bus.Add(std::make_unique<SimDevice>(kTypeZ90, kZ90));
    fresh.session.devices[kZ90].type = kTypeZ90;
    auto& image = fresh.session.images.paramImage;
    image[247] = static_cast<uint8_t>(kRingStart);
    image[248] = static_cast<uint8_t>(kRingStart >> 8);
    image[249] = static_cast<uint8_t>(kRingStart >> 16);
    image[255] = 0x08;
    // One record past the ring start: replacing the stray read pointer by 4096 leaves a single
    // record to read, and the pointer then equals 4104.
    SetPointers(z90, c.r, kRingStart + 8);
    PutRecord(z90, c.r, MakeRecord({.code = 82}));  // outside the ring: never an event
    PutRecord(z90, kRingStart, MakeRecord({.day = 6, .code = 83, .source = 3}));
    z90.memory(Space::kState)[120] = 0x01;  // keeps asking for its events
    ASSERT_TRUE(fresh.Open().ok);
    fresh.session.linkFlags.Clear(LF_SEARCH);
    // Runs for a fixed time instead of until idle, because the device goes on reporting events. A
    // repeated read would show up as a second address below.
    fresh.RunForMs(5000);
    std::vector<uint32_t> extReads;
    for (auto& f : fresh.PcFrames())
      if (f.size() > 6 && f[0] == kZ90 && f[2] == 6)
        extReads.push_back(f[4] | f[5] << 8 | f[6] << 16);
    EXPECT_EQ(extReads, (std::vector<uint32_t>{kRingStart}));
    EXPECT_EQ(ReadPointer(z90), kRingStart + 8);
    EXPECT_EQ(fresh_sink.lines,
              (std::vector<std::string>{"06.01.20 00:00:00 СНЯТИЕ С ОХРАНЫ  03(0x03)"}));
  }
}

// For this device type the events are not read: the poll's bit 0 leads to a pointer read and one
// write that moves the read pointer up to the write pointer.
TEST_F(EventLogEngineTest, Z7100PollWithBit0SetsItsReadPointerToItsWritePointer) {
  SimDevice& z7100 = AddDevice(kTypeZ7100, 7);
  SetPointers(z7100, 100, 0x0C0200);  // the write pointer's upper bits travel unchanged
  PutRecord(z7100, 100, MakeRecord({.code = 24}));
  z7100.set_status_byte(0x01);
  Open();
  ASSERT_TRUE(rig.RunUntil([&] { return !FramesTo(7, 9).empty(); }, 5000));
  ASSERT_TRUE(RunUntilIdle());
  const auto writes = FramesTo(7, 9);
  ASSERT_EQ(writes.size(), 1u);
  // 0x0C0200 goes out low byte first as 00 02 0C. Its bits above the low 18 are kept, although the
  // pointer comparison ignores them.
  EXPECT_EQ(Bytes(writes[0].begin(), writes[0].end() - 1), (Bytes{7, 6, 9, 11, 0x00, 0x02, 0x0C}));
  EXPECT_TRUE(ExtReads(7).empty());
  EXPECT_TRUE(sink.lines.empty());
}

// Each case makes the plan a skip for a different reason, while the device keeps announcing
// events. The danger checked here is an endless cycle of skips, or a read at an address outside
// the ring.
TEST_F(EventLogEngineTest, BadRingDataIsSkippedWithoutReadingOrLooping) {
  struct Case {
    const char* what;
    uint32_t ringStart;
    uint8_t sizeCode;
    uint32_t r, w;
  };
  const Case cases[] = {
      {"memory size code 0", kRingStart, 0x00, kRingStart, kRingStart + 8},
      {"ring start above the end", 40000, 0x08, kRingStart, kRingStart + 8},
      {"write pointer past the ring", kRingStart, 0x08, kRingStart, kRingEnd + 800},
      {"both pointers below the ring", kRingStart, 0x08, 8, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimRig fresh;
    EventLog fresh_log;
    RegisterEventSteps(fresh.engine, fresh_log);
    SimDevice& z90 = fresh.bus.Add(std::make_unique<SimDevice>(kTypeZ90, kZ90));
    fresh.session.devices[kZ90].type = kTypeZ90;
    auto& image = fresh.session.images.paramImage;
    image[247] = static_cast<uint8_t>(c.ringStart);
    image[248] = static_cast<uint8_t>(c.ringStart >> 8);
    image[249] = static_cast<uint8_t>(c.ringStart >> 16);
    image[255] = c.sizeCode;
    SetPointers(z90, c.r, c.w);
    z90.memory(Space::kState)[120] = 0x01;  // keeps asking for its events
    ASSERT_TRUE(fresh.Open().ok);
    fresh.session.linkFlags.Clear(LF_SEARCH);
    fresh.RunForMs(5000);
    int extReads = 0, pointerReads = 0, pointerWrites = 0;
    for (auto& f : fresh.PcFrames()) {
      if (f[0] != kZ90) continue;
      extReads += f[2] == 6;
      pointerReads += f[2] == 8;
      pointerWrites += f[2] == 9;
    }
    EXPECT_EQ(extReads, 0);
    // One skip sets the read pointer to the write pointer; from then on the pointers are equal
    // and every later sequence ends after its pointer read.
    EXPECT_EQ(pointerWrites, 1);
    // More than one pointer read shows that polling went on after the skip, so the single write is
    // not merely the result of the engine having stopped.
    EXPECT_GT(pointerReads, 1);
    // The write pointer is copied as it stands even when it lies outside the ring, for example
    // 32768 + 800 = 33568; this is what makes the pointers equal next time.
    EXPECT_EQ(ReadPointer(z90), c.w);
  }
}

// A key reaches the callback in two ways: directly from the record of a key event, or, for a
// reader event, through an extra 4-byte read at 3070 + 12 * number. Which way applies depends on
// the event code and on the type of the sensor named by the source.
TEST_F(EventLogEngineTest, KeyCaptureHandsKeysOverOnlyForKeyAndReaderEvents) {
  struct Case {
    const char* what;
    uint8_t sensorType;  // of sensor 3
    EventRecord record;
    std::vector<uint32_t> keyReads;  // ExtMemory addresses read besides the record
    std::vector<uint32_t> keys;
  };
  EventRecord stranger = MakeRecord({.code = 98});
  // The key is written straight into its four bytes, replacing the number, source and byte 6 that
  // MakeRecord put there.
  stranger.bytes[0] = 0xA1;
  stranger.bytes[1] = 0xB2;
  stranger.bytes[2] = 0xC3;
  stranger.bytes[6] = 0xD4;
  // Number 2 leads to address 3070 + 24 = 3094. Source 35 must find no sensor: reduced to its low
  // five bits it would be 3, which has a reader type here, and a key would wrongly be fetched.
  const Case cases[] = {
      {"stranger key", 0, stranger, {}, {0xA1B2C3D4u}},
      {"entry reader",
       1,
       MakeRecord({.code = 24, .source = 3, .number = 2}),
       {3070 + 24},
       {0x11223344u}},
      {"storage reader",
       17,
       MakeRecord({.code = 96, .source = 3, .number = 2}),
       {3070 + 24},
       {0x11223344u}},
      {"storage reader, code 97", 17, MakeRecord({.code = 97, .source = 3, .number = 2}), {}, {}},
      {"door contact", 4, MakeRecord({.code = 130, .source = 3, .number = 2}), {}, {}},
      {"sensor number 32 and above", 1, MakeRecord({.code = 24, .source = 35}), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimRig fresh;
    EventLog fresh_log;
    RecordingSink fresh_sink;
    std::vector<uint32_t> presented;
    RegisterEventSteps(fresh.engine, fresh_log);
    fresh_log.SetSink(&fresh_sink);
    fresh_log.SetKeyCapture(kZ90, [&](uint32_t k) { presented.push_back(k); });
    SimDevice& z90 = fresh.bus.Add(std::make_unique<SimDevice>(kTypeZ90, kZ90));
    fresh.session.devices[kZ90].type = kTypeZ90;
    auto& image = fresh.session.images.paramImage;
    image[248] = kRingStart >> 8;
    image[255] = 0x08;
    // The parameter image holds the sensor's type at the index of its number, so this entry
    // describes sensor 3.
    image[3] = c.sensorType;
    SetPointers(z90, kRingStart, kRingStart + 8);
    PutRecord(z90, kRingStart, c.record);
    // Stored most significant byte first, so the callback must receive 0x11223344.
    const uint8_t key[4] = {0x11, 0x22, 0x33, 0x44};
    z90.Write(Space::kExt, 3070 + 12 * 2, key, 4);
    ASSERT_TRUE(fresh.Open().ok);
    fresh.session.linkFlags.Clear(LF_SEARCH);
    // Capture must be on before the record arrives, since it decides whether a key is passed on or
    // fetched at all.
    fresh.session.linkFlags.Set(LF_KEY_CAPTURE | LF_EVENTS_BUSY);
    fresh.engine.EnqueueTransfer(Cmd::kReadReg, EventStep::kEventPointersRead, kZ90, 11, 17,
                                 fresh.session.images.eventPointers.data());
    ASSERT_TRUE(
        fresh.RunUntil([&] { return !fresh.session.linkFlags.Test(LF_EVENTS_BUSY); }, 5000));
    // Record reads and key reads use the same command; the requested length, 4 instead of 8, tells
    // them apart.
    std::vector<uint32_t> keyReads;
    for (auto& f : fresh.PcFrames())
      if (f[0] == kZ90 && f[2] == 6 && f[3] == 4) keyReads.push_back(f[4] | f[5] << 8 | f[6] << 16);
    EXPECT_EQ(keyReads, c.keyReads);
    EXPECT_EQ(presented, c.keys);
    EXPECT_EQ(ReadPointer(z90), kRingStart + 8);  // consumed in every case
    EXPECT_EQ(fresh_sink.lines.size(), 1u);       // and shown
  }
}

TEST_F(EventLogEngineTest, WithoutCaptureOrViewerARecordIsOnlyConsumed) {
  SimDevice& z90 = AddZ90();
  SetPointers(z90, kRingStart, kRingStart + 8);
  // Code 1 is a key event and the callback is registered, so the empty `keys` below shows that a
  // clear LF_KEY_CAPTURE is enough to hold the key back.
  PutRecord(z90, kRingStart, MakeRecord({.code = 1}));
  // A null sink stands for no open viewer; the record must still be consumed.
  log.SetSink(nullptr);
  Open();
  StartEventRead(kZ90);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(ReadPointer(z90), kRingStart + 8);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(sink.lines.empty());
}

// One pointer pair serves every controller; a zone controller's pointer read between a Z90's
// record read and its pointer write must not change what is written back to the Z90.
TEST_F(EventLogEngineTest, InterleavedControllersEachGetTheirOwnReadPointerBack) {
  SimDevice& z90 = AddZ90();
  SetPointers(z90, kRingStart, kRingStart + 16);
  PutRecord(z90, kRingStart, MakeRecord({.code = 24}));
  SimDevice& z7100 = AddDevice(kTypeZ7100, 7);
  SetPointers(z7100, 300, 500);
  Open();
  StartEventRead(kZ90);
  // Queued at once and into the same buffer, so this controller's pointers overwrite the Z90's
  // while the Z90's sequence is still under way.
  rig.engine.EnqueueTransfer(Cmd::kReadReg, EventStep::kEventPointersRead, 7, 11, 17,
                             rig.session.images.eventPointers.data());
  ASSERT_TRUE(RunUntilIdle());
  // Two records were waiting, but one sequence consumes one record. No status bit is set here to
  // start another, so the pointer advances by 8 and not by 16.
  EXPECT_EQ(ReadPointer(z90), kRingStart + 8);
  EXPECT_EQ(ReadPointer(z7100), 500u);
}

TEST_F(EventLogEngineTest, ShortOrMissingBuffersEndTheSequenceCleanly) {
  Open();
  Session& s = rig.session;
  // The first job has no buffer, and the second covers registers 11 to 13, which is the read
  // pointer without the write pointer.
  for (const Job& job :
       {Job{nullptr, 11, 11, 17, Cmd::kReadReg, kZ90, 0, EventStep::kEventPointersRead},
        Job{s.images.eventPointers.data(), 11, 11, 14, Cmd::kReadReg, kZ90, 0,
            EventStep::kEventPointersRead}}) {
    s.linkFlags.Set(LF_EVENTS_BUSY);
    // Calls the step directly, without a transfer. It must clear the busy flag and queue nothing,
    // because a flag left set would mark an event reading that no job will finish.
    log.PointersRead(rig.engine, job, kZ90);
    EXPECT_FALSE(s.linkFlags.Test(LF_EVENTS_BUSY));
    EXPECT_TRUE(s.jobs.Empty());
  }
}

}  // namespace
}  // namespace tvm
