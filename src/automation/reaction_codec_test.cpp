// The reaction program on bytes: decoding the index and program into the ReactionTable,
// encoding it back, the command rules of the executor types, and malformed controller data.
#include "automation/reaction_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tvm {
namespace {

using Bytes = std::vector<uint8_t>;
using Image = std::array<uint8_t, kParamImageSize>;

// Sensor types of the fixture: 9 a relay ("Реле", type 9), 15 the two-relay module (21), 3, 4
// and 7 guard sensors (8); the others none.
Image MakeImage() {
  Image image{};
  image.fill(0xEE);  // stale bytes everywhere: a decoder must not need them
  std::fill(image.begin(), image.begin() + 32, 0);
  image[3] = image[4] = image[7] = 8;
  image[9] = 9;
  image[15] = kRelayModuleType;
  return image;
}
SensorTypeList Types(const Image& image) { return SensorTypeList(image.data(), 32); }

void Put(Image& image, int at, const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + at);
}
Bytes Get(const Image& image, int at, int n) {
  return Bytes(image.begin() + at, image.begin() + at + n);
}

ReactionTable Decode(const Image& image) {
  return DecodeReactions(image, ReadReactionIndexInfo(image), Types(image));
}

ReactionRecord Reaction(uint8_t event, uint8_t source, uint8_t combine,
                        std::vector<ReactionCondition> conditions,
                        std::vector<ReactionAction> actions) {
  ReactionRecord r;
  r.event = event;
  r.source = source;
  r.combine = combine;
  r.ClearLists();
  for (size_t i = 0; i < conditions.size(); ++i) r.conditions[i] = conditions[i];
  if (conditions.size() < kMaxConditions) r.conditions[conditions.size()].sensor = kEndOfList;
  for (size_t i = 0; i < actions.size(); ++i) r.actions[i] = actions[i];
  if (actions.size() < kMaxActions) r.actions[actions.size()].executor = kEndOfList;
  return r;
}

ReactionTable TableOf(std::vector<ReactionRecord> records) {
  ReactionTable t;
  t.Reset();
  for (size_t i = 0; i < records.size(); ++i) t.records[i] = records[i];
  t.count = static_cast<int>(records.size());
  t.dataLength = t.CountedLength();
  return t;
}

TEST(ReactionCodec, TheWorkedExampleEncodesToItsBytesAndReadsBack) {
  // Two conditions (sensor 3 "ТРЕВОГА", sensor 4 "НЕТ ТРЕВОГИ"), OR, any source, one action:
  // executor 9 "Включить на время" 1.4 (code 254) after 5.
  const ReactionTable table = TableOf(
      {Reaction(91, kAnySource, kCombineOr, {{3, 3}, {4, 2}}, {{9, kCmdOnForTime, 254, 5}})});
  Image image = MakeImage();
  const EncodeResult r = EncodeReactions(table, image);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.programBytes, 5);
  EXPECT_EQ(r.indexBytes, 5);
  EXPECT_EQ(Get(image, 574, 5), (Bytes{5, 1, 91, 0xC0, 0}));
  EXPECT_EQ(Get(image, 768, 5), (Bytes{0xE3, 0x44, 0x29, 0xFE, 0x05}));
  const ReactionTable back = Decode(image);
  EXPECT_EQ(back, table);
  EXPECT_EQ(back.dataLength, 5);
}

