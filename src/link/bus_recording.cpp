#include "link/bus_recording.h"

#include <cerrno>
#include <utility>

#include "base/file_io.h"
#include "base/messages.h"

namespace tvm {

namespace {

std::string TraceError(const std::string& path, int error) {
  return "Не могу записать трассу " + QuoteName(path) + ": " + FileErrorText(error);
}

std::string CaptureError(const std::string& path, int error) {
  return "Не могу записать захват обмена " + QuoteName(path) + ": " + FileErrorText(error);
}

}  // namespace

BusRecording::~BusRecording() {
  std::string ignored;
  Finish(ignored);
}

bool BusRecording::Open(const std::string& tracePath, const std::string& capturePath,
                        std::string& error) {
  if (!tracePath.empty()) {
    tracePath_ = tracePath;
    // A pipe is refused at once: nobody may ever read it, and the command would wait for ever.
    int cause = 0;
    traceFile_ = OpenOutputFile(tracePath, "w", cause);
    if (traceFile_ == nullptr) {
      error = TraceError(tracePath, cause);
      return false;
    }
    trace_ = std::make_unique<FrameTrace>(traceFile_);
    observers_.Add(trace_.get());
  }
  if (!capturePath.empty()) {
    capturePath_ = capturePath;
    capture_ = PcapngCapture::Create(capturePath);
    if (!capture_->ok()) {
      error = CaptureError(capturePath, capture_->error());
      return false;
    }
    observers_.Add(capture_.get());
  }
  return true;
}

bool BusRecording::Finish(std::string& error, const std::string& summary) {
  bool ok = true;
  if (traceFile_ != nullptr) {
    const bool written = std::fflush(traceFile_) == 0 && !std::ferror(traceFile_);
    const int cause = errno;
    const bool closed = std::fclose(std::exchange(traceFile_, nullptr)) == 0;
    if (!written || !closed) {
      error = TraceError(tracePath_, written ? errno : cause);
      ok = false;
    }
  }
  if (capture_ && !summary.empty()) capture_->WriteSummary(summary);
  if (capture_ && !capture_->Close()) {
    if (ok) error = CaptureError(capturePath_, capture_->error());
    ok = false;
  }
  return ok;
}

}  // namespace tvm
