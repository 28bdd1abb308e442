#include "sim/frame_parser.h"

namespace tvm::sim {

std::optional<std::vector<uint8_t>> FrameParser::Feed(uint8_t byte, bool marked) {
  if (withParity_) {
    if (marked)
      bytes_.clear();
    else if (bytes_.empty())
      return std::nullopt;  // not inside a frame: ignore
  }
  bytes_.push_back(byte);
  return resync_ ? TryCompleteAnywhere() : TryComplete();
}

std::optional<std::vector<uint8_t>> FrameParser::TryCompleteAnywhere() {
  constexpr size_t kLongestFrame = 257;  // length byte 255, address and checksum
  if (bytes_.size() > kLongestFrame) bytes_.erase(bytes_.begin());
  // A frame from `i` to the newest byte: its length byte says so and its bytes XOR to it.
  const size_t last = bytes_.size() - 1;
  std::optional<size_t> start;
  uint8_t x = 0;
  for (size_t i = last; i-- > 0;) {
    x ^= bytes_[i];
    const size_t length = last - i - 1;
    if (length >= 2 && bytes_[i + 1] == length && x == bytes_[last]) start = i;
  }
  if (!start) return std::nullopt;
  std::vector<uint8_t> frame(bytes_.begin() + static_cast<std::ptrdiff_t>(*start), bytes_.end());
  bytes_.clear();
  resync_ = false;
  return frame;
}

std::optional<std::vector<uint8_t>> FrameParser::TryComplete() {
  for (;;) {
    if (bytes_.size() < 2) return std::nullopt;
    const size_t length = bytes_[1];
    if (length < 2) {
      // No frame is this short: the byte at 0 was not an address.
      bytes_.erase(bytes_.begin());
      if (withParity_) bytes_.clear();
      continue;
    }
    if (bytes_.size() < length + 2) return std::nullopt;
    uint8_t x = 0;
    for (size_t i = 0; i <= length; ++i) x ^= bytes_[i];
    if (x == bytes_[length + 1]) {
      std::vector<uint8_t> frame(bytes_.begin(), bytes_.begin() + length + 2);
      bytes_.erase(bytes_.begin(), bytes_.begin() + length + 2);
      return frame;
    }
    // Bad checksum: with parity the frame is lost; without, slide by one byte and look again.
    if (withParity_) {
      bytes_.clear();
      return std::nullopt;
    }
    bytes_.erase(bytes_.begin());
  }
}

}  // namespace tvm::sim
