// The seam through which the trace (and any other recorder) sees the exchange on the bus.
#pragma once

#include <cstdint>

namespace tvm {

// Sees every frame sent and the bytes received for it (the --trace file).
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  // Called on the transmit side, before the bytes go out.
  virtual void OnFrameSent(int64_t ms, const uint8_t* frame, int n) = 0;
  // Called at the tick that judges the reply: the bytes from RxMark to RxWrite.
  virtual void OnReplyBytes(int64_t ms, const uint8_t* bytes, int n) = 0;
  // Called before the answer to a poll of bus address 0 goes out.
  virtual void OnHostPollAnswer(int64_t /*ms*/, const uint8_t* /*bytes*/, int /*n*/) {}
};

}  // namespace tvm
