#include "link/bus_vocabulary.h"

#include <initializer_list>

namespace tvm {

namespace {

using F = FrameForm;
using M = MemorySpace;
using R = ReplyCheck;

// One row per command the program sends. Memory writes wait 600 ms more for their reply (the
// device stores the bytes before it answers); ExtMemory reads 100 ms more.
constexpr CommandInfo kCommands[] = {
    {Cmd::kPoll, F::kBare, M::kNone, 0, false, R::kRepeatedByte, 0, false},
    {Cmd::kReadState, F::kMemoryRead, M::kState, 2, false, R::kDataRead, 0, true},
    {Cmd::kWriteState, F::kMemoryWrite, M::kState, 2, false, R::kChecksumEcho, 600, false},
    {Cmd::kReadParam, F::kMemoryRead, M::kParam, 2, true, R::kDataRead, 0, true},
    {Cmd::kWriteParam, F::kMemoryWrite, M::kParam, 2, true, R::kChecksumEcho, 600, false},
    {Cmd::kReadExt, F::kMemoryRead, M::kExt, 3, false, R::kDataRead, 100, false},
    {Cmd::kWriteExt, F::kMemoryWrite, M::kExt, 3, false, R::kChecksumEcho, 600, false},
    {Cmd::kReadReg, F::kMemoryRead, M::kReg, 1, false, R::kDataRead, 0, false},
    {Cmd::kWriteReg, F::kMemoryWrite, M::kReg, 1, false, R::kChecksumEcho, 0, false},
    {Cmd::kLockOpen, F::kBare, M::kNone, 0, false, R::kChecksumEcho, 0, false},
    {Cmd::kLockClose, F::kBare, M::kNone, 0, false, R::kChecksumEcho, 0, false},
    {Cmd::kSpareBareFirst, F::kBare, M::kNone, 0, false, R::kChecksumEcho, 0, false},
    {Cmd::kSpareBareSecond, F::kBare, M::kNone, 0, false, R::kChecksumEcho, 0, false},
    {Cmd::kLockLongOpen, F::kBare, M::kNone, 0, false, R::kChecksumEcho, 0, false},
    {Cmd::kSwitchOn, F::kArg, M::kNone, 0, false, R::kChecksumEcho, 0, false},
    {Cmd::kSwitchOff, F::kArg, M::kNone, 0, false, R::kChecksumEcho, 0, false},
    {Cmd::kSirenOff, F::kArg, M::kNone, 0, false, R::kChecksumEcho, 0, false},
    {Cmd::kRelayOn, F::kArg, M::kNone, 0, false, R::kRepeatedByte, 0, false},
    {Cmd::kRelayOff, F::kArg, M::kNone, 0, false, R::kRepeatedByte, 0, false},
    {Cmd::kVoltageResetTimeWrite, F::kByteWrite, M::kNone, 0, false, R::kRepeatedByte, 0, false},
    {Cmd::kVoltageResetTimeRead, F::kByteRead, M::kNone, 0, false, R::kByteRead, 0, false},
    {Cmd::kTestIndicationTimeWrite, F::kByteWrite, M::kNone, 0, false, R::kRepeatedByte, 0, false},
    {Cmd::kTestIndicationTimeRead, F::kByteRead, M::kNone, 0, false, R::kByteRead, 0, false},
    {Cmd::kRetriggerWaitTimeWrite, F::kByteWrite, M::kNone, 0, false, R::kRepeatedByte, 0, false},
    {Cmd::kRetriggerWaitTimeRead, F::kByteRead, M::kNone, 0, false, R::kByteRead, 0, false},
    {Cmd::kSpareByteWrite, F::kByteWrite, M::kNone, 0, false, R::kRepeatedByte, 0, false},
    {Cmd::kSpareByteRead, F::kByteRead, M::kNone, 0, false, R::kByteRead, 0, false},
    {Cmd::kSpareArgFirst, F::kArg, M::kNone, 0, false, R::kRepeatedByte, 0, false},
    {Cmd::kSpareArgSecond, F::kArg, M::kNone, 0, false, R::kRepeatedByte, 0, false},
    {Cmd::kSensorConfigWrite, F::kByteWrite, M::kNone, 0, false, R::kRepeatedByte, 0, false},
    {Cmd::kSensorConfigRead, F::kByteRead, M::kNone, 0, false, R::kByteRead, 0, false},
    {Cmd::kDial, F::kDial, M::kNone, 0, false, R::kChecksumEcho, 0, false},
};

constexpr std::array<CommandInfo, 256> BuildCommandTable() {
  std::array<CommandInfo, 256> table{};
  for (const CommandInfo& row : kCommands) table[CommandCode(row.cmd)] = row;
  return table;
}

constexpr std::array<CommandInfo, 256> kCommandTable = BuildCommandTable();

// The devices answer codes the program never sends in fixed forms as well; the rows above
// decide for the codes they name, this list for the others.
constexpr std::array<ReplyCheck, 256> BuildReplyCheckTable() {
  std::array<ReplyCheck, 256> table{};
  auto mark = [&table](std::initializer_list<int> codes, ReplyCheck check) {
    for (int c : codes) table[c] = check;
  };
  auto range = [&table](int first, int last, ReplyCheck check) {
    for (int c = first; c <= last; ++c) table[c] = check;
  };
  mark({0, 10, 31, 66, 228, 230, 231}, R::kChecksumEcho);
  range(27, 29, R::kChecksumEcho);
  range(236, 239, R::kChecksumEcho);
  mark({30, 44, 46, 229}, R::kRepeatedByte);
  range(32, 33, R::kRepeatedByte);
  range(48, 51, R::kRepeatedByte);
  range(54, 57, R::kRepeatedByte);
  range(60, 65, R::kRepeatedByte);
  mark({45, 47}, R::kByteRead);
  for (const CommandInfo& row : kCommands) table[CommandCode(row.cmd)] = row.check;
  return table;
}

constexpr std::array<ReplyCheck, 256> kReplyChecks = BuildReplyCheckTable();

}  // namespace

const CommandInfo& InfoOfCode(uint8_t code) { return kCommandTable[code]; }
const CommandInfo& InfoOf(Cmd cmd) { return kCommandTable[CommandCode(cmd)]; }

ReplyCheck ReplyCheckFor(uint8_t code) { return kReplyChecks[code]; }

Cmd ReadCommandOf(MemorySpace space) {
  for (const CommandInfo& row : kCommands)
    if (row.space == space && row.IsRead()) return row.cmd;
  return Cmd::kNone;
}

Cmd WriteCommandOf(MemorySpace space) {
  for (const CommandInfo& row : kCommands)
    if (row.space == space && row.IsWrite()) return row.cmd;
  return Cmd::kNone;
}

TransferLayout LayoutOf(Cmd cmd, uint8_t deviceType) {
  const CommandInfo& info = InfoOf(cmd);
  uint8_t width = info.addressBytes;
  if (info.shortParamForm) {
    const bool shortForm = deviceType == kShortParamType || (info.IsRead() && deviceType == 0);
    if (shortForm) width = 1;
  }
  // A read frame: address, length, command, count, address bytes. A write frame: address,
  // length, command, address bytes, data.
  return TransferLayout{width, static_cast<uint8_t>(3 + width)};
}

uint8_t LengthByteOf(Cmd cmd, uint8_t deviceType, int dataBytes) {
  const CommandInfo& info = InfoOf(cmd);
  const TransferLayout layout = LayoutOf(cmd, deviceType);
  switch (info.form) {
    case F::kMemoryRead:
      return static_cast<uint8_t>(3 + layout.addressBytes);
    case F::kMemoryWrite:
      return static_cast<uint8_t>(dataBytes + 2 + layout.addressBytes);
    case F::kBare:
      return 2;
    case F::kArg:
    case F::kByteRead:
      return 3;
    case F::kByteWrite:
      return 4;
    case F::kDial:
      return 16;
    case F::kNoFrame:
      break;
  }
  return 0;
}

int WriteDataBytes(Cmd cmd, uint8_t deviceType, int length) {
  const TransferLayout layout = LayoutOf(cmd, deviceType);
  return length + 1 - layout.dataStart;
}

namespace {

struct TypeName {
  uint8_t type;
  std::string_view name;
};
constexpr TypeName kTypeNames[] = {{kTypeZ90, "Z90"},
                                   {kTypeGsm, "GSM"},
                                   {kTypePu70, "PU70"},
                                   {kTypeZ7100, "Z7100"},
                                   {kTypeZ7200, "Z7200"}};

}  // namespace

std::string_view DeviceTypeName(uint8_t type) {
  for (const TypeName& t : kTypeNames)
    if (t.type == type) return t.name;
  return {};
}

uint8_t DeviceTypeFromName(std::string_view name) {
  for (const TypeName& t : kTypeNames)
    if (t.name == name) return t.type;
  return kTypeNone;
}

}  // namespace tvm
