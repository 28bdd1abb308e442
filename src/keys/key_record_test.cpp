#include "keys/key_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "keys/key_file.h"

namespace tvm {
namespace {

KeyRecord Record(std::initializer_list<uint8_t> bytes) {
  KeyRecord r;
  std::copy(bytes.begin(), bytes.end(), r.bytes.begin());
  return r;
}

// Four group records of the given kinds, as this program creates them.
KeyGroups Groups(std::vector<uint8_t> kinds) {
  KeyGroups g;
  g.bytes.fill(0xFF);
  for (int j = 0; j < kKeyGroupCount; ++j) {
    uint8_t* r = g.record(j);
    std::fill(r, r + 7, kinds[static_cast<size_t>(j)]);
    for (int e = 0; e < 7; ++e) {
      std::fill(r + 7 + 6 * e, r + 13 + 6 * e, uint8_t{0});
      r[8 + 6 * e] = 0x90;
    }
  }
  return g;
}

KeyRow Row(std::string_view level, std::string range = "", std::string passes = "",
           std::string longOpening = "") {
  KeyRow row;
  row.columns = {"16909060(0x1020304)", std::string(level), range, passes, longOpening};
  row.sortValue = 0x04030201;
  return row;
}

TEST(KeyCode, TextAndBothValues) {
  struct Case {
    uint32_t display;
    const char* text;
  };
  for (const Case& c : {Case{0, "0(0x0)"}, Case{0x1020304, "16909060(0x1020304)"},
                        Case{0x7FFFFFFF, "2147483647(0x7fffffff)"},
                        Case{0x80000000, "-2147483648(0x80000000)"},
                        Case{0xFFFFFFFF, "-1(0xffffffff)"}, Case{0xC0FFEE00, "-1056969216(0xc0ffee00)"}}) {
    EXPECT_EQ(KeyCodeText(c.display), c.text);
    EXPECT_EQ(KeyTextValue(c.text), c.display) << c.text;
  }
  const uint8_t code[4] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(KeyDisplayValue(code), 0x04030201u);
  EXPECT_EQ(KeySortValue(code), 0x01020304u);
  EXPECT_EQ(ByteReversed(0x01020304), 0x04030201u);
}

TEST(KeyCode, LeadingNumberOfAKeyText) {
  EXPECT_EQ(KeyTextValue("  42junk"), 42u);
  EXPECT_EQ(KeyTextValue("+7"), 7u);
  EXPECT_EQ(KeyTextValue("-1"), 0xFFFFFFFFu);
  EXPECT_EQ(KeyTextValue("4294967295"), 0xFFFFFFFFu);
  EXPECT_FALSE(KeyTextValue("4294967296"));
  EXPECT_FALSE(KeyTextValue("-2147483649"));
  EXPECT_FALSE(KeyTextValue("(0x10)"));
  EXPECT_FALSE(KeyTextValue(""));
  EXPECT_FALSE(KeyTextValue("-"));
}

TEST(KeyRecordLayout, Hour17IsSplitIntoBytes7And8) {
  KeyRecord r;
  DateRange range{5, 3, 26, 17, 31, 12, 27, 9};
  r.SetDateRange(range);
  EXPECT_EQ(r.bytes[7] & 0x07, 4);
  EXPECT_EQ(r.bytes[8] >> 6, 1);
  EXPECT_EQ(r.bytes[7] >> 3, 5);
  EXPECT_EQ(r.dateRange(), range);
}

TEST(KeyRecordLayout, DateRangeBitsOfEveryField) {
  // Start 31.12.99 23h, end 28.02.10 18h: every bit position of the fields in use.
  KeyRecord r;
  r.bytes[5] = 0x30;
  r.SetDateRange({31, 12, 99, 23, 28, 2, 10, 18});
  EXPECT_EQ(r.bytes[5], 0x30 | (99 >> 4));
  EXPECT_EQ(r.bytes[6], static_cast<uint8_t>(12 | 99 << 4));
  EXPECT_EQ(r.bytes[7], static_cast<uint8_t>(31 << 3 | 23 >> 2));
  EXPECT_EQ(r.bytes[8], static_cast<uint8_t>(23 << 6 | 10 >> 2));
  EXPECT_EQ(r.bytes[9], static_cast<uint8_t>(10 << 6 | 2 << 2 | 28 >> 3));
  EXPECT_EQ(r.bytes[10], static_cast<uint8_t>(28 << 5 | 18));
  EXPECT_EQ(DateRangeText(r.dateRange()), "с 31.12.99 23:00:00 по 28.02.10 18:59:59");
}

TEST(DateRangeTextTest, FixedPositionsAndStrictParse) {
  const std::string text = DateRangeText({1, 2, 10, 8, 28, 2, 10, 18});
  EXPECT_EQ(text, "с 01.02.10 08:00:00 по 28.02.10 18:59:59");
  EXPECT_EQ(DateRangeFromText(text), (DateRange{1, 2, 10, 8, 28, 2, 10, 18}));
  EXPECT_TRUE(ParseDateRangeText(text));
  EXPECT_TRUE(ParseDateRangeText("с 29.02.28 00:00:00 по 29.02.28 23:59:59"));  // a leap year
  for (const char* bad : {"с 29.02.27 00:00:00 по 01.03.27 23:59:59",  // no 29th
                          "с 01.13.27 00:00:00 по 01.01.28 23:59:59",  // month 13
                          "с 01.01.27 24:00:00 по 01.01.28 23:59:59",  // hour 24
                          "с 01.01.27 00:00:00 по 01.01.28 23:59:5",   // cut
                          "с 01.01.27 00:00:00 по 01.01.28 23:00:00",  // not the end's seconds
                          "c 01.01.27 00:00:00 по 01.01.28 23:59:59"}) // Latin c
    EXPECT_FALSE(ParseDateRangeText(bad)) << bad;
}

struct LevelCase {
  uint8_t byte4;
  std::vector<uint8_t> kinds;  // of the group records 0..3
  std::string_view level;
  int repair;  // the group whose byte 2 is repaired; -1: none
};

TEST(ShowKeyRowTest, LevelTextsFromGroupAndRightBits) {
  const std::vector<uint8_t> kinds0123 = {0, 1, 2, 3};
  const std::vector<LevelCase> cases = {
      {0xC1, kinds0123, "Генеральный", -1},
      {0x01, kinds0123, "Генеральный", -1},
      {0x00, kinds0123, kNoLevelText, -1},
      {0x40, kinds0123, kNoLevelText, -1},
      {0x06, kinds0123, "Проход через дверь", -1},  // number above 5
      {0x03, kinds0123, "Вход", -1},
      {0x04, kinds0123, "Выход", -1},
      {0x05, kinds0123, "Проход через дверь", 3},
      {0x02, kinds0123, "Проход через дверь", -1},  // kind 0 without rights
      {0xC2, kinds0123, "Постановка и снятие", -1},
      {0xC5, kinds0123, "Проход и постановка/снятие", -1},
      {0x82, kinds0123, "Постановка на охрану", -1},
      {0x85, kinds0123, "Проход и постановка на охрану", 3},
      {0x84, kinds0123, "Выход и постановка на охрану", -1},
      {0x42, kinds0123, "Снятие с охраны", -1},
      {0x45, kinds0123, "Проход и снятие с охраны", 3},
      {0x43, kinds0123, "Вход и снятие с охраны", -1},
  };
  for (const LevelCase& c : cases) {
    KeyGroups groups = Groups(c.kinds);
    // A pass group whose byte 2 has bit 6 set asks for the repair.
    groups.record(3)[2] = 0x43;
    const ShownKey shown = ShowKeyRow(Record({1, 2, 3, 4, c.byte4, 0x10}), groups);
    EXPECT_EQ(shown.row.columns[kColumnLevel], c.level) << int{c.byte4};
    EXPECT_EQ(shown.repairGroup, c.repair) << int{c.byte4};
  }
  // Without bit 6 in byte 2 nothing is repaired.
  const ShownKey plain = ShowKeyRow(Record({1, 2, 3, 4, 0x05, 0x10}), Groups({0, 1, 2, 3}));
  EXPECT_EQ(plain.repairGroup, -1);
}

TEST(ShowKeyRowTest, ColumnsOfTheLimits) {
  // The demo's arming key: a date range, a pass limit of 100.
  const KeyRecord r = Record({0x3C, 0x11, 0x00, 0x07, 0xC2, 0x71, 0xA1, 0x0A, 0x06, 0xB3, 0xF4, 0x64});
  const ShownKey shown = ShowKeyRow(r, Groups({0, 3, 0xFF, 0xFF}));
  EXPECT_EQ(shown.row.columns[kColumnKey], "117444924(0x700113c)");
  EXPECT_EQ(shown.row.sortValue, 0x3C110007u);
  EXPECT_EQ(shown.row.columns[kColumnDateRange], "с 01.01.26 08:00:00 по 31.12.26 20:59:59");
  EXPECT_EQ(shown.row.columns[kColumnPasses], "100");
  EXPECT_EQ(shown.row.columns[kColumnLong], "");
  // Without bit 5 the date column is empty whatever bytes 6..10 hold; bit 7: long opening.
  const ShownKey other = ShowKeyRow(Record({1, 0, 0, 0, 0xC1, 0x90, 9, 9, 9, 9, 9, 9}), KeyGroups{});
  EXPECT_EQ(other.row.columns[kColumnDateRange], "");
  EXPECT_EQ(other.row.columns[kColumnPasses], "");
  EXPECT_EQ(other.row.columns[kColumnLong], "1");
}

TEST(EncodeKeyRowTest, GeneralTouchesNoGroup) {
  KeyGroups groups = Groups({0, 2, 3, 0xFF});
  const KeyGroups before = groups;
  const EncodedKey e = EncodeKeyRow(Row("Генеральный"), groups);
  EXPECT_EQ(e.record.bytes[4], 0xC1);
  EXPECT_EQ(e.createdGroup, -1);
  EXPECT_EQ(groups.bytes, before.bytes);
}

TEST(EncodeKeyRowTest, EntryCreatesGroupRecord3) {
  KeyGroups groups = Groups({0, 2, 3, 0xFF});
  const EncodedKey e = EncodeKeyRow(Row("Вход"), groups);
  EXPECT_EQ(e.createdGroup, 3);
  EXPECT_EQ(e.record.bytes[4], 5);
  EXPECT_EQ(KeyGroupAddress(3), 179);
  EXPECT_EQ(KeyGroupAddress(3) + kKeyGroupBytes - 1, 227);
  const uint8_t* g = groups.record(3);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(g[i], 1) << i;
  for (int i = 7; i < kKeyGroupBytes; ++i) EXPECT_EQ(g[i], (i - 7) % 6 == 1 ? 0x90 : 0) << i;
  // The next entry key finds it.
  EXPECT_EQ(EncodeKeyRow(Row("Вход и снятие с охраны"), groups).record.bytes[4], 0x45);
  EXPECT_EQ(EncodeKeyRow(Row("Вход"), groups).createdGroup, -1);
}

TEST(EncodeKeyRowTest, GroupSearchRules) {
  struct Case {
    std::vector<uint8_t> kinds;
    std::string_view level;
    uint8_t byte4;
    int created;
  };
  const std::vector<Case> cases = {
      {{0, 1, 2, 3}, "Проход и постановка на охрану", 0x85, -1},
      {{0, 1, 2, 3}, "Снятие с охраны", 0x42, -1},
      {{0, 1, 2, 3}, "Выход и постановка на охрану", 0x84, -1},
      // A record of a kind an earlier record has counts as free and is taken.
      {{1, 1, 0xFF, 0xFF}, "Выход", 0x03, 1},
      {{1, 1, 0xFF, 0xFF}, "Вход", 0x02, -1},
      {{0, 1, 2, 0}, "Проход и постановка/снятие", 0xC5, 3},
      {{1, 1, 2, 2}, "Постановка и снятие", 0xC3, 1},
      {{0, 1, 2, 3}, "НОВЫЙ КЛЮЧ", 0x00, -1},
  };
  for (const Case& c : cases) {
    KeyGroups groups = Groups(c.kinds);
    const EncodedKey e = EncodeKeyRow(Row(c.level), groups);
    EXPECT_EQ(e.record.bytes[4], c.byte4) << c.level;
    EXPECT_EQ(e.createdGroup, c.created) << c.level;
  }
}

TEST(EncodeKeyRowTest, LimitsAndBytesWithoutMeaning) {
  KeyGroups groups = Groups({3, 0xFF, 0xFF, 0xFF});
  const EncodedKey plain = EncodeKeyRow(Row("Проход через дверь"), groups);
  EXPECT_EQ(plain.record.bytes, (KeyRecordBytes{4, 3, 2, 1, 2, 0x10, 0, 0, 0, 0, 0, 0}));

  const EncodedKey full = EncodeKeyRow(
      Row("Проход через дверь", "с 05.03.26 17:00:00 по 31.12.27 09:59:59", "255", "1"), groups);
  const auto& b = full.record.bytes;
  EXPECT_EQ(b[5], 0x10 | 0x20 | 0x40 | 0x80 | (26 >> 4));
  EXPECT_EQ(b[11], 255);
  EXPECT_EQ(full.record.dateRange(), (DateRange{5, 3, 26, 17, 31, 12, 27, 9}));
  // A pass limit the byte cannot hold is stored as its largest value.
  EXPECT_EQ(EncodeKeyRow(Row("Вход", "", "999"), groups).record.bytes[11], 255);
}

TEST(EncodeKeyRowTest, ShownRecordsComeBackAsRead) {
  // The demo table and its groups, and keys with no level: each record comes back the same.
  KeyGroups groups = Groups({0, 3, 0xFF, 0xFF});
  const std::vector<KeyRecord> records = {
      Record({0x01, 0x02, 0x03, 0x04, 0xC1, 0x10, 0, 0, 0, 0, 0, 0}),
      Record({0x0A, 0x00, 0x5E, 0x21, 0x03, 0x90, 0, 0, 0, 0, 0, 0}),
      Record({0x3C, 0x11, 0x00, 0x07, 0xC2, 0x71, 0xA1, 0x0A, 0x06, 0xB3, 0xF4, 0x64}),
      Record({0xF0, 0x00, 0x00, 0x01, 0xC3, 0x10, 0, 0, 0, 0, 0, 0}),
      Record({0xF1, 0x00, 0x00, 0x01, 0x00, 0x10, 0, 0, 0, 0, 0, 0}),
      Record({0xF2, 0x00, 0x00, 0x01, 0x40, 0x50, 0, 0, 0, 0, 0, 7}),
  };
  for (const KeyRecord& r : records) {
    const KeyRecord back = EncodeKeyRow(ShowKeyRow(r, groups).row, groups).record;
    EXPECT_EQ(back.bytes, r.bytes) << KeyCodeText(r.displayValue());
  }
}

TEST(KeyRecordCompare, OnlyBytesWithMeaningCount) {
  const KeyRecord a = Record({1, 2, 3, 4, 2, 0x10, 1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(a.SameAs(Record({1, 2, 3, 4, 2, 0x17, 9, 9, 9, 9, 9, 9})));
  EXPECT_FALSE(a.SameAs(Record({1, 2, 3, 4, 3, 0x10})));
  const KeyRecord ranged = Record({1, 2, 3, 4, 2, 0x31, 1, 2, 3, 4, 5, 6});
  EXPECT_FALSE(ranged.SameAs(Record({1, 2, 3, 4, 2, 0x31, 1, 2, 3, 4, 0, 6})));
  EXPECT_TRUE(ranged.SameAs(Record({1, 2, 3, 4, 2, 0x31, 1, 2, 3, 4, 5, 0})));
  const KeyRecord limited = Record({1, 2, 3, 4, 2, 0x50, 0, 0, 0, 0, 0, 6});
  EXPECT_FALSE(limited.SameAs(Record({1, 2, 3, 4, 2, 0x50, 0, 0, 0, 0, 0, 7})));
}

TEST(KeyRows, SortedBySortValueNotByDisplayValue) {
  // Two keys that differ only in bytes 2 and 3: the smaller byte 2 comes first although its
  // byte 3, and so its display value, is larger.
  KeyRow high = NewKeyRow(KeySortValue(std::array<uint8_t, 4>{0x10, 0x20, 0x05, 0xF0}.data()));
  KeyRow low = NewKeyRow(KeySortValue(std::array<uint8_t, 4>{0x10, 0x20, 0x06, 0x01}.data()));
  KeyRow top = NewKeyRow(0xFF000000);  // unsigned: above every other
  std::vector<KeyRow> rows = {top, low, high};
  SortKeyRows(rows);
  EXPECT_EQ(rows[0].sortValue, high.sortValue);
  EXPECT_EQ(rows[1].sortValue, low.sortValue);
  EXPECT_EQ(rows[2].sortValue, 0xFF000000u);
  EXPECT_GT(KeyTextValue(rows[0].columns[kColumnKey]), KeyTextValue(rows[1].columns[kColumnKey]));
  EXPECT_EQ(FindKeyRow(rows, low.sortValue), 1);
  EXPECT_EQ(FindKeyRow(rows, 12345), -1);
  EXPECT_EQ(NewKeyRow(0x11223344).columns[kColumnKey], "1144201745(0x44332211)");
  EXPECT_EQ(NewKeyRow(0x11223344).columns[kColumnLevel], "НОВЫЙ КЛЮЧ");
}

}  // namespace
}  // namespace tvm
