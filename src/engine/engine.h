// The protocol engine: on every tick it judges the reply to the frame sent before, acts on it,
// and starts the next frame. It carries out the job queue one frame at a time, cuts transfers
// into chunks, repeats unanswered frames, counts down silent devices, polls the known devices,
// drives the bus search and runs each completed job's follow-up step.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "engine/engine_ui.h"
#include "engine/fast_reply.h"
#include "engine/first_readings.h"
#include "engine/line_health.h"
#include "engine/session.h"
#include "engine/short_search_wait.h"
#include "engine/steps.h"
#include "engine/transfer_check.h"
#include "link/serial_port.h"
#include "link/transmit_worker.h"

namespace tvm {

class Engine;

// What a step asks of the tick that ran it.
enum class StepResult { kContinue, kEndTick };
using StepHandler = std::function<StepResult(Engine&, const Job& job, uint8_t address)>;

enum class TransmitMode { kInline, kThread };

// How the engine searches the bus; set before the port is opened.
struct SearchOptions {
  // The addresses the search polls; none set: every address from 1 to 255.
  std::bitset<256> only;
  // Fast mode: how long the search waits for the answer to a poll of an address where no device
  // is known (0: the poll's reply timeout). Whatever arrives later makes the search poll that
  // address again with the whole reply timeout.
  int searchWaitMs = 0;
};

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

  // The tick timer.
  void Tick();

  // Job queue.
  // Each returns the id of the queued job, or nothing when the queue was full (the user is told
  // "Переполнение записи параметров"; nothing queued before is lost).
  // With verification on (SetVerify), a transfer of ParamMemory or ExtMemory and a one-byte
  // setting are checked unless `verification` says kNever (see transfer_check.h).
  std::optional<JobId> EnqueueTransfer(Cmd kind, Step step, uint8_t address, int32_t start,
                                       int32_t end, uint8_t* buffer,
                                       Verification verification = Verification::kWhenOn);
  // A read whose bytes are expected to equal `expected` (a backup of the device): with
  // verification on, a chunk read equal to it needs no second read.
  std::optional<JobId> EnqueueExpectedRead(Cmd kind, uint8_t address, int32_t start, int32_t end,
                                           uint8_t* buffer, const uint8_t* expected);
  std::optional<JobId> EnqueueCommand(Cmd kind, Step step, uint8_t address, uint8_t arg);
  std::optional<JobId> EnqueueByteCommand(Cmd kind, Step step, uint8_t address, uint8_t arg,
                                          uint8_t* buffer,
                                          Verification verification = Verification::kWhenOn);
  std::optional<JobId> EnqueueDial(uint8_t address, uint8_t* buffer);
  // True while a pending job of `address` (any address when 0) carries `step`.
  bool QueueHasStep(Step step, uint8_t address = 0) const;
  // The search is over and the first reading of every device found has completed or been
  // given up for now (the device stopped answering part-way; see firstReadings().Incomplete()).
  bool FirstReadingsDone() const;
  const FirstReadings& firstReadings() const { return *firstReadings_; }
  bool CheckPendingJobs(uint8_t address);
  void ShowWriteIndicator();
  void SetDeviceClock(uint8_t address);
  // Reads a Z90's live sensor states and arm states again; the sensor icons are refreshed when
  // the second has arrived.
  void QueueZ90StateReads(uint8_t address);

  // The COM button: opens the port and starts the search, or closes it (with the restore
  // write first when a Z90 is known). Returns the reason when opening failed.
  OpenResult PressComButton(const std::string& device);
  // Closes at once: stop handshake, release the port, reset the rings, cursors and queue.
  void ClosePortNow();
  // Closes without the restore write and without the resets (a new port number was picked).
  void ClosePortForNewNumber();
  // The program is closing: with a Z90 known the restore write goes first (Step::kProgramClose
  // ends); returns true when the caller may end at once.
  bool RequestProgramClose();
  // Queues the write-back of the two connection parameters of the main Z90 with `step`; false
  // when the queue refused it.
  bool QueueRestoreWrite(Step step);
  // Whether the main Z90 has acknowledged the write-back of its connection parameters
  // (Step::kPortClose or Step::kProgramClose) since the port was last opened. A close that went
  // on without it (the controller no longer answered, the port was lost) leaves it false.
  bool restoreAcknowledged() const { return restoreAcknowledged_; }

  // Fast mode: a reply is judged as soon as it is complete (and the line has stayed quiet for two
  // byte times after it); an acknowledged memory write still gets its extra wait; a reply that
  // is not complete or not good is judged at its reply timeout as always. The frames are the
  // same in both modes; only the waiting differs. Takes effect when the port is opened.
  void SetFastMode(bool fast) { fastChosen_ = fast; }
  bool fastMode() const { return fastChosen_; }
  // Verification: checked reads are read until two reads of each chunk agree, checked writes
  // are read back (transfer_check.h). A check that fails ends its job as JobState::kFailed and
  // shows TransferFailureMessage; the job's step does not run. Takes effect from the next job.
  void SetVerify(bool verify) { verify_ = verify; }
  bool verify() const { return verify_; }
  // The last transfer whose check failed, and how many have failed since the engine was made.
  const TransferFailure& lastTransferFailure() const { return lastFailure_; }
  int transferFailures() const { return transferFailures_; }
  void SetSearchOptions(const SearchOptions& options) { search_ = options; }
  const SearchOptions& searchOptions() const { return search_; }

