// The language check of the program's messages catches what it must and lets names pass.
#include "testing/message_language.h"

#include <gtest/gtest.h>

namespace tvm::testing {
namespace {

TEST(MessageLanguage, LatinWordsInARussianMessageAreFoundAndNamesPass) {
  const struct {
    const char* line;
    std::vector<std::string> foreign;
  } cases[] = {
      {"cannot open /dev/x: порт «/dev/x» не найден", {"cannot", "open"}},
      {"the port was lost", {"the port was lost"}},  // no Russian at all
      {"Порт не открыт: порт «/dev/ttyUSB0» не найден: устройство не подключено", {}},
      {"Устройство по адресу 20 не контроллер Z90 и не GSM модуль", {}},
      {"«devices[0].memory.param[\"3\"]»: «0G» — не шестнадцатеричный байт", {}},
      {"Использование: tuvik-mirtan scan [--demo | --sim СЦЕНА.json] [--trace ФАЙЛ]", {}},
      {"Прервано по сигналу SIGINT: файл не сохранён", {}},
      {"Команде scan нужен ключ --demo", {}},
      {"Команде scan нужен ключ demo", {"demo"}},
      {"Ошибка: unknown option", {"unknown", "option"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ForeignWords(c.line, {"scan"}), c.foreign) << c.line;
}

}  // namespace
}  // namespace tvm::testing
