// `gsm dial` and `show gsm`, run as a user runs them against the demo bus.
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

// Compares the whole output, so the order of the modem states counts as well as the final result.
// The errors are neither dropped nor split off here, which is why a failed call names its reason
// twice: once after "Результат:" and once more as the command's error message.
TEST(HeadlessGsmDial, EveryResultOfTheSimulatedModuleWithItsStates) {
  struct Case {
    const char* number;
    int status;
    const char* out;
  } cases[] = {
      {"+79031112233", 0,
       "Модем: МОДЕМ УСТАНАВЛИВАЕТ ИСХОДЯЩЕЕ СОЕДИНЕНИЕ\n"
       "Модем: УСТАНОВЛЕНО ГОЛОСОВОЕ СОЕДИНЕНИЕ\n"
       "Модем: МОДЕМ ЗАКРЫВАЕТ СОЕДИНЕНИЕ\n"
       "Модем: МОДЕМ СВОБОДЕН\n"
       "Результат: УСПЕШНОЕ ВЫПОЛНЕНИЕ ДОЗВОНА\n"},
      {"+79031112230", 1,
       "Модем: МОДЕМ УСТАНАВЛИВАЕТ ИСХОДЯЩЕЕ СОЕДИНЕНИЕ\n"
       "Модем: МОДЕМ СВОБОДЕН\n"
       "Результат: ЗАНЯТО\n"
       "ЗАНЯТО\n"},
      {"+79031112239", 1,
       "Модем: МОДЕМ УСТАНАВЛИВАЕТ ИСХОДЯЩЕЕ СОЕДИНЕНИЕ\n"
       "Модем: МОДЕМ СВОБОДЕН\n"
       "Результат: НЕТ ОТВЕТА\n"
       "НЕТ ОТВЕТА\n"},
  };
  // The numbers differ only in their last digit, and the simulated module's answer differs with
  // it: 3 connects, 0 is busy, 9 gets no answer.
  for (const Case& c : cases) {
    const CliRun run = RunCli(std::string("gsm dial --demo --address 12 ") + c.number);
    EXPECT_EQ(run.status, c.status) << c.number;
    EXPECT_EQ(run.out, c.out) << c.number;
  }
}

// A malformed command exits with 2, while a well-formed one that meets the wrong device exits with
// 1.
TEST(HeadlessGsmDial, MistakesOfTheCaller) {
  // The number is absent, leaving one positional word where two are needed.
  EXPECT_EQ(RunCli("gsm dial --demo --address 12", kErrorsDropped).status, 2);
  EXPECT_EQ(RunCli("gsm call --demo --address 12 +7", kErrorsDropped).status, 2);
  // No key names a bus. The +7 is not at fault, since the same number gets as far as the device
  // check below.
  EXPECT_EQ(RunCli("gsm dial --address 12 +7", kErrorsDropped).status, 2);
  // The errors are kept in the output here so that the message can be compared.
  const CliRun z90 = RunCli("gsm dial --demo --address 5 +7");
  EXPECT_EQ(z90.status, 1);
  EXPECT_EQ(z90.out, "Устройство по адресу 5 не GSM модуль\n");
}

TEST(HeadlessShowGsm, TheDemoModuleWithTheKeysOfItsJson) {
  const CliRun run = RunCli("show gsm --demo --address 12 --json", kErrorsDropped);
  // Asserted before parsing, because parse throws on text that is not JSON.
  ASSERT_EQ(run.status, 0) << run.out;
  const nlohmann::json r = nlohmann::json::parse(run.out);
  for (const char* key :
       {"address", "sms_center", "check_interval", "phone_book", "texts", "tasks", "white_list"})
    EXPECT_TRUE(r.contains(key)) << key;
  // Whole objects are compared, so an extra member in the pair would fail too.
  EXPECT_EQ(r["tasks"][0]["pairs"][0],
            (nlohmann::json{{"phone", "+79031112233"}, {"text", "Связь в норме"}}));
  EXPECT_EQ(r["white_list"]["enabled"], true);
  const CliRun text = RunCli("show gsm --demo --address 12", kErrorsDropped);
  ASSERT_EQ(text.status, 0);
  // Only the part above the phone list is compared. Without that heading find gives npos, substr
  // returns the whole text and the comparison covers all of it.
  EXPECT_EQ(text.out.substr(0, text.out.find("Номера телефонов")),
            "GSM модуль 12\n"
            "Номер центра обработки SMS сообщений: +79161234567\n"
            "Интервал проверки статуса соединения: 0 секунд\n");
  EXPECT_EQ(RunCli("show gsm --demo --address 5", kErrorsDropped).status, 1);
}

// What the module stores reaches the terminal with its control characters escaped: an escape
// sequence in the SMS centre, a phone number or an SMS text cannot clear the screen or retitle
// the terminal. The JSON carries the same texts, as JSON escapes them.
TEST(HeadlessShowGsm, ControlCharactersOfTheModulesTextsAreShownEscaped) {
  const std::string scene = ::testing::TempDir() + "gsm_control_characters.json";
  // The bytes spell the texts expected below: 2B 37 is "+7", 1B is escape and 5B 32 4A is "[2J".
  // In the second number 07 is the bell, and the SMS text starts at its third byte.
  std::ofstream(scene) << R"({"devices": [{"type": "GSM", "address": 12, "status": 0, "memory": {
      "param": {"0": "2B 37 1B 5B 32 4A 00 00 00 00 00 00 00 00",
                "14": "2B 37 39 30 1B 5D 30 3B 07 00 00 00 00 00"},
      "ext": {"420": "00 00 1B 5B 32 4A 41 00 00"}}}]})";
  const CliRun text = RunCli("show gsm --sim " + scene + " --address 12", kErrorsDropped);
  ASSERT_EQ(text.status, 0) << text.out;
  EXPECT_EQ(text.out.find('\x1B'), std::string::npos);
  EXPECT_EQ(text.out.find('\x07'), std::string::npos);
  EXPECT_NE(text.out.find("Номер центра обработки SMS сообщений: +7\\u001B[2J\n"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  0 +790\\u001B]0;\\u0007\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  1 [latin] \\u001B[2JA\n"), std::string::npos) << text.out;
  const CliRun json = RunCli("show gsm --sim " + scene + " --address 12 --json", kErrorsDropped);
  ASSERT_EQ(json.status, 0) << json.out;
  const nlohmann::json r = nlohmann::json::parse(json.out);
  // Parsing has undone the JSON escapes, so these comparisons are with the raw control bytes.
  EXPECT_EQ(r["sms_center"], "+7\x1B[2J");
  EXPECT_EQ(r["phone_book"][0]["number"], "+790\x1B]0;\x07");
  EXPECT_EQ(r["texts"][0]["text"], "\x1B[2JA");
  std::remove(scene.c_str());
}

}  // namespace
