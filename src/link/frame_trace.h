// The --trace file: one line per frame sent, "T > XX XX ...", then one line "T < XX ..." with
// the bytes received for it up to the next tick ("T <" when nothing came). T is milliseconds
// since the port opened; bytes in wire order, upper-case hex, single blanks.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "link/frame_observer.h"

namespace tvm {

class FrameTrace final : public FrameObserver {
 public:
  explicit FrameTrace(std::FILE* out) : out_(out) {}
  void OnFrameSent(int64_t ms, const uint8_t* frame, int n) override;
  void OnReplyBytes(int64_t ms, const uint8_t* bytes, int n) override;

  // One trace line (without its newline).
  static std::string Line(int64_t ms, char direction, const uint8_t* bytes, int n);

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

// Hands every frame and reply to several observers in turn (the trace and the capture).
class FrameObservers final : public FrameObserver {
 public:
  void Add(FrameObserver* observer) { observers_.push_back(observer); }
  bool empty() const { return observers_.empty(); }
  void OnFrameSent(int64_t ms, const uint8_t* frame, int n) override {
    for (FrameObserver* o : observers_) o->OnFrameSent(ms, frame, n);
  }
  void OnReplyBytes(int64_t ms, const uint8_t* bytes, int n) override {
    for (FrameObserver* o : observers_) o->OnReplyBytes(ms, bytes, n);
  }
  void OnHostPollAnswer(int64_t ms, const uint8_t* bytes, int n) override {
    for (FrameObserver* o : observers_) o->OnHostPollAnswer(ms, bytes, n);
  }

 private:
  std::vector<FrameObserver*> observers_;
};

}  // namespace tvm