TEST(ReactionCodec, SourcesConditionsAndOffsetsInTheEntry) {
  const ReactionTable table = TableOf({
      Reaction(24, kAnySource, kCombineAnd, {}, {{9, kCmdToggle, 10, 0}}),
      Reaction(25, 7, kCombineAnd, {}, {{9, kCmdToggle, 10, 0}, {3, kCmdOn, 255, 2}}),
      Reaction(26, 31, kCombineOr, {{1, 0}}, {{9, kCmdWriteP0, 0, 0}}),
  });
  Image image = MakeImage();
  ASSERT_TRUE(EncodeReactions(table, image).ok());
  // Any source: bit 5 clear and bits 0..4 zero; sensor 7: 0x27; no conditions: bit 7 clear and
  // the offset points straight at the first action.
  EXPECT_EQ(Get(image, 576, 9), (Bytes{24, 0x00, 0, 25, 0x27, 3, 26, 0xFF, 9}));
  EXPECT_EQ(Get(image, 768, 13),
            (Bytes{0x69, 10, 0, 0xE9, 10, 0, 0x23, 0xFF, 2, 0x01, 0x09, 0, 0}));
  EXPECT_EQ(image[574], 13);
  EXPECT_EQ(Decode(image), table);
}

TEST(ReactionCodec, CommandsWithoutTimeRoundTripByTheExecutorsType) {
  struct Case {
    const char* name;
    uint8_t executor, command, time;
    uint8_t wireByte0, wireTime;
    uint8_t readBack;
  };
  const Case cases[] = {
      {"Включить", 9, kCmdOn, 255, 0x29, 255, kCmdOn},
      {"Выключить", 9, kCmdOff, 255, 0x49, 255, kCmdOff},
      {"Переключить", 9, kCmdToggle, 255, 0x69, 255, kCmdToggle},
      {"Переключить на время", 9, kCmdToggle, 7, 0x69, 7, kCmdToggle},
      {"Включить на время", 9, kCmdOnForTime, 0, 0x29, 0, kCmdOnForTime},
      // "Записать параметр Р0" without a time is wire 0 with time 255: it reads back as
      // "Переключить".
      {"Записать параметр Р0 without time", 9, kCmdWriteP0, 255, 0x09, 255, kCmdToggle},
      // The relay module keeps its wire commands whatever the time.
      {"ВЫКЛЮЧИТЬ РЕЛЕ_2", 15, 0, 255, 0x0F, 255, 0},
      {"ВКЛЮЧИТЬ РЕЛЕ_1", 15, 1, 255, 0x2F, 255, 1},
      {"ВЫКЛЮЧИТЬ РЕЛЕ_1", 15, 2, 255, 0x4F, 255, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image = MakeImage();
    const ReactionTable table =
        TableOf({Reaction(24, kAnySource, kCombineAnd, {}, {{c.executor, c.command, c.time, 0}})});
    ASSERT_TRUE(EncodeReactions(table, image).ok());
    EXPECT_EQ(Get(image, 768, 3), (Bytes{c.wireByte0, c.wireTime, 0}));
    EXPECT_EQ(Decode(image).records[0].actions[0].command, c.readBack);
  }
}

TEST(ReactionCodec, TheIndexSaysWhatToRead) {
  Image image = MakeImage();
  struct Case {
    uint8_t length, count;
    int readCount, readBytes;
  };
  const Case cases[] = {
      {0, 0, 0, 0},                                         // no reactions: no program read
      {5, 1, 1, 5},    {254, 64, 64, 254}, {0, 3, 3, 256},  // a full program: 256 stored as 0
      {10, 65, 0, 0},                                       // a count above 64: an empty program
      {10, 255, 0, 0},
  };
  for (const Case& c : cases) {
    image[574] = c.length;
    image[575] = c.count;
    const ReactionIndexInfo info = ReadReactionIndexInfo(image);
    EXPECT_EQ(info.count, c.readCount) << +c.length << "/" << +c.count;
    EXPECT_EQ(info.programBytes, c.readBytes) << +c.length << "/" << +c.count;
  }
}

TEST(ReactionCodec, AProgramOf256BytesIsStoredAsZeroAndReadBackWhole) {
  // 85 actions of 3 bytes and one condition: 256 bytes in 64 reactions.
  std::vector<ReactionRecord> records;
  for (int i = 0; i < 64; ++i) {
    std::vector<ReactionAction> actions(i < 21 ? 2 : 1, ReactionAction{9, kCmdOnForTime, 1, 2});
    records.push_back(
        Reaction(static_cast<uint8_t>(i), kAnySource, kCombineAnd,
                 i == 0 ? std::vector<ReactionCondition>{{3, 1}} : std::vector<ReactionCondition>{},
                 actions));
  }
  const ReactionTable table = TableOf(records);
  ASSERT_EQ(table.dataLength, 256);
  Image image = MakeImage();
  const EncodeResult r = EncodeReactions(table, image);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.programBytes, 256);
  EXPECT_EQ(image[574], 0);
  EXPECT_EQ(image[575], 64);
  EXPECT_EQ(image[576 + 3 * 63 + 2], 253);  // the last reaction starts at the last action
  const ReactionTable back = Decode(image);
  EXPECT_EQ(back, table);
  EXPECT_EQ(back.dataLength, 256);
}

