/*
 * Formats each frame sent and each reply window as one line of text. Both calls write under the
 * same mutex, so lines from different threads stay whole.
 */
#include "link/frame_trace.h"

namespace tvm {

std::string FrameTrace::Line(int64_t ms, char direction, const uint8_t* bytes, int n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line = std::to_string(ms);
  line += ' ';
  line += direction;
  for (int i = 0; i < n; ++i) {
    line += ' ';
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 0xF];
  }
  return line;
}

void FrameTrace::OnFrameSent(int64_t ms, const uint8_t* frame, int n) {
  std::lock_guard lock(mutex_);
  std::fprintf(out_, "%s\n", Line(ms, '>', frame, n).c_str());
}

void FrameTrace::OnReplyBytes(int64_t ms, const uint8_t* bytes, int n) {
  std::lock_guard lock(mutex_);
  std::fprintf(out_, "%s\n", Line(ms, '<', bytes, n).c_str());
  // Flushing here pushes out the sent line before it as well.
  std::fflush(out_);
}

}  // namespace tvm
