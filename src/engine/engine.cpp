#include "engine/engine.h"

#include <algorithm>
#include <utility>

#include "link/rx_ring.h"
#include "link/tx_ring.h"

namespace tvm {

namespace {

constexpr std::string_view kJobOverflow = "Переполнение записи параметров";
constexpr int kIdleTickMs = 100;
constexpr uint8_t kStatusLowAddress = 120;  // StateMemory 120..122: the Z90 StatusWord

bool IsRead(uint8_t kind) { return kind == 2 || kind == 4 || kind == 6 || kind == 8; }
bool IsWrite(uint8_t kind) { return kind == 3 || kind == 5 || kind == 7 || kind == 9; }
bool IsByteRead(uint8_t kind) {
  return kind == 37 || kind == 39 || kind == 41 || kind == 43 || kind == 59;
}
bool IsByteWrite(uint8_t kind) {
  return kind == 36 || kind == 38 || kind == 40 || kind == 42 || kind == 58;
}
bool IsBareCommand(uint8_t kind) { return (kind >= 16 && kind <= 20); }
bool IsArgCommand(uint8_t kind) {
  return kind == 24 || kind == 25 || kind == 26 || kind == 34 || kind == 35 || kind == 52 ||
         kind == 53 || IsByteRead(kind);
}

uint8_t Bcd(int value) { return static_cast<uint8_t>(((value / 10) % 10) << 4 | (value % 10)); }

}  // namespace

Engine::Engine(Session& session, EngineDeps deps)
    : s_(session),
      port_(deps.port),
      ticks_(deps.ticks),
      clock_(deps.clock),
      ui_(deps.ui),
      tree_(deps.tree) {
  if (deps.transmitMode == TransmitMode::kThread)
    worker_ = std::make_unique<ThreadTransmitWorker>(*this);
  else
    worker_ = std::make_unique<InlineTransmitWorker>(*this);
  RegisterEngineSteps();
  RegisterDiscoverySteps();
}

Engine::~Engine() {
  port_.Close();
  worker_.reset();
}

void Engine::RegisterStep(uint8_t step, StepHandler handler) { steps_[step] = std::move(handler); }

void Engine::SetFrameObserver(FrameObserver* observer) {
  std::lock_guard lock(observerMutex_);
  observer_ = observer;
}

void Engine::PushByte(uint8_t byte) {
  PushTxByte(s_.txRing, byte, [this](std::string_view text) { ShowError(text); });
}

// ---------------------------------------------------------------------------------------------
// Job queue

bool Engine::EnqueueTransfer(uint8_t kind, uint8_t step, uint8_t address, int32_t start,
                             int32_t end, uint8_t* buffer) {
  if (s_.jobs.Full()) {
    ShowError(kJobOverflow);
    return false;
  }
  Job& job = s_.jobs.ring[s_.jobs.tail];
  job = Job{buffer, start, start, end, kind, address, 0, step};
  if (step == kStepWriteDone) ShowWriteIndicator();
  s_.jobs.tail = (s_.jobs.tail + 1) % kJobQueueSize;
  return true;
}

bool Engine::EnqueueCommand(uint8_t kind, uint8_t step, uint8_t address, uint8_t arg) {
  return EnqueueByteCommand(kind, step, address, arg, nullptr);
}

bool Engine::EnqueueByteCommand(uint8_t kind, uint8_t step, uint8_t address, uint8_t arg,
                                uint8_t* buffer) {
  if (s_.jobs.Full()) {
    ShowError(kJobOverflow);
    return false;
  }
  s_.jobs.ring[s_.jobs.tail] = Job{buffer, 0, 0, 0, kind, address, arg, step};
  s_.jobs.tail = (s_.jobs.tail + 1) % kJobQueueSize;
  return true;
}

bool Engine::EnqueueDial(uint8_t address, uint8_t* buffer) {
  return EnqueueByteCommand(232, 0, address, 0, buffer);
}

bool Engine::CheckPendingJobs(uint8_t address) {
  for (int i = s_.jobs.head; i != s_.jobs.tail; i = (i + 1) % kJobQueueSize) {
    Job& job = s_.jobs.ring[i];
    if (job.address != address) continue;
    if (s_.devices[address].presence != 0) return false;
    job.address = 0;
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
  EnqueueTransfer(9, kStepNone, address, 0, 7, c.data());
  s_.pendingDeviceLoads -= 1;
}

// ---------------------------------------------------------------------------------------------
// The tick

void Engine::Tick() {
  if (s_.linkFlags.Test(LF_BUSY)) return;
  if (portLost_.load(std::memory_order_acquire) && s_.linkFlags.Test(LF_PORT_OPEN)) {
    CloseDueToLoss();
    return;
  }
  if (!s_.linkFlags.Test(LF_PORT_OPEN)) return;
  // The restore write of a close was dropped (the main Z90 stopped answering): the close goes
  // on without it, so that neither the port nor the program is left unable to close.
  if (pendingCloseStep_ != 0 && !QueueHasStep(pendingCloseStep_)) {
    CloseAsStep(pendingCloseStep_);
    return;
  }
  s_.linkFlags.Set(LF_BUSY);
  s_.replyTimeout = kIdleTickMs;
  ticks_.Arm(kIdleTickMs);

  if (s_.pollCursor == 0 && s_.linkFlags.Test(LF_SEARCH) && s_.searchCursor == 0) StartSearch();

  if (!HandleReply()) return;

  s_.rxRing.mark = s_.rxRing.Write();
  port_.PurgeInput();

  if (s_.linkFlags.Test(LF_RESEND)) {
    StartTransmit();
    return;
  }
  if (s_.txRing.Empty()) {
    AdvanceSearch();
    PollNextDevice();
    if (!s_.jobs.Empty()) BuildJobFrame();
  }
  FinishSearchIfDone();
  if (s_.txRing.Empty()) {
    s_.linkFlags.Clear(LF_BUSY);
    return;
  }
  StartTransmit();
}

bool Engine::HandleReply() {
  const uint8_t v = s_.txFrame[0];
  s_.linkFlags.Clear(LF_REPLY_OK);
  s_.rxRing.Snapshot();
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
    if (CheckReply(s_.rxRing, s_.txFrame)) s_.linkFlags.Set(LF_REPLY_OK);
  } else {
    std::lock_guard lock(observerMutex_);
    if (observer_ && traced)
      observer_->OnReplyBytes(clock_.MonotonicMs() - s_.portOpenedAtMs, nullptr, 0);
  }
  const bool replyOk = s_.linkFlags.Test(LF_REPLY_OK);
  if (s_.txFrame[2] == CommandCode(Cmd::kPoll) && arrived != 4 && replyOk) EvaluatePollAnswer(v);
  if (!replyOk) {
    HandleMissingReply(v);
    return true;
  }
  return HandleGoodReply(v);
}

bool Engine::IsStatusRequest(const TxFrameBuffer& f) const {
  return sentStatusRequest_ && f[2] == 2 && s_.devices[f[0]].type == kTypeZ90 &&
         f[4] == kStatusLowAddress;
}

bool Engine::QueueHasStep(uint8_t step) const {
  for (int i = s_.jobs.head; i != s_.jobs.tail; i = (i + 1) % kJobQueueSize)
    if (s_.jobs.ring[i].step == step && s_.jobs.ring[i].address != 0) return true;
  return false;
}

void Engine::HandleMissingReply(uint8_t v) {
  const TxFrameBuffer& f = s_.txFrame;
  const uint8_t command = f[2];
  if (command == 0 || command == CommandCode(Cmd::kPoll)) return;
  if (IsStatusRequest(f)) return;
  if (command == 2 && s_.devices[v].type == kTypeGsm && f[4] == 0) {
    // The modem status costs the module nothing; its frame is built anew at a later tick
    // instead of holding up the queue until some Z90 answers.
    if (s_.linkFlags.Test(LF_JOB_ACTIVE) && !s_.jobs.Empty() && s_.jobs.Head().address == v &&
        s_.jobs.Head().kind == command)
      s_.linkFlags.Clear(LF_JOB_ACTIVE);
    return;
  }
  DeviceEntry& device = s_.devices[v];
  if (device.presence != 0) {
    device.presence -= 1;
    if (device.presence != 0) {
      s_.linkFlags.Set(LF_RESEND);
      return;
    }
    DeviceWentAbsent(v);
  }
  // The device is absent: the job whose frame was in flight is dropped at once, so that frame
  // building goes on even when no Z90 status answer comes to release it.
  if (s_.linkFlags.Test(LF_JOB_ACTIVE) && !s_.jobs.Empty() && s_.jobs.Head().address == v &&
      s_.jobs.Head().kind == command) {
    DropHeadJob();
    s_.linkFlags.Clear(LF_JOB_ACTIVE);
  }
}

bool Engine::HandleGoodReply(uint8_t v) {
  DeviceEntry& device = s_.devices[v];
  if (device.presence == 0) {
    device.presence = kPresenceFresh;
    s_.linkFlags.Clear(LF_EVENTS_BUSY);
    tree_.SetDeviceStateBits(v, 0, 0);
  }
  device.presence = kPresenceFresh;

  if (IsStatusRequest(s_.txFrame)) {
    HandleZ90Status(v);
    s_.linkFlags.Clear(LF_JOB_ACTIVE);
    return true;
  }
  if (!s_.jobs.Empty() && s_.jobs.Head().kind == s_.txFrame[2])
    return HandleJobReply(s_.jobs.Head());
  return true;
}

void Engine::HandleZ90Status(uint8_t v) {
  const RxRing& rx = s_.rxRing;
  const uint32_t status = rx.Last(4) | (rx.Last(3) << 8) | (rx.Last(2) << 16);
  DeviceEntry& device = s_.devices[v];
  uint8_t* armState = s_.images.paramImage.data() + 63;
  auto queueStateReads = [&] {
    EnqueueTransfer(2, kStepNone, v, 128, 160, s_.images.liveState.data());
    EnqueueTransfer(4, kStepRefreshSensors, v, 63, 67, armState);
  };
  if (status != device.status) {
    const uint32_t changed = status ^ device.status;
    if (changed & 0x00FF0008u) queueStateReads();
    device.status = status;
    uint32_t bits = 0;
    if (status & (1u << 3)) bits |= 0x01;
    if (status & (1u << 7)) bits |= 0x02;
    if (status & ((1u << 2) | (1u << 9))) bits |= 0x04;
    if (status & (1u << 18)) bits |= 0x10;
    tree_.SetDeviceStateBits(v, bits, 0x1F);
  }
  if ((status & 0x1u) && !s_.linkFlags.Test(LF_EVENTS_BUSY)) {
    s_.linkFlags.Set(LF_EVENTS_BUSY);
    EnqueueTransfer(8, 33, v, 11, 17, s_.images.eventPointers.data());
  }
  if (status & (1u << 11)) queueStateReads();
  if (status & (1u << 12)) EnqueueTransfer(2, kStepNone, v, 256, 320, s_.images.liveState2.data());
}

bool Engine::HandleJobReply(Job& job) {
  const TxFrameBuffer& f = s_.txFrame;
  const uint8_t kind = job.kind;
  const int length = f[1];
  if (IsRead(kind)) {
    const int n = f[3];
    const int offset = job.current - job.start;
    // A reply to a frame the job did not ask for in this form is never copied past the job's
    // range: the count on the wire was built from current..end.
    if (job.buffer != nullptr && n > 0 && offset >= 0 && job.current + n <= job.end)
      CopyReadData(s_.rxRing, n, job.buffer + offset);
    job.current += n;
  } else if (IsWrite(kind)) {
    int data = 0;
    if (kind == 3) data = length - 4;
    if (kind == 7) data = length - 5;
    if (kind == 9) data = length - 3;
    if (kind == 5) data = s_.devices[job.address].type == kTypeGsm ? length - 3 : length - 4;
    job.current += std::max(data, 0);
  } else if (IsByteRead(kind)) {
    if (job.buffer != nullptr) job.buffer[0] = s_.rxRing.Last(3);
  }
  if ((IsRead(kind) || IsWrite(kind)) && job.current < job.end) s_.linkFlags.Set(LF_KEEP_JOB);

  if (!s_.linkFlags.Test(LF_KEEP_JOB)) {
    const Job done = job;
    if (RunStep(done, f[0]) == StepResult::kEndTick) return false;
  }
  if (s_.linkFlags.Test(LF_KEEP_JOB)) {
    s_.linkFlags.Clear(LF_KEEP_JOB);
  } else if (!s_.jobs.Empty()) {
    s_.jobs.PopHead();
    s_.txFrame[2] = 0;
  }
  s_.linkFlags.Clear(LF_JOB_ACTIVE);
  return true;
}

void Engine::DropHeadJob() {
  if (s_.jobs.Empty()) return;
  s_.jobs.PopHead();
  s_.txFrame[2] = 0;
}

void Engine::BuildJobFrame() {
  if (s_.linkFlags.Test(LF_JOB_ACTIVE)) return;
  const Job& job = s_.jobs.Head();
  if (job.address == 0) {
    DropHeadJob();
    return;
  }
  s_.linkFlags.Set(LF_JOB_ACTIVE);
  int n = std::clamp(job.end - job.current, 0, 64);
  if (IsWrite(job.kind) && n > 0 &&
      ((job.current >> 8) & 0x3FF) != (((job.current + n - 1) >> 8) & 0x3FF))
    n = ((job.current + n) & ~0xFF) - job.current;
  PushJobFrame(job, n);
}

void Engine::PushJobFrame(const Job& job, int n) {
  const uint8_t a = job.address;
  const uint8_t k = job.kind;
  const int c = job.current;
  const uint8_t lo = c & 0xFF, mid = (c >> 8) & 0xFF, hi = (c >> 16) & 0xFF;
  const uint8_t type = s_.devices[a].type;
  const uint8_t* data = job.buffer ? job.buffer + (c - job.start) : nullptr;
  auto pushData = [&] {
    for (int i = 0; i < n; ++i) PushByte(data ? data[i] : 0);
  };
  const uint8_t count = static_cast<uint8_t>(n);
  switch (k) {
    case 2:
      for (uint8_t b : {a, uint8_t{5}, k, count, lo, mid}) PushByte(b);
      return;
    case 3:
      for (uint8_t b : {a, uint8_t(n + 4), k, lo, mid}) PushByte(b);
      pushData();
      return;
    case 4:
      if (type == kTypeNone || type == kTypeGsm) {
        for (uint8_t b : {a, uint8_t{4}, k, count, lo}) PushByte(b);
      } else {
        for (uint8_t b : {a, uint8_t{5}, k, count, lo, mid}) PushByte(b);
      }
      return;
    case 5:
      if (type == kTypeGsm) {
        for (uint8_t b : {a, uint8_t(n + 3), k, lo}) PushByte(b);
      } else {
        for (uint8_t b : {a, uint8_t(n + 4), k, lo, mid}) PushByte(b);
      }
      pushData();
      return;
    case 6:
      for (uint8_t b : {a, uint8_t{6}, k, count, lo, mid, hi}) PushByte(b);
      return;
    case 7:
      for (uint8_t b : {a, uint8_t(n + 5), k, lo, mid, hi}) PushByte(b);
      pushData();
      return;
    case 8:
      for (uint8_t b : {a, uint8_t{4}, k, count, lo}) PushByte(b);
      return;
    case 9:
      for (uint8_t b : {a, uint8_t(n + 3), k, lo}) PushByte(b);
      pushData();
      return;
    case 232:
      for (uint8_t b : {a, uint8_t{16}, k}) PushByte(b);
      for (int i = 0; i < 14; ++i) PushByte(job.buffer ? job.buffer[i] : 0);
      return;
    default:
      break;
  }
  if (IsBareCommand(k)) {
    for (uint8_t b : {a, uint8_t{2}, k}) PushByte(b);
  } else if (IsArgCommand(k)) {
    for (uint8_t b : {a, uint8_t{3}, k, job.arg}) PushByte(b);
  } else if (IsByteWrite(k)) {
    for (uint8_t b : {a, uint8_t{4}, k, job.arg, job.buffer ? job.buffer[0] : uint8_t{0}})
      PushByte(b);
  } else {
    // A kind without a frame: dropped when it reaches the head.
    DropHeadJob();
    s_.linkFlags.Clear(LF_JOB_ACTIVE);
  }
}

StepResult Engine::RunStep(const Job& job, uint8_t address) {
  const StepHandler& handler = steps_[job.step];
  if (!handler) return StepResult::kContinue;
  return handler(*this, job, address);
}

void Engine::FinishSearchIfDone() {
  if (s_.pendingDeviceLoads != 0 || s_.linkFlags.Test(LF_SEARCH) || s_.treeEnabled) return;
  // A device found at the last addresses may still have its type read queued: its first
  // reading has not been counted yet, and the search is not over for the user until it is.
  if (QueueHasStep(2)) return;
  ui_.CloseSearchDialog();
  s_.treeEnabled = true;
  ui_.EnableControls({kTree, kEditSelection, kComboPort, kButtonCom});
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
  ticks_.Arm(s_.replyTimeout);
  {
    std::lock_guard lock(observerMutex_);
    if (observer_)
      observer_->OnFrameSent(clock_.MonotonicMs() - s_.portOpenedAtMs, f.data(), n + 1);
  }
  awaitingReply_.store(true);
  port_.SendFrame(f.data(), static_cast<size_t>(n) + 1);
  if (!resend) ReleaseOldestFrame(s_.txRing);
  s_.linkFlags.Clear(LF_RESEND);
  s_.linkFlags.Clear(LF_BUSY);
}

void Engine::AnswerHostPoll() {
  if (!s_.linkFlags.Test(LF_PORT_OPEN)) return;
  static constexpr uint8_t kAnswer[2] = {0xFF, 0xFF};
  port_.SendRaw(kAnswer, sizeof kAnswer);
}

// ---------------------------------------------------------------------------------------------
// The receive side

void Engine::OnBytes(const uint8_t* data, size_t n) {
  for (int polls = ReceiveBytes(s_.rxRing, data, n); polls > 0; --polls)
    worker_->StartHostPollAnswer();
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
