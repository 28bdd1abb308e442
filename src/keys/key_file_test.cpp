/*
 * Checks the key file format in both directions: rows written to bytes, bytes read into rows, and
 * a round trip through both. Everything runs in memory with literal texts, so no file or
 * controller is needed. The question about a known key is answered by a small recorder or a lambda
 * in place of the user. Table-driven cases carry a name that is printed when they fail.
 */
#include "keys/key_file.h"

#include <gtest/gtest.h>

#include "base/windows1251.h"

namespace tvm {
namespace {

// Text in the file's code page.
std::string Cp(std::string_view utf8) { return Utf8ToWindows1251(utf8).value(); }

// Derives the key text and the sort value from the same display value, as the program's own rows
// do, so the two cannot disagree. Display value 5 gives "5(0x5)" and sort value 0x05000000.
KeyRow MakeRow(uint32_t display, std::string_view level, std::string range = "",
               std::string passes = "", std::string longOpening = "") {
  KeyRow row;
  row.sortValue = ByteReversed(display);
  row.columns = {KeyCodeText(display), std::string(level), range, passes, longOpening};
  return row;
}

// Plays the user: notes each key text it is asked about and gives the same answer to all. The
// function from Fn() holds a pointer to this object, so the object must outlive it; `yes` is read
// at each call and may be set after Fn().
struct Answers {
  std::vector<std::string> asked;
  bool yes = false;
  std::function<bool(const std::string&)> Fn() {
    return [this](const std::string& key) {
      asked.push_back(key);
      return yes;
    };
  }
};

// The second key, 0x80000000, is the lowest signed 32-bit number, so its decimal part has a minus
// sign while the hexadecimal part has none. Empty columns still write their semicolon, which gives
// the four in a row after the first level.
TEST(KeyFileWrite, LinesOfFiveFieldsInCodePage1251) {
  EXPECT_EQ(KeyFileBytes({}), std::string());  // an empty list: an empty file
  const std::vector<KeyRow> rows = {
      MakeRow(100, "Вход"),
      MakeRow(0x80000000, "Проход через дверь", "с 01.02.10 08:00:00 по 28.02.10 18:59:59", "5",
              "1"),
  };
  const std::string expected = "100(0x64);" + Cp("Вход") + ";;;;\r\n" +
                               "-2147483648(0x80000000);" + Cp("Проход через дверь") + ";" +
                               Cp("с 01.02.10 08:00:00 по 28.02.10 18:59:59") + ";5;1;\r\n";
  EXPECT_EQ(KeyFileBytes(rows), expected);
  // The date range field keeps all 40 characters, the final "9" too.
  EXPECT_EQ(Cp(rows[1].columns[kColumnDateRange]).size(), 40u);
}

// The rows cover texts that are easy to lose: a leap day, a pass limit of "0", which differs from
// an empty one, and the two level texts outside the level table.
TEST(KeyFileLoadTest, SavedFileLoadsBackTheSameRows) {
  std::vector<KeyRow> rows = {MakeRow(5, "Генеральный", "", "", "1"),
                              MakeRow(0xFFFFFFFF, "Вход и снятие с охраны",
                                      "с 29.02.28 00:00:00 по 31.12.29 23:59:59", "0", ""),
                              MakeRow(77, "НОВЫЙ КЛЮЧ"), MakeRow(78, "Нет уровня доступа")};
  // Display value 0xFFFFFFFF moves from second place to last, since sort values compare as
  // unsigned numbers.
  SortKeyRows(rows);
  std::vector<KeyRow> loaded;
  Answers answers;
  const KeyFileLoad load = LoadKeyFile(KeyFileBytes(rows).value(), loaded, answers.Fn());
  EXPECT_EQ(load.error, KeyFileError::kNone);
  EXPECT_EQ(load.appended, 4);
  ASSERT_EQ(loaded.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(loaded[i].columns, rows[i].columns);
    EXPECT_EQ(loaded[i].sortValue, rows[i].sortValue);
  }
  // The list was empty and the four keys differ, so nothing had to be asked.
  EXPECT_TRUE(answers.asked.empty());
}

// Spellings that a hand-written file may use, each with the row it must become. The key column is
// always rebuilt from the number, so "123" gains its "(0x7b)" and "  +9(0x9)" loses its blanks and
// sign.
TEST(KeyFileLoadTest, ExamplesOfTheFormat) {
  struct Case {
    std::string name;
    std::string file;
    uint32_t display;
    std::array<std::string, 5> columns;
  };
  const std::vector<Case> cases = {
      {"level only", "123(0x7b);" + Cp("Вход") + ";;;;\r\n", 123,
       {"123(0x7b)", "Вход", "", "", ""}},
      {"number only", "123;" + Cp("Вход") + ";;;;\r\n", 123, {"123(0x7b)", "Вход", "", "", ""}},
      {"minus sign", "-2;" + Cp("Выход") + ";;7;1;\r\n", 0xFFFFFFFE,
       {"-2(0xfffffffe)", "Выход", "", "7", "1"}},
      {"blanks and a sign", "  +9(0x9);" + Cp("Генеральный") + ";;;;\r\n", 9,
       {"9(0x9)", "Генеральный", "", "", ""}},
      {"after the fifth field", "1;" + Cp("Вход") + ";;;;ignored;text\r\n", 1,
       {"1(0x1)", "Вход", "", "", ""}},
      {"LF alone", "1;" + Cp("Вход") + ";;;;\n", 1, {"1(0x1)", "Вход", "", "", ""}},
      {"last line without its end", "1;" + Cp("Вход") + ";;;;", 1, {"1(0x1)", "Вход", "", "", ""}},
  };
  for (const Case& c : cases) {
    std::vector<KeyRow> rows;
    // A null `replace` is enough, because one key loaded into an empty list never meets a known
    // one.
    const KeyFileLoad load = LoadKeyFile(c.file, rows, nullptr);
    EXPECT_EQ(load.error, KeyFileError::kNone) << c.name;
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0].columns, c.columns) << c.name;
    EXPECT_EQ(rows[0].sortValue, ByteReversed(c.display)) << c.name;
  }
}

