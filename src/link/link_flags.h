// The word of link-state bits shared by the window thread and the serial threads.
// Every change is one atomic read-modify-write of the whole word (OR to set, AND to clear).
#pragma once

#include <atomic>
#include <cstdint>

namespace tvm {

enum LinkFlag : uint32_t {
  LF_STOP = 0x1,
  LF_SEARCH = 0x2,
  LF_PORT_OPEN = 0x4,
  LF_KEY_CAPTURE = 0x100,
  LF_BUSY = 0x200,
  LF_JOB_ACTIVE = 0x400,
  LF_FILLING = 0x1000,
  LF_RESEND = 0x4000,
  LF_EVENTS_BUSY = 0x10000,
};

class LinkFlags {
 public:
  void Set(uint32_t bits) { word_.fetch_or(bits, std::memory_order_acq_rel); }
  void Clear(uint32_t bits) { word_.fetch_and(~bits, std::memory_order_acq_rel); }
  // Clears every bit at once (the port was closed at once).
  void ClearAll() { word_.fetch_and(0u, std::memory_order_acq_rel); }
  bool Test(uint32_t bits) const { return (word_.load(std::memory_order_acquire) & bits) != 0; }
  uint32_t Load() const { return word_.load(std::memory_order_acquire); }

 private:
  std::atomic<uint32_t> word_{0};
};

}  // namespace tvm
