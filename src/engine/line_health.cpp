/*
 * Counts how well the frames to each bus address are answered and words the result as verdicts and
 * reports. FrameSent opens a pending frame and ReplyJudged closes it, adding the outcome to the
 * address's session counts, to the bucket of that second and, for a good reply, to a histogram and
 * a ring of samples. Session figures come from counts and histogram, window and history figures
 * from ring and buckets. One pending frame serves the whole line, so each must be judged before
 * the next is sent. RecordOf, AddToSecond, WindowCounts and WindowTimes expect the caller to hold
 * the mutex.
 */
#include "engine/line_health.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "link/bus_vocabulary.h"

namespace tvm {

namespace {

constexpr double kUsPerMs = 1000.0;

// Reply times of the session: 32 bins per doubling from 64 µs up to about 16 s (each bin about
// 2 % wide), so that the median and the 95th percentile are within 2 % whatever the reply's
// length. A bin is found with a few shifts, no logarithm.
class TimeHistogram {
 public:
  static constexpr int kSubBits = 5;    // 32 bins per doubling
  static constexpr int kFirstBits = 6;  // from 64 µs
  static constexpr int kOctaves = 18;
  // The extra octave holds the 32 linear bins below 64 µs, which makes 19 * 32 = 608 bins. The
  // last doubling ends at 2^24 µs, about 16.8 s.
  static constexpr int kBins = (kOctaves + 1) << kSubBits;

  void Add(int64_t us) {
    bins_[BinOf(us)] += 1;
    // count_ is still the old count here, so the first time sets both limits whatever their
    // initial 0 says. It must be raised after these two tests.
    if (count_ == 0 || us < minUs_) minUs_ = us;
    if (count_ == 0 || us > maxUs_) maxUs_ = us;
    ++count_;
  }
  // Adding bin by bin gives the quantiles of all replies together, which could not be had from the
  // quantiles of the parts. An empty histogram is skipped because its limits of 0 are not real
  // times.
  void Merge(const TimeHistogram& o) {
    if (o.count_ == 0) return;
    for (int i = 0; i < kBins; ++i) bins_[i] += o.bins_[i];
    if (count_ == 0 || o.minUs_ < minUs_) minUs_ = o.minUs_;
    if (count_ == 0 || o.maxUs_ > maxUs_) maxUs_ = o.maxUs_;
    count_ += o.count_;
  }
  ReplyTimes Times() const {
    ReplyTimes t;
    t.count = count_;
    if (count_ == 0) return t;
    t.minMs = minUs_ / kUsPerMs;
    t.maxMs = maxUs_ / kUsPerMs;
    t.medianMs = Quantile(0.5) / kUsPerMs;
    t.p95Ms = Quantile(0.95) / kUsPerMs;
    return t;
  }

 private:
  // Below 64 µs: 2 µs bins; above: the doubling and the 5 bits after the leading one.
  static int BinOf(int64_t us) {
    // A negative time counts as 0 and falls in bin 0.
    const uint64_t v = static_cast<uint64_t>(std::max<int64_t>(us, 0));
    const int width = std::bit_width(v);
    if (width <= kFirstBits) return static_cast<int>(v >> 1);
    const int octave = width - kFirstBits;  // 1..
    // The mask drops the leading one and leaves the 5 bits after it. 5000 µs has width 13, so
    // octave 7, and 5000 >> 7 = 39 gives sub 7: bin 7 * 32 + 7 = 231.
    const int sub = static_cast<int>((v >> (width - 1 - kSubBits)) & ((1u << kSubBits) - 1));
    // Times beyond the last doubling are gathered in the last bin; the exact maximum is kept apart
    // in maxUs_.
    return std::min((octave << kSubBits) + sub, kBins - 1);
  }
  // The largest time that falls in `bin`.
  static double UpperOf(int bin) {
    if (bin < (1 << kSubBits)) return 2.0 * bin + 1;
    const int octave = bin >> kSubBits;
    const int sub = bin & ((1 << kSubBits) - 1);
    const int width = octave + kFirstBits;
    // Reverses BinOf: bin 231 gives width 13 and low = 4096 + 7 * 128 = 4992. The bin is 128 µs
    // wide, so its upper edge is 5119.
    const uint64_t low = (uint64_t{1} << (width - 1)) | (uint64_t(sub) << (width - 1 - kSubBits));
    return static_cast<double>(low + (uint64_t{1} << (width - 1 - kSubBits)) - 1);
  }
  // Nearest rank: the bin holding the rank, at its upper edge, kept between min and max (so a
  // session of equal times gives that time exactly).
  double Quantile(double q) const {
    // The rank counts from 1: of 10 replies the median is the 5th and the 95 % value the 10th. The
    // lower limit of 1 keeps a tiny product from asking for rank 0.
    const int64_t rank = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(q * count_)));
    int64_t seen = 0;
    for (int i = 0; i < kBins; ++i) {
      seen += bins_[i];
      if (seen >= rank) {
        const double upper = UpperOf(i);
        return std::clamp(upper, static_cast<double>(minUs_), static_cast<double>(maxUs_));
      }
    }
    return static_cast<double>(maxUs_);
  }

