// A device on the virtual bus: four memory spaces, the replies in the forms the PC checks, and
// hooks through which the device models give commands and writes their effects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/bus_vocabulary.h"

namespace tvm::sim {

enum class Space { kState, kParam, kExt, kReg };

class SimDevice {
 public:
  SimDevice(uint8_t type, uint8_t address);
  virtual ~SimDevice() = default;

  uint8_t type() const { return type_; }
  uint8_t address() const { return address_; }
  void set_address(uint8_t address) { address_ = address; }

  // The byte the poll answer consists of (repeated). Models derive it from their state.
  virtual uint8_t StatusByte() const { return statusByte_; }
  void set_status_byte(uint8_t status) { statusByte_ = status; }

  std::vector<uint8_t>& memory(Space space);
  const std::vector<uint8_t>& memory(Space space) const;
  // Bytes [first, first + n) of a space, wrapping at its size.
  std::vector<uint8_t> Read(Space space, uint32_t first, int n) const;
  void Write(Space space, uint32_t first, const uint8_t* data, int n);

  // Answers one complete frame addressed to this device (checksum already verified).
  // Returns the reply bytes; empty for no reply.
  std::vector<uint8_t> Answer(const uint8_t* frame, int n);

  // How many frames this device has answered.
  int answered() const { return answered_; }

  // A device that stores one byte of a write wrong: every bus write that covers `address` of
  // `space` stores that byte XOR `flip`, and is acknowledged as always (the wire cannot tell).
  // Loads (scenes, tests) and the one-byte sensor writes are not affected.
  struct CorruptWrite {
    Space space = Space::kParam;
    uint32_t address = 0;
    uint8_t flip = 0x01;
  };
  void set_corrupt_write(const CorruptWrite& corrupt) { corrupt_ = corrupt; }

 protected:
  // Effects of a write through the bus (after the bytes are stored).
  virtual void OnWrite(Space /*space*/, uint32_t /*first*/, int /*n*/) {}
  // A command without memory data (the lock, switch, siren and relay commands, the dial), or
  // a code the device does not know. Return false to not answer.
  virtual bool OnCommand(Cmd /*kind*/, uint8_t /*arg*/, const uint8_t* /*data*/, int /*n*/) {
    return true;
  }
  // The one-byte writes and reads of a sensor's settings.
  virtual void OnByteWrite(Cmd /*kind*/, uint8_t /*arg*/, uint8_t /*value*/) {}
  virtual uint8_t OnByteRead(Cmd /*kind*/, uint8_t /*arg*/) { return 0; }
  // Called before a read is answered, so a model can bring state memory up to date.
  virtual void BeforeRead(Space /*space*/, uint32_t /*first*/, int /*n*/) {}

 private:
  static Space SpaceOf(MemorySpace space);
  std::vector<uint8_t> AnswerRead(Space space, uint32_t first, int n);
  std::vector<uint8_t> AnswerWrite(Space space, uint32_t first, const uint8_t* data, int n,
                                   uint8_t checksum);

  uint8_t type_;
  uint8_t address_;
  uint8_t statusByte_ = 0;
  int answered_ = 0;
  std::optional<CorruptWrite> corrupt_;
  std::vector<uint8_t> state_, param_, ext_, reg_;
};

}  // namespace tvm::sim
