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
  // Drops the bytes of a frame begun but not completed.
  void Reset() { bytes_.clear(); }
  // Without parity: as Reset, and bytes from before may still come ahead of the next frame, so
  // until a frame is found it is the earliest-starting one that ends at the newest byte,
  // whatever precedes it. (Only then: inside a long frame such a search could find a short one.)
  void Resync() {
    bytes_.clear();
    resync_ = !withParity_;
  }

 private:
  std::optional<std::vector<uint8_t>> TryComplete();
  std::optional<std::vector<uint8_t>> TryCompleteAnywhere();

  bool withParity_;
  bool resync_ = false;
  std::vector<uint8_t> bytes_;
};

}  // namespace tvm::sim
