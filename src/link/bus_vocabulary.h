// The bus vocabulary: every command code the program sends, with one row of data that says how
// its request frame is laid out, how its reply is judged and how long the reply may take. The
// frame builder, the reply checks, the reply timeout, the engine's reply handling and the
// simulated devices all read this one table; no other place knows a command by its number.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <optional>

namespace tvm {

// The type byte each kind of device reports (ParamMemory 254); 0 while not known.
enum DeviceType : uint8_t {
  kTypeNone = 0,
  kTypeZ90 = 4,
  kTypeGsm = 5,
  kTypePu70 = 16,
  kTypeZ7100 = 38,
  kTypeZ7200 = 40,
};

// The short name of a device type, as scenes, backups and reports write it: "Z90", "GSM",
// "PU70", "Z7100", "Z7200"; empty for any other code. DeviceTypeFromName is its inverse (0 for
// a name not known).
std::string_view DeviceTypeName(uint8_t type);
uint8_t DeviceTypeFromName(std::string_view name);

// Command codes, which are also the job kinds. The code is the command byte on the wire.
enum class Cmd : uint8_t {
  kNone = 0,  // no frame: "the remembered command byte is cleared"
  kPoll = 1,  // the bus poll; pushed directly, never queued
  kReadState = 2,
  kWriteState = 3,
  kReadParam = 4,
  kWriteParam = 5,
  kReadExt = 6,
  kWriteExt = 7,
  kReadReg = 8,
  kWriteReg = 9,
  kLockOpen = 16,         // Z90: open the lock
  kLockClose = 17,        // Z90: close the lock
  kSpareBareFirst = 18,   // framed; no caller
  kSpareBareSecond = 19,  // framed; no caller
  kLockLongOpen = 20,     // Z90: open the lock for a long time
  kSwitchOn = 24,         // arm, connect a sensor class
  kSwitchOff = 25,        // disarm, disconnect a sensor class
  kSirenOff = 26,
  kRelayOn = 34,
  kRelayOff = 35,
  kVoltageResetTimeWrite = 36,    // '$': one-byte writes and reads of a sensor's settings
  kVoltageResetTimeRead = 37,     // '%'
  kTestIndicationTimeWrite = 38,  // '&'
  kTestIndicationTimeRead = 39,   // '\''
  kRetriggerWaitTimeWrite = 40,   // '('
  kRetriggerWaitTimeRead = 41,    // ')'
  kSpareByteWrite = 42,           // framed; no caller
  kSpareByteRead = 43,            // framed; no caller
  kSpareArgFirst = 52,            // framed; no caller
  kSpareArgSecond = 53,           // framed; no caller
  kSensorConfigWrite = 58,        // ':': a sensor's configuration byte
  kSensorConfigRead = 59,         // ';'
  kDial = 232,                    // GSM module: dial the 14-byte number (the call test)
};

constexpr uint8_t CommandCode(Cmd cmd) { return static_cast<uint8_t>(cmd); }

// The four separately addressed memory spaces of a device, by the transfer kinds that reach
// them: StateMemory 2/3, ParamMemory 4/5, ExtMemory 6/7, RegMemory 8/9.
enum class MemorySpace : uint8_t { kNone, kState, kParam, kExt, kReg };

// How the request of a command is laid out after address and length byte:
enum class FrameForm : uint8_t {
  kNoFrame,      // nothing is sent; the job is dropped at the head
  kBare,         // command
  kArg,          // command, arg
  kByteWrite,    // command, arg, the one data byte
  kByteRead,     // command, arg; the answer is one byte
  kMemoryRead,   // command, count, address bytes
  kMemoryWrite,  // command, address bytes, data
  kDial,         // command, 14 number bytes
};

// Which of the four reply checks applies; kNone: no reply is ever accepted.
enum class ReplyCheck : uint8_t {
  kNone = 0,
  kChecksumEcho = 1,  // the request's checksum comes back
  kRepeatedByte = 2,  // one byte twice (a status or an acknowledgement)
  kByteRead = 3,      // value, address, value ^ address
  kDataRead = 4,      // n data bytes and their XOR
};

struct CommandInfo {
  Cmd cmd = Cmd::kNone;
  FrameForm form = FrameForm::kNoFrame;
  MemorySpace space = MemorySpace::kNone;
  uint8_t addressBytes = 0;     // address bytes of a transfer on the wire (the long form)
  bool shortParamForm = false;  // ParamMemory: one address byte for a GSM module (and reads
                                // to a device whose type is not known yet)
  ReplyCheck check = ReplyCheck::kNone;
  int extraReplyMs = 0;           // added to the reply timeout of its frames
  bool countInReplyTime = false;  // reads: the requested count adds its own bytes' time

  constexpr bool IsRead() const { return form == FrameForm::kMemoryRead; }
  constexpr bool IsWrite() const { return form == FrameForm::kMemoryWrite; }
  constexpr bool IsTransfer() const { return IsRead() || IsWrite(); }
};

// The row of a command the program knows; the empty row (no frame, no check) otherwise.
const CommandInfo& InfoOf(Cmd cmd);
const CommandInfo& InfoOfCode(uint8_t code);

// The reply check of any command code, including codes the program never sends itself (the
// devices answer those in fixed forms too).
ReplyCheck ReplyCheckFor(uint8_t code);
inline ReplyCheck ReplyCheckFor(Cmd cmd) { return ReplyCheckFor(CommandCode(cmd)); }

// The layout of one memory transfer frame as the wire carries it.
struct TransferLayout {
  uint8_t addressBytes = 0;  // address bytes after the command (and the count of a read)
  uint8_t dataStart = 0;     // index of the first data byte of a write in the frame
};

// `deviceType` is the DeviceTable type of the addressed device (0: not known yet).
TransferLayout LayoutOf(Cmd cmd, uint8_t deviceType);

// Length byte of a frame that carries `dataBytes` of data (a write) or asks for them (a read).
uint8_t LengthByteOf(Cmd cmd, uint8_t deviceType, int dataBytes);

// The data bytes a write frame with length byte `length` carries.
int WriteDataBytes(Cmd cmd, uint8_t deviceType, int length);

// The read and the write command of a memory space.
Cmd ReadCommandOf(MemorySpace space);
Cmd WriteCommandOf(MemorySpace space);

// The device type that takes the short ParamMemory forms.
inline constexpr uint8_t kShortParamType = kTypeGsm;

}  // namespace tvm
