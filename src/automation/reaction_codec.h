// The reaction program of a Z90 in bytes and as the program edits it. The controller keeps up to
// 64 reactions ("when event E comes from any sensor or from sensor S and the conditions hold,
// carry out the actions") in two blocks of its ParamMemory:
//   ReactionIndex 574..767: program length, reaction count, then one 3-byte ReactionEntry
//     (event code, flags, program offset) per reaction;
//   ReactionProgram 768..1023: per reaction its conditions (1 byte each) and then its actions
//     (3 bytes each), each chained to the next by bit 7.
// This file holds the ReactionTable, its decoding from and encoding into a ParamImage, the
// command and state texts, and the labels the reactions and sensors are shown with.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/memory_images.h"

namespace tvm {

inline constexpr int kMaxReactions = 64;
inline constexpr int kMaxConditions = 32;  // per reaction
inline constexpr int kMaxActions = 32;     // per reaction
inline constexpr int kProgramCapacity = 256;
inline constexpr int kConditionBytes = 1;
inline constexpr int kActionBytes = 3;

inline constexpr int kReactionLengthAt = 574;
inline constexpr int kReactionCountAt = 575;
inline constexpr int kReactionEntriesAt = 576;
inline constexpr int kReactionEntrySize = 3;
inline constexpr int kReactionIndexEnd = 768;  // exclusive
inline constexpr int kReactionProgramAt = 768;
inline constexpr int kReactionProgramEnd = kReactionProgramAt + kProgramCapacity;  // 1024

inline constexpr uint8_t kAnySource = 255;  // a reaction to its event from any sensor
inline constexpr uint8_t kEndOfList = 255;  // sensor / executor of the entry after the last
inline constexpr uint8_t kFreeEvent = 255;  // event code of a free record
inline constexpr uint8_t kCombineAnd = 0x00;
inline constexpr uint8_t kCombineOr = 0x40;
inline constexpr uint8_t kNoDelay = 0;
inline constexpr uint8_t kSensorNumbers = 32;

// Flags byte of a ReactionEntry.
inline constexpr uint8_t kFlagSourceMask = 0x1F;
inline constexpr uint8_t kFlagHasSource = 0x20;
inline constexpr uint8_t kFlagOr = 0x40;
inline constexpr uint8_t kFlagHasConditions = 0x80;
// Bit 7 of a condition byte and of an action's first byte: another one follows.
inline constexpr uint8_t kChainBit = 0x80;

// The sensor type of the two-relay module: its executors take the relay commands and have no
// time and no delay.
inline constexpr uint8_t kRelayModuleType = 21;

// Program command codes of an ordinary executor; the relay module's are its wire codes 0..3.
enum ActionCommand : uint8_t {
  kCmdWriteP0 = 0,     // "Записать параметр Р0"
  kCmdOnForTime = 1,   // "Включить на время"
  kCmdOffForTime = 2,  // "Выключить на время"
  kCmdToggle = 3,      // "Переключить"
  kCmdOn = 4,          // "Включить": wire 1 with no time
  kCmdOff = 5,         // "Выключить": wire 2 with no time
};
inline constexpr uint8_t kRelayOneOn = 1;  // "ВКЛЮЧИТЬ РЕЛЕ_1", a new relay action's command

inline constexpr std::array<std::string_view, 6> ActionCommandTexts = {
    "Записать параметр Р0", "Включить на время", "Выключить на время",
    "Переключить",          "Включить",          "Выключить",
};
inline constexpr std::array<std::string_view, 4> RelayCommandTexts = {
    "ВЫКЛЮЧИТЬ РЕЛЕ_2",
    "ВКЛЮЧИТЬ РЕЛЕ_1",
    "ВЫКЛЮЧИТЬ РЕЛЕ_1",
    "ВКЛЮЧИТЬ РЕЛЕ_2",
};
inline constexpr std::array<std::string_view, 4> ConditionStateTexts = {
    "РЕЛЕ ВКЛЮЧЕНО",
    "РЕЛЕ ВЫКЛЮЧЕНО",
    "НЕТ ТРЕВОГИ",
    "ТРЕВОГА",
};

struct ReactionCondition {
  uint8_t sensor = kEndOfList;  // 0..31
  uint8_t state = 0;            // 0..3, ConditionStateTexts
  friend bool operator==(const ReactionCondition&, const ReactionCondition&) = default;
};

struct ReactionAction {
  uint8_t executor = kEndOfList;  // sensor number 0..31
  uint8_t command = 0;            // program command code
  uint8_t time = 255;             // TimeCode
  uint8_t delay = kNoDelay;
  friend bool operator==(const ReactionAction&, const ReactionAction&) = default;
};

struct ReactionRecord {
  uint8_t event = kFreeEvent;
  uint8_t source = kAnySource;
  uint8_t combine = kCombineAnd;
  // Used entries first; when fewer than 32 are used, the entry after the last is the end mark.
  std::array<ReactionCondition, kMaxConditions> conditions{};
  std::array<ReactionAction, kMaxActions> actions{};

