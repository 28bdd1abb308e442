// `gsm dial` and `show gsm`, run as a user runs them against the demo bus.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/shell_run.h"

namespace {

using CliRun = tvm::testing::ShellRun;

CliRun RunCli(const std::string& args, bool withErrors = false) {
  const std::string command =
      std::string(TM_CLI_PATH) + " " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
  return tvm::testing::RunShell(command);
}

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
  for (const Case& c : cases) {
    const CliRun run = RunCli(std::string("gsm dial --demo --address 12 ") + c.number, true);
    EXPECT_EQ(run.status, c.status) << c.number;
    EXPECT_EQ(run.out, c.out) << c.number;
  }
}

TEST(HeadlessGsmDial, MistakesOfTheCaller) {
  EXPECT_EQ(RunCli("gsm dial --demo --address 12").status, 2);
  EXPECT_EQ(RunCli("gsm call --demo --address 12 +7").status, 2);
  EXPECT_EQ(RunCli("gsm dial --address 12 +7").status, 2);
  const CliRun z90 = RunCli("gsm dial --demo --address 5 +7", true);
  EXPECT_EQ(z90.status, 1);
  EXPECT_EQ(z90.out, "Устройство по адресу 5 не GSM модуль\n");
}

TEST(HeadlessShowGsm, TheDemoModuleWithTheKeysOfItsJson) {
  const CliRun run = RunCli("show gsm --demo --address 12 --json");
  ASSERT_EQ(run.status, 0) << run.out;
  const nlohmann::json r = nlohmann::json::parse(run.out);
  for (const char* key :
       {"address", "sms_center", "check_interval", "phone_book", "texts", "tasks", "white_list"})
    EXPECT_TRUE(r.contains(key)) << key;
  EXPECT_EQ(r["tasks"][0]["pairs"][0],
            (nlohmann::json{{"phone", "+79031112233"}, {"text", "Связь в норме"}}));
  EXPECT_EQ(r["white_list"]["enabled"], true);
  const CliRun text = RunCli("show gsm --demo --address 12");
  ASSERT_EQ(text.status, 0);
  EXPECT_EQ(text.out.substr(0, text.out.find("Номера телефонов")),
            "GSM модуль 12\n"
            "Номер центра обработки SMS сообщений: +79161234567\n"
            "Интервал проверки статуса соединения: 0 секунд\n");
  EXPECT_EQ(RunCli("show gsm --demo --address 5").status, 1);
}

}  // namespace