TEST(ReactionCodec, TablesWithoutAnEncodingAreNotWritten) {
  Image image = MakeImage();
  const Image before = image;
  ReactionTable noAction = TableOf({Reaction(24, kAnySource, kCombineAnd, {}, {{9, 1, 1, 0}}),
                                    Reaction(25, kAnySource, kCombineAnd, {{3, 0}}, {})});
  EncodeResult r = EncodeReactions(noAction, image);
  EXPECT_EQ(r.problem, EncodeProblem::kNoAction);
  EXPECT_EQ(r.reaction, 1);
  EXPECT_EQ(image, before);

  std::vector<ReactionRecord> records;
  for (int i = 0; i < 9; ++i)
    records.push_back(Reaction(24, kAnySource, kCombineAnd, {},
                               std::vector<ReactionAction>(10, ReactionAction{9, 1, 1, 0})));
  r = EncodeReactions(TableOf(records), image);  // 270 bytes
  EXPECT_EQ(r.problem, EncodeProblem::kTooLong);
  EXPECT_EQ(image, before);

  // No reactions: 0, 0 and an empty program.
  r = EncodeReactions(TableOf({}), image);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.programBytes, 0);
  EXPECT_EQ(r.indexBytes, 2);
  EXPECT_EQ(Get(image, 574, 2), (Bytes{0, 0}));
}

