#include "gsm/gsm_numbers.h"

#include <algorithm>

namespace tvm::gsm {

bool NumberInUse(const uint8_t* field) { return field[0] == '+'; }

std::string NumberText(const uint8_t* field) {
  std::string text;
  for (int i = 0; i < kNumberFieldSize && field[i] != 0; ++i) text += static_cast<char>(field[i]);
  return text;
}

void StoreNumber(uint8_t* field, std::string_view text) {
  const size_t n = std::min<size_t>(text.size(), kNumberMaxLength);
  std::fill(field, field + kNumberFieldSize, 0);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), field);
}

NumberField DialNumberField(std::string_view text) {
  NumberField f{};
  StoreNumber(f.data(), text);
  return f;
}

bool ValidPhoneNumber(std::string_view text) {
  if (text.size() < 2 || text.size() > kNumberMaxLength || text[0] != '+') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool NumberCharacter(char32_t c) { return (c >= '0' && c <= '9') || c == '+'; }

std::vector<PhoneEntry> PhonesInUse(std::span<const uint8_t> image) {
  std::vector<PhoneEntry> phones;
  for (int i = 0; i < kPhoneCount; ++i) {
    const uint8_t* field = image.data() + PhoneAt(i);
    if (NumberInUse(field)) phones.push_back({i, NumberText(field)});
  }
  return phones;
}

bool DialNumberTyped(std::string_view text) {
  return !text.empty() && text.size() <= static_cast<size_t>(kNumberMaxLength) &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return NumberCharacter(static_cast<unsigned char>(c)); });
}

int FirstFreePhone(std::span<const uint8_t> image) {
  for (int i = 0; i < kPhoneCount; ++i)
    if (!NumberInUse(image.data() + PhoneAt(i))) return i;
  return -1;
}

std::vector<std::string> WhiteListEdit::Refresh() {
  std::vector<std::string> rows;
  for (int i = 0; i < kWhiteListCount; ++i) {
    uint8_t* field = image.data() + i * kNumberFieldSize;
    if (!NumberInUse(field)) continue;
    field[kNumberMaxLength] = 0;
    rows.push_back(NumberText(field));
  }
  return rows;
}

int WhiteListEdit::RowCount() const {
  int n = 0;
  for (int i = 0; i < kWhiteListCount; ++i) n += NumberInUse(image.data() + i * kNumberFieldSize);
  return n;
}

int WhiteListEdit::EntryOfRow(int row) const {
  if (row < 0) return -1;
  for (int i = 0; i < kWhiteListCount; ++i)
    if (NumberInUse(image.data() + i * kNumberFieldSize) && row-- == 0) return i;
  return -1;
}

bool WhiteListEdit::Add(std::string_view number) {
  for (int i = 0; i < kWhiteListCount; ++i) {
    uint8_t* field = image.data() + i * kNumberFieldSize;
    if (NumberInUse(field)) continue;
    StoreNumber(field, number);
    return true;
  }
  return false;
}

bool WhiteListEdit::Change(int row, std::string_view number) {
  const int entry = EntryOfRow(row);
  if (entry < 0) return false;
  StoreNumber(image.data() + entry * kNumberFieldSize, number);
  return true;
}

bool WhiteListEdit::Delete(int row) {
  const int entry = EntryOfRow(row);
  if (entry < 0) return false;
  uint8_t* at = image.data() + entry * kNumberFieldSize;
  std::copy(at + kNumberFieldSize, image.data() + image.size(), at);
  std::fill(image.end() - kNumberFieldSize, image.end(), 0);
  return true;
}

}  // namespace tvm::gsm
