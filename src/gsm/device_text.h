// Texts of the GSM module (numbers, SMS texts) between the module's Windows-1251 bytes and the
// UTF-8 the program shows and takes.
#pragma once

#include <string>
#include <string_view>

namespace tvm::gsm {

// The UTF-8 text of device bytes; a byte without a character (0x98) shows as U+FFFD.
std::string Utf8FromDevice(std::string_view bytes);

struct DeviceText {
  std::string bytes;      // Windows-1251; complete only when ok
  bool ok = true;
  char32_t firstBad = 0;  // the first character the code page cannot carry
};
// The Windows-1251 bytes of a UTF-8 text. Invalid UTF-8 counts as the character U+FFFD.
DeviceText DeviceFromUtf8(std::string_view utf8);

// One character as UTF-8.
std::string Utf8Of(char32_t c);

}  // namespace tvm::gsm
