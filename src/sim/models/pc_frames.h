// The PC's request frames, built as the engine builds them, and an exchange with one device that
// judges the reply as the PC's reply checks do. For the tests of the device models.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/frame.h"
#include "link/rx_ring.h"
#include "sim/sim_device.h"

namespace tvm::sim::pc {

using Bytes = std::vector<uint8_t>;

inline uint8_t Lo(uint32_t a) { return static_cast<uint8_t>(a); }
inline uint8_t Mid(uint32_t a) { return static_cast<uint8_t>(a >> 8); }
inline uint8_t Hi(uint32_t a) { return static_cast<uint8_t>(a >> 16); }

// Frames without their checksum: address, length byte, command, payload.
inline uint8_t Code(Cmd cmd) { return CommandCode(cmd); }

inline Bytes Poll(uint8_t a) { return {a, 2, Code(Cmd::kPoll)}; }
inline Bytes ReadState(uint8_t a, uint32_t first, uint8_t n) {
  return {a, 5, Code(Cmd::kReadState), n, Lo(first), Mid(first)};
}
inline Bytes ReadParam(uint8_t a, uint32_t first, uint8_t n) {
  return {a, 5, Code(Cmd::kReadParam), n, Lo(first), Mid(first)};
}
// Short form: a GSM module, or a device whose type is not known yet.
inline Bytes ReadParamShort(uint8_t a, uint8_t first, uint8_t n) {
  return {a, 4, Code(Cmd::kReadParam), n, first};
}
inline Bytes ReadExt(uint8_t a, uint32_t first, uint8_t n) {
  return {a, 6, Code(Cmd::kReadExt), n, Lo(first), Mid(first), Hi(first)};
}
inline Bytes ReadReg(uint8_t a, uint8_t first, uint8_t n) {
  return {a, 4, Code(Cmd::kReadReg), n, first};
}

inline Bytes WithData(Bytes head, const Bytes& data) {
  head.insert(head.end(), data.begin(), data.end());
  return head;
}
inline uint8_t Length(size_t requestBytes) { return static_cast<uint8_t>(requestBytes + 1); }
inline Bytes WriteState(uint8_t a, uint32_t first, const Bytes& data) {
  return WithData({a, Length(3 + data.size()), Code(Cmd::kWriteState), Lo(first), Mid(first)},
                  data);
}
inline Bytes WriteParam(uint8_t a, uint32_t first, const Bytes& data) {
  return WithData({a, Length(3 + data.size()), Code(Cmd::kWriteParam), Lo(first), Mid(first)},
                  data);
}
inline Bytes WriteParamShort(uint8_t a, uint8_t first, const Bytes& data) {
  return WithData({a, Length(2 + data.size()), Code(Cmd::kWriteParam), first}, data);
}
inline Bytes WriteExt(uint8_t a, uint32_t first, const Bytes& data) {
  return WithData(
      {a, Length(4 + data.size()), Code(Cmd::kWriteExt), Lo(first), Mid(first), Hi(first)}, data);
}
inline Bytes WriteReg(uint8_t a, uint8_t first, const Bytes& data) {
  return WithData({a, Length(2 + data.size()), Code(Cmd::kWriteReg), first}, data);
}
// Commands by their wire code: the model tests send codes the program never sends too.
inline Bytes Command(uint8_t a, uint8_t code) { return {a, 2, code}; }
inline Bytes Command(uint8_t a, uint8_t code, uint8_t arg) { return {a, 3, code, arg}; }
inline Bytes ByteWrite(uint8_t a, uint8_t code, uint8_t arg, uint8_t value) {
  return {a, 4, code, arg, value};
}
inline Bytes ByteRead(uint8_t a, uint8_t code, uint8_t arg) { return {a, 3, code, arg}; }
inline Bytes Dial(uint8_t a, const std::string& number) {
  Bytes f = {a, 16, Code(Cmd::kDial)};
  for (size_t i = 0; i < 14; ++i) f.push_back(i < number.size() ? number[i] : 0);
  return f;
}

struct Exchange {
  Bytes reply;
  bool accepted = false;  // the PC's reply check for the command passes
  // The answer data of a read: the bytes before the trailing XOR.
  Bytes Data() const { return reply.empty() ? Bytes{} : Bytes(reply.begin(), reply.end() - 1); }
};

// Sends the frame (checksum appended) to the device and judges its reply against the frame the
// way the PC does. A byte that no reply form could pass with precedes the reply in the ring, so
// a reply too short for its check fails.
inline Exchange Send(SimDevice& device, const Bytes& body) {
  Bytes frame = body;
  frame.push_back(Checksum(body.data(), body.size()));
  TxFrameBuffer tx{};
  std::copy(frame.begin(), frame.end(), tx.begin());
  Exchange x;
  x.reply = device.Answer(frame.data(), static_cast<int>(frame.size()));
  if (x.reply.empty()) return x;
  RxRing ring;
  const uint8_t junk = static_cast<uint8_t>(x.reply.back() ^ 0xA5);
  ReceiveBytes(ring, &junk, 1);
  ring.mark = ring.Write();
  ReceiveBytes(ring, x.reply.data(), x.reply.size());
  ring.Snapshot();
  x.accepted = CheckReply(ring, tx);
  return x;
}

}  // namespace tvm::sim::pc
