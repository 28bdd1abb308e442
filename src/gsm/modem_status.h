// The GSM module's `ModemStatus` (StateMemory 0..1): five flags and the result of the last dial
// in byte 0, the modem's state in the low four bits of byte 1.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tvm::gsm {

inline constexpr std::array<std::string_view, 8> StatusTexts = {
    "ТАЙМАУТ КОМАНДЫ", "УСПЕШНОЕ ВЫПОЛНЕНИЕ ДОЗВОНА", "ЗАНЯТО", "НЕТ НЕСУЩЕЙ",
    "НЕТ ВЫЗЫВНОГО ТОНА", "НЕТ ОТВЕТА", "Ошибка", "Ошибка"};

inline constexpr std::array<std::string_view, 16> ModemStateTexts = {
    "МОДЕМ СВОБОДЕН",
    "МОДЕМ ОТВЕЧАЕТ НА ВХОДЯЩЕЕ СОЕДИНЕНИЕ",
    "УСТАНОВЛЕНО ГОЛОСОВОЕ СОЕДИНЕНИЕ",
    "МОДЕМ ЗАКРЫВАЕТ СОЕДИНЕНИЕ",
    "МОДЕМ УСТАНАВЛИВАЕТ ИСХОДЯЩЕЕ СОЕДИНЕНИЕ",
    "ОШИБКА В РАБОТЕ МОДЕМА",
    "МОДЕМ ПЕРЕДАЕТ SMS",
    "МОДЕМ ПРИНИМАЕТ SMS",
    "ВЫПОЛНЯЕТСЯ ПОВТОРНОЕ ВКЛЮЧЕНИЕ МОДЕМА",
    "ВЫПОЛНЯЕТСЯ  ВКЛЮЧЕНИЕ МОДЕМА",
    "ВЫПОЛНЯЕТСЯ  ВЫКЛЮЧЕНИЕ МОДЕМА",
    "МОДЕМ ВЫКЛЮЧЕН",
    "ВЫПОЛНЯЕТСЯ  НАСТРОЙКА МОДЕМА",
    "ВЫПОЛНЯЕТСЯ  СБРОС ПИТАНИЯ МОДЕМА",
    "Ошибка",
    "Ошибка"};

inline constexpr uint8_t kDialSuccess = 1;

// The five flags of byte 0, with the check box that shows each, from bit 7 down to bit 3.
struct StatusFlag {
  int control;
  uint8_t bit;
  std::string_view text;
};
inline constexpr std::array<StatusFlag, 5> kStatusFlags = {{
    {4098, 0x80, "Есть новая команда для компьютера"},
    {4106, 0x40, "Есть непрочитанные SMS"},
    {4099, 0x20, "Активен режим дистанционного управления"},
    {4100, 0x10, "Память 24LC занята голосовым модулем"},
    {4101, 0x08, "есть новая SMS команда для компьютера"},
}};

struct ModemStatus {
  uint8_t byte0 = 0;
  uint8_t byte1 = 0;

  bool Flag(int k) const { return (byte0 & kStatusFlags[k].bit) != 0; }
  uint8_t DialResult() const { return byte0 & 0x07; }
  uint8_t ModemState() const { return byte1 & 0x0F; }
  std::string_view ResultText() const { return StatusTexts[DialResult()]; }
  std::string_view StateText() const { return ModemStateTexts[ModemState()]; }
  // "Пуск" is enabled exactly when the modem is idle.
  bool Idle() const { return ModemState() == 0; }
};

}  // namespace tvm::gsm