  std::array<uint32_t, kBins> bins_{};
  int64_t count_ = 0;
  int64_t minUs_ = 0;
  int64_t maxUs_ = 0;
};

// Exact counterpart of TimeHistogram::Times for a short list, with the same nearest-rank rule. It
// reorders the caller's vector, and an empty list must return early because there is no element to
// read.
ReplyTimes TimesOf(std::vector<int32_t>& us) {
  ReplyTimes t;
  t.count = static_cast<int64_t>(us.size());
  if (us.empty()) return t;
  auto rank = [&](double q) {
    const size_t r = std::max<size_t>(1, static_cast<size_t>(std::ceil(q * us.size())));
    std::nth_element(us.begin(), us.begin() + (r - 1), us.end());
    return us[r - 1] / kUsPerMs;
  };
  const auto [lo, hi] = std::minmax_element(us.begin(), us.end());
  // lo and hi are iterators, so they must be read before rank() runs: nth_element moves the
  // elements about and they would then point at other values.
  t.minMs = *lo / kUsPerMs;
  t.maxMs = *hi / kUsPerMs;
  t.medianMs = rank(0.5);
  t.p95Ms = rank(0.95);
  return t;
}

std::string Percent(double value) {
  return std::to_string(std::max<long>(1, std::lround(value))) + " %";
}

}  // namespace

// One second of one address, in narrow counters (a second carries at most a few hundred
// frames): ten minutes of them are a few pages.
struct SecondBucket {
  // The absolute second these counts belong to, -1 while unused. Buckets are reused in a ring, so
  // a reader must compare it before trusting the counts.
  int64_t second = -1;
  uint16_t frames = 0, good = 0, missing = 0, damaged = 0, retries = 0, absent = 0;
  uint16_t replies = 0;
  uint32_t expectedBytes = 0, lostBytes = 0;
  uint32_t replySumUs = 0;  // at most a few hundred replies of at most seconds each: < 2^32
  uint32_t replyMaxUs = 0;

  void Add(const HealthCounts& c) {
    frames = static_cast<uint16_t>(frames + c.frames);
    good = static_cast<uint16_t>(good + c.good);
    missing = static_cast<uint16_t>(missing + c.missing);
    damaged = static_cast<uint16_t>(damaged + c.damaged);
    retries = static_cast<uint16_t>(retries + c.retries);
    absent = static_cast<uint16_t>(absent + c.absent);
    expectedBytes += static_cast<uint32_t>(c.expectedBytes);
    lostBytes += static_cast<uint32_t>(c.lostBytes);
  }
  HealthCounts Counts() const {
    HealthCounts c;
    c.frames = frames;
    c.good = good;
    c.missing = missing;
    c.damaged = damaged;
    c.retries = retries;
    c.absent = absent;
    c.expectedBytes = expectedBytes;
    c.lostBytes = lostBytes;
    return c;
  }
};

