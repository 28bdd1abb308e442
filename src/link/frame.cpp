#include "link/frame.h"

namespace tvm {

uint8_t Checksum(const uint8_t* bytes, size_t n) {
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) x ^= bytes[i];
  return x;
}

int ReplyTimeout(const TxFrameBuffer& frame) {
  const int n = frame[1] + 1;  // bytes after the address byte, checksum included
  int timeout = (n * 115 + 115) / 100 + 100;
  const CommandInfo& info = InfoOfCode(frame[2]);
  if (info.countInReplyTime) timeout += (frame[3] * 115) / 100;
  timeout += info.extraReplyMs;
  return timeout;
}

}  // namespace tvm