// Loads the same two lines three times: into an empty list, with every answer No, and with every
// answer Yes.
TEST(KeyFileLoadTest, AKnownKeyIsReplacedOnlyOnYes) {
  const std::string file = "1;" + Cp("Вход") + ";;;;\r\n2;" + Cp("Выход") + ";;3;;\r\n";
  std::vector<KeyRow> rows;
  ASSERT_EQ(LoadKeyFile(file, rows, nullptr).appended, 2);
  // The levels now differ from those in the file, which makes a kept row and an overwritten row
  // distinguishable below.
  rows[0].columns[kColumnLevel] = "Генеральный";
  rows[1].columns[kColumnLevel] = "Генеральный";

  Answers no;
  const KeyFileLoad again = LoadKeyFile(file, rows, no.Fn());
  EXPECT_EQ(no.asked, (std::vector<std::string>{"1", "2"}));  // once for every key
  EXPECT_EQ(again.kept, 2);
  EXPECT_EQ(rows[0].columns[kColumnLevel], "Генеральный");
  EXPECT_EQ(rows[1].columns[kColumnLevel], "Генеральный");

  Answers yes;
  yes.yes = true;
  const KeyFileLoad replaced = LoadKeyFile(file, rows, yes.Fn());
  // Both rows take the file's columns in place: the list does not grow, and the key column keeps
  // its full form "2(0x2)".
  EXPECT_EQ(replaced.replaced, 2);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].columns, (std::array<std::string, 5>{"2(0x2)", "Выход", "", "3", ""}));
  EXPECT_EQ(KeyReplaceQuestion("2"), "Ключ 2 уже имеется. Перезаписать ?");
}