TEST(ReactionCodec, MalformedControllerDataIsReadAsFarAsItHolds) {
  struct Case {
    const char* name;
    Bytes index;    // from 574
    Bytes program;  // from 768
    int conditions0, actions0;
    int dataLength;
  };
  const Bytes chain40(40, 0x83);  // conditions that never end
  Bytes longChain = chain40;
  for (int i = 0; i < 3; ++i) longChain.push_back(0x29);
  const Case cases[] = {
      // 40 chained conditions: the record holds 32; the next bytes are taken as its actions.
      {"a condition chain longer than 32", {43, 1, 24, 0x80, 0}, longChain, 32, 3, 41},
      // 40 chained actions in 120 bytes: 32 are kept.
      {"an action chain longer than 32", {120, 1, 24, 0x00, 0}, Bytes(120, 0xA9), 0, 32, 96},
      // The actions run past the length read: the chain stops at its end.
      {"a chain running past the program",
       {6, 1, 24, 0x00, 0},
       {0xA9, 1, 0, 0xA9, 1, 0, 0xA9},
       0,
       2,
       6},
      // The offset points behind the bytes read: no actions.
      {"an offset outside the program", {3, 1, 24, 0x00, 200}, {0x29, 1, 0}, 0, 0, 0},
      // Conditions reach the end of the program: no room for an action.
      {"conditions to the end", {2, 1, 24, 0x80, 0}, {0x83, 0x83}, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image = MakeImage();
    Put(image, 574, c.index);
    Put(image, 768, c.program);
    const ReactionTable t = Decode(image);
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(t.records[0].ConditionCount(), c.conditions0);
    EXPECT_EQ(t.records[0].ActionCount(), c.actions0);
    EXPECT_EQ(t.dataLength, c.dataLength);
  }
  // A chain running to the very end of the program memory stops at 1023.
  Image image = MakeImage();
  Put(image, 574, {0, 1, 24, 0x00, 0});
  std::fill(image.begin() + 768, image.end(), 0xA9);
  const ReactionTable t = Decode(image);
  EXPECT_EQ(t.records[0].ActionCount(), 32);
  image[576 + 2] = 250;  // starts 6 bytes before the end: two actions fit
  EXPECT_EQ(Decode(image).records[0].ActionCount(), 2);
}

TEST(ReactionCodec, LabelsShowTheEventAndTheSource) {
  const Image image = MakeImage();
  ReactionRecord r = Reaction(91, kAnySource, kCombineAnd, {}, {});
  EXPECT_EQ(ReactionLabel(r, Types(image)), "СРАБОТАЛА ТРЕВОГА ОТ ОХРАННОГО ДАТЧИКА");
  r.source = 7;
  EXPECT_EQ(ReactionLabel(r, Types(image)),
            "СРАБОТАЛА ТРЕВОГА ОТ ОХРАННОГО ДАТЧИКА ( 07(0x07) Охранный датчик)");
  r.event = 57;  // a code without a text shows its number
  r.source = kAnySource;
  EXPECT_EQ(ReactionLabel(r, Types(image)), "Событие 57");
  EXPECT_EQ(ReactionSensorLabel(15, Types(image)), " 15(0x0F) Модуль MKS-3");
}

TEST(ReactionCodec, ActionRowsFollowTheExecutorsType) {
  const Image image = MakeImage();
  struct Case {
    ReactionAction action;
    ReactionAction normalised;
    const char* command;
    const char* time;
    const char* delay;
  };
  const Case cases[] = {
      {{9, kCmdOnForTime, 245, 30}, {9, kCmdOnForTime, 245, 30}, "Включить на время", "0.5", "30"},
      {{9, kCmdOn, 12, 0}, {9, kCmdOn, 255, 0}, "Включить", "", ""},
      {{9, kCmdOff, 255, 44}, {9, kCmdOff, 255, 44}, "Выключить", "", "44"},
      // The relay module: program command = wire command, no time, no delay.
      {{15, kCmdOn, 12, 5}, {15, 1, 255, 0}, "ВКЛЮЧИТЬ РЕЛЕ_1", "", ""},
      {{15, 3, 1, 0}, {15, 3, 255, 0}, "ВКЛЮЧИТЬ РЕЛЕ_2", "", ""},
  };
  for (const Case& c : cases) {
    ReactionAction a = c.action;
    NormaliseAction(a, Types(image));
    EXPECT_EQ(a, c.normalised) << c.command;
    const ActionRowTexts row = ActionRow(a, Types(image));
    EXPECT_EQ(row.command, c.command);
    EXPECT_EQ(row.time, c.time);
    EXPECT_EQ(row.delay, c.delay);
  }
}

TEST(ReactionCodec, RemovingAReactionMovesTheOthersDown) {
  ReactionTable t = TableOf({
      Reaction(24, kAnySource, kCombineAnd, {{3, 1}}, {{9, 1, 1, 0}}),
      Reaction(25, 4, kCombineOr, {{4, 2}, {7, 3}}, {{9, 2, 1, 0}}),
      Reaction(26, kAnySource, kCombineAnd, {}, {{15, 1, 255, 0}, {9, 3, 5, 1}}),
  });
  const ReactionRecord second = t.records[1], third = t.records[2];
  ASSERT_EQ(t.dataLength, 4 + 5 + 6);
  t.Remove(0);
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.dataLength, 11);
  EXPECT_EQ(t.records[0], second);
  EXPECT_EQ(t.records[1], third);
  EXPECT_EQ(t.records[2].event, kFreeEvent);
}

}  // namespace
}  // namespace tvm