  // Sets the handler of `step` (null clears it). A step has one owner at a time: a handler set
  // over another one is a clash of two subsystems' step numbers (or an owner that forgot to
  // clear its own), which stepClashes() counts.
  void RegisterStep(Step step, StepHandler handler);
  int stepClashes() const { return stepClashes_; }
  // Whether the reply judged by the last tick passed its check.
  bool LastReplyGood() const { return lastReplyGood_; }
  void SetFrameObserver(FrameObserver* observer);
  // What the frames of this connection met on the line, per device and for the whole line
  // (cleared when the port opens).
  LineHealth& lineHealth() { return health_; }
  const LineHealth& lineHealth() const { return health_; }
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

  // How this tick came: before the frame in flight's reply timeout (fast mode), with that
  // frame's window void (the short search wait), or at the end of a pause after a reply judged
  // early.
  struct TickWake {
    bool early = false;
    bool voided = false;
    bool paused = false;
  };
  // Fast mode: whether the tick goes on (an early wake only when the reply can be judged now,
  // a pause only when its time has come or work waits).
  bool LetTickThrough(TickWake& wake);
  // Judges the reply to the frame sent before; false when the tick ends there (a step ended
  // it, or fast mode pauses until the default mode would send).
  bool JudgeReply(const TickWake& wake);
  // Moves the receive mark, purges the driver's input and sends the next frame.
  void SendNextFrame();
  // Fast mode: whether anything the user waits for is to be done (a job, the search, a close,
  // a window that watches the bus); when nothing is, polling keeps the default mode's cadence.
  bool WorkWaits() const;
  bool HandleReply();  // false when a step ended the tick
  // The window of the frame in flight is void: its bytes may be a late answer (the short
  // search wait says what is sent again).
  void VoidWindow();
  void HandleMissingReply(uint8_t address);
  bool HandleGoodReply(uint8_t address);  // false when a step ended the tick
  void HandleZ90Status(uint8_t address);
  // `keepJob`: the job has more chunks to go.
  bool HandleJobReply(Job& job);  // false when a step ended the tick
  // The chunk's job has its data: moves on, or runs the step and finishes the job after its
  // last chunk (false when the step ended the tick).
  bool FinishChunk(Job& job);
  // Verification (transfer_check.h): whether `job` is checked, the command of the head job's
  // frame in flight (its own or the check read), whether the frame in flight is the head job's,
  // the reply to a check read, and the failed check's end of the head job.
  bool Verifies(const Job& job) const;
  Cmd CheckReadCommand(const Job& job) const;
  Cmd HeadFrameCommand() const;
  bool HeadFrameInFlight(uint8_t address) const;
  bool HandleCheckReply(Job& job);
  void FailHeadJob(const Job& job);
  void PushFrame(const Job& job, Cmd kind, int32_t at, int n);
  void DropHeadJob();
  void FinishHeadJob(JobState outcome);
  void BuildJobFrame();
  void PushJobFrame(const Job& job, int n);
  StepResult RunStep(const Job& job, uint8_t address);
  void RegisterEngineSteps();
  bool IsStatusRequest(const TxFrameBuffer& f) const;
  // Closes the way `step` (the COM button or the program) closes.
  void CloseAsStep(Step step);
  void FinishSearchIfDone();
  void OpenPort(const std::string& device, OpenResult& result);
  void CloseDueToLoss();

  // The device's countdown has reached 0: the tree shows it absent.
  void DeviceWentAbsent(uint8_t address);

  // Discovery and polling (discovery.cpp).
  void StartSearch();
  void AdvanceSearch();
  void PollNextDevice();
  void EvaluatePollAnswer(uint8_t address);
  // The first address after `address` that the search polls; 0 when none is left.
  uint8_t NextSearchAddress(uint8_t address) const;

  Session& s_;
  SerialPort& port_;
  TickSource& ticks_;
  Clock& clock_;
  EngineUi& ui_;
  TreeOps& tree_;
  std::unique_ptr<TransmitWorker> worker_;
  std::array<StepHandler, kStepCount> steps_{};
  std::unique_ptr<FirstReadings> firstReadings_;
  SearchOptions search_;
  bool fastChosen_ = false;
  bool verify_ = false;
  ChunkCheck check_;
  TransferFailure lastFailure_;
  int transferFailures_ = 0;
  FastReplyTiming fastReply_;
  ShortSearchWait searchWait_;
  int searchProgress_ = 0;  // addresses the progress bar has counted

  std::mutex observerMutex_;
  FrameObserver* observer_ = nullptr;
  LineHealth health_;

  // Where in the TxRing the status request of the poll step waits, and whether the frame sent
  // last was that request (a job may read the same addresses; only the poll's request is one).
  int statusRequestAt_ = -1;
  bool sentStatusRequest_ = false;
  // The close (Step::kPortClose or kProgramClose) waiting for the main Z90 to acknowledge the
  // restore write.
  Step pendingCloseStep_ = Step::kNone;
  bool restoreAcknowledged_ = false;
  // A tick with the port closed stopped the tick timer; opening the port starts it again.
  bool ticksStopped_ = false;
  bool lastReplyGood_ = false;
  int stepClashes_ = 0;
  // A search poll answered with bytes that failed the check is sent again, twice at most.
  static constexpr int kSearchPollRepeats = 2;
  bool repeatSearchPoll_ = false;
  int searchRepeats_ = 0;
  std::atomic<bool> awaitingReply_{false};  // a frame went out and its reply is not judged yet
  std::atomic<bool> portLost_{false};
  std::mutex lostMutex_;
  std::string pendingLostReason_;
  std::string lostReason_;
};

}  // namespace tvm
