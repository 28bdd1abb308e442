#include "engine/engine.h"

#include <algorithm>
#include <utility>

#include "engine/event_log.h"
#include "link/rx_ring.h"
#include "link/tx_ring.h"

namespace tvm {

namespace {

constexpr std::string_view kJobOverflow = "Переполнение записи параметров";
constexpr int kIdleTickMs = 100;
constexpr uint8_t kStatusLowAddress = 120;     // StateMemory 120..122: the Z90 StatusWord
constexpr uint8_t kModemStatusLowAddress = 0;  // StateMemory 0..1 of a GSM module

uint8_t Bcd(int value) { return static_cast<uint8_t>(((value / 10) % 10) << 4 | (value % 10)); }

}  // namespace

Engine::Engine(Session& session, EngineDeps deps)
    : s_(session),
      port_(deps.port),
      ticks_(deps.ticks),
      clock_(deps.clock),
      ui_(deps.ui),
      tree_(deps.tree),
      fastReply_(session.rxRing, deps.clock, deps.ticks),
      searchWait_(session, deps.ticks, deps.clock, fastReply_) {
  if (deps.transmitMode == TransmitMode::kThread)
    worker_ = std::make_unique<ThreadTransmitWorker>(*this);
  else
    worker_ = std::make_unique<InlineTransmitWorker>(*this);
  RegisterEngineSteps();
  firstReadings_ = std::make_unique<FirstReadings>(*this);
}

Engine::~Engine() {
  port_.Close();
  worker_.reset();
}

void Engine::RegisterStep(Step step, StepHandler handler) {
  StepHandler& slot = steps_[StepNumber(step)];
  if (handler && slot) ++stepClashes_;
  slot = std::move(handler);
}

void Engine::SetFrameObserver(FrameObserver* observer) {
  std::lock_guard lock(observerMutex_);
  observer_ = observer;
}

void Engine::PushByte(uint8_t byte) {
  PushTxByte(s_.txRing, byte, [this](std::string_view text) { ShowError(text); });
}

// ---------------------------------------------------------------------------------------------
// Job queue

std::optional<JobId> Engine::EnqueueTransfer(Cmd kind, Step step, uint8_t address, int32_t start,
                                             int32_t end, uint8_t* buffer,
                                             Verification verification) {
  const std::optional<JobId> id =
      s_.jobs.Push(Job{buffer, start, start, end, kind, address, 0, step, verification});
  if (!id) {
    ShowError(kJobOverflow);
    return id;
  }
  fastReply_.EndPauseForWork();
  if (step == Step::kWriteDone) ShowWriteIndicator();
  return id;
}

std::optional<JobId> Engine::EnqueueExpectedRead(Cmd kind, uint8_t address, int32_t start,
                                                 int32_t end, uint8_t* buffer,
                                                 const uint8_t* expected) {
  const std::optional<JobId> id = EnqueueTransfer(kind, Step::kNone, address, start, end, buffer);
  if (id && InfoOf(kind).IsRead()) s_.jobs.Find(*id)->expected = expected;
  return id;
}

std::optional<JobId> Engine::EnqueueCommand(Cmd kind, Step step, uint8_t address, uint8_t arg) {
  return EnqueueByteCommand(kind, step, address, arg, nullptr);
}

std::optional<JobId> Engine::EnqueueByteCommand(Cmd kind, Step step, uint8_t address, uint8_t arg,
                                                uint8_t* buffer, Verification verification) {
  const std::optional<JobId> id =
      s_.jobs.Push(Job{buffer, 0, 0, 0, kind, address, arg, step, verification});
  if (!id)
    ShowError(kJobOverflow);
  else
    fastReply_.EndPauseForWork();
  return id;
}

std::optional<JobId> Engine::EnqueueDial(uint8_t address, uint8_t* buffer) {
  return EnqueueByteCommand(Cmd::kDial, Step::kNone, address, 0, buffer);
}

bool Engine::CheckPendingJobs(uint8_t address) {
  bool mayPoll = true;
  s_.jobs.ForEachPending([&](JobId, Job& job) {
    if (!mayPoll || job.address != address) return;
    if (s_.devices[address].presence != 0) {
      mayPoll = false;
      return;
    }
    job.address = 0;
  });
  return mayPoll;
}

bool Engine::QueueHasStep(Step step, uint8_t address) const {
  return s_.jobs.AnyPending(
      [&](const Job& job) { return job.step == step && (address == 0 || job.address == address); });
}

bool Engine::FirstReadingsDone() const {
  if (!s_.treeEnabled || !s_.jobs.Empty() || s_.pendingDeviceLoads != 0) return false;
  // A Z90's icons follow its status word: its tree is whole once a status request has been
  // answered after its first reading (the reads that answer queues are jobs, waited for above).
  for (int a = 1; a < 256; ++a) {
    const DeviceEntry& d = s_.devices[a];
    if (d.type == kTypeZ90 && d.presence != 0 && !d.statusAnswered &&
        firstReadings_->StateOf(static_cast<uint8_t>(a)) == ReadingState::kDone)
      return false;
  }
  return true;
}

void Engine::ShowWriteIndicator() {
  if (!ui_.WriteIndicatorOpen()) ui_.OpenWriteIndicator();
}

void Engine::SetDeviceClock(uint8_t address) {
  const LocalTime t = clock_.LocalNow();
  auto& c = s_.images.clock;
  c[0] = Bcd(t.second);
  c[1] = Bcd(t.minute);
  c[2] = Bcd(t.hour);
  c[3] = static_cast<uint8_t>(t.weekday);
  c[4] = Bcd(t.day);
  c[5] = Bcd(t.month);
  c[6] = Bcd(t.year % 100);
  EnqueueTransfer(Cmd::kWriteReg, Step::kNone, address, 0, 7, c.data(), Verification::kNever);
}

// ---------------------------------------------------------------------------------------------
// The tick

void Engine::Tick() {
  // The last tick's send is still under way.
  if (s_.linkFlags.Test(LF_BUSY)) return;
  if (portLost_.load(std::memory_order_acquire) && s_.linkFlags.Test(LF_PORT_OPEN)) {
    CloseDueToLoss();
    return;
  }
  if (!s_.linkFlags.Test(LF_PORT_OPEN)) {
    // With no port open no tick has anything to do: the tick timer stops until the port is opened.
    if (!ticksStopped_) {
      ticksStopped_ = true;
      ticks_.Stop();
    }
    return;
  }
  // The restore write of a close was dropped (the main Z90 stopped answering): the close goes
  // on without it, so that neither the port nor the program is left unable to close.
  if (pendingCloseStep_ != Step::kNone && !QueueHasStep(pendingCloseStep_)) {
    CloseAsStep(pendingCloseStep_);
    return;
  }
  TickWake wake;
  if (!LetTickThrough(wake)) return;
  s_.linkFlags.Set(LF_BUSY);
  s_.replyTimeout = kIdleTickMs;
  if (!wake.early) ticks_.Arm(kIdleTickMs);
  if (s_.pollCursor == 0 && s_.linkFlags.Test(LF_SEARCH) && s_.searchCursor == 0) StartSearch();
  if (!JudgeReply(wake)) return;
  SendNextFrame();
}

bool Engine::LetTickThrough(TickWake& wake) {
  // A tick before the reply timeout of the frame in flight (the receive side woke the engine)
  // goes on only when the reply is complete and good; otherwise the frame's own tick judges it
  // at its reply timeout, as in the default mode.
  if (fastReply_.on() && awaitingReply_.load()) {
    wake.early = fastReply_.Early();
    if (wake.early && !fastReply_.ReplyReady(s_.txFrame)) return false;
    if (!searchWait_.SettleLateBytes(wake.voided)) return false;
  }
  // With nothing waiting the reply has been judged, and the next frame goes when the default
  // mode would send it; a job queued meanwhile ends the pause at once.
  wake.paused = fastReply_.Paused();
  return !(wake.paused && fastReply_.HoldsOn(WorkWaits()));
}

bool Engine::JudgeReply(const TickWake& wake) {
  if (wake.paused) {
    // The reply was judged before the pause.
  } else if (wake.voided) {
    VoidWindow();
  } else if (!HandleReply()) {
    if (wake.early) ticks_.Arm(kIdleTickMs);
    return false;
  }
  if (wake.early) {
    if (!wake.voided && !WorkWaits() && fastReply_.PauseUntilDefaultDue()) {
      s_.linkFlags.Clear(LF_BUSY);
      return false;
    }
    ticks_.Arm(kIdleTickMs);
  }
  return true;
}

void Engine::SendNextFrame() {
  s_.rxRing.mark = s_.rxRing.Write();
  fastReply_.NoteMark(s_.rxRing.mark);
  port_.PurgeInput();

  if (s_.linkFlags.Test(LF_RESEND)) {
    StartTransmit();
    return;
  }
  if (s_.txRing.Empty()) {
    AdvanceSearch();
    PollNextDevice();
    firstReadings_->Admit();
    if (!s_.jobs.Empty()) BuildJobFrame();
  }
  FinishSearchIfDone();
  if (s_.txRing.Empty()) {
    s_.linkFlags.Clear(LF_BUSY);
    return;
  }
  StartTransmit();
}

bool Engine::WorkWaits() const {
  // The user waits on a job, the search, a close, and on the windows that watch the bus: the
  // key dialog waiting for a key, the call test watching the modem.
  return !s_.jobs.Empty() || !s_.txRing.Empty() || !s_.treeEnabled ||
         s_.linkFlags.Test(LF_SEARCH | LF_RESEND | LF_KEY_CAPTURE) || s_.modemStatusWatch != 0 ||
         searchWait_.Waits() || pendingCloseStep_ != Step::kNone;
}

void Engine::VoidWindow() {
  RxRing& rx = s_.rxRing;
  fastReply_.ReleaseTail();
  rx.DisarmReplyWake();
  const bool traced = awaitingReply_.exchange(false);
  {
    std::lock_guard lock(observerMutex_);
    if (observer_ && traced) {
      std::array<uint8_t, kRxRingSize> bytes;
      const int arrived = rx.Arrived();
      for (int i = 0; i < arrived; ++i) bytes[i] = rx.bytes[(rx.mark + i) & (kRxRingSize - 1)];
      observer_->OnReplyBytes(clock_.MonotonicMs() - s_.portOpenedAtMs, bytes.data(), arrived);
    }
  }
  lastReplyGood_ = false;
  searchWait_.VoidWindow();
}

bool Engine::HandleReply() {
  const uint8_t address = s_.txFrame[0];
  bool replyOk = false;
  fastReply_.FixTailForJudging();
  s_.rxRing.DisarmReplyWake();
  const int arrived = s_.rxRing.Arrived();
  const bool traced = awaitingReply_.exchange(false);
  if (arrived != 0) {
    {
      std::lock_guard lock(observerMutex_);
      if (observer_ && traced) {
        std::array<uint8_t, kRxRingSize> bytes;
        for (int i = 0; i < arrived; ++i)
          bytes[i] = s_.rxRing.bytes[(s_.rxRing.mark + i) & (kRxRingSize - 1)];
        observer_->OnReplyBytes(clock_.MonotonicMs() - s_.portOpenedAtMs, bytes.data(), arrived);
      }
    }
    replyOk = CheckReply(s_.rxRing, s_.txFrame);
  } else {
    std::lock_guard lock(observerMutex_);
    if (observer_ && traced)
      observer_->OnReplyBytes(clock_.MonotonicMs() - s_.portOpenedAtMs, nullptr, 0);
  }
  lastReplyGood_ = replyOk;
  health_.ReplyJudged(address, traced, arrived,
                      arrived != 0 ? EchoLength(s_.rxRing, s_.txFrame) : 0,
                      ExpectedReplyLength(s_.txFrame), replyOk, clock_.MonotonicUs());
  // A search poll whose window brought bytes that fail the check is asked again (as a job's
  // frame is repeated) before its address is given up: a damaged answer is not silence.
  if (!replyOk && arrived > EchoLength(s_.rxRing, s_.txFrame) &&
      s_.txFrame[2] == CommandCode(Cmd::kPoll) && s_.linkFlags.Test(LF_SEARCH) &&
      address == s_.searchCursor && searchRepeats_ < kSearchPollRepeats)
    repeatSearchPoll_ = true;
  searchWait_.ReplyJudged(replyOk, arrived);
  if (s_.txFrame[2] == CommandCode(Cmd::kPoll) && arrived != 4 && replyOk)
    EvaluatePollAnswer(address);
  if (!replyOk) {
    HandleMissingReply(address);
    return true;
  }
  return HandleGoodReply(address);
}

bool Engine::IsStatusRequest(const TxFrameBuffer& f) const {
  return sentStatusRequest_ && f[2] == CommandCode(Cmd::kReadState) &&
         s_.devices[f[0]].type == kTypeZ90 && f[4] == kStatusLowAddress;
}

void Engine::HandleMissingReply(uint8_t address) {
  const TxFrameBuffer& f = s_.txFrame;
  const uint8_t command = f[2];
  if (command == CommandCode(Cmd::kNone) || command == CommandCode(Cmd::kPoll)) return;
  if (IsStatusRequest(f)) return;
  const bool headInFlight = s_.linkFlags.Test(LF_JOB_ACTIVE) && HeadFrameInFlight(address);
  if (command == CommandCode(Cmd::kReadState) && s_.devices[address].type == kTypeGsm &&
      f[4] == kModemStatusLowAddress) {
    // The modem status costs the module nothing; its frame is built anew at a later tick
    // instead of holding up the queue until some Z90 answers.
    if (headInFlight) s_.linkFlags.Clear(LF_JOB_ACTIVE);
    return;
  }
  DeviceEntry& device = s_.devices[address];
  if (device.presence != 0) {
    device.presence -= 1;
    if (device.presence != 0) {
      s_.linkFlags.Set(LF_RESEND);
      return;
    }
    DeviceWentAbsent(address);
  }
  // The device is absent: the job whose frame was in flight is dropped at once, so that frame
  // building goes on even when no Z90 status answer comes to release it.
  if (headInFlight) {
    DropHeadJob();
    s_.linkFlags.Clear(LF_JOB_ACTIVE);
  }
}

void Engine::DeviceWentAbsent(uint8_t address) {
  health_.DeviceWentAbsent(address, clock_.MonotonicUs());
  // What a Z90's status said no longer holds: the first status answer after it returns counts
  // as a change of every bit (its state bits are set again and its sensor states read again),
  // and its tree is not whole until then.
  DeviceEntry& device = s_.devices[address];
  if (device.type == kTypeZ90) {
    device.status = kStatusUnknown;
    device.statusAnswered = false;
  }
  tree_.SetDeviceStateBits(address, 0, 0);
  firstReadings_->DeviceWentAbsent(address);
}

bool Engine::HandleGoodReply(uint8_t address) {
  DeviceEntry& device = s_.devices[address];
  const bool wasAbsent = device.presence == 0;
  if (wasAbsent) {
    device.presence = kPresenceFresh;
    s_.linkFlags.Clear(LF_EVENTS_BUSY);
    tree_.SetDeviceStateBits(address, 0, 0);
  }
  device.presence = kPresenceFresh;
  if (wasAbsent) firstReadings_->DeviceAnswered(address);

  if (IsStatusRequest(s_.txFrame)) {
    HandleZ90Status(address);
    s_.linkFlags.Clear(LF_JOB_ACTIVE);
    return true;
  }
  if (!HeadFrameInFlight(address)) return true;
  if (check_.WantsCheckRead(s_.jobs.HeadId())) return HandleCheckReply(s_.jobs.Head());
  return HandleJobReply(s_.jobs.Head());
}

Cmd Engine::HeadFrameCommand() const {
  const Job& job = s_.jobs.Head();
  return check_.WantsCheckRead(s_.jobs.HeadId()) ? CheckReadCommand(job) : job.kind;
}

bool Engine::HeadFrameInFlight(uint8_t address) const {
  if (s_.jobs.Empty()) return false;
  const Job& job = s_.jobs.Head();
  return job.address == address && CommandCode(HeadFrameCommand()) == s_.txFrame[2];
}

Cmd Engine::CheckReadCommand(const Job& job) const {
  return job.info().IsRead() || job.info().form == FrameForm::kByteRead ? job.kind
                                                                        : ReadBackCommandOf(job.kind);
}

bool Engine::Verifies(const Job& job) const {
  if (job.verification == Verification::kNever || job.buffer == nullptr) return false;
  if (!verify_ && job.verification != Verification::kAlways) return false;
  // A write of the bus address byte moves the device: nothing answers at the old address.
  if (job.step == Step::kReaddress) return false;
  const CommandInfo& info = job.info();
  if (info.IsTransfer())
    return job.verification == Verification::kAlways || info.space == MemorySpace::kParam ||
           info.space == MemorySpace::kExt ||
           (info.space == MemorySpace::kState &&
            job.verification == Verification::kWhenOnAnySpace && info.IsRead());
  return info.form == FrameForm::kByteRead ||
         (info.form == FrameForm::kByteWrite && ReadBackCommandOf(job.kind) != Cmd::kNone);
}

bool Engine::HandleCheckReply(Job& job) {
  std::array<uint8_t, ChunkCheck::kMaxChunkBytes> data{};
  const int n = check_.size();
  if (job.info().form == FrameForm::kByteRead || job.info().form == FrameForm::kByteWrite)
    data[0] = s_.rxRing.Last(3);
  else
    CopyReadData(s_.rxRing, n, data.data());
  s_.linkFlags.Clear(LF_JOB_ACTIVE);
  switch (check_.CheckReadArrived(data.data())) {
    case ChunkCheck::Verdict::kReadAgain:
    case ChunkCheck::Verdict::kWriteAgain:
      return true;
    case ChunkCheck::Verdict::kFailed:
      FailHeadJob(job);
      return true;
    case ChunkCheck::Verdict::kAgreed:
      break;
  }
  if (job.info().IsRead()) {
    const int offset = check_.at() - job.start;
    if (offset >= 0 && check_.at() + n <= job.end) std::copy_n(data.begin(), n, job.buffer + offset);
  } else if (job.info().form == FrameForm::kByteRead) {
    job.buffer[0] = data[0];
  }
  job.current = check_.at() + n;
  return FinishChunk(job);
}

void Engine::FailHeadJob(const Job& head) {
  const Job job = head;  // the head's slot is finished below
  TransferFailure failure = check_.failure();
  failure.address = job.address;
  failure.type = s_.devices[job.address].type;
  failure.space = job.info().space;
  failure.arg = job.arg;
  lastFailure_ = failure;
  ++transferFailures_;
  const bool closesIndicator = job.step == Step::kWriteDone;
  FinishHeadJob(JobState::kFailed);
  ShowError(TransferFailureMessage(failure));
  firstReadings_->VerificationFailed(job);
  // The write indicator closes with the error once no other write it waits for is queued.
  if (closesIndicator && !QueueHasStep(Step::kWriteDone) && ui_.WriteIndicatorOpen())
    ui_.CloseWriteIndicator();
}

// The live sensor states and the arm states, read again when the status word says they
// changed; the sensor icons are refreshed with the second.
void Engine::QueueZ90StateReads(uint8_t address) {
  EnqueueTransfer(Cmd::kReadState, Step::kNone, address, 128, 160, s_.images.liveState.data(),
                  Verification::kWhenOnAnySpace);
  EnqueueTransfer(Cmd::kReadParam, Step::kRefreshSensors, address, 63, 67,
                  s_.images.paramImage.data() + 63);
}

void Engine::HandleZ90Status(uint8_t address) {
  const RxRing& rx = s_.rxRing;
  const uint32_t status = rx.Last(4) | (rx.Last(3) << 8) | (rx.Last(2) << 16);
  DeviceEntry& device = s_.devices[address];
  device.statusAnswered = true;
  if (status != device.status) {
    const uint32_t changed = status ^ device.status;
    if (changed & 0x00FF0008u) QueueZ90StateReads(address);
    device.status = status;
    uint32_t bits = 0;
    if (status & (1u << 3)) bits |= 0x01;
    if (status & (1u << 7)) bits |= 0x02;
    if (status & ((1u << 2) | (1u << 9))) bits |= 0x04;
    if (status & (1u << 18)) bits |= 0x10;
    tree_.SetDeviceStateBits(address, bits, 0x1F);
  }
  if ((status & 0x1u) && !s_.linkFlags.Test(LF_EVENTS_BUSY)) {
    s_.linkFlags.Set(LF_EVENTS_BUSY);
    EnqueueTransfer(Cmd::kReadReg, EventStep::kEventPointersRead, address, 11, 17,
                    s_.images.eventPointers.data());
  }
  if (status & (1u << 11)) QueueZ90StateReads(address);
  if (status & (1u << 12))
    EnqueueTransfer(Cmd::kReadState, Step::kNone, address, 256, 320, s_.images.liveState2.data(),
                    Verification::kWhenOnAnySpace);
}

bool Engine::HandleJobReply(Job& job) {
  const TxFrameBuffer& f = s_.txFrame;
  const CommandInfo& info = job.info();
  const bool verified = Verifies(job);
  const JobId id = s_.jobs.HeadId();
  if (info.IsRead()) {
    const int n = f[3];
    const int offset = job.current - job.start;
    // A reply to a frame the job did not ask for in this form is never copied past the job's
    // range: the count on the wire was built from current..end.
    const bool inRange = job.buffer != nullptr && n > 0 && offset >= 0 && job.current + n <= job.end;
    if (inRange) CopyReadData(s_.rxRing, n, job.buffer + offset);
    const bool asExpected =
        inRange && job.expected != nullptr &&
        std::equal(job.buffer + offset, job.buffer + offset + n, job.expected + offset);
    if (verified && inRange && !asExpected) {
      // The chunk is read again before the job moves on.
      check_.ReadArrived(id, job.current, job.buffer + offset, n);
      s_.linkFlags.Clear(LF_JOB_ACTIVE);
      return true;
    }
    job.current += n;
  } else if (info.IsWrite()) {
    const int n = std::max(WriteDataBytes(job.kind, s_.devices[job.address].type, f[1]), 0);
    const int offset = job.current - job.start;
    if (verified && n > 0 && n <= ChunkCheck::kMaxChunkBytes && offset >= 0) {
      // Acknowledged: what the device now holds is read back before the job moves on.
      check_.WriteAcknowledged(id, job.current, job.buffer + offset, n);
      s_.linkFlags.Clear(LF_JOB_ACTIVE);
      return true;
    }
    job.current += n;
  } else if (info.form == FrameForm::kByteRead) {
    if (job.buffer != nullptr) job.buffer[0] = s_.rxRing.Last(3);
    if (verified) {
      check_.ReadArrived(id, 0, job.buffer, 1);
      s_.linkFlags.Clear(LF_JOB_ACTIVE);
      return true;
    }
  } else if (info.form == FrameForm::kByteWrite && verified) {
    check_.WriteAcknowledged(id, 0, job.buffer, 1);
    s_.linkFlags.Clear(LF_JOB_ACTIVE);
    return true;
  }
  return FinishChunk(job);
}

bool Engine::FinishChunk(Job& job) {
  const bool keepJob = job.info().IsTransfer() && job.current < job.end;
  if (!keepJob) {
    const Job done = job;
    if (RunStep(done, s_.txFrame[0]) == StepResult::kEndTick) return false;
    FinishHeadJob(JobState::kDone);
  }
  s_.linkFlags.Clear(LF_JOB_ACTIVE);
  return true;
}

void Engine::FinishHeadJob(JobState outcome) {
  check_.Reset();
  if (s_.jobs.Empty()) return;
  s_.jobs.FinishHead(outcome);
  s_.txFrame[2] = CommandCode(Cmd::kNone);
}

void Engine::DropHeadJob() { FinishHeadJob(JobState::kDropped); }

void Engine::BuildJobFrame() {
  if (s_.linkFlags.Test(LF_JOB_ACTIVE)) return;
  const Job& job = s_.jobs.Head();
  if (job.address == 0) {
    DropHeadJob();
    return;
  }
  s_.linkFlags.Set(LF_JOB_ACTIVE);
  if (check_.WantsCheckRead(s_.jobs.HeadId())) {
    // A one-byte setting's read has no count on the wire, as when the job itself reads it.
    const Cmd read = CheckReadCommand(job);
    PushFrame(job, read, check_.at(), InfoOf(read).IsTransfer() ? check_.size() : 0);
    return;
  }
  PushJobFrame(job, ChunkBytes(job.kind, job.current, job.end));
}

void Engine::PushJobFrame(const Job& job, int n) { PushFrame(job, job.kind, job.current, n); }

void Engine::PushFrame(const Job& job, Cmd kind, int32_t c, int n) {
  const CommandInfo& info = InfoOf(kind);
  const uint8_t type = s_.devices[job.address].type;
  const uint8_t code = CommandCode(kind);
  const uint8_t* data = job.buffer ? job.buffer + (c - job.start) : nullptr;
  auto pushHead = [&] {
    PushByte(job.address);
    PushByte(LengthByteOf(kind, type, n));
    PushByte(code);
  };
  // The device address of a transfer, low byte first, in as many bytes as its form has.
  auto pushAddress = [&] {
    const uint8_t width = LayoutOf(kind, type).addressBytes;
    for (int i = 0; i < width; ++i) PushByte(static_cast<uint8_t>(c >> (8 * i)));
  };
  switch (info.form) {
    case FrameForm::kMemoryRead:
      pushHead();
      PushByte(static_cast<uint8_t>(n));
      pushAddress();
      return;
    case FrameForm::kMemoryWrite:
      pushHead();
      pushAddress();
      for (int i = 0; i < n; ++i) PushByte(data ? data[i] : 0);
      return;
    case FrameForm::kDial:
      pushHead();
      for (int i = 0; i < 14; ++i) PushByte(job.buffer ? job.buffer[i] : 0);
      return;
    case FrameForm::kBare:
      pushHead();
      return;
    case FrameForm::kArg:
    case FrameForm::kByteRead:
      pushHead();
      PushByte(job.arg);
      return;
    case FrameForm::kByteWrite:
      pushHead();
      PushByte(job.arg);
      PushByte(job.buffer ? job.buffer[0] : uint8_t{0});
      return;
    case FrameForm::kNoFrame:
      break;
  }
  // A kind without a frame: dropped when it reaches the head.
  DropHeadJob();
  s_.linkFlags.Clear(LF_JOB_ACTIVE);
}

StepResult Engine::RunStep(const Job& job, uint8_t address) {
  const StepHandler& handler = steps_[StepNumber(job.step)];
  if (!handler) return StepResult::kContinue;
  return handler(*this, job, address);
}

void Engine::FinishSearchIfDone() {
  if (s_.pendingDeviceLoads != 0 || s_.linkFlags.Test(LF_SEARCH) || s_.treeEnabled) return;
  // A device found at the last addresses may still have its type read queued: its first
  // reading has not been counted yet, and the search is not over for the user until it is.
  if (QueueHasStep(FirstReadingStep::kTypeKnown)) return;
  ui_.CloseSearchDialog();
  s_.treeEnabled = true;
  ui_.OnSearchFinished();
}

// ---------------------------------------------------------------------------------------------
// The transmit side

void Engine::StartTransmit() { worker_->StartFrame(); }

void Engine::TransmitOnce() {
  if (!s_.linkFlags.Test(LF_PORT_OPEN)) {
    s_.linkFlags.Clear(LF_BUSY);
    return;
  }
  const bool resend = s_.linkFlags.Test(LF_RESEND);
  TxFrameBuffer& f = s_.txFrame;
  int n = f[1] + 1;
  if (!resend) {
    sentStatusRequest_ = s_.txRing.read == statusRequestAt_;
    if (sentStatusRequest_) statusRequestAt_ = -1;
    n = TakeOldestFrame(s_.txRing, f);
  }
  s_.replyTimeout = ReplyTimeout(f);
  if (fastReply_.on()) {
    // A poll of an address where no device is known, during the search, may get a shorter wait.
    const int wait = searchWait_.WaitFor(f, search_.searchWaitMs, s_.replyTimeout);
    fastReply_.FrameSent(f, n + 1, wait, s_.replyTimeout);
  } else {
    ticks_.Arm(s_.replyTimeout);
  }
  {
    std::lock_guard lock(observerMutex_);
    if (observer_)
      observer_->OnFrameSent(clock_.MonotonicMs() - s_.portOpenedAtMs, f.data(), n + 1);
  }
  awaitingReply_.store(true);
  const int64_t sendUs = clock_.MonotonicUs();
  port_.SendFrame(f.data(), static_cast<size_t>(n) + 1);
  health_.FrameSent(f[0], resend, sendUs, clock_.MonotonicUs(), n + 1);
  if (!resend) ReleaseOldestFrame(s_.txRing);
  s_.linkFlags.Clear(LF_RESEND);
  s_.linkFlags.Clear(LF_BUSY);
}

void Engine::AnswerHostPoll() {
  if (!s_.linkFlags.Test(LF_PORT_OPEN)) return;
  static constexpr uint8_t kAnswer[2] = {0xFF, 0xFF};
  {
    std::lock_guard lock(observerMutex_);
    if (observer_)
      observer_->OnHostPollAnswer(clock_.MonotonicMs() - s_.portOpenedAtMs, kAnswer,
                                  sizeof kAnswer);
  }
  port_.SendRaw(kAnswer, sizeof kAnswer);
}

// ---------------------------------------------------------------------------------------------
// The receive side

void Engine::OnBytes(const uint8_t* data, size_t n) {
  health_.BytesHeard(clock_.MonotonicUs());
  for (int polls = ReceiveBytes(s_.rxRing, data, n); polls > 0; --polls)
    worker_->StartHostPollAnswer();
  if (fastReply_.on()) fastReply_.BytesArrived();
}

void Engine::OnPortLost(const std::string& reason) {
  {
    std::lock_guard lock(lostMutex_);
    pendingLostReason_ = reason;
  }
  portLost_.store(true, std::memory_order_release);
}

void Engine::CloseDueToLoss() {
  {
    std::lock_guard lock(lostMutex_);
    lostReason_ = pendingLostReason_;
  }
  ClosePortNow();
  ShowError("Связь с портом потеряна: " + lostReason_);
}

}  // namespace tvm
