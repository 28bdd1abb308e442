// Finds the PC's frames in the byte stream a device hears. On the bus the address byte is
// marked by its parity; on a pseudo-terminal there is no parity, so frames are found by their
// length byte and checksum alone.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tvm::sim {

class FrameParser {
 public:
  // `marked` is true for a byte sent under mark parity; `withParity` false ignores it.
  explicit FrameParser(bool withParity) : withParity_(withParity) {}

  // Feeds one byte; returns a complete frame with a good checksum when one ends here.
  std::optional<std::vector<uint8_t>> Feed(uint8_t byte, bool marked);

 private:
  std::optional<std::vector<uint8_t>> TryComplete();

  bool withParity_;
  std::vector<uint8_t> bytes_;
};

}  // namespace tvm::sim