// What is kept for one address. The session counts exist from its first frame or event, the larger
// figures may be null, and readers must check for that.
struct LineHealth::Record {
  HealthCounts session;
  // Made when the address first answers (with any bytes): the search polls every address,
  // and only those with a device need the heavier figures.
  struct Figures {
    TimeHistogram times;
    std::array<SecondBucket, kHistorySeconds> seconds{};
  };
  std::unique_ptr<Figures> figures;
};

HealthCounts& HealthCounts::operator+=(const HealthCounts& o) {
  frames += o.frames;
  good += o.good;
  missing += o.missing;
  damaged += o.damaged;
  retries += o.retries;
  absent += o.absent;
  expectedBytes += o.expectedBytes;
  lostBytes += o.lostBytes;
  return *this;
}

// Share of the expected reply bytes that did not arrive; 0 when nothing was expected, which avoids
// a division by zero.
double HealthCounts::LossPercent() const {
  return expectedBytes == 0 ? 0.0 : 100.0 * static_cast<double>(lostBytes) / expectedBytes;
}

double HealthCounts::DamagePercent() const {
  const int64_t n = judged();
  return n == 0 ? 0.0 : 100.0 * static_cast<double>(damaged) / n;
}

// The order of the tests decides the wording. Without one good reply the verdict is "нет ответа"
// even if damaged replies came in, and loss is named before damage when both reach their limits.
std::string HealthVerdict(const HealthCounts& c) {
  if (c.frames == 0 && c.judged() == 0) return "нет данных";
  if (c.good == 0) return "нет ответа";
  if (c.LossPercent() >= kLossVerdictPercent) return "потери " + Percent(c.LossPercent());
  if (c.DamagePercent() >= kDamageVerdictPercent) return "искажения " + Percent(c.DamagePercent());
  return "связь в норме";
}

std::string_view HealthTypeName(uint8_t type) {
  const std::string_view name = DeviceTypeName(type);
  return name.empty() ? std::string_view("?") : name;
}

// One decimal with a decimal comma, as the Russian texts need: 12.34 gives "12,3".
std::string HealthNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string s = text;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

LineHealth::LineHealth() : samples_(kSampleRing) {}
// Defined here, where Record is complete, because destroying the unique_ptr elements of records_
// needs the full type.
LineHealth::~LineHealth() = default;

void LineHealth::Clear() {
  std::lock_guard lock(mutex_);
  for (auto& r : records_) r.reset();
  // The reply to a frame sent before is neither counted nor taken for stray bytes.
  if (pendingAddress_ >= 0) pendingAddress_ = kClearedInFlight;
  std::fill(samples_.begin(), samples_.end(), Sample{});
  sampleNext_ = 0;
  strayBytes_ = echoSeen_ = echoMissing_ = 0;
}

// Creates the record on first use, so a record existing means that the address has been sent to or
// reported on since the last Clear. Addresses() relies on this.
LineHealth::Record& LineHealth::RecordOf(uint8_t address) {
  std::unique_ptr<Record>& r = records_[address];
  if (!r) r = std::make_unique<Record>();
  return *r;
}

void LineHealth::FrameSent(uint8_t address, bool repeat, int64_t sentUs, int64_t returnedUs,
                           int bytes) {
  if (!counting()) return;
  const int64_t wireUs = kAddressPauseUs + kByteUs * bytes;
  // The send call may return before the bytes have left the wire, so the later of the two moments
  // counts. With sentUs 1000, a wire time of 8000 and returnedUs 1200, the reply time is measured
  // from 9000.
  const int64_t lastByteSentUs = std::max(returnedUs, sentUs + wireUs);
  std::lock_guard lock(mutex_);
  Record& r = RecordOf(address);
  // The session gets the frame at once, while its second gets it when the reply is judged. Until
  // then the session is one frame ahead.
  r.session.frames += 1;
  if (repeat) r.session.retries += 1;
  pendingAddress_ = address;
  pendingSentUs_ = lastByteSentUs;
  pendingRepeat_ = repeat;
}

void LineHealth::RepeatQueued(uint8_t address) {
  if (!counting()) return;
  std::lock_guard lock(mutex_);
  Record& r = RecordOf(address);
  r.session.retries += 1;
  // Remembered until the next judged reply, so that the repeat also reaches the bucket of a
  // second.
  pendingQueuedRepeat_ = true;
}

