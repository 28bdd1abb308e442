// Reading a --trace file back in tests: the frames the PC sent, and the ExtMemory writes
// among them.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "link/bus_vocabulary.h"

namespace tvm::testing {

// The frames recorded as sent ("T > XX XX ..."), each as its bytes, in order.
inline std::vector<std::vector<int>> SentFrames(const std::string& trace) {
  std::vector<std::vector<int>> frames;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(" > ");
    if (at == std::string::npos) continue;
    std::istringstream hex(line.substr(at + 3));
    std::vector<int>& frame = frames.emplace_back();
    for (std::string b; hex >> b;) frame.push_back(std::stoi(b, nullptr, 16));
  }
  return frames;
}

// The ExtMemory writes sent to `address` ("adr len 07 a0 a1 a2 data... xor"), in order: where
// each starts and its data.
inline std::vector<std::pair<uint32_t, std::vector<int>>> ExtMemoryWritesTo(
    const std::string& trace, int address) {
  std::vector<std::pair<uint32_t, std::vector<int>>> writes;
  for (const std::vector<int>& frame : SentFrames(trace)) {
    if (frame.size() < 8 || frame[0] != address || frame[2] != static_cast<int>(Cmd::kWriteExt))
      continue;
    writes.emplace_back(static_cast<uint32_t>(frame[3] | frame[4] << 8 | frame[5] << 16),
                        std::vector<int>(frame.begin() + 6, frame.end() - 1));
  }
  return writes;
}

}  // namespace tvm::testing
