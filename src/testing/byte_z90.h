// A bare Z90 on the virtual bus that hands out and keeps the per-sensor bytes of the one-byte
// commands, and records every one-byte write it got.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "sim/sim_device.h"

namespace tvm::testing {

class ByteZ90 : public sim::SimDevice {
 public:
  explicit ByteZ90(uint8_t address) : SimDevice(kTypeZ90, address) {}
  // (read command, sensor) -> value; a write command stores into its read command's entry.
  std::map<std::pair<Cmd, uint8_t>, uint8_t> bytes;
  struct ByteWrite {
    Cmd kind;
    uint8_t sensor, value;
    friend bool operator==(const ByteWrite&, const ByteWrite&) = default;
  };
  std::vector<ByteWrite> writes;

  // The read command that answers with what `write` stored: each write code is one below its
  // read code.
  static Cmd ReadOf(Cmd write) { return static_cast<Cmd>(CommandCode(write) + 1); }

 protected:
  void OnByteWrite(Cmd kind, uint8_t arg, uint8_t value) override {
    writes.push_back({kind, arg, value});
    bytes[{ReadOf(kind), arg}] = value;
  }
  uint8_t OnByteRead(Cmd kind, uint8_t arg) override { return bytes[{kind, arg}]; }
};

}  // namespace tvm::testing
