#include "sim/sim_device.h"

#include "link/frame.h"

namespace tvm::sim {

namespace {
constexpr size_t kStateSize = 65536;
constexpr size_t kParamSize = 65536;
constexpr size_t kExtSize = 262144;
constexpr size_t kRegSize = 256;

uint8_t Xor(const std::vector<uint8_t>& bytes) {
  uint8_t x = 0;
  for (uint8_t b : bytes) x ^= b;
  return x;
}

// A command is acknowledged in the form the PC checks for its code: most echo the request's
// checksum; some, the relay commands 34 and 35 among them, repeat a byte.
std::vector<uint8_t> CommandReply(uint8_t kind, uint8_t checksum, uint8_t status, uint8_t address) {
  switch (tvm::ReplyCheckFor(kind)) {
    case tvm::ReplyCheck::kRepeatedByte:
      return {status, status};
    case tvm::ReplyCheck::kByteRead:
      return {0, address, address};
    default:
      return {checksum};
  }
}
}  // namespace

SimDevice::SimDevice(uint8_t type, uint8_t address)
    : type_(type),
      address_(address),
      state_(kStateSize),
      param_(kParamSize),
      ext_(kExtSize),
      reg_(kRegSize) {}

std::vector<uint8_t>& SimDevice::memory(Space space) {
  switch (space) {
    case Space::kState:
      return state_;
    case Space::kParam:
      return param_;
    case Space::kExt:
      return ext_;
    case Space::kReg:
      break;
  }
  return reg_;
}

const std::vector<uint8_t>& SimDevice::memory(Space space) const {
  return const_cast<SimDevice*>(this)->memory(space);
}

std::vector<uint8_t> SimDevice::Read(Space space, uint32_t first, int n) const {
  const auto& m = memory(space);
  std::vector<uint8_t> out(n > 0 ? n : 0);
  for (int i = 0; i < n; ++i) out[i] = m[(first + i) % m.size()];
  return out;
}

void SimDevice::Write(Space space, uint32_t first, const uint8_t* data, int n) {
  auto& m = memory(space);
  for (int i = 0; i < n; ++i) m[(first + i) % m.size()] = data[i];
}

std::vector<uint8_t> SimDevice::AnswerRead(Space space, uint32_t first, int n) {
  BeforeRead(space, first, n);
  std::vector<uint8_t> reply = Read(space, first, n);
  reply.push_back(Xor(reply));
  return reply;
}

std::vector<uint8_t> SimDevice::AnswerWrite(Space space, uint32_t first, const uint8_t* data, int n,
                                            uint8_t checksum) {
  if (n < 0) return {};
  Write(space, first, data, n);
  if (corrupt_ && corrupt_->space == space) {
    // The write's bytes wrap at the end of the space as Write stores them.
    auto& m = memory(space);
    const uint32_t at = corrupt_->address % m.size();
    const uint32_t from = first % m.size();
    const uint32_t offset = (at + m.size() - from) % m.size();
    if (offset < static_cast<uint32_t>(n)) m[at] ^= corrupt_->flip;
  }
  OnWrite(space, first, n);
  return {checksum};
}

Space SimDevice::SpaceOf(MemorySpace space) {
  switch (space) {
    case MemorySpace::kState:
      return Space::kState;
    case MemorySpace::kParam:
      return Space::kParam;
    case MemorySpace::kExt:
      return Space::kExt;
    case MemorySpace::kReg:
    case MemorySpace::kNone:
      break;
  }
  return Space::kReg;
}

// The frame is parsed by the same table the PC builds it from: the address width of a transfer
// follows the command and this device's type (a GSM module takes the short ParamMemory forms).
std::vector<uint8_t> SimDevice::Answer(const uint8_t* f, int n) {
  if (n < 4) return {};
  const int length = f[1];
  const Cmd kind = static_cast<Cmd>(f[2]);
  const CommandInfo& info = InfoOfCode(f[2]);
  const uint8_t checksum = f[n - 1];
  auto at = [&](int i) -> uint32_t { return i < n - 1 ? f[i] : 0; };
  auto address = [&](int from, int width) {
    uint32_t a = 0;
    for (int i = 0; i < width; ++i) a |= at(from + i) << (8 * i);
    return a;
  };
  std::vector<uint8_t> reply;
  switch (info.form) {
    case FrameForm::kMemoryRead: {
      // The length byte tells which address form the PC chose (a read to a device whose type
      // it does not know yet takes the short form).
      const int width = length - 3;
      reply = AnswerRead(SpaceOf(info.space), address(4, width), f[3]);
      break;
    }
    case FrameForm::kMemoryWrite: {
      const TransferLayout layout = LayoutOf(kind, type_);
      reply = AnswerWrite(SpaceOf(info.space), address(3, layout.addressBytes),
                          f + layout.dataStart, WriteDataBytes(kind, type_, length), checksum);
      break;
    }
    case FrameForm::kByteWrite: {
      OnByteWrite(kind, static_cast<uint8_t>(at(3)), static_cast<uint8_t>(at(4)));
      const uint8_t ack = StatusByte();
      reply = {ack, ack};
      break;
    }
    case FrameForm::kByteRead: {
      const uint8_t value = OnByteRead(kind, static_cast<uint8_t>(at(3)));
      const uint8_t x = address_;
      reply = {value, x, static_cast<uint8_t>(value ^ x)};
      break;
    }
    default:
      if (kind == Cmd::kPoll) {
        reply = {StatusByte(), StatusByte()};
      } else if (OnCommand(kind, static_cast<uint8_t>(at(3)), f + 3, n - 4)) {
        reply = CommandReply(f[2], checksum, StatusByte(), address_);
      }
      break;
  }
  if (!reply.empty()) ++answered_;
  return reply;
}

}  // namespace tvm::sim
