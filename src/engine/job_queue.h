// The queue through which every exchange with a device passes, except the polls.
#pragma once

#include <array>
#include <cstdint>

namespace tvm {

struct Job {
  uint8_t* buffer = nullptr;  // local copy: byte i is device address start + i
  int32_t start = 0;
  int32_t current = 0;  // next device address to transfer
  int32_t end = 0;      // one past the last address
  uint8_t kind = 0;     // command code on the wire
  uint8_t address = 0;  // bus address; 0 marks a job to be dropped
  uint8_t arg = 0;
  uint8_t step = 0;  // follow-up step after the last answered frame
};

inline constexpr int kJobQueueSize = 512;

struct JobQueue {
  std::array<Job, kJobQueueSize> ring{};
  int head = 0;  // JobHead: the job being executed
  int tail = 0;  // JobTail: the slot the next enqueue fills

  bool Empty() const { return head == tail; }
  bool Full() const { return (tail + 1) % kJobQueueSize == head; }
  int Pending() const { return (tail - head + kJobQueueSize) % kJobQueueSize; }
  Job& Head() { return ring[head]; }
  const Job& Head() const { return ring[head]; }
  // Moves JobHead past the head job, if there is one.
  void PopHead() {
    if (!Empty()) head = (head + 1) % kJobQueueSize;
  }
  void Reset() { head = tail = 0; }
};

}  // namespace tvm
