// Opening and closing the port: the COM button, the immediate close, the restore write of the
// main Z90's connection parameters, and the engine's own completion steps.
#include "engine/engine.h"

namespace tvm {

void Engine::QueueRestoreWrite(uint8_t step) {
  if (s_.gsmRestoreFlags & 0x1) s_.gsmRestoreFlags = 7;
  auto& image = s_.images.paramImage;
  image[59] = (s_.gsmRestoreFlags & 0x4) ? 1 : 255;  // GsmPollEnable
  image[60] = (s_.gsmRestoreFlags & 0x2) ? 1 : 255;  // SmsSendEnable
  EnqueueTransfer(5, step, s_.mainControllerAddress, 59, 61, image.data() + 59);
}

OpenResult Engine::PressComButton(const std::string& device) {
  s_.linkFlags.Clear(LF_SEARCH);
  s_.rxRing.mark = s_.rxRing.Write();
  OpenResult result{true, {}};
  if (s_.linkFlags.Test(LF_PORT_OPEN)) {
    if (s_.mainControllerAddress != 0)
      QueueRestoreWrite(kStepPortClose);  // the port stays open until step 50
    else
      ClosePortNow();
    return result;
  }
  OpenPort(device, result);
  return result;
}

void Engine::OpenPort(const std::string& device, OpenResult& result) {
  portLost_.store(false);
  lostReason_.clear();
  result = port_.Open(device, s_.linkFlags, *this);
  if (!result.ok) {
    ui_.HideControls({kIconPortOpen});
    ui_.ShowControls({kIconPortFailed});
    return;
  }
  s_.portOpenedAtMs = clock_.MonotonicMs();
  s_.linkFlags.Set(LF_PORT_OPEN);
  ui_.HideControls({kIconPortFailed});
  ui_.ShowControls({kIconPortOpen});
  s_.linkFlags.Set(LF_SEARCH);
  s_.searchCursor = 0;
}

void Engine::ClosePortNow() {
  port_.Close();        // stop handshake with the receive side, then release the device
  worker_->WaitIdle();  // a send still finishing must not see the rings reset under it
  s_.treeEnabled = false;
  ui_.DisableControls({kTree, kEditSelection});
  ui_.HideControls({kIconPortOpen});
  s_.pendingDeviceLoads = 0;
  s_.pollCursor = 0;
  s_.searchCursor = 0;
  s_.z90Reading = 0;
  s_.z90WaitingCount = 0;
  s_.rxRing.Reset();
  s_.txRing.Reset();
  s_.jobs.Reset();
  s_.linkFlags.ClearAll();
  s_.txFrame[2] = 0;
  awaitingReply_.store(false);
  ui_.CloseSearchDialog();
}

void Engine::ClosePortForNewNumber() {
  if (!s_.linkFlags.Test(LF_PORT_OPEN)) return;
  port_.Close();
  worker_->WaitIdle();
  ui_.HideControls({kIconPortOpen});
  // The queue and the tree stay; a frame that was in flight is forgotten, so that the next
  // opening does not wait for its reply.
  s_.linkFlags.Clear(LF_PORT_OPEN | LF_BUSY | LF_JOB_ACTIVE | LF_RESEND | LF_KEEP_JOB);
  awaitingReply_.store(false);
}

bool Engine::RequestProgramClose() {
  if (s_.linkFlags.Test(LF_PORT_OPEN) && s_.mainControllerAddress != 0) {
    QueueRestoreWrite(kStepProgramClose);
    return false;
  }
  port_.Close();
  ticks_.Stop();
  return true;
}

void Engine::RegisterEngineSteps() {
  RegisterStep(kStepWriteDone, [](Engine& e, const Job&, uint8_t) {
    if (e.ui().WriteIndicatorOpen()) e.ui().CloseWriteIndicator();
    return StepResult::kContinue;
  });
  RegisterStep(kStepProgramClose, [](Engine& e, const Job&, uint8_t) {
    e.port_.Close();
    e.ticks_.Stop();
    e.s_.linkFlags.Clear(LF_PORT_OPEN | LF_BUSY);
    e.ui().EndMainDialog(0);
    return StepResult::kEndTick;
  });
  RegisterStep(kStepRefreshSensors, [](Engine& e, const Job&, uint8_t v) {
    e.tree().RefreshSensorIcons(v);
    return StepResult::kContinue;
  });
  RegisterStep(kStepReaddress, [](Engine& e, const Job& job, uint8_t v) {
    if (job.buffer == nullptr) return StepResult::kContinue;
    const uint8_t n = job.buffer[0];
    if (n == v || n == 0) return StepResult::kContinue;
    DeviceTable& devices = e.s_.devices;
    devices[n] = devices[v];
    e.tree().ReaddressDeviceItem(v, n);
    devices[v] = DeviceEntry{kTypeNone, 0, 0};
    e.s_.selection.address = n;
    return StepResult::kContinue;
  });
  RegisterStep(kStepPortClose, [](Engine& e, const Job&, uint8_t) {
    e.ClosePortNow();
    return StepResult::kEndTick;
  });
}

}  // namespace tvm
