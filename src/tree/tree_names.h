// The texts of the device tree: the number prefix of every device and sensor item, and the names
// of the device kinds, sensor types and group types the controllers report.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/item_prefix.h"

namespace tvm {

// ItemPrefix(n), one blank, name.
std::string SensorLabel(uint8_t n, std::string_view name);

inline constexpr std::string_view kUnknownTypeName = "НЕИЗВЕСТНЫЙ ТИП";
inline constexpr std::string_view kFreeSensorsName = "Свободные датчики";
inline constexpr std::string_view kCommonGroupName = "Общая";  // group 0 of a zone controller

// Z90 sensor type codes 0..21.
inline constexpr std::array<std::string_view, 22> SensorTypeNames = {
    "НЕИЗВЕСТНЫЙ ТИП",
    "Считыватель ВХОД",
    "Считыватель ВЫХОД",
    "Считыватель присутствия",
    "Геркон двери",
    "Кнопка ВХОД/ЗВОНОК",
    "Датчик дыма",
    "Пожарный датчик",
    "Охранный датчик",
    "Реле",
    "Источник питания",
    "Термодатчик",
    "Кнопка ВЫХОД/Замок двери",
    "Кнопка аварийной разблокировки",
    "Охранный с контролем шлейфа",
    "Датчик влажности",
    "Диммер",
    "Считыватель электронной камеры хранения",
    "Замок электронной камеры хранения",
    "Индикатор_1 электронной камеры хранения",
    "Индикатор_2 электронной камеры хранения",
    "Модуль MKS-3",
};

// Z7100 sensor types, index = type byte & 7.
inline constexpr std::array<std::string_view, 8> Z7100SensorTypeNames = {
    "НЕИЗВЕСТНЫЙ ТИП", "Охранный датчик", "Охранный с контролем шлейфа", "Пожарный датчик",
    "Дымовой датчик",  "Считыватель",     "Датчик температуры",          "Исполнитель",
};

// Z7100 group type codes 0..9 (0 and 1 are no group).
inline constexpr std::array<std::string_view, 10> Z7100GroupTypeNames = {
    "Нет группы", "Нет группы", "Охранная",   "Охранная с проверкой", "Пожарная",
    "Пожарная",   "Автоматика", "Автоматика", "Скрытый вызов",        "Скрытый вызов с проверкой",
};

// Z7200 sensor types, index = type byte & 0x3F, named for 0..47.
inline constexpr std::array<std::string_view, 48> Z7200SensorTypeNames = [] {
  std::array<std::string_view, 48> t{};
  t.fill(kUnknownTypeName);
  t[1] = "Дымовой датчик";
  t[2] = "Считыватель";
  t[3] = "Датчик температуры";
  t[7] = "Датчик влажности";
  t[8] = "Источник питания";
  t[9] = "Охранный с контролем шлейфа";
  t[10] = "Диммер";
  t[13] = "Дымовой датчик АСТРА";
  t[32] = "Охранный датчик";
  t[33] = "Пожарный датчик";
  t[34] = "Исполнитель";
  t[35] = "Ручной пожарный извещатель";
  t[36] = "Контроль двери";
  t[37] = "Табло НЕ ВХОДИ";
  t[38] = "Табло УХОДИ";
  t[39] = "Табло АВТОМАТИКА ОТКЛЮЧЕНА";
  t[40] = "Контроль основных баллонов ОТВ";
  t[41] = "Контроль резервных баллонов ОТВ";
  t[42] = "Включение основного пуска";
  t[43] = "Включение резервного пуска";
  t[44] = "Готовность основного пуска";
  t[45] = "Готовность резервного пуска";
  t[46] = "Маршрутизатор";
  t[47] = "Контроль СДУ";
  return t;
}();

// Z7200 group type codes 0..8.
inline constexpr std::array<std::string_view, 9> Z7200GroupTypeNames = {
    "Нет группы",
    "Скрытый вызов",
    "Охранная",
    "Охранная с проверкой",
    "Пожарная",
    "Автоматика",
    "Пожаротушение газовое",
    "Пожаротушение порошковое",
    "Пожаротушение мелкодисперсной водой",
};

// Lookups that give "НЕИЗВЕСТНЫЙ ТИП" for every code past the end of a table.
std::string_view Z90SensorTypeName(uint8_t typeCode);
std::string_view Z7100SensorTypeName(uint8_t typeCode);
std::string_view Z7200SensorTypeName(uint8_t typeCode);
std::string_view Z7100GroupTypeName(uint8_t groupTypeCode);
std::string_view Z7200GroupTypeName(uint8_t groupTypeCode);

// The root item's name of a device type (after the prefix and a blank), with its trailing
// blank where it has one; empty for a type that gets no item.
std::string_view DeviceRootName(uint8_t deviceType);

}  // namespace tvm
