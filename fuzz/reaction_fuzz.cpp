// libFuzzer target: arbitrary ReactionIndex and ReactionProgram bytes (ParamMemory 574..1023)
// and sensor types through the reaction decoder. The ParamImage is a heap block of exactly its
// size, so any access outside it is caught by AddressSanitizer. Whatever decodes must encode
// (unless it has no encoding: a reaction without an action, or more than 256 bytes) and then
// decode to the same table: decode -> encode -> decode is stable, and encoding again gives the
// same bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "automation/reaction_codec.h"

namespace {

using Image = std::array<uint8_t, tvm::kParamImageSize>;
constexpr size_t kBlockBytes = tvm::kReactionProgramEnd - tvm::kReactionLengthAt;  // 450

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

tvm::SensorTypeList Types(const Image& image) { return tvm::SensorTypeList(image.data(), 32); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto image = std::make_unique<Image>();
  image->fill(0xFF);
  const size_t block = std::min(size, kBlockBytes);
  std::copy(data, data + block, image->begin() + tvm::kReactionLengthAt);
  // Bytes after the two blocks are the controller's sensor types (type 21: the relay module).
  std::fill(image->begin(), image->begin() + 32, 8);
  for (size_t i = block; i < size && i - block < 32; ++i) (*image)[i - block] = data[i] % 23;

  const tvm::ReactionIndexInfo info = tvm::ReadReactionIndexInfo(*image);
  if (info.count < 0 || info.count > tvm::kMaxReactions || info.programBytes < 0 ||
      info.programBytes > tvm::kProgramCapacity)
    Fail("the index reads outside its limits");
  const tvm::ReactionTable first = tvm::DecodeReactions(*image, info, Types(*image));
  if (first.dataLength != first.CountedLength()) Fail("the data length is not what was decoded");

  const auto encoded = std::make_unique<Image>(*image);
  const tvm::EncodeResult result = tvm::EncodeReactions(first, *encoded);
  if (!result.ok()) {
    bool noAction = false;
    for (int i = 0; i < first.count; ++i)
      noAction = noAction || first.records[i].ActionCount() == 0;
    if (result.problem == tvm::EncodeProblem::kNoAction && !noAction)
      Fail("refused for a missing action that is there");
    if (result.problem == tvm::EncodeProblem::kTooLong && first.CountedLength() <= 256)
      Fail("refused as too long at 256 bytes or less");
    if (*encoded != *image) Fail("a refused encoding changed the image");
    return 0;
  }
  if (result.programBytes != first.dataLength) Fail("the encoding wrote another length");

  const tvm::ReactionTable second =
      tvm::DecodeReactions(*encoded, tvm::ReadReactionIndexInfo(*encoded), Types(*encoded));
  if (!(second == first)) Fail("decode -> encode -> decode changed the table");

  const auto again = std::make_unique<Image>(*encoded);
  if (!tvm::EncodeReactions(second, *again).ok() || *again != *encoded)
    Fail("encoding the table read back gives other bytes");
  return 0;
}
