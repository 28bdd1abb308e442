// The reaction program of the Z90 at the current address, read from and written to the
// controller through the engine: the index read (step kReactionIndexRead), the program read (step
// kReactionProgramRead) that decodes both into the ReactionTable, and the two writes of OK.
// Long-lived, owned by the connection: the table survives between openings of the editor, and the
// reads land in the session's ParamImage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "automation/reaction_codec.h"
#include "engine/engine.h"

namespace tvm {

// The automation's steps (the block from 64).
enum class AutomationStep : uint8_t {
  kReactionIndexRead = 64,  // the ReactionIndex read
  kReactionProgramRead,     // the ReactionProgram read; decode the reactions
};
template <>
inline constexpr bool kIsStepEnum<AutomationStep> = true;

// Told when a reading has been decoded (the editor is open); receives the reactions' labels in
// index order.
class ReactionListener {
 public:
  virtual ~ReactionListener() = default;
  virtual void OnReactionsDecoded(const std::vector<std::string>& labels) = 0;
};

enum class ReactionWrite {
  kQueued,      // both writes are queued
  kNotPresent,  // the controller is absent: nothing is written
  kNoAction,    // a reaction has no action: nothing is written
  kTooLong,     // more than 256 program bytes: nothing is written
  kRefused,     // the job queue was full
  kNotRead,     // the program has not been read and decoded yet: nothing is written
};

class Reactions {
 public:
  // Registers steps kReactionIndexRead and kReactionProgramRead on `engine`; both must outlive the
  // engine's jobs.
  explicit Reactions(Engine& engine);

  // ReadReactions: queues the ReactionIndex read of the controller at `address` into the
  // ParamImage (step kReactionIndexRead). false when the queue refused it.
  bool Read(uint8_t address);
  // EncodeReactions and the two writes: 574..575 + 3 * count (no step) and the program bytes
  // from 768 (step kWriteDone, which closes the write indicator).
  ReactionWrite Write(uint8_t address);

  ReactionTable& table() { return table_; }
  const ReactionTable& table() const { return table_; }
  // The commands of the actions as the last reading found them stored (the table's program
  // commands may have been edited since).
  const StoredCommands& storedCommands() const { return stored_; }
  // The SensorTypes of the ParamImage, which the labels and the executor rules use.
  SensorTypeList sensorTypes() const;
  // The first reaction without an action after a kNoAction write.
  int reactionWithoutAction() const { return reactionWithoutAction_; }
  // How many readings have been decoded since the start (a reading is done when it grows).
  int decodedReadings() const { return decodedReadings_; }

  void SetListener(ReactionListener* listener) { listener_ = listener; }
  ReactionListener* listener() const { return listener_; }
  std::vector<std::string> Labels() const;

  StepResult IndexRead(Engine& engine, const Job& job, uint8_t address);  // step kReactionIndexRead
  StepResult ProgramRead(Engine& engine, const Job& job,
                         uint8_t address);  // step kReactionProgramRead

 private:
  void Decode();

  Engine& engine_;
  ReactionTable table_{};
  StoredCommands stored_{};
  ReactionIndexInfo info_{};
  ReactionListener* listener_ = nullptr;
  int reactionWithoutAction_ = -1;
  int decodedReadings_ = 0;
};

}  // namespace tvm