// Adds an outcome to the bucket of the current second; a replyUs of -1 means there is no reply
// time. An address that has not yet answered has no figures, and its outcome stays in the session
// counts alone.
void LineHealth::AddToSecond(Record& r, int64_t nowUs, const HealthCounts& delta, int64_t replyUs) {
  if (!r.figures) return;
  const int64_t second = nowUs / 1000000;
  SecondBucket& b = r.figures->seconds[static_cast<size_t>(second % kHistorySeconds)];
  // Seconds s and s + kHistorySeconds share a bucket. A different number means the content is a
  // full round old or unused, so it is emptied before anything is added.
  if (b.second != second) {
    b = SecondBucket{};
    b.second = second;
  }
  b.Add(delta);
  if (replyUs >= 0) {
    const uint32_t us = static_cast<uint32_t>(std::min<int64_t>(replyUs, INT32_MAX));
    b.replies = static_cast<uint16_t>(b.replies + 1);
    b.replySumUs += us;
    b.replyMaxUs = std::max(b.replyMaxUs, us);
  }
}

void LineHealth::ReplyJudged(uint8_t address, bool inFlight, int arrived, int echo, int expected,
                             bool good, int64_t nowUs) {
  if (!counting()) return;
  std::lock_guard lock(mutex_);
  // The reply to a frame sent before Clear uses up the marker and leaves no trace in the new
  // counts.
  if (inFlight && pendingAddress_ == kClearedInFlight) {
    pendingAddress_ = -1;
    return;
  }
  // Bytes that belong to no pending frame, or to another address than the pending one, count as
  // stray. The pending frame stays open for its own reply.
  if (!inFlight || pendingAddress_ != address) {
    strayBytes_ += std::max(arrived, 0);
    return;
  }
  pendingAddress_ = -1;
  // Bytes heard from the device are those left after taking off the echo of the sent frame. With
  // 12 arrived, echo 5 and 8 expected, 7 were heard and 1 is lost; with 15 arrived, 10 were heard
  // and 2 are stray.
  const int heard = std::max(arrived - echo, 0);
  // Silence says nothing about the echo, so the echo is judged only when bytes arrived.
  if (arrived > 0) (echo > 0 ? echoSeen_ : echoMissing_) += 1;
  if (expected > 0) strayBytes_ += std::max(heard - expected, 0);

  Record& r = RecordOf(address);
  HealthCounts delta;
  delta.frames = 1;
  delta.retries = (pendingRepeat_ ? 1 : 0) + (pendingQueuedRepeat_ ? 1 : 0);
  pendingQueuedRepeat_ = false;
  delta.expectedBytes = expected;
  delta.lostBytes = std::max(expected - std::min(heard, expected), 0);
  int64_t replyUs = -1;
  if (good) {
    delta.good = 1;
    // Runs from the end of sending, as worked out by FrameSent, to the last byte received. Clock
    // readings that would make it negative give 0.
    replyUs = std::max<int64_t>(lastByteUs_.load(std::memory_order_relaxed) - pendingSentUs_, 0);
  } else if (heard == 0) {
    delta.missing = 1;
  } else {
    delta.damaged = 1;
  }
  // Frames and retries are left out here because FrameSent and RepeatQueued have already added
  // them to the session; adding the whole delta would count them twice.
  r.session.good += delta.good;
  r.session.missing += delta.missing;
  r.session.damaged += delta.damaged;
  r.session.expectedBytes += delta.expectedBytes;
  r.session.lostBytes += delta.lostBytes;
  // Must come before AddToSecond, which drops the outcome when there are no figures; otherwise the
  // first answer would be missing from the history.
  if (heard > 0 && !r.figures) r.figures = std::make_unique<Record::Figures>();
  AddToSecond(r, nowUs, delta, replyUs);
  if (replyUs >= 0 && r.figures) {
    r.figures->times.Add(replyUs);
    samples_[sampleNext_] =
        Sample{nowUs, static_cast<int32_t>(std::min<int64_t>(replyUs, INT32_MAX)), address};
    // The ring wraps and overwrites its oldest sample.
    sampleNext_ = (sampleNext_ + 1) % samples_.size();
  }
}

