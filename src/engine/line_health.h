// Line health: per bus address, how the frames sent to a device fared (answered, missing,
// damaged, sent again), how often it was shown absent, and how long its replies took, over the
// session and over the last minute; and for the whole line, the bytes heard that belong to no
// reply and whether the PC hears its own frames (the echo). The engine feeds it at the points
// where it sends a frame and judges a reply; the windows and the headless `health` command read
// it. Memory is bounded: per address a few counters, and for an address that ever answered a
// histogram of reply times and one bucket per second for the last ten minutes; one ring of the
// latest reply times serves the last minute's percentiles.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/device_table.h"

namespace tvm {

// The frames sent to one address and what became of them.
struct HealthCounts {
  int64_t frames = 0;         // frames sent (first sendings and repeats)
  int64_t good = 0;           // replies that passed their check
  int64_t missing = 0;        // no byte of a reply came (the echo aside)
  int64_t damaged = 0;        // bytes came but failed the check (too few, too many, wrong)
  int64_t retries = 0;        // frames sent again after a reply that did not pass
  int64_t absent = 0;         // times the device was shown absent
  int64_t expectedBytes = 0;  // reply bytes the judged frames should have brought
  int64_t lostBytes = 0;      // of those, how many did not come

  HealthCounts& operator+=(const HealthCounts& o);
  // Share of the reply bytes that did not come, in percent (0 when nothing was judged).
  double LossPercent() const;
  // Share of the judged replies that came damaged, in percent.
  double DamagePercent() const;
  int64_t judged() const { return good + missing + damaged; }
};

// Reply times of the good replies, from the last byte sent to the last byte of the reply.
struct ReplyTimes {
  int64_t count = 0;  // 0: no good reply, the times are 0
  double minMs = 0, medianMs = 0, p95Ms = 0, maxMs = 0;
};

struct DeviceHealth {
  uint8_t address = 0;
  HealthCounts counts;
  ReplyTimes reply;
};

struct LineHealthTotals {
  HealthCounts counts;  // the sum over the devices asked for
  ReplyTimes reply;
  int64_t strayBytes = 0;   // bytes heard that belong to no reply
  int64_t echoSeen = 0;     // reply windows with bytes that began with the frame's echo
  int64_t echoMissing = 0;  // reply windows with bytes and no echo
};

// One second of the last ten minutes, for the plot.
struct HealthSecond {
  int64_t second = 0;  // the clock's second (monotonic µs / 1e6)
  HealthCounts counts;
  int replies = 0;  // good replies timed
  double replyMeanMs = 0;
  double replyMaxMs = 0;
};

enum class HealthSpan { kSession, kLastMinute };

// The verdict thresholds: a device (or the line) whose lost reply bytes, or whose damaged
// replies, reach this share is not "связь в норме".
inline constexpr double kLossVerdictPercent = 1.0;
inline constexpr double kDamageVerdictPercent = 1.0;
// The device tree marks a device whose lost reply bytes in the last minute exceed this share.
inline constexpr double kTreeMarkPercent = 1.0;

// "связь в норме", "потери 3 %", "искажения 2 %", "нет ответа" (frames went and nothing good
// came back), "нет данных" (nothing was sent).
std::string HealthVerdict(const HealthCounts& c);
// "Z90", "GSM", "PU70", "Z7100", "Z7200"; "?" for a type not known.
std::string_view HealthTypeName(uint8_t type);
// A figure as the outputs show it: one decimal, decimal comma ("4,3").
std::string HealthNumber(double value);

class LineHealth {
 public:
  static constexpr int64_t kWindowSeconds = 60;
  static constexpr int kHistorySeconds = 600;
  // Reply times kept for the last minute's percentiles (more than the line can carry in a
  // minute: each frame with its reply takes several ms).
  static constexpr int kSampleRing = 8192;
  // Wire time of one byte (11 bits at 9600 baud) and the pause after the address byte, to
  // place the frame's last byte when the port returns before it has left.
  static constexpr int64_t kByteUs = 1146;
  static constexpr int64_t kAddressPauseUs = 2000;

  LineHealth();
  ~LineHealth();
  LineHealth(const LineHealth&) = delete;
  LineHealth& operator=(const LineHealth&) = delete;

