// The SMS text record and its codec, on bytes.
#include "gsm/sms_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gsm/device_text.h"

namespace tvm::gsm {
namespace {

using Bytes = std::vector<uint8_t>;

// The codec works on Windows-1251 bytes, so the UTF-8 literals of the cases are converted first.
std::string Cp(std::string_view utf8) { return DeviceFromUtf8(utf8).bytes; }
// Comparing the head leaves the bytes behind the terminator out of the expectation.
Bytes Head(const SmsTextRecord& r, size_t n) { return Bytes(r.begin(), r.begin() + n); }

// The space in the first case becomes the pair 00 20, since one Cyrillic letter puts the whole
// text into the two-byte form. The empty text still makes a record in use.
TEST(SmsCodec, EncodesTheExamples) {
  struct Case {
    const char* text;
    Bytes head;
  } cases[] = {
      {"А Б", {0x00, 0x08, 0x04, 0x10, 0x00, 0x20, 0x04, 0x11, 0x00, 0x00}},
      {"АБ", {0x00, 0x08, 0x04, 0x10, 0x04, 0x11, 0x00, 0x00}},
      {"А", {0x00, 0x08, 0x04, 0x10, 0x00, 0x00}},
      {"abc", {0x00, 0x00, 0x61, 0x62, 0x63, 0x00, 0x00}},
      {"я", {0x00, 0x08, 0x04, 0x4F, 0x00, 0x00}},
      {"", {0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    const SmsTextRecord r = EncodeSmsText(Cp(c.text));
    EXPECT_EQ(Head(r, c.head.size()), c.head) << c.text;
    EXPECT_EQ(DecodeSmsText(r), Cp(c.text)) << c.text;
  }
}

TEST(SmsCodec, CutsAtEightyPairsOrOneHundredSixtyBytes) {
  std::string cyrillic;
  // The remainder keeps the bytes within 0xC0..0xFF: i = 63 gives 0xFF and i = 64 starts again at
  // 0xC0.
  for (int i = 0; i < 100; ++i) cyrillic += static_cast<char>(0xC0 + i % 64);
  const SmsTextRecord u = EncodeSmsText(cyrillic);
  EXPECT_EQ(u[1], kEncodingUcs2);
  EXPECT_EQ(DecodeSmsText(u), cyrillic.substr(0, 80));
  // 80 pairs fill bytes 2 to 161, which leaves exactly the last two for the terminator.
  EXPECT_EQ(u[162], 0);
  EXPECT_EQ(u[163], 0);

  const std::string latin(200, 'x');
  const SmsTextRecord l = EncodeSmsText(latin);
  EXPECT_EQ(l[1], kEncodingLatin);
  EXPECT_EQ(DecodeSmsText(l), latin.substr(0, 160));
  EXPECT_EQ(l[162], 0);
  EXPECT_EQ(l[163], 0);
}

TEST(SmsCodec, DecodingEndsWhereThePairGivesZero) {
  SmsTextRecord r{};
  // Filling with a non-zero value makes sure that no stray zero behind the test pairs ends the
  // text.
  r.fill(0xEE);
  r[0] = 0;
  r[1] = kEncodingUcs2;
  // "Б", then the pair 04 50 (decodes to 0) ends the text.
  const uint8_t text[] = {0x04, 0x11, 0x04, 0x50, 0x04, 0x12};
  std::copy(std::begin(text), std::end(text), r.begin() + 2);
  EXPECT_EQ(DecodeSmsText(r), "\xC1");

  // The text bytes stay as they were, so the empty result comes from the encoding byte alone.
  r[1] = 0x05;  // an unknown encoding reads as the empty text
  EXPECT_EQ(DecodeSmsText(r), "");
  EXPECT_EQ(FormOf(r), SmsForm::kNone);
}

TEST(SmsCodec, ARecordWithoutTerminatorEndsAtItsEnd) {
  SmsTextRecord latin;
  // No text byte is zero, so just the length of the record can stop the decoder after 164 - 2 =
  // 162 characters.
  latin.fill('z');
  latin[0] = 0;
  latin[1] = kEncodingLatin;
  EXPECT_EQ(DecodeSmsText(latin), std::string(162, 'z'));
  SmsTextRecord ucs2;
  // Each pair gives 0x04 - 0x50 = 0xB4, which is not zero, so the decoder runs through 162 / 2 =
  // 81 pairs, one more than the encoder ever writes.
  ucs2.fill(0x04);
  ucs2[0] = 0;
  ucs2[1] = kEncodingUcs2;
  EXPECT_EQ(DecodeSmsText(ucs2).size(), 81u);  // 81 pairs of 04 04
}

TEST(SmsTextCheck, RefusesWhatNeitherFormCarriesAndNamesIt) {
  struct Case {
    const char* text;
    bool ok;
    const char* message;
  } cases[] = {
      {"Пожар в корпусе 2", true, ""},
      {"Fire: 100%", true, ""},
      // Ё (0xA8) would arrive as U+00A8 in the two-byte form that the Cyrillic letters need.
      {"Ёлка", false, "Символ «Ё» нельзя передать в SMS вместе с русскими буквами"},
      {"Дом №5", false, "Символ «№» нельзя передать в SMS вместе с русскими буквами"},
      {"№5 ok", true, ""},          // one byte per character: Windows-1251 carries №
      {"Тревога « »", true, ""},    // « and » are U+00AB and U+00BB in either form
      {"ok 中", false, "Символ «中» нельзя передать в SMS"},
      {"Смайл 😀", false, "Символ «😀» нельзя передать в SMS"},
  };
  for (const Case& c : cases) {
    const SmsTextCheck check = CheckSmsText(c.text);
    EXPECT_EQ(check.ok, c.ok) << c.text;
    EXPECT_EQ(check.message, c.message) << c.text;
    // A refused text leaves bytes empty, so they are compared just for accepted ones.
    if (check.ok) {
      EXPECT_EQ(check.bytes, Cp(c.text));
    }
  }
}

TEST(SmsTextCheck, LineBreaksAreStoredAsCrLf) {
  const SmsTextCheck check = CheckSmsText("Строка 1\nСтрока 2");
  ASSERT_TRUE(check.ok);
  EXPECT_EQ(check.bytes, Cp("Строка 1\r\nСтрока 2"));
  const SmsTextRecord r = EncodeSmsText(check.bytes);
  // "Строка 1" has eight characters, pairs 0 to 7, so the CR is pair 8 at bytes 18 and 19. Its
  // high byte is 00 because it lies below 0xC0.
  EXPECT_EQ(r[2 + 2 * 8], 0x00);
  EXPECT_EQ(r[3 + 2 * 8], 0x0D);
  EXPECT_EQ(ToEditorLineBreaks(DecodeSmsText(r)), Cp("Строка 1\nСтрока 2"));
}

TEST(SmsTextCache, MarksFollowTheStateOfWhatWasRead) {
  SmsTextCache cache;
  for (int i = 0; i < kTextCount; ++i) EXPECT_FALSE(cache.IsRead(i));
  // Nothing is in use here either, yet an unread slot must not be offered as free.
  EXPECT_EQ(cache.FirstFree(), -1);

  // Placing the record and calling TakeRead repeats by hand what Land does with an answer.
  cache.entries[2].record = EncodeSmsText("abc");
  cache.TakeRead(2);
  EXPECT_TRUE(cache.InUse(2));
  EXPECT_EQ(cache.Decoded(2), "abc");

  // Here the state byte equals the unread mark, so TakeRead has to replace it for the slot to
  // count as read.
  cache.entries[0].record.fill(0xFF);  // erased
  cache.TakeRead(0);
  cache.entries[1].record = EncodeSmsText("x");
  cache.entries[1].record[0] = 0x01;  // any state but 0x00 is a free slot
  cache.TakeRead(1);
  EXPECT_EQ(cache.Mark(0), kMarkFree);
  EXPECT_EQ(cache.Mark(1), kMarkFree);
  EXPECT_EQ(cache.Decoded(1), "");
  EXPECT_EQ(cache.FirstFree(), 0);

  cache.Store(0, std::string(200, 'q'));
  EXPECT_TRUE(cache.InUse(0));
  EXPECT_EQ(cache.Decoded(0).size(), 160u);  // what the module keeps
  // Slot 0 is now in use, so the search moves on to slot 1.
  EXPECT_EQ(cache.FirstFree(), 1);
}

TEST(SmsTextCache, AReadQueuedBeforeTheCacheWasMarkedUnreadNeverReachesIt) {
  SmsTextCache cache;
  CachedTextRead read;
  const SmsTextRecord old = EncodeSmsText("old");
  // The copy plays the part of the transfer, which fills the reader's buffer before Land is
  // called.
  std::copy(old.begin(), old.end(), read.Target(cache));
  EXPECT_TRUE(read.Land(cache, 4));
  EXPECT_EQ(cache.Decoded(4), "old");

  // Target is called again because it notes the cache generation this second read belongs to.
  std::copy(old.begin(), old.end(), read.Target(cache));
  cache.MarkAllNotRead();  // the module's texts were replaced meanwhile
  EXPECT_FALSE(read.Land(cache, 4));
  // The slot was read before, but the refused record leaves it unread, so a later walk will
  // request it again.
  EXPECT_FALSE(cache.IsRead(4));
}

}  // namespace
}  // namespace tvm::gsm
