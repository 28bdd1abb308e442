// The HEX record reader and writer.
#include "config/hex_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace tvm {
namespace {

constexpr uint8_t kUntouched = 0xEE;

class HexFileTest : public ::testing::Test {
 protected:
  HexFileTest() { image->fill(kUntouched); }

  bool Parse(std::string_view text) {
    return ParseHexRecords(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        *image);
  }
  int CountTouched() const {
    return static_cast<int>(
        std::count_if(image->begin(), image->end(), [](uint8_t b) { return b != kUntouched; }));
  }

  std::unique_ptr<std::array<uint8_t, kImageBufferSize>> image =
      std::make_unique<std::array<uint8_t, kImageBufferSize>>();
};

TEST(HexFileDigits, UpperCaseDigitsOnlyGiveTheirValue) {
  const std::string_view digits = "0123456789ABCDEF";
  for (int v = 0; v < 16; ++v) EXPECT_EQ(HexDigitValue(digits[v]), v) << digits[v];
  // c - 55 for every letter: lower case lands 32 above its value.
  EXPECT_EQ(HexDigitValue('a'), 42);
  EXPECT_EQ(HexDigitValue('f'), 47);
  EXPECT_EQ(HexDigitValue('G'), 16);
  EXPECT_EQ(HexDigitValue(' '), -16);
}

TEST_F(HexFileTest, WritesUpperCaseRecordsOfSixteenBytes) {
  for (int i = 0; i < 16; ++i) (*image)[i] = static_cast<uint8_t>(i);
  (*image)[16] = 1;
  (*image)[17] = 2;
  (*image)[18] = 3;
  (*image)[0x23E] = 0xAB;
  std::string out;
  WriteHexRecords(out, *image, 0, 19);
  WriteHexRecords(out, *image, 0x23E, 0x23F);
  WriteHexRecords(out, *image, 50, 50);  // an empty range writes nothing
  EXPECT_EQ(out,
            ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
            ":03001000010203E7\r\n"
            ":01023E00AB14\r\n");
}

TEST_F(HexFileTest, RoundTripRestoresEveryWrittenRange) {
  std::mt19937 random(7);
  const auto storage = std::make_unique<std::array<uint8_t, kImageBufferSize>>();
  auto& source = *storage;
  for (auto& b : source) b = static_cast<uint8_t>(random());
  const std::pair<int, int> ranges[] = {
      {0, 541}, {574, 768}, {768, 1023}, {5593, 5733}, {65500, 65536}};
  std::string text;
  for (auto [start, end] : ranges) WriteHexRecords(text, source, start, end);
  ASSERT_TRUE(Parse(text));
  int covered = 0;
  for (auto [start, end] : ranges) {
    covered += end - start;
    for (int i = start; i < end; ++i) ASSERT_EQ((*image)[i], source[i]) << i;
  }
  for (int i = 541; i < 574; ++i) EXPECT_EQ((*image)[i], kUntouched) << i;
  // Random data may hold the untouched value itself; nothing outside the ranges changed.
  int changedOutside = 0;
  for (int i = 0; i < kImageBufferSize; ++i) {
    bool inside = false;
    for (auto [start, end] : ranges) inside = inside || (i >= start && i < end);
    if (!inside && (*image)[i] != kUntouched) ++changedOutside;
  }
  EXPECT_EQ(changedOutside, 0);
  EXPECT_GT(covered, 0);
}

TEST_F(HexFileTest, LowerCaseDigitsFailTheChecksum) {
  // The same record as ":03002000ABCDEF76", written in lower case.
  EXPECT_FALSE(Parse(":03002000abcdef76\r\n"));
  EXPECT_EQ(CountTouched(), 0);
  EXPECT_TRUE(Parse(":03002000ABCDEF76\r\n"));
  EXPECT_EQ((*image)[0x20], 0xAB);
  EXPECT_EQ((*image)[0x22], 0xEF);
}

struct AddressCase {
  const char* name;
  const char* text;
  int offset;  // where the two data bytes AB CD land; -1: dropped
};

class HexFileAddressTest : public HexFileTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(HexFileAddressTest, DataLandsAtItsAddress) {
  ASSERT_TRUE(Parse(GetParam().text));
  if (GetParam().offset < 0) {
    EXPECT_EQ(CountTouched(), 0);
    return;
  }
  EXPECT_EQ(CountTouched(), 2);
  EXPECT_EQ((*image)[GetParam().offset], 0xAB);
  EXPECT_EQ((*image)[GetParam().offset + 1], 0xCD);
}

INSTANTIATE_TEST_SUITE_P(
    HexFileRecords, HexFileAddressTest,
    ::testing::Values(
        AddressCase{"Plain", ":02041000ABCD72\r\n", 0x410},
        // Linear 0x00F0: the address mod 1024.
        AddressCase{"LinearF0", ":0200000400F00A\r\n:02041000ABCD72\r\n", 0x010},
        AddressCase{"Linear1", ":020000040001F9\r\n:02041000ABCD72\r\n", 0x10410},
        AddressCase{"LinearBeyondImage", ":020000040004F6\r\n:02041000ABCD72\r\n", -1},
        AddressCase{"Segment", ":020000021000EC\r\n:02041000ABCD72\r\n", 0x10410},
        // A segment record clears the linear address too.
        AddressCase{"SegmentClearsLinear",
                    ":0200000400F00A\r\n:020000020000FC\r\n:02041000ABCD72\r\n", 0x410},
        AddressCase{"LineEndsOptional", "junk:02041000ABCD72", 0x410}),
    [](const ::testing::TestParamInfo<AddressCase>& p) { return std::string(p.param.name); });

TEST_F(HexFileTest, ChecksumErrorStopsReadingAndKeepsEarlierRecords) {
  EXPECT_FALSE(
      Parse(":0100300011BE\r\n"
            ":03002000ABCDEF77\r\n"  // checksum off by one
            ":01004000229D\r\n"));
  EXPECT_EQ((*image)[0x30], 0x11);
  EXPECT_EQ((*image)[0x20], kUntouched);
  EXPECT_EQ((*image)[0x40], kUntouched);
  EXPECT_EQ(CountTouched(), 1);
}

TEST_F(HexFileTest, EndOfFileRecordDoesNotStopReadingButCtrlZAnd255Do) {
  EXPECT_TRUE(Parse(":0100300011BE\r\n:00000001FF\r\n:01004000229D\r\n"));
  EXPECT_EQ((*image)[0x40], 0x22);

  for (const char* end : {"\x1A", "\xFF"}) {
    image->fill(kUntouched);
    EXPECT_TRUE(Parse(std::string(":0100300011BE\r\n") + end + ":01004000229D\r\n"));
    EXPECT_EQ((*image)[0x30], 0x11);
    EXPECT_EQ((*image)[0x40], kUntouched) << static_cast<int>(end[0]);
  }
}

TEST_F(HexFileTest, OnlyUpperCaseDigitsAreReadInsideARecord) {
  // A record one digit short would take its line end as the last checksum digit.
  EXPECT_FALSE(Parse(":01003000F50\r\n:01004000229D\r\n"));
  EXPECT_EQ(CountTouched(), 0);
  // Lower-case second digits keep a record's checksum (their extra 32 cancels out modulo 256
  // only for first digits), so the record is refused for its characters, not its sum.
  EXPECT_FALSE(Parse(":080000000a0a0a0a0a0a0a0a0aA8\r\n"));
  EXPECT_EQ(CountTouched(), 0);
  // A file without any data record is no memory image.
  EXPECT_FALSE(Parse("nothing here\r\n"));
  EXPECT_FALSE(Parse(":00000001FF\r\n"));
}

// Records the reader does not know would have their addresses filled from whatever the buffer
// held: the file is refused, and nothing of the unknown record lands in the image.
TEST_F(HexFileTest, UnknownRecordTypesAndAddressRecordsOfTheWrongLengthAreRefused) {
  const struct {
    const char* name;
    const char* record;
  } bad[] = {
      {"type 06", ":0100300611B8\r\n"},
      {"type 03 of two bytes", ":020000031234B5\r\n"},
      {"type 05 of five bytes", ":050000050000100020C6\r\n"},
      {"type 02 of one byte", ":0100000210ED\r\n"},
      {"type 04 of three bytes", ":03000004000001F8\r\n"},
  };
  for (const auto& c : bad) {
    image->fill(kUntouched);
    EXPECT_FALSE(Parse(std::string(":0100300011BE\r\n") + c.record + ":01004000229D\r\n"))
        << c.name;
    EXPECT_EQ(CountTouched(), 1) << c.name << ": only the record before it is read";
  }
  // Start addresses of the right length are read and change nothing.
  EXPECT_TRUE(Parse(":0400000300001000E9\r\n:0400000500001000E7\r\n:01004000229D\r\n"));
  EXPECT_EQ((*image)[0x40], 0x22);
}

TEST_F(HexFileTest, ReadHexFileTellsMissingFromBad) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("hex_file_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string good = (dir / "good.hex").string();
  const std::string bad = (dir / "bad.hex").string();
  std::ofstream(good, std::ios::binary) << ":0100300011BE\r\n";
  std::ofstream(bad, std::ios::binary) << ":0100300011BF\r\n";

  EXPECT_EQ(ReadHexFile((dir / "none.hex").string(), *image), HexReadResult::kNoFile);
  EXPECT_EQ(ReadHexFile(bad, *image), HexReadResult::kFailed);
  EXPECT_EQ((*image)[0x30], kUntouched);
  EXPECT_EQ(ReadHexFile(good, *image), HexReadResult::kRead);
  EXPECT_EQ((*image)[0x30], 0x11);

  // A folder or a pipe is no file to read (a pipe would not even end).
  int error = 0;
  EXPECT_EQ(ReadHexFile(dir.string(), *image, &error), HexReadResult::kNotAFile);
  EXPECT_EQ(error, EISDIR);
  const std::string fifo = (dir / "fifo.hex").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadHexFile(fifo, *image, &error), HexReadResult::kNotAFile);
  if (geteuid() != 0) {  // permissions do not hold for root
    std::filesystem::permissions(good, std::filesystem::perms::none);
    EXPECT_EQ(ReadHexFile(good, *image, &error), HexReadResult::kUnreadable);
    EXPECT_EQ(error, EACCES);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tvm
