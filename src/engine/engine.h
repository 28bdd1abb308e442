// The protocol engine: on every tick it judges the reply to the frame sent before, acts on it,
// and starts the next frame. It carries out the job queue one frame at a time, cuts transfers
// into chunks, repeats unanswered frames, counts down silent devices, polls the known devices,
// drives the bus search and runs each completed job's follow-up step.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/clock.h"
#include "engine/engine_ui.h"
#include "engine/session.h"
#include "link/serial_port.h"
#include "link/transmit_worker.h"

namespace tvm {

class Engine;

// The state bits of a zone controller's root item, from its `ZoneStatus` and poll status.
uint32_t Z7100StateBits(uint8_t zoneStatus, uint32_t pollStatus);
uint32_t Z7200StateBits(uint8_t zoneStatus0, uint8_t zoneStatus1, uint32_t pollStatus);

// What a step asks of the tick that ran it.
enum class StepResult { kContinue, kEndTick };
using StepHandler = std::function<StepResult(Engine&, const Job& job, uint8_t address)>;

// Step numbers the engine itself handles; subsystems register the others.
enum EngineStep : uint8_t {
  kStepNone = 0,
  kStepWriteDone = 1,
  kStepProgramClose = 8,
  kStepRefreshSensors = 9,
  kStepReaddress = 46,
  kStepPortClose = 50,
};

enum class TransmitMode { kInline, kThread };

struct EngineDeps {
  SerialPort& port;
  TickSource& ticks;
  Clock& clock;
  EngineUi& ui;
  TreeOps& tree;
  TransmitMode transmitMode = TransmitMode::kInline;
};

class Engine final : public PortClient, public TransmitTask {
 public:
  Engine(Session& session, EngineDeps deps);
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Session& session() { return s_; }
  EngineUi& ui() { return ui_; }
  TreeOps& tree() { return tree_; }
  Clock& clock() { return clock_; }

  // Timer 1.
  void Tick();

  // Job queue.
  bool EnqueueTransfer(uint8_t kind, uint8_t step, uint8_t address, int32_t start, int32_t end,
                       uint8_t* buffer);
  bool EnqueueCommand(uint8_t kind, uint8_t step, uint8_t address, uint8_t arg);
  bool EnqueueByteCommand(uint8_t kind, uint8_t step, uint8_t address, uint8_t arg,
                          uint8_t* buffer);
  bool EnqueueDial(uint8_t address, uint8_t* buffer);
  bool CheckPendingJobs(uint8_t address);
  void ShowWriteIndicator();
  void SetDeviceClock(uint8_t address);

  // The COM button: opens the port and starts the search, or closes it (with the restore
  // write first when a Z90 is known). Returns the reason when opening failed.
  OpenResult PressComButton(const std::string& device);
  // Closes at once: stop handshake, release the port, reset the rings, cursors and queue.
  void ClosePortNow();
  // Closes without the restore write and without the resets (a new port number was picked).
  void ClosePortForNewNumber();
  // The program is closing: with a Z90 known the restore write goes first (step 8 ends);
  // returns true when the caller may end at once.
  bool RequestProgramClose();
  // Queues the write-back of the two connection parameters of the main Z90 with `step`; false
  // when the queue refused it.
  bool QueueRestoreWrite(uint8_t step);

  void RegisterStep(uint8_t step, StepHandler handler);
  void SetFrameObserver(FrameObserver* observer);
  // The reason the port was lost while open, once the engine has closed it; empty otherwise.
  const std::string& lostReason() const { return lostReason_; }

  // PortClient (receive side).
  void OnBytes(const uint8_t* data, size_t n) override;
  void OnPortLost(const std::string& reason) override;

  // TransmitTask (transmit side).
  void TransmitOnce() override;
  void AnswerHostPoll() override;

 private:
  void ShowError(std::string_view text) { ui_.ShowError(text); }
  void PushByte(uint8_t byte);
  void StartTransmit();

  bool HandleReply();  // false when a step ended the tick
  void HandleMissingReply(uint8_t v);
  bool HandleGoodReply(uint8_t v);  // false when a step ended the tick
  void HandleZ90Status(uint8_t v);
  bool HandleJobReply(Job& job);  // false when a step ended the tick
  void DropHeadJob();
  void BuildJobFrame();
  void PushJobFrame(const Job& job, int n);
  StepResult RunStep(const Job& job, uint8_t address);
  void RegisterEngineSteps();
  bool IsStatusRequest(const TxFrameBuffer& f) const;
  bool QueueHasStep(uint8_t step) const;
  // Closes the way `step` (50: the COM button, 8: the program) closes.
  void CloseAsStep(uint8_t step);
  void FinishSearchIfDone();
  void OpenPort(const std::string& device, OpenResult& result);
  void CloseDueToLoss();

  // First readings (first_readings.cpp).
  void RegisterDiscoverySteps();
  void AddFoundDevice(uint8_t v);
  void CompleteSensorTypes(uint8_t v);
  void StartZ90FirstReading(uint8_t v);
  void NextZ90FirstReading();
  // The device's countdown has reached 0: the tree shows it absent.
  void DeviceWentAbsent(uint8_t address);
  void TakeConnectionParams(uint8_t v);
  void QueueZoneFirstReading(uint8_t v, bool z7200);
  void QueueZoneStateReads(uint8_t v, bool z7200);

  // Discovery and polling (discovery.cpp).
  void StartSearch();
  void AdvanceSearch();
  void PollNextDevice();
  void EvaluatePollAnswer(uint8_t v);

  Session& s_;
  SerialPort& port_;
  TickSource& ticks_;
  Clock& clock_;
  EngineUi& ui_;
  TreeOps& tree_;
  std::unique_ptr<TransmitWorker> worker_;
  std::array<StepHandler, 256> steps_{};

  std::mutex observerMutex_;
  FrameObserver* observer_ = nullptr;

  // Where in the TxRing the status request of the poll step waits, and whether the frame sent
  // last was that request (a job may read the same addresses; only the poll's request is one).
  int statusRequestAt_ = -1;
  bool sentStatusRequest_ = false;
  // The close (step 50 or 8) waiting for the main Z90 to acknowledge the restore write.
  uint8_t pendingCloseStep_ = 0;
  std::atomic<bool> awaitingReply_{false};  // a frame went out and its reply is not judged yet
  std::atomic<bool> portLost_{false};
  std::mutex lostMutex_;
  std::string pendingLostReason_;
  std::string lostReason_;
};

}  // namespace tvm
