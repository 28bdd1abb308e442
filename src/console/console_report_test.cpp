// `show console` run as a user runs it, on the demo bus: the PU70's settings and the group names
// of both zone controllers, as JSON with the keys scripts rely on and as text; another device's
// address is refused.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/shell_run.h"

namespace {

using CliRun = tvm::testing::ShellRun;
using tvm::testing::kErrorsDropped;
using tvm::testing::RunCli;

TEST(HeadlessShowConsole, TheDemoConsoleAsJson) {
  const CliRun run = RunCli("show console --demo --address 40 --json", kErrorsDropped);
  ASSERT_EQ(run.status, 0) << run.out;
  // The whole output is parsed, so any other text printed along with the document would fail the
  // test.
  const auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["address"], 40);
  EXPECT_EQ(doc["flags"], 0x85);
  EXPECT_EQ(doc["minutes"], 10);
  // 0x85 is 0x80 + 0x04 + 0x01: the hidden call, the hexadecimal addresses and the sound switch
  // are on, the other two off.
  EXPECT_EQ(doc["switches"], nlohmann::json::parse(R"({"no_sound": true, "no_active_mode": false,
      "hex_addresses": true, "latch_power_supply": false, "hidden_call": true})"));
  // A fatal check, because the elements 0 and 7 looked at below exist only if there are eight.
  ASSERT_EQ(doc["group_names"].size(), 8u) << "the Z90's record is not shown";
  EXPECT_EQ(doc["group_names"][0],
            nlohmann::json::parse(R"({"controller": 20, "group": 0, "name": "Офис"})"));
  EXPECT_EQ(doc["group_names"][7],
            nlohmann::json::parse(R"({"controller": 30, "group": 3, "name": "Газовое тушение"})"));
}

TEST(HeadlessShowConsole, TheDemoConsoleAsText) {
  const CliRun run = RunCli("show console --demo --address 40", kErrorsDropped);
  ASSERT_EQ(run.status, 0) << run.out;
  // Everything before the group heading is compared letter by letter, so a changed switch text or
  // order in kConsoleSwitches must be changed here as well.
  EXPECT_EQ(run.out.substr(0, run.out.find("Названия групп:")),
            "Пульт PU70 по адресу 40\n"
            "  [x] Отключить звуковую индикацию\n"
            "  [ ] Отключить активный режим\n"
            "  [x] Шеснадцатеичные адреса при индикации\n"
            "  [ ] Фиксировать срабатывания ИП\n"
            "  [x] Разрешить индикацию скрытого вызова\n"
            "  Время до начала индикации о неохраняемых пожарных группах в минутах: 10\n");
  // The controller's text is indented by two spaces and its rows by four, with two more between
  // number and name.
  EXPECT_NE(run.out.find("  20(0x14) Контроллер Z7100\n    0  Офис\n    1  Склад\n"),
            std::string::npos)
      << run.out;
}

TEST(HeadlessShowConsole, AnotherDevicesAddressIsRefused) {
  // The errors are not dropped here, since the refusal is looked for in the captured output.
  const CliRun run = RunCli("show console --demo --address 5");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("не пульт PU70"), std::string::npos) << run.out;
}

}  // namespace
