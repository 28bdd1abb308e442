// The --trace and --capture files of one run, as the one frame observer the engine takes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "link/frame_capture.h"
#include "link/frame_trace.h"

namespace tvm {

class BusRecording {
 public:
  BusRecording() = default;
  ~BusRecording();
  BusRecording(const BusRecording&) = delete;
  BusRecording& operator=(const BusRecording&) = delete;

  // Opens the files that are named (an empty path: none); false with `error` set (the file and
  // the cause) when one cannot be written.
  bool Open(const std::string& tracePath, const std::string& capturePath, std::string& error);
  // The observer to give the engine; null when neither file was asked for.
  FrameObserver* observer() { return observers_.empty() ? nullptr : &observers_; }
  // Closes the files once the engine no longer sees the bus, the capture ending with `summary`
  // (the line's figures) when it is not empty; false with `error` set when one of them could
  // not be written completely.
  bool Finish(std::string& error, const std::string& summary = {});

 private:
  std::string tracePath_;
  std::string capturePath_;
  std::FILE* traceFile_ = nullptr;
  std::unique_ptr<FrameTrace> trace_;
  std::unique_ptr<PcapngCapture> capture_;
  FrameObservers observers_;
};

}  // namespace tvm