void LineHealth::DeviceWentAbsent(uint8_t address, int64_t nowUs) {
  if (!counting()) return;
  std::lock_guard lock(mutex_);
  Record& r = RecordOf(address);
  r.session.absent += 1;
  HealthCounts delta;
  delta.absent = 1;
  AddToSecond(r, nowUs, delta, -1);
}

// Sums the buckets of the last kWindowSeconds seconds, the running one included. Unused buckets
// may pass the test early in the clock's life, but they hold zeros and add nothing.
HealthCounts LineHealth::WindowCounts(const Record& r, int64_t nowUs) const {
  HealthCounts c;
  if (!r.figures) return c;
  const int64_t now = nowUs / 1000000;
  for (const SecondBucket& b : r.figures->seconds)
    if (b.second > now - kWindowSeconds && b.second <= now) c += b.Counts();
  return c;
}

ReplyTimes LineHealth::WindowTimes(const std::vector<uint8_t>& addresses, int64_t nowUs) const {
  std::array<bool, 256> wanted{};
  for (uint8_t a : addresses) wanted[a] = true;
  std::vector<int32_t> us;
  const int64_t from = nowUs - kWindowSeconds * 1000000;
  // The ring is searched whole, since its order does not matter here. A time of 0 marks an empty
  // slot.
  for (const Sample& s : samples_)
    if (s.us > from && s.us <= nowUs && wanted[s.address] && s.us != 0) us.push_back(s.replyUs);
  return TimesOf(us);
}

// An address without a record gives zero counts, which HealthVerdict words as "нет данных".
// Session times come from the histogram and are approximate; window times come from the samples
// and are exact.
DeviceHealth LineHealth::Device(uint8_t address, HealthSpan span, int64_t nowUs) const {
  std::lock_guard lock(mutex_);
  DeviceHealth d;
  d.address = address;
  const Record* r = records_[address].get();
  if (r == nullptr) return d;
  if (span == HealthSpan::kSession) {
    d.counts = r->session;
    if (r->figures) d.reply = r->figures->times.Times();
  } else {
    d.counts = WindowCounts(*r, nowUs);
    d.reply = WindowTimes({address}, nowUs);
  }
  return d;
}

LineHealthTotals LineHealth::Line(const std::vector<uint8_t>& addresses, HealthSpan span,
                                  int64_t nowUs) const {
  std::lock_guard lock(mutex_);
  LineHealthTotals t;
  TimeHistogram times;
  for (uint8_t a : addresses) {
    const Record* r = records_[a].get();
    if (r == nullptr) continue;
    if (span == HealthSpan::kSession) {
      t.counts += r->session;
      if (r->figures) times.Merge(r->figures->times);
    } else {
      t.counts += WindowCounts(*r, nowUs);
    }
  }
  t.reply = span == HealthSpan::kSession ? times.Times() : WindowTimes(addresses, nowUs);
  // Stray bytes and echoes belong to the line as a whole: they run since the last Clear and follow
  // neither the span nor the addresses asked for.
  t.strayBytes = strayBytes_;
  t.echoSeen = echoSeen_;
  t.echoMissing = echoMissing_;
  return t;
}

std::vector<HealthSecond> LineHealth::History(uint8_t address,
                                              const std::vector<uint8_t>& addresses,
                                              int64_t nowUs) const {
  std::lock_guard lock(mutex_);
  const int64_t now = nowUs / 1000000;
  std::vector<HealthSecond> out;
  // Address 0 stands for the line: the given addresses are then added up second by second.
  std::vector<uint8_t> which = address != 0 ? std::vector<uint8_t>{address} : addresses;
  for (int64_t s = now - kHistorySeconds + 1; s <= now; ++s) {
    HealthSecond h;
    h.second = s;
    int64_t sumUs = 0, maxUs = 0;
    bool any = false;
    for (uint8_t a : which) {
      const Record* r = records_[a].get();
      // Near the start of the clock s can be negative, and s % kHistorySeconds would then be no
      // valid index.
      if (r == nullptr || !r->figures || s < 0) continue;
      const SecondBucket& b = r->figures->seconds[static_cast<size_t>(s % kHistorySeconds)];
      if (b.second != s) continue;
      any = true;
      h.counts += b.Counts();
      h.replies += b.replies;
      sumUs += b.replySumUs;
      maxUs = std::max<int64_t>(maxUs, b.replyMaxUs);
    }
    // Seconds without any outcome are left out, so the result may have gaps and a reader must go
    // by HealthSecond::second.
    if (!any) continue;
    // The mean is weighted by replies: two replies of 10 ms at one address and one of 40 ms at
    // another give 60 / 3 = 20 ms, not 25.
    h.replyMeanMs = h.replies == 0 ? 0.0 : sumUs / kUsPerMs / h.replies;
    h.replyMaxMs = maxUs / kUsPerMs;
    out.push_back(h);
  }
  return out;
}

