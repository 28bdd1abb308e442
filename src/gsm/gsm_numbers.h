// Phone numbers of the GSM module: the phone book (15 entries of 14 bytes in ParamMemory
// 14..223), the white list (10 entries in ExtMemory 5593..5732), the number field of the dial
// command, and which numbers and keys the number editors take.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gsm/gsm_memory.h"

namespace tvm::gsm {

using NumberField = std::array<uint8_t, kNumberFieldSize>;

// An entry is in use when its first byte is '+'.
bool NumberInUse(const uint8_t* field);
// The text of an entry: up to its first NUL or the end of the 14 bytes.
std::string NumberText(const uint8_t* field);
// Stores at most 13 characters and a NUL; the bytes after the NUL become 0.
void StoreNumber(uint8_t* field, std::string_view text);
// The dial command's number field: the number as typed (at most 13 characters), its NUL, and
// zeros after it.
NumberField DialNumberField(std::string_view text);

// A number the editors accept: '+' followed by 1 to 12 digits.
bool ValidPhoneNumber(std::string_view text);
inline constexpr std::string_view kBadPhoneNumber =
    "Номер должен начинаться с '+' и содержать от 1 до 12 цифр";
// The characters a number holds and its editors let through: the digits and '+'.
bool NumberCharacter(char32_t c);
// A number the call test's field can hold as typed: 1 to 13 characters, each a digit or '+'.
bool DialNumberTyped(std::string_view text);

// ---------------------------------------------------------------------------------------------
// The phone book in the GsmImage (the ParamMemory copy, 256 bytes).

struct PhoneEntry {
  int index = 0;
  std::string number;
};
std::vector<PhoneEntry> PhonesInUse(std::span<const uint8_t> gsmImage);
// The first entry not in use; -1 when all 15 are.
int FirstFreePhone(std::span<const uint8_t> gsmImage);

// ---------------------------------------------------------------------------------------------
// The white list: the dialog's 140-byte copy, entries in use packed from entry 0.

using WhiteListImage = std::array<uint8_t, kWhiteListCount * kNumberFieldSize>;

struct WhiteListEdit {
  WhiteListImage image{};

  // The rows: entries in use, in entry order. Each shown entry gets byte 13 := 0 in the copy
  // (so that its text ends within the entry), as the list is drawn.
  std::vector<std::string> Refresh();
  int RowCount() const;
  // Entry index of row k; -1 when there is no such row.
  int EntryOfRow(int row) const;
  // "Добавить": into the first entry not in use; false with 10 rows.
  bool Add(std::string_view number);
  bool Change(int row, std::string_view number);
  // "Удалить": later entries move down, entry 9 becomes 14 zero bytes.
  bool Delete(int row);
};

}  // namespace tvm::gsm
