// Opening and closing the port: the COM button, the immediate close, the restore write of the
// main Z90's connection parameters, and the engine's own completion steps.
#include <utility>

#include "engine/engine.h"

namespace tvm {

namespace {
// The tick timer's first interval, as the main window starts it.
constexpr int kOpenedTickMs = 10;
}  // namespace

bool Engine::QueueRestoreWrite(Step step) {
  if (s_.gsmRestoreFlags & 0x1) s_.gsmRestoreFlags = 7;
  auto& image = s_.images.paramImage;
  image[59] = (s_.gsmRestoreFlags & 0x4) ? 1 : 255;  // GsmPollEnable
  image[60] = (s_.gsmRestoreFlags & 0x2) ? 1 : 255;  // SmsSendEnable
  return EnqueueTransfer(Cmd::kWriteParam, step, s_.mainControllerAddress, 59, 61,
                         image.data() + 59)
      .has_value();
}

void Engine::CloseAsStep(Step step) {
  if (step == Step::kProgramClose) {
    pendingCloseStep_ = Step::kProgramClose;  // ClosePortNow ends the main dialog
  }
  ClosePortNow();
}

OpenResult Engine::PressComButton(const std::string& device) {
  s_.linkFlags.Clear(LF_SEARCH);
  s_.rxRing.mark = s_.rxRing.Write();
  OpenResult result{true, {}};
  if (s_.linkFlags.Test(LF_PORT_OPEN)) {
    // With a Z90 known the port stays open until Step::kPortClose, after the restore write; a
    // controller that no longer answers cannot acknowledge it, so then the port closes at once.
    const bool canRestore =
        s_.mainControllerAddress != 0 && s_.devices[s_.mainControllerAddress].presence != 0;
    if (canRestore && pendingCloseStep_ == Step::kNone && QueueRestoreWrite(Step::kPortClose))
      pendingCloseStep_ = Step::kPortClose;
    else if (!canRestore || pendingCloseStep_ == Step::kNone)
      ClosePortNow();
    return result;
  }
  OpenPort(device, result);
  return result;
}

void Engine::OpenPort(const std::string& device, OpenResult& result) {
  portLost_.store(false);
  lostReason_.clear();
  restoreAcknowledged_ = false;
  fastReply_.Open(fastChosen_);  // before the receive side starts
  health_.Clear();  // the figures are those of one connection
  result = port_.Open(device, s_.linkFlags, *this);
  if (!result.ok) {
    ui_.OnPortOpenFailed(result.reason);
    return;
  }
  s_.portOpenedAtMs = clock_.MonotonicMs();
  s_.pollCursor = 0;  // the next tick starts the search, also after a close for a new number
  s_.linkFlags.Set(LF_PORT_OPEN);
  ui_.OnPortOpened();
  s_.linkFlags.Set(LF_SEARCH);
  s_.searchCursor = 0;
  // The tick timer stopped while the port was closed: the search starts at once all the same.
  if (std::exchange(ticksStopped_, false)) ticks_.Arm(kOpenedTickMs);
}

void Engine::ClosePortNow() {
  port_.Close();        // stop handshake with the receive side, then release the device
  worker_->WaitIdle();  // a send still finishing must not see the rings reset under it
  s_.treeEnabled = false;
  ui_.OnPortClosed();
  s_.pendingDeviceLoads = 0;
  s_.pollCursor = 0;
  s_.searchCursor = 0;
  firstReadings_->Reset();
  s_.rxRing.Reset();
  s_.txRing.Reset();
  s_.jobs.Reset();
  check_.Reset();
  s_.linkFlags.ClearAll();
  s_.txFrame[2] = 0;
  awaitingReply_.store(false);
  fastReply_.EndPause();
  statusRequestAt_ = -1;
  sentStatusRequest_ = false;
  ui_.CloseSearchDialog();
  if (std::exchange(pendingCloseStep_, Step::kNone) == Step::kProgramClose) {
    ticks_.Stop();
    ui_.EndMainDialog(0);
  }
}

void Engine::ClosePortForNewNumber() {
  if (!s_.linkFlags.Test(LF_PORT_OPEN)) return;
  port_.Close();
  worker_->WaitIdle();
  ui_.OnPortReleased();
  // The queue and the tree stay; a frame that was in flight is forgotten, so that the next
  // opening does not wait for its reply.
  s_.linkFlags.Clear(LF_PORT_OPEN | LF_BUSY | LF_JOB_ACTIVE | LF_RESEND);
  awaitingReply_.store(false);
  fastReply_.EndPause();
}

bool Engine::RequestProgramClose() {
  const bool canRestore = s_.linkFlags.Test(LF_PORT_OPEN) && s_.mainControllerAddress != 0 &&
                          s_.devices[s_.mainControllerAddress].presence != 0;
  if (pendingCloseStep_ == Step::kProgramClose) return false;
  if (canRestore && QueueRestoreWrite(Step::kProgramClose)) {
    pendingCloseStep_ = Step::kProgramClose;
    return false;
  }
  ClosePortNow();
  ticks_.Stop();
  return true;
}

void Engine::RegisterEngineSteps() {
  RegisterStep(Step::kWriteDone, [](Engine& e, const Job&, uint8_t) {
    if (e.ui().WriteIndicatorOpen()) e.ui().CloseWriteIndicator();
    return StepResult::kContinue;
  });
  RegisterStep(Step::kProgramClose, [](Engine& e, const Job&, uint8_t) {
    e.restoreAcknowledged_ = true;
    e.port_.Close();
    e.ticks_.Stop();
    e.pendingCloseStep_ = Step::kNone;
    e.s_.linkFlags.Clear(LF_PORT_OPEN | LF_BUSY);
    e.ui().EndMainDialog(0);
    return StepResult::kEndTick;
  });
  RegisterStep(Step::kRefreshSensors, [](Engine& e, const Job&, uint8_t v) {
    e.tree().RefreshSensorIcons(v);
    return StepResult::kContinue;
  });
  RegisterStep(Step::kReaddress, [](Engine& e, const Job& job, uint8_t v) {
    if (job.buffer == nullptr) return StepResult::kContinue;
    const uint8_t n = job.buffer[0];
    if (n == v || n == 0) return StepResult::kContinue;
    DeviceTable& devices = e.s_.devices;
    devices[n] = devices[v];
    e.tree().ReaddressDeviceItem(v, n);
    devices[v] = DeviceEntry{kTypeNone, 0, 0};
    e.s_.selection.address = n;
    // The main controller and the GSM module are known by their address: they move too, so
    // that the restore write at closing reaches the controller.
    if (e.s_.mainControllerAddress == v) e.s_.mainControllerAddress = n;
    if (e.s_.gsmModuleAddress == v) e.s_.gsmModuleAddress = n;
    return StepResult::kContinue;
  });
  RegisterStep(Step::kPortClose, [](Engine& e, const Job&, uint8_t) {
    e.restoreAcknowledged_ = true;
    e.ClosePortNow();
    return StepResult::kEndTick;
  });
}

}  // namespace tvm
