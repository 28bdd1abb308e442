// `show`, run as a user runs it: the demo's automation as text and as JSON, a scene with
// malformed reaction data, and the mistakes a caller can make.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/shell_run.h"

namespace {

using CliRun = tvm::testing::ShellRun;
using tvm::testing::kErrorsDropped;
using tvm::testing::RunCli;

// Fixes the whole text output, spaces included. A reaction without conditions, such as the first
// and the fourth, has no "Объединять" line, although the JSON of the first still carries a combine
// value; a zero delay is left out as well.
TEST(HeadlessShow, TheDemosReactionsInTheWordsOfTheDialogs) {
  const CliRun run = RunCli("show reactions --demo --address 5", kErrorsDropped);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out,
            "Реакции: 4\n"
            "СРАБОТАЛА ТРЕВОГА ОТ ОХРАННОГО ДАТЧИКА\n"
            "  Исполнитель  07(0x07) Реле, Команда Включить на время, Время 10\n"
            "СРАБОТАЛ ТАЙМЕР 1\n"
            "  Объединять по \"И\"\n"
            "  Датчик  03(0x03) Охранный датчик, Состояние НЕТ ТРЕВОГИ\n"
            "  Исполнитель  15(0x0F) Модуль MKS-3, Команда ВКЛЮЧИТЬ РЕЛЕ_1\n"
            "  Исполнитель  07(0x07) Реле, Команда Выключить на время, Время 5, Задержка 3\n"
            "ВЗЛОМ ДВЕРИ ( 02(0x02) Геркон двери)\n"
            "  Объединять по \"ИЛИ\"\n"
            "  Датчик  04(0x04) Охранный с контролем шлейфа, Состояние ТРЕВОГА\n"
            "  Датчик  07(0x07) Реле, Состояние РЕЛЕ ВКЛЮЧЕНО\n"
            "  Исполнитель  14(0x0E) Диммер, Команда Переключить, Время 0.5\n"
            "СРАБОТАЛ ИНТЕРВАЛЬНЫЙ ТАЙМЕР 1\n"
            "  Исполнитель  07(0x07) Реле, Команда Включить\n"
            "  Исполнитель  07(0x07) Реле, Команда Выключить, Задержка 30\n"
            "  Исполнитель  14(0x0E) Диммер, Команда Записать параметр Р0, Время 20\n");
}

TEST(HeadlessShow, TheDemosTimersAsText) {
  const CliRun run = RunCli("show timers --demo --address 5", kErrorsDropped);
  ASSERT_EQ(run.status, 0) << run.out;
  // In the first interval timer 2C 01 is the period, low byte first: 0x012C is 300. In the second
  // 0A is the count of 10. Thousands are grouped with a no-break space (U+00A0), which an ordinary
  // space in this text would not match.
  EXPECT_EQ(run.out,
            "Таймеры:\n"
            "Таймер1 (маска дней, время 08:00) [00 02 1F]\n"
            "  Понедельник, Вторник, Среда, Четверг, Пятница\n"
            "Таймер2 (31.12.2026 23:30) [DE FD 6C]\n"
            "Интервальные таймеры:\n"
            "Таймер1 (каждые 300 сек.) [FF 2C 01 FF FF]\n"
            "Таймер2 (маска дней, время 07:30,интервал 3\u00A0600 сек.) [DE 01 3C 0A 1F]\n"
            "  Понедельник, Вторник, Среда, Четверг, Пятница\n"
            "  Количество событий: 10\n");
}

// The key names and value types checked here are what a script parses, so renaming a key or
// turning a null into 0 breaks callers. A field that does not apply to the timer's kind is null.
TEST(HeadlessShow, JsonHasTheKeysScriptsRelyOn) {
  CliRun run = RunCli("show timers --demo --address 5 --json", kErrorsDropped);
  ASSERT_EQ(run.status, 0) << run.out;
  const auto timers = nlohmann::json::parse(run.out);
  EXPECT_EQ(timers["address"], 5);
  ASSERT_EQ(timers["timers"].size(), 2u);
  const auto& weekly = timers["timers"][0];
  // Slots count from 0 in the JSON, while the text calls the same timer Таймер1.
  EXPECT_EQ(weekly["slot"], 0);
  EXPECT_EQ(weekly["bytes"], "00 02 1F");
  EXPECT_EQ(weekly["kind"], "weekdays");
  EXPECT_EQ(weekly["hour"], 8);
  EXPECT_EQ(weekly["minute"], 0);
  EXPECT_TRUE(weekly["day"].is_null());
  EXPECT_TRUE(weekly["month"].is_null());
  EXPECT_TRUE(weekly["year_digit"].is_null());
  // Days are numbered from Monday as 1, so Monday to Friday is 1 to 5.
  EXPECT_EQ(weekly["weekdays"], nlohmann::json({1, 2, 3, 4, 5}));
  const auto& dated = timers["timers"][1];
  EXPECT_EQ(dated["kind"], "date");
  EXPECT_EQ(dated["day"], 31);
  EXPECT_EQ(dated["month"], 12);
  // Only the year's last digit is given: 6 where the text report shows 2026.
  EXPECT_EQ(dated["year_digit"], 6);
  EXPECT_TRUE(dated["weekdays"].is_null());
  const auto& simple = timers["interval_timers"][0];
  EXPECT_EQ(simple["interval"], 300);
  EXPECT_TRUE(simple["hour"].is_null());
  EXPECT_TRUE(simple["count"].is_null());
  const auto& extra = timers["interval_timers"][1];
  EXPECT_EQ(extra["bytes"], "DE 01 3C 0A 1F");
  // A plain number of seconds, without the grouping space of the text report.
  EXPECT_EQ(extra["interval"], 3600);
  EXPECT_EQ(extra["hour"], 7);
  EXPECT_EQ(extra["minute"], 30);
  EXPECT_EQ(extra["count"], 10);
  EXPECT_EQ(extra["weekdays"], nlohmann::json({1, 2, 3, 4, 5}));

  run = RunCli("show reactions --demo --address 5 --json", kErrorsDropped);
  ASSERT_EQ(run.status, 0) << run.out;
  const auto reactions = nlohmann::json::parse(run.out);
  EXPECT_EQ(reactions["address"], 5);
  ASSERT_EQ(reactions["reactions"].size(), 4u);
  const auto& first = reactions["reactions"][0];
  EXPECT_EQ(first["event"], 91);
  EXPECT_EQ(first["event_text"], "СРАБОТАЛА ТРЕВОГА ОТ ОХРАННОГО ДАТЧИКА");
  EXPECT_TRUE(first["source"].is_null());
  EXPECT_EQ(first["combine"], "and");
  const auto& third = reactions["reactions"][2];
  EXPECT_EQ(third["source"], 2);
  EXPECT_EQ(third["combine"], "or");
  // The sensor text keeps its leading space, which is why the text report shows two spaces after
  // "Датчик".
  EXPECT_EQ(third["conditions"][0],
            nlohmann::json::parse(R"({"sensor": 4, "sensor_text": " 04(0x04) Охранный с )"
                                  R"(контролем шлейфа", "state": 3, "state_text": "ТРЕВОГА"})"));
  const auto& on = reactions["reactions"][3]["actions"][0];
  EXPECT_EQ(on["executor"], 7);
  EXPECT_EQ(on["command"], 1);  // the wire command
  EXPECT_EQ(on["command_text"], "Включить");
  // Time 255 has an empty text, and the text report then prints the command with no time at all.
  EXPECT_EQ(on["time"], 255);
  EXPECT_EQ(on["time_text"], "");
  EXPECT_EQ(on["delay"], 0);
}