  // Counting off: every hook returns at once (the benchmark compares both).
  void SetCounting(bool on) { counting_.store(on, std::memory_order_relaxed); }
  bool counting() const { return counting_.load(std::memory_order_relaxed); }
  // Forgets everything counted (a new watching period).
  void Clear();

  // Transmit side: a frame of `bytes` bytes to `address` was handed to the port at `sentUs`
  // and the port returned at `returnedUs`; its last byte left at the later of that return and
  // the frame's wire time. `repeat` when it is the same frame sent again.
  void FrameSent(uint8_t address, bool repeat, int64_t sentUs, int64_t returnedUs, int bytes);
  // A frame queued again for `address` by the search (a damaged poll answer is asked again).
  void RepeatQueued(uint8_t address);
  // Receive side: bytes came in at `us`.
  void BytesHeard(int64_t us) { lastByteUs_.store(us, std::memory_order_relaxed); }
  // The tick judged the window of the frame sent before. `inFlight`: a frame was sent for it
  // (else every byte in it belongs to no reply); `arrived` bytes came, `echo` of them the
  // frame's echo; the reply form has `expected` bytes; `good`: it passed its check.
  void ReplyJudged(uint8_t address, bool inFlight, int arrived, int echo, int expected, bool good,
                   int64_t nowUs);
  // The device at `address` is shown absent.
  void DeviceWentAbsent(uint8_t address, int64_t nowUs);

  // Readers (any thread).
  DeviceHealth Device(uint8_t address, HealthSpan span, int64_t nowUs) const;
  // The sum over `addresses`, with the line's own figures.
  LineHealthTotals Line(const std::vector<uint8_t>& addresses, HealthSpan span,
                        int64_t nowUs) const;
  // The last ten minutes, one entry per second that had traffic, oldest first; for `address`,
  // or summed over `addresses` when address is 0.
  std::vector<HealthSecond> History(uint8_t address, const std::vector<uint8_t>& addresses,
                                    int64_t nowUs) const;
  // Addresses that were sent at least one frame since the last Clear.
  std::vector<uint8_t> Addresses() const;

 private:
  struct Record;
  struct Sample {
    int64_t us = 0;
    int32_t replyUs = 0;
    uint8_t address = 0;
  };
  Record& RecordOf(uint8_t address);  // made on first use
  void AddToSecond(Record& r, int64_t nowUs, const HealthCounts& delta, int64_t replyUs);
  HealthCounts WindowCounts(const Record& r, int64_t nowUs) const;
  ReplyTimes WindowTimes(const std::vector<uint8_t>& addresses, int64_t nowUs) const;

  std::atomic<bool> counting_{true};
  std::atomic<int64_t> lastByteUs_{0};
  mutable std::mutex mutex_;
  std::array<std::unique_ptr<Record>, 256> records_;
  // The frame in flight: its address, -1 when none, kClearedInFlight when sent before a Clear.
  static constexpr int kClearedInFlight = -2;
  int pendingAddress_ = -1;
  int64_t pendingSentUs_ = 0;
  bool pendingRepeat_ = false;
  // The search queued the frame in flight again (counted in the session when queued).
  bool pendingQueuedRepeat_ = false;
  std::vector<Sample> samples_;
  size_t sampleNext_ = 0;
  int64_t strayBytes_ = 0;
  int64_t echoSeen_ = 0;
  int64_t echoMissing_ = 0;
};

// The figures as lines of text: one per device of `addresses` (with its type from `types`),
// then the line. The `health` command prints this and the capture file carries it.
std::string HealthText(const LineHealth& health, const std::vector<uint8_t>& addresses,
                       const std::array<uint8_t, 256>& types, HealthSpan span, int64_t nowUs);

// The devices the figures are shown for: every address whose type is known, and any other
// that gave a good reply.
std::vector<uint8_t> HealthDevices(const LineHealth& health, const DeviceTable& devices);
// The session's figures of those devices under a title line, for the end of a capture file;
// empty when no frame was sent.
std::string HealthSummary(const LineHealth& health, const DeviceTable& devices, int64_t nowUs);

}  // namespace tvm
