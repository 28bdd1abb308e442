// What the engine reads from each device it finds (its first reading), and the completion
// steps that turn the answers into tree items and state icons. The Z90s' first readings pass
// through the one ParamImage, so they run one after the other.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/job_queue.h"
#include "engine/steps.h"

namespace tvm {

// The first readings' steps (the block from 16).
enum class FirstReadingStep : uint8_t {
  kTypeKnown = 16,    // the device type arrived; add the device
  kSensorTypes,       // Z90 sensor types completed, then as kReadParams
  kReadParams,        // read the Z90's ParamMemory 0..67
  kZ90LiveState,      // read the Z90's LiveState
  kZ90Sensors,        // build the Z90's sensor items, reading done
  kConnectionParams,  // the Z90's connection parameters
  kGsmInterval,       // the first GSM module's SMS interval byte
  kZ7100Tree,         // build the Z7100 subtree, reading done
  kZ7100Status,       // Z7100 state bits from its ZoneStatus
  kZ7100Groups,       // refresh the Z7100's group icons
  kZ7100Sensors,      // refresh the Z7100's sensor icons
  kZ7200Tree,         // build the Z7200 subtree, reading done
  kZ7200Status,       // Z7200 state bits from its ZoneStatus
  kZ7200Groups,       // refresh the Z7200's group icons
  kZ7200Sensors,      // refresh the Z7200's sensor icons
};
template <>
inline constexpr bool kIsStepEnum<FirstReadingStep> = true;

class Engine;

// The state bits of a zone controller's root item, from its `ZoneStatus` and poll status.
uint32_t Z7100StateBits(uint8_t zoneStatus, uint32_t pollStatus);
uint32_t Z7200StateBits(uint8_t zoneStatus0, uint8_t zoneStatus1, uint32_t pollStatus);

// Where a device's first reading stands.
enum class ReadingState : uint8_t {
  kNone,     // no device found here
  kWaiting,  // found; its reading waits for room in the job queue or for the Z90 before it
  kRunning,  // its jobs are queued or under way
  kDone,     // every reading its tree items and icons depend on has succeeded
  kLost,     // it stopped answering part-way; it is read anew when it answers again
  kFailed,   // it was lost as often as a reading is tried
};

class FirstReadings {
 public:
  // How often a device's first reading is tried before the device is given up.
  static constexpr int kMaxAttempts = 3;
  // Free job slots a first reading leaves to the user's own requests when it is admitted.
  static constexpr int kQueueReserve = 64;

  // Registers the steps of the first readings on `engine`, which owns this object.
  explicit FirstReadings(Engine& engine);

  // A new search begins: no device is known.
  void Reset();
  // Queues the readings that wait for room in the job queue, as far as there is room now.
  void Admit();
  // The device at `address` stopped answering / answered again after it had stopped.
  void DeviceWentAbsent(uint8_t address);
  void DeviceAnswered(uint8_t address);
  // A job failed its verification: the type byte read of a device found is queued again (as
  // often as a reading is tried, after which the device counts as not read); a reading under
  // way is given up like one that lost its device, and tried anew at once.
  void VerificationFailed(const Job& job);

  ReadingState StateOf(uint8_t address) const { return state_[address]; }
  // A Z90 that waits for its turn is not polled: its status word is taken once its tree items
  // exist.
  bool Waiting(uint8_t address) const { return state_[address] == ReadingState::kWaiting; }
  // The devices whose first reading could not be completed (lost or given up), in address order.
  std::vector<uint8_t> Incomplete() const;

 private:
  void AddFoundDevice(uint8_t address);
  void StartReading(uint8_t address);
  // The readings the device's items and icons depend on have succeeded.
  void Complete(uint8_t address);
  void CompleteSensorTypes(uint8_t address);
  void StartZ90FirstReading(uint8_t address);
  void NextZ90FirstReading();
  void TakeConnectionParams(uint8_t address);
  void QueueZoneFirstReading(uint8_t address, bool z7200);
  void QueueZoneStateReads(uint8_t address, bool z7200);
  void BuildZoneTree(uint8_t address, bool z7200);
  void ZoneSensorStatesRead(uint8_t address);
  void RegisterSteps();

  Engine& engine_;
  std::array<ReadingState, 256> state_{};
  std::array<uint8_t, 256> attempts_{};
  std::array<uint8_t, 256> typeReads_{};  // verified type byte reads that failed
  std::array<bool, 256> subtreeBuilt_{};  // a zone controller's items exist already
  std::deque<uint8_t> admission_;         // found, waiting for room in the job queue, in order
  // The Z90 being read (0: none) and those found since, in order.
  uint8_t z90Reading_ = 0;
  std::array<uint8_t, 256> z90Waiting_{};
  int z90WaitingCount_ = 0;
};

}  // namespace tvm
