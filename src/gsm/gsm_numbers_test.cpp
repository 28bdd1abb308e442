// Phone book, white list, the dial number field, the number rules and the modem status texts.
#include "gsm/gsm_numbers.h"

#include <gtest/gtest.h>

#include <array>

#include "gsm/modem_status.h"

namespace tvm::gsm {
namespace {

void Put(uint8_t* at, std::string_view text) { std::copy(text.begin(), text.end(), at); }

TEST(PhoneBook, InUseMeansALeadingPlusAndTheFirstFreeEntryIsFound) {
  std::array<uint8_t, 256> image;
  image.fill(0xFF);
  EXPECT_TRUE(PhonesInUse(image).empty());
  EXPECT_EQ(FirstFreePhone(image), 0);
  StoreNumber(image.data() + PhoneAt(0), "+79031112233");
  StoreNumber(image.data() + PhoneAt(2), "+7");
  image[PhoneAt(1)] = 0x00;  // after "Удалить все задачи"
  const auto phones = PhonesInUse(image);
  ASSERT_EQ(phones.size(), 2u);
  EXPECT_EQ(phones[0].number, "+79031112233");
  EXPECT_EQ(phones[1].index, 2);
  EXPECT_EQ(FirstFreePhone(image), 1);
  for (int i = 0; i < kPhoneCount; ++i) StoreNumber(image.data() + PhoneAt(i), "+1");
  EXPECT_EQ(FirstFreePhone(image), -1);
  EXPECT_EQ(image[PhoneAt(14) + 13], 0);   // within entry 14
  EXPECT_EQ(image[PhoneAt(14) + 14], 0xFF);  // 224 and on are not touched
}

TEST(Numbers, AFourteenByteEntryWithoutNulEndsAtItsEnd) {
  uint8_t field[kNumberFieldSize];
  Put(field, "+7901234567890");
  EXPECT_EQ(NumberText(field), "+7901234567890");
}

TEST(Numbers, DialFieldIsTheNumberItsNulAndZeros) {
  const NumberField f = DialNumberField("+7916");
  const NumberField want = {'+', '7', '9', '1', '6', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(f, want);
  EXPECT_EQ(DialNumberField("")[0], 0);
  const NumberField longest = DialNumberField("+1234567890123456");
  EXPECT_EQ(NumberText(longest.data()), "+123456789012");
  EXPECT_EQ(longest[13], 0);
}

TEST(Numbers, ValidNumbersArePlusAndOneToTwelveDigits) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"+7", true},          {"+791612345678", true}, {"+7916123456789", false},
               {"+", false},          {"79161234567", false},  {"+7 916", false},
               {"+7-916", false},     {"", false},             {"++7", false}};
  for (const Case& c : cases) EXPECT_EQ(ValidPhoneNumber(c.text), c.ok) << c.text;
}

TEST(Numbers, ANumberHoldsOnlyDigitsAndPlus) {
  for (char32_t c : {U'0', U'9', U'+'}) EXPECT_TRUE(NumberCharacter(c));
  for (char32_t c : {U'a', U'-', U' ', U'Ж', U'\r', U'\b', U'\x7f'}) EXPECT_FALSE(NumberCharacter(c));
}

TEST(WhiteList, AnErasedListShowsNoRowsAndKeepsItsBytes) {
  WhiteListEdit w;
  w.image.fill(0xFF);
  EXPECT_TRUE(w.Refresh().empty());
  WhiteListImage erased;
  erased.fill(0xFF);
  EXPECT_EQ(w.image, erased);
  ASSERT_TRUE(w.Add("+79001112233"));
  // Only the added entry changed: the number, its NUL, zeros to the end of the entry.
  for (int i = 0; i < kNumberFieldSize; ++i)
    EXPECT_EQ(w.image[i], i < 12 ? "+79001112233"[i] : 0) << i;
  EXPECT_TRUE(std::all_of(w.image.begin() + kNumberFieldSize, w.image.end(),
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(w.Refresh(), std::vector<std::string>{"+79001112233"});
}

TEST(WhiteList, DeletingTheFirstOfThreeMovesTheOthersDown) {
  WhiteListEdit w;
  for (const char* n : {"+1", "+22", "+333"}) ASSERT_TRUE(w.Add(n));
  ASSERT_TRUE(w.Delete(0));
  EXPECT_EQ(w.Refresh(), (std::vector<std::string>{"+22", "+333"}));
  EXPECT_TRUE(std::all_of(w.image.begin() + 2 * kNumberFieldSize, w.image.end(),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_FALSE(w.Delete(2));
  ASSERT_TRUE(w.Change(1, "+4444"));
  EXPECT_EQ(w.Refresh(), (std::vector<std::string>{"+22", "+4444"}));
}

TEST(WhiteList, AFourteenCharacterEntryShowsThirteenAndTenRowsAreTheMost) {
  WhiteListEdit w;
  Put(w.image.data(), "+7901234567890");
  EXPECT_EQ(w.Refresh(), std::vector<std::string>{"+790123456789"});
  EXPECT_EQ(w.image[13], 0);  // the copy written back ends within the entry
  for (int i = 1; i < kWhiteListCount; ++i) ASSERT_TRUE(w.Add("+5"));
  EXPECT_EQ(w.RowCount(), 10);
  EXPECT_FALSE(w.Add("+6"));
}

TEST(ModemStatus, TextsOfTheExamples) {
  const ModemStatus all{0xF9, 0x00};
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(all.Flag(k)) << k;
  EXPECT_EQ(all.ResultText(), "УСПЕШНОЕ ВЫПОЛНЕНИЕ ДОЗВОНА");
  EXPECT_TRUE(all.Idle());

  const ModemStatus call{0x00, 0x12};
  EXPECT_EQ(call.StateText(), "УСТАНОВЛЕНО ГОЛОСОВОЕ СОЕДИНЕНИЕ");
  EXPECT_FALSE(call.Idle());
  EXPECT_EQ(call.ResultText(), "ТАЙМАУТ КОМАНДЫ");
  for (int k = 0; k < 5; ++k) EXPECT_FALSE(call.Flag(k));

  const ModemStatus error{0x07, 0x0E};
  EXPECT_EQ(error.StateText(), "Ошибка");
  EXPECT_EQ(error.ResultText(), "Ошибка");
  EXPECT_FALSE(error.Idle());
  EXPECT_EQ(ModemStateTexts[9], "ВЫПОЛНЯЕТСЯ  ВКЛЮЧЕНИЕ МОДЕМА");
  EXPECT_EQ((ModemStatus{0x02, 0}).ResultText(), "ЗАНЯТО");
  EXPECT_EQ((ModemStatus{0x05, 0}).ResultText(), "НЕТ ОТВЕТА");
}

}  // namespace
}  // namespace tvm::gsm
