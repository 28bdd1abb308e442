// The PC's connection to the bus. Two implementations: PosixSerialPort (termios) and
// SimulatedPort (an in-process virtual bus).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/link_flags.h"

namespace tvm {

// What the port calls back. OnBytes runs on the port's receive side (the receive thread of a
// real port); OnPortLost at most once, when the device vanished while open.
class PortClient {
 public:
  virtual ~PortClient() = default;
  virtual void OnBytes(const uint8_t* data, size_t n) = 0;
  virtual void OnPortLost(const std::string& reason) = 0;
};

struct OpenResult {
  bool ok = false;
  std::string reason;  // for the user, when !ok
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Opens `device` with the bus settings (9600 baud, 8 data bits, space parity, DTR on, RTS
  // off), purges it and starts delivering received bytes to `client`. `flags` carries the
  // stop handshake (LF_STOP) between the closing thread and the receive side.
  virtual OpenResult Open(const std::string& device, LinkFlags& flags, PortClient& client) = 0;
  // Stop handshake, then release the device. Safe to call when not open.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Sends one frame: byte 0 under mark parity, a pause of 2 ms, the rest under space parity.
  // Blocks until the bytes are handed to the line (or the port failed).
  virtual void SendFrame(const uint8_t* frame, size_t n) = 0;
  // Sends bytes under the current (space) parity: the answer FF FF to a poll of address 0.
  virtual void SendRaw(const uint8_t* bytes, size_t n) = 0;
  // Drops received bytes not yet delivered (the engine does this after each tick).
  virtual void PurgeInput() = 0;
};

}  // namespace tvm