std::vector<uint8_t> LineHealth::Addresses() const {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> out;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int a = 0; a < 256; ++a)
    if (records_[a]) out.push_back(static_cast<uint8_t>(a));
  return out;
}

namespace {

std::string CountsText(const HealthCounts& c, const ReplyTimes& t) {
  std::string s = "кадров " + std::to_string(c.frames) + ", ответов " + std::to_string(c.good) +
                  ", без ответа " + std::to_string(c.missing) + ", искажённых " +
                  std::to_string(c.damaged) + ", повторов " + std::to_string(c.retries) +
                  ", пропадало " + std::to_string(c.absent) + " раз, потеряно байтов " +
                  HealthNumber(c.LossPercent()) + " %";
  // Without a good reply the times would all read 0, so they are left out.
  if (t.count > 0)
    s += ", ответ мс: мин " + HealthNumber(t.minMs) + ", медиана " + HealthNumber(t.medianMs) +
         ", 95 % " + HealthNumber(t.p95Ms) + ", макс " + HealthNumber(t.maxMs);
  return s;
}

}  // namespace

// One line for each address, then one for the line. Each query locks for itself, so with counting
// under way the total may already hold a frame that the device lines lack.
std::string HealthText(const LineHealth& health, const std::vector<uint8_t>& addresses,
                       const std::array<uint8_t, 256>& types, HealthSpan span, int64_t nowUs) {
  std::string out;
  for (uint8_t a : addresses) {
    const DeviceHealth d = health.Device(a, span, nowUs);
    out += std::to_string(a) + " " + std::string(HealthTypeName(types[a])) + ": " +
           CountsText(d.counts, d.reply) + " — " + HealthVerdict(d.counts) + "\n";
  }
  const LineHealthTotals t = health.Line(addresses, span, nowUs);
  // "нет" also covers a line on which nothing has arrived; "не всегда" means that some replies
  // came with an echo and some without.
  const char* echo = t.echoSeen == 0 ? "нет" : t.echoMissing == 0 ? "есть" : "не всегда";
  out += "линия: " + CountsText(t.counts, t.reply) + ", посторонних байтов " +
         std::to_string(t.strayBytes) + ", эхо " + echo + " — " + HealthVerdict(t.counts) + "\n";
  return out;
}

std::vector<uint8_t> HealthDevices(const LineHealth& health, const DeviceTable& devices) {
  std::vector<uint8_t> out;
  for (uint8_t a : health.Addresses()) {
    if (a == 0) continue;
    // A search leaves a record for each address it polls, so a record alone proves no device: a
    // known type or one good reply is required. The time passed is 0 because the session span
    // ignores it.
    if (devices[a].type != kTypeNone || health.Device(a, HealthSpan::kSession, 0).counts.good > 0)
      out.push_back(a);
  }
  return out;
}

std::string HealthSummary(const LineHealth& health, const DeviceTable& devices, int64_t nowUs) {
  // Gives an empty text, without the heading, when nothing has been counted.
  if (health.Addresses().empty()) return {};
  std::array<uint8_t, 256> types{};
  for (int a = 0; a < 256; ++a) types[a] = devices[a].type;
  return "Состояние линии\n" +
         HealthText(health, HealthDevices(health, devices), types, HealthSpan::kSession, nowUs);
}

}  // namespace tvm
