// Verified transfers. Every reply closes with the XOR of its bytes, and two flips of the same bit
// in one reply cancel, so a damaged reply can pass the check on the wire; a device acknowledges a
// write whose data it received with such flips just as well. With verification on, the engine
// reads each chunk of a checked read until two consecutive reads agree (at most four reads), and
// reads each chunk of a checked write back after the acknowledgement: a difference is written
// once more and read back again. What still disagrees fails the job (JobState::kFailed) with a
// TransferFailure that names the device, the memory space and the addresses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/job_queue.h"
#include "link/bus_vocabulary.h"

namespace tvm {

// Why a verified transfer failed.
struct TransferFailure {
  uint8_t address = 0;
  uint8_t type = 0;  // the device's type code
  MemorySpace space = MemorySpace::kNone;  // kNone: a one-byte sensor setting
  uint8_t arg = 0;                         // a one-byte setting's sensor number
  int32_t first = 0;                       // the chunk's first device address
  bool write = false;
  // A read: the last two reads of the chunk. A write: what was written and what the device
  // holds after the second write.
  std::vector<uint8_t> expected;
  std::vector<uint8_t> found;
};

// "Проверка записи: ..." / "Проверка чтения: ..." naming the device, the space, the addresses and,
// for a write, what was written and what the device holds (the first differing bytes).
std::string TransferFailureMessage(const TransferFailure& failure);

// The command that reads back what `kind` writes (the same space, or the one-byte read of the
// same setting); Cmd::kNone when `kind` has none.
Cmd ReadBackCommandOf(Cmd kind);

// The check of the head job's chunk in hand. The engine asks it which frame the chunk needs
// next and hands it the data of each check read.
class ChunkCheck {
 public:
  static constexpr int kMaxReads = 4;    // reads of one chunk before a read fails
  static constexpr int kMaxWrites = 2;   // writes of one chunk before a write fails
  static constexpr int kMaxChunkBytes = 64;

  enum class Verdict {
    kReadAgain,  // send the check read once more
    kWriteAgain, // send the job's own write frame again, then read back
    kAgreed,     // the chunk is right: the job moves on
    kFailed,     // see failure()
  };

  // Whether the check belongs to the head job `id` and a check read is its next frame.
  bool WantsCheckRead(JobId id) const { return active_ && id_ == id && checkReadNext_; }
  // Whether the check belongs to job `id` at all (its next frame may be the job's own).
  bool Holds(JobId id) const { return active_ && id_ == id; }
  void Reset() { active_ = false; }

  // The first read of a chunk has arrived (`data`, n bytes at device address `at`).
  void ReadArrived(JobId id, int32_t at, const uint8_t* data, int n);
  // A write of `data` (n bytes at `at`) was acknowledged (the first write or the rewrite).
  void WriteAcknowledged(JobId id, int32_t at, const uint8_t* data, int n);
  // The data of a check read of the chunk. For a read that agrees, `data` is what the job keeps.
  Verdict CheckReadArrived(const uint8_t* data);

  int32_t at() const { return at_; }
  int size() const { return n_; }
  bool checkingWrite() const { return write_; }
  // What the failed chunk looked like (address, space and type are the engine's to fill in).
  TransferFailure failure() const;

 private:
  bool active_ = false;
  bool write_ = false;
  bool checkReadNext_ = false;
  JobId id_ = 0;
  int32_t at_ = 0;
  int n_ = 0;
  int reads_ = 0;
  int writes_ = 0;
  std::array<uint8_t, kMaxChunkBytes> expected_{};  // the previous read, or what was written
  std::array<uint8_t, kMaxChunkBytes> found_{};     // the last check read
};

}  // namespace tvm
