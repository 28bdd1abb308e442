// Frames on the bus: address (mark parity), length byte L, command, payload, XOR checksum.
// The transmit side decides how long the engine waits for a reply; the receive side judges
// the tail of what arrived with one of four checks chosen by the command code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/bus_vocabulary.h"

namespace tvm {

// The last frame sent, in wire order with its checksum. Byte 0 address, 1 length byte,
// 2 command code, 3.. payload. Kept until the next frame so that it can be repeated as is.
// Room for the longest frame any length byte can describe (L = 255: 257 bytes), so that a ring
// damaged by an overrun never makes a copy run past the buffer.
using TxFrameBuffer = std::array<uint8_t, 257>;

// XOR of `n` bytes.
uint8_t Checksum(const uint8_t* bytes, size_t n);

// Milliseconds the engine waits for the reply to `frame` (length byte at 1, command at 2).
int ReplyTimeout(const TxFrameBuffer& frame);

}  // namespace tvm
