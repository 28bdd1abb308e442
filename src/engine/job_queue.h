// The queue through which every exchange with a device passes, except the polls: a fixed ring
// of 512 slots holding at most 511 pending jobs, carried out one at a time from the head.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/steps.h"
#include "link/bus_vocabulary.h"

namespace tvm {

// Whether a transfer is checked when the engine verifies (SetVerify): a checked read is read
// until two reads of each chunk agree, a checked write is read back and compared.
enum class Verification : uint8_t {
  kWhenOn,           // checked in ParamMemory and ExtMemory, and a one-byte sensor setting
  kWhenOnAnySpace,   // checked in StateMemory too: the states the device tree shows
  kNever,            // the event ring and its pointers, the clock, the modem status and the bus
                     // address byte change on their own or move the device
  kAlways,           // checked in any memory space even with verification off: a restore's
                     // writes, which must be read back whatever the mode
};

struct Job {
  uint8_t* buffer = nullptr;  // local copy: byte i is device address start + i
  int32_t start = 0;
  int32_t current = 0;    // next device address to transfer
  int32_t end = 0;        // one past the last address
  Cmd kind = Cmd::kNone;  // the command of its frames
  uint8_t address = 0;    // bus address; 0 marks a job to be dropped
  uint8_t arg = 0;
  Step step = Step::kNone;  // follow-up step after the last answered frame
  Verification verification = Verification::kWhenOn;
  // A checked read's expectation (byte i: device address start + i), or null: a chunk whose
  // first read equals it is taken at once, since a damaged reply cannot come out equal to bytes
  // known beforehand; a chunk that differs is read until two reads agree.
  const uint8_t* expected = nullptr;

  const CommandInfo& info() const { return InfoOf(kind); }
};

inline constexpr int kJobQueueSize = 512;

// A transfer goes out in chunks of at most this many bytes.
inline constexpr int kMaxChunkBytes = 64;
// The bytes of the chunk of a `kind` transfer that starts at `current` of a range ending at
// `end`: at most kMaxChunkBytes, and a write never crosses a 256-byte page of the device memory.
inline int ChunkBytes(Cmd kind, int32_t current, int32_t end) {
  int n = end - current < 0 ? 0 : (end - current > kMaxChunkBytes ? kMaxChunkBytes : end - current);
  if (InfoOf(kind).IsWrite() && n > 0 &&
      ((current >> 8) & 0x3FF) != (((current + n - 1) >> 8) & 0x3FF))
    n = ((current + n) & ~0xFF) - current;
  return n;
}

// Every pushed job gets the next number; a job's slot is its number modulo the ring size.
using JobId = uint64_t;

// What became of a job.
enum class JobState : uint8_t {
  kPending,  // queued or being carried out
  kDone,     // its last frame was answered and its step ran
  kDropped,  // removed without completing (its device went absent, or it had no frame)
  kFailed,   // verified and found wrong: reads that never agreed, or a write the device does not
             // hold after it was written twice (Engine::lastTransferFailure() says what)
  kUnknown,  // so old that its slot has been used again
};

class JobQueue {
 public:
  bool Empty() const { return head_ == tail_; }
  bool Full() const { return tail_ - head_ == kJobQueueSize - 1; }
  int Pending() const { return static_cast<int>(tail_ - head_); }
  int Free() const { return kJobQueueSize - 1 - Pending(); }

  // Appends a job; no id when the queue is full (the job is refused, nothing queued is lost).
  std::optional<JobId> Push(const Job& job) {
    if (Full()) return std::nullopt;
    Slot& slot = ring_[tail_ % kJobQueueSize];
    slot.job = job;
    slot.id = tail_;
    slot.outcome = JobState::kPending;
    return tail_++;
  }

  Job& Head() { return ring_[head_ % kJobQueueSize].job; }
  const Job& Head() const { return ring_[head_ % kJobQueueSize].job; }
  JobId HeadId() const { return head_; }
  // The id the next push will get.
  JobId NextId() const { return tail_; }

  // Moves past the head job, recording how it ended.
  void FinishHead(JobState outcome) {
    if (Empty()) return;
    ring_[head_ % kJobQueueSize].outcome = outcome;
    ++head_;
  }

  JobState StateOf(JobId id) const {
    if (id >= head_ && id < tail_) return JobState::kPending;
    const Slot& slot = ring_[id % kJobQueueSize];
    if (id >= tail_ || slot.id != id) return JobState::kUnknown;
    return slot.outcome;
  }
  // The pending job with this id; null when it is no longer pending.
  Job* Find(JobId id) {
    return StateOf(id) == JobState::kPending ? &ring_[id % kJobQueueSize].job : nullptr;
  }

  // Visits the pending jobs from the head to the tail: f(JobId, Job&).
  template <typename F>
  void ForEachPending(F&& f) {
    for (JobId id = head_; id != tail_; ++id) f(id, ring_[id % kJobQueueSize].job);
  }
  template <typename F>
  void ForEachPending(F&& f) const {
    for (JobId id = head_; id != tail_; ++id) f(id, ring_[id % kJobQueueSize].job);
  }
  // True when a pending job, not marked for dropping, satisfies `p`.
  template <typename P>
  bool AnyPending(P&& p) const {
    for (JobId id = head_; id != tail_; ++id) {
      const Job& job = ring_[id % kJobQueueSize].job;
      if (job.address != 0 && p(job)) return true;
    }
    return false;
  }

  // Empties the queue (the port closed): every pending job counts as dropped.
  void Reset() {
    while (!Empty()) FinishHead(JobState::kDropped);
  }

 private:
  struct Slot {
    Job job;
    JobId id = ~JobId{0};
    JobState outcome = JobState::kUnknown;
  };
  std::array<Slot, kJobQueueSize> ring_{};
  JobId head_ = 0;  // JobHead: the job being carried out
  JobId tail_ = 0;  // JobTail: the next job's number
};

}  // namespace tvm