TEST(HeadlessShow, MalformedReactionDataFromASceneIsShownAsRead) {
  // 46 program bytes: reaction 0 is well formed; reaction 1 has an event without a text and an
  // offset past the bytes read; reaction 2 has 40 chained conditions (the record holds 32; the
  // rest are read as its actions, up to the end of the program).
  const std::string path = testing::TempDir() + "bad_reactions.json";
  // The four strings under 768 hold 3 + 20 + 20 + 3 = 46 bytes, the 2E at the start of 574. The 39
  // in that block is event 57, which has no text and so appears as its number.
  std::ofstream(path) << R"({"devices": [{"type": "Z90", "address": 7, "memory": {"param": {
      "0": "08 08 08 08",
      "574": "2E 03 18 00 00 39 00 F0 1A 80 03",
      "768": ["21 01 00",
              "83 83 83 83 83 83 83 83 83 83 83 83 83 83 83 83 83 83 83 83",
              "83 83 83 83 83 83 83 83 83 83 83 83 83 83 83 83 83 83 83 83",
              "29 05 00"]}}}]})";
  const CliRun run = RunCli("show reactions --sim " + path + " --address 7", kErrorsDropped);
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string head =
      "Реакции: 3\n"
      "ВХОД\n"
      "  Исполнитель  01(0x01) Охранный датчик, Команда Включить на время, Время 1\n"
      "Событие 57\n"
      "ОБРЫВ ШЛЕЙФА ДАТЧИКА \"DIF\"\n"
      "  Объединять по \"И\"\n";
  const std::string condition = "  Датчик  03(0x03) Охранный датчик, Состояние РЕЛЕ ВКЛЮЧЕНО\n";
  const std::string p0 = "  Исполнитель  03(0x03) Охранный датчик, Команда Записать параметр Р0, ";
  std::string expected = head;
  for (int i = 0; i < 32; ++i) expected += condition;
  // After 32 conditions eight 83 bytes are left, then 29 05 00. An action takes three bytes, so
  // they are read as 83 83 83, 83 83 83 and 83 83 29. The second byte is the time, 0x83 = 131, and
  // the third the delay: 131, 131 and 0x29 = 41. The last two bytes are too few for a fourth
  // action.
  expected += p0 + "Время 131, Задержка 131\n" + p0 + "Время 131, Задержка 131\n" + p0 +
              "Время 131, Задержка 41\n";
  // Compared with EXPECT_TRUE so that a failure prints the first 600 bytes instead of two long
  // texts.
  EXPECT_TRUE(run.out == expected) << run.out.substr(0, 600);
}

TEST(HeadlessShow, MistakesGetAMessageAndTheirExitStatus) {
  struct Case {
    const char* args;
    int status;
    const char* message;
  };
  // Status 2 is a mistake in the arguments, found before the bus is used; status 1 is a bus that
  // does not hold the wanted device, as with the GSM module at address 12.
  const Case cases[] = {
      {"show", 2, "Команде show нужны ВИД (timers|reactions"},
      {"show reactions --demo", 2, "Использование: tuvik-mirtan show ВИД"},
      {"show reactions --address 5", 2, "Использование: tuvik-mirtan show ВИД"},
      {"show doors --demo --address 5", 2, "Неизвестный вид «doors»"},
      {"show timers --demo --address 99", 1, "По адресу 99 ни одно устройство не ответило"},
      {"show timers --demo --address 12", 1, "Устройство по адресу 12 не контроллер Z90"},
  };
  for (const Case& c : cases) {
    // Run without kErrorsDropped, so that the messages stay in run.out.
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.args << ": " << run.out;
  }
}

}  // namespace