TEST(KeyFileLoadTest, BadFilesStopWithTheirMessageAndKeepWhatWasThere) {
  const std::string good = "1;" + Cp("Вход") + ";;;;\r\n";
  // Each of these UTF-8 bytes also stands for some Windows-1251 character, so the conversion
  // succeeds and it is the unknown level text that gets the line refused.
  const std::string utf8 = "2;Вход;;;;\r\n";  // not in the file's code page
  struct Case {
    std::string name;
    std::string file;
    KeyFileError error;
    int line;
  };
  // The binary case passes its length, 11, because a plain literal would end at the zero byte. The
  // long line is 10 characters up to the fifth semicolon plus 150, which is 160, one over the
  // limit.
  const std::vector<Case> cases = {
      {"empty file", "", KeyFileError::kNoKeys, 0},
      {"ends with an empty line", good + "\r\n", KeyFileError::kNoKeys, 2},
      {"a line without any ;", good + "just text\r\n" + good, KeyFileError::kNoKeys, 2},
      {"binary", good + std::string("\x01\x00\xFF;\x02;;;;\r\n", 11), KeyFileError::kNotKeyFile, 2},
      {"another encoding", good + utf8, KeyFileError::kNotKeyFile, 2},
      {"byte without a character", good + "3;\x98;;;;\r\n", KeyFileError::kNotKeyFile, 2},
      {"four fields", good + "3;" + Cp("Вход") + ";;;\r\n", KeyFileError::kNotKeyFile, 2},
      {"one field", good + "3;\r\n", KeyFileError::kNotKeyFile, 2},
      {"no key number", good + "x3;" + Cp("Вход") + ";;;;\r\n", KeyFileError::kNotKeyFile, 2},
      {"key beyond 32 bits", good + "4294967296;" + Cp("Вход") + ";;;;\r\n",
       KeyFileError::kNotKeyFile, 2},
      {"unknown level", good + "3;" + Cp("Въезд") + ";;;;\r\n", KeyFileError::kNotKeyFile, 2},
      {"pass limit 256", good + "3;" + Cp("Вход") + ";;256;;\r\n", KeyFileError::kNotKeyFile, 2},
      {"pass limit not a number", good + "3;" + Cp("Вход") + ";;-1;;\r\n",
       KeyFileError::kNotKeyFile, 2},
      {"long opening 2", good + "3;" + Cp("Вход") + ";;;2;\r\n", KeyFileError::kNotKeyFile, 2},
      {"month 13", good + "3;" + Cp("Вход") + ";" + Cp("с 01.13.10 08:00:00 по 28.02.11 18:59:59") +
                       ";;;\r\n",
       KeyFileError::kNotKeyFile, 2},
      {"line of 160 characters", good + "3;" + Cp("Вход") + ";;;;" + std::string(150, 'x') + "\r\n",
       KeyFileError::kNotKeyFile, 2},
  };
  for (const Case& c : cases) {
    std::vector<KeyRow> rows = {MakeRow(3, "Генеральный", "", "9", "1")};
    const std::vector<KeyRow> before = rows;
    const KeyFileLoad load = LoadKeyFile(c.file, rows, [](const std::string&) { return true; });
    EXPECT_EQ(load.error, c.error) << c.name;
    EXPECT_EQ(load.line, c.line) << c.name;
    // The rows loaded before the bad line stay, and the key already there keeps its row.
    ASSERT_EQ(rows.size(), c.line >= 2 ? 2u : 1u) << c.name;
    EXPECT_EQ(rows[0].columns, before[0].columns) << c.name;
    if (c.line >= 2) {
      EXPECT_EQ(rows[1].columns[kColumnLevel], "Вход") << c.name;
    }
  }
  EXPECT_EQ(KeyFileMessage(KeyFileError::kNoKeys), "Нет ключей");
  EXPECT_EQ(KeyFileMessage(KeyFileError::kNotKeyFile), "Не файл ключей");
  // A line of exactly 159 characters is still a key line.
  std::vector<KeyRow> rows;
  // Ten bytes in the code page, so 149 more fill the line to exactly 159.
  const std::string longest = "3;" + Cp("Вход") + ";;;;";
  EXPECT_EQ(LoadKeyFile(longest + std::string(159 - longest.size(), 'x') + "\r\n", rows, nullptr).error,
            KeyFileError::kNone);
}

}  // namespace
}  // namespace tvm
