// libFuzzer target: arbitrary file contents through the HEX record reader. The image buffer is
// a heap block of exactly its size, so any store outside it is caught by AddressSanitizer. Each
// input is also written back as records and read again, which must give the same bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/hex_file.h"

namespace {

using Image = std::array<uint8_t, tvm::kImageBufferSize>;

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto image = std::make_unique<Image>();
  tvm::ParseHexRecords(std::span<const uint8_t>(data, size), *image);

  // Round trip of a range chosen by the input's first bytes (addresses fit 16 bits).
  if (size >= 4) {
    const int32_t start = data[0] | (data[1] << 8);
    const int32_t end = start + (data[2] | ((data[3] & 0x0F) << 8));
    std::string text;
    tvm::WriteHexRecords(text, *image, start, std::min(end, int32_t{65536}));
    const auto copy = std::make_unique<Image>();
    const bool read = tvm::ParseHexRecords(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        *copy);
    // An empty range writes no record, and a text without data records is no memory image.
    if (read != (std::min(end, int32_t{65536}) > start))
      Fail("written records fail to read back");
    for (int32_t i = start; i < std::min(end, int32_t{65536}); ++i)
      if ((*copy)[i] != (*image)[i]) Fail("written records read back different bytes");
  }
  return 0;
}
