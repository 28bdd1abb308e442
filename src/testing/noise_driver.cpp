/*
 * Turns a byte string into a series of jobs and received bytes for an engine on a simulated port,
 * and checks the engine after each tick. The same input supplies the device type, the job's kind
 * and size and the noise itself. A job stays queued over as many rounds as it needs, and the first
 * check that fails ends the run with its text.
 */
#include "testing/noise_driver.h"

#include <array>

#include "testing/sim_rig.h"

namespace tvm::sim {

namespace {

constexpr int kGuard = 16;
constexpr int kJobSpan = 80;
constexpr uint8_t kGuardByte = 0xA5;
// A step number no subsystem uses, so that its runs can be counted.
constexpr Step kCountingStep = Step::Number(250);
constexpr Cmd kKinds[] = {Cmd::kReadState,
                          Cmd::kReadParam,
                          Cmd::kReadExt,
                          Cmd::kReadReg,
                          Cmd::kWriteState,
                          Cmd::kWriteParam,
                          Cmd::kWriteExt,
                          Cmd::kWriteReg,
                          Cmd::kVoltageResetTimeRead,
                          Cmd::kVoltageResetTimeWrite,
                          Cmd::kSwitchOn,
                          Cmd::kPoll,
                          Cmd::kDial};
constexpr uint8_t kTypes[] = {kTypeZ90, kTypeGsm, kTypeZ7100, kTypeNone};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return pos_ < size_; }
  // Past the end of the input this yields 0, so a round begun on the last bytes can still finish.
  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Returns a pointer into the input without copying; `got` is less than n when fewer bytes are
  // left.
  const uint8_t* Take(size_t n, size_t& got) {
    got = std::min(n, size_ - pos_);
    const uint8_t* p = data_ + pos_;
    pos_ += got;
    return p;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

std::string RunReplyNoise(const uint8_t* data, size_t size) {
  Reader in(data, size);
  SimRig rig;
  int stepRuns = 0;
  // Does nothing but count, so the checks below can see that a job's step ran.
  rig.engine.RegisterStep(kCountingStep, [&stepRuns](Engine&, const Job&, uint8_t) {
    ++stepRuns;
    return StepResult::kContinue;
  });
  if (!rig.Open().ok) return "the simulated port did not open";
  Session& s = rig.session;
  s.linkFlags.Clear(LF_SEARCH);
  const uint8_t address = 5;
  s.devices[address].type = kTypes[in.Next() % std::size(kTypes)];

  // Guard, buffer and guard: 112 bytes, with the job's part at indexes 16 to 95.
  std::array<uint8_t, kGuard + kJobSpan + kGuard> area;
  area.fill(kGuardByte);
  uint8_t* buffer = area.data() + kGuard;

  // Each round takes at least one byte, so the input runs out; the cap bounds long inputs.
  for (int round = 0; in.More() && round < 2000; ++round) {
    if (s.jobs.Empty()) {
      const Cmd kind = kKinds[in.Next() % std::size(kKinds)];
      const int start = in.Next() | (in.Next() << 8);
      // Gives 0 to 79, which fits the buffer: an input byte of 200 makes a length of 40.
      const int length = in.Next() % kJobSpan;
      if (InfoOf(kind).IsTransfer())
        rig.engine.EnqueueTransfer(kind, kCountingStep, address, start, start + length, buffer);
      else
        rig.engine.EnqueueByteCommand(kind, kCountingStep, address, in.Next(), buffer);
      s.devices[address].presence = kPresenceFresh;
    }
    const JobId headBefore = s.jobs.HeadId();
    const int currentBefore = s.jobs.Head().current;
    const int stepsBefore = stepRuns;
    size_t got = 0;
    // Offers 0 to 71 bytes, fewer near the end of the input.
    const uint8_t* noise = in.Take(in.Next() % 72, got);
    rig.engine.OnBytes(noise, got);
    rig.engine.Tick();
    const bool replyOk = rig.engine.LastReplyGood();
    // Positions are compared only while the same job is at the head, since another job has a
    // position of its own. A job that has left the queue is noticed by its step having run.
    const bool advanced = (s.jobs.HeadId() == headBefore && s.jobs.Head().current != currentBefore);
    if ((advanced || stepRuns != stepsBefore) && !replyOk)
      return "a job moved on without a reply that passed its check";
    // Checks both guards in one pass: i = 0 looks at indexes 0 and 96, i = 15 at 15 and 111.
    for (int i = 0; i < kGuard; ++i)
      if (area[i] != kGuardByte || area[kGuard + kJobSpan + i] != kGuardByte)
        return "a reply was written outside the job's buffer";
    if (s.linkFlags.Test(LF_BUSY)) return "the tick left LF_BUSY set";
  }
  return {};
}

}  // namespace tvm::sim