  int ConditionCount() const;
  int ActionCount() const;
  // Empty lists (the end mark in the first entry of both).
  void ClearLists();
  // Program bytes of this reaction: 1 per condition and 3 per action.
  int DataLength() const {
    return ConditionCount() * kConditionBytes + ActionCount() * kActionBytes;
  }
  friend bool operator==(const ReactionRecord&, const ReactionRecord&) = default;
};

// The program's editing copy of a controller's reaction program.
struct ReactionTable {
  std::array<ReactionRecord, kMaxReactions> records{};
  int count = 0;       // ReactionCount, 0..64
  int dataLength = 0;  // ReactionDataLength, 0..256: program bytes in use

  void Reset();
  // The program bytes the used records take, counted from their lists.
  int CountedLength() const;
  // Removes reaction `index`, moving the ones after it down.
  void Remove(int index);
  friend bool operator==(const ReactionTable&, const ReactionTable&) = default;
};

// The SensorTypes of the controller (ParamMemory 0..31, the first bytes of its ParamImage).
using SensorTypeList = std::span<const uint8_t, kSensorNumbers>;

inline bool IsRelayExecutor(SensorTypeList types, uint8_t executor) {
  return executor < kSensorNumbers && types[executor] == kRelayModuleType;
}

// What the index read tells: how many program bytes to read and how many reactions to decode.
// A count above 64 makes the program empty. Byte 574 holds the length modulo 256, so 0 with
// reactions present is a full program of 256 bytes.
struct ReactionIndexInfo {
  int count = 0;
  int programBytes = 0;  // bytes of ReactionProgram to read from 768
};
ReactionIndexInfo ReadReactionIndexInfo(std::span<const uint8_t, kParamImageSize> image);

// The command of each action as the controller stores it (bits 5..6 of the action's first
// byte, 0..3), by reaction and action index. The decoded program command does not always tell
// it: wire command 0 with no time is shown as program command 3 ("Переключить").
using StoredCommands = std::array<std::array<uint8_t, kMaxActions>, kMaxReactions>;

// Decodes the index and the first `programBytes` bytes of the program. Malformed controller
// data is read as far as it holds: a chain stops at 32 entries, and at the end of the bytes that
// were read; a reaction whose actions start past that end has none. The table's data length is
// counted from what was decoded, so that an encoding of it writes exactly its own bytes.
// `stored`, when given, receives the stored command of every action decoded.
ReactionTable DecodeReactions(std::span<const uint8_t, kParamImageSize> image,
                              const ReactionIndexInfo& info, SensorTypeList types,
                              StoredCommands* stored = nullptr);

enum class EncodeProblem {
  kNone,
  kNoAction,  // a reaction without actions has no encoding (the reader always takes one)
  kTooLong,   // the reactions take more than 256 program bytes
};
struct EncodeResult {
  EncodeProblem problem = EncodeProblem::kNone;
  int reaction = -1;     // kNoAction: the first reaction without an action
  int programBytes = 0;  // bytes written from 768
  int indexBytes = 0;    // bytes written from 574: 2 + 3 per reaction
  bool ok() const { return problem == EncodeProblem::kNone; }
};
// Writes the table into the image's 574.. and 768..; nothing is written when it has a problem.
// Program commands 4 and 5 go out as wire commands 1 and 2 with their time 255.
EncodeResult EncodeReactions(const ReactionTable& table, std::span<uint8_t, kParamImageSize> image);

// The wire command of a program command (4 and 5 become 1 and 2).
inline uint8_t WireCommand(uint8_t programCommand) {
  return programCommand > kCmdToggle ? static_cast<uint8_t>(programCommand - 3) : programCommand;
}

// `SensorLabel` of sensor n with the name of its type from the SensorTypes.
std::string ReactionSensorLabel(uint8_t sensor, SensorTypeList types);
// The text of an event code, or "Событие N" for a code without one.
std::string ReactionEventText(uint8_t event);
// A reaction's label: its event text, then " (sensor label)" for a given source.
std::string ReactionLabel(const ReactionRecord& record, SensorTypeList types);

// The text of an action's command, by the executor's type.
std::string_view CommandText(const ReactionAction& action, SensorTypeList types);
// The text of a condition state (0..3; the low 2 bits of anything else).
inline std::string_view StateText(uint8_t state) { return ConditionStateTexts[state & 3]; }

// One action as the list shows it, after the rules of its executor's type: a relay module's
// command is 0..3, with time 255 and delay 0; "Включить" and "Выключить" have time 255.
void NormaliseAction(ReactionAction& action, SensorTypeList types);
struct ActionRowTexts {
  std::string executor, command, time, delay;
};
ActionRowTexts ActionRow(const ReactionAction& action, SensorTypeList types);

}  // namespace tvm
