#include "app/cli/events_command.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/cli/connection.h"
#include "app/cli/usage.h"
#include "base/messages.h"
#include "base/shown_text.h"

namespace tvm::cli {

namespace {

using Json = nlohmann::ordered_json;

// The bus has been quiet this long (no events waiting, no event reading going on, nothing
// queued) when `events` without --follow ends: long enough for every controller's status to
// have been polled again after its last record was read.
constexpr int64_t kQuietMs = 2000;
// The engine runs in slices of this much bus time between looks at the stop signal, the output
// and, for a simulated bus, the wall clock.
constexpr int64_t kSliceMs = 100;

std::string TwoDigits(int value) {
  value %= 100;
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

std::string HexKey(uint32_t key) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", key);
  return text;
}

// Prints each event of the controllers asked for, one line at a time and flushed at once.
class EventPrinter final : public EventSink {
 public:
  EventPrinter(const Options& o, const Clock& clock)
      : json_(o.json), address_(o.address), clock_(clock) {}

  void AddEventLine(std::string_view) override {}  // printed with its record
  void AddEventRecord(uint8_t address, const EventRecord& record,
                      const std::optional<std::string>& line) override {
    if (failed_ || (address_ >= 0 && address != address_)) return;
    if (json_) {
      Print(TerminalText(EventJson(address, record, line, clock_.LocalNow())));
    } else if (line) {
      Print(OneLineText(*line));  // a code without a text adds no line, as in the viewer
    }
  }

  bool failed() const { return failed_; }
  int error() const { return error_; }

 private:
  void Print(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fputc('\n', stdout) != EOF &&
        std::fflush(stdout) == 0)
      return;
    failed_ = true;
    error_ = errno;
  }

  bool json_;
  int address_;
  const Clock& clock_;
  bool failed_ = false;
  int error_ = 0;
};

// Whether a controller has events waiting or their reading is under way.
bool EventsPending(AppConnection& app) {
  const Session& s = app.session();
  if (s.linkFlags.Test(LF_EVENTS_BUSY) || !s.jobs.Empty()) return true;
  for (const DeviceEntry& d : s.devices.entries) {
    if (d.presence == 0) continue;
    if ((d.type == kTypeZ90 || d.type == kTypeZ7100) && (d.status & 1) != 0) return true;
  }
  return false;
}

}  // namespace

std::string EventJson(uint8_t address, const EventRecord& record,
                      const std::optional<std::string>& line, const LocalTime& today) {
  const int year = today.year - today.year % 10 + record.yearDigit();
  const int second = record.IsKeyEvent() ? 0 : record.bytes[6];
  const std::string time = std::to_string(year) + "-" + TwoDigits(record.month()) + "-" +
                           TwoDigits(record.day()) + "T" + TwoDigits(record.hour()) + ":" +
                           TwoDigits(record.minute()) + ":" + TwoDigits(second);
  Json object;
  object["address"] = address;
  object["time"] = time;
  object["code"] = record.code();
  const std::string_view text = EventText(record.code());
  object["text"] = text.empty() ? Json() : Json(std::string(text));
  if (record.IsKeyEvent()) {
    object["key"] = HexKey(record.KeyCode());
  } else {
    object["source"] = record.source();
    object["number"] = record.number();
  }
  object["line"] = line ? Json(*line) : Json();
  return object.dump();
}

int Events(const Options& o) {
  if (o.bus == BusKind::kNone)
    return UsageError(o.command,
                      "Команде events нужен ключ --demo, --sim, --port или --offline");
  if (!o.positional.empty()) return UsageError(o.command, StrayWord(o));
  Connection c;
  if (!c.Setup(o)) return kExitFailure;
  EventPrinter printer(o, c.app().engine().clock());
  EventLog& log = c.app().events();
  log.SetSink(&printer);
  struct Unset {
    EventLog& log;
    ~Unset() { log.SetSink(nullptr); }
  } unset{log};

  if (!c.Open()) return c.End(false);
  if (!c.AwaitSearch()) {
    // Stopped before the events began: for --follow that is its normal end all the same.
    if (o.follow && StopSignal() != 0) return c.EndWhenStopped(true);
    return c.End(false);
  }
  const Clock& clock = c.app().engine().clock();
  const bool paced = o.follow && c.bus().Simulated() && !o.noPace;
  const auto wallStart = std::chrono::steady_clock::now();
  const int64_t busStart = clock.MonotonicMs();
  int64_t quietSince = busStart;
  while (!printer.failed() && c.app().PortOpen()) {
    if (!c.Run([] { return false; }, kSliceMs) && StopSignal() != 0) break;
    const int64_t now = clock.MonotonicMs();
    if (!o.follow) {
      if (EventsPending(c.app())) quietSince = now;
      if (now - quietSince >= kQuietMs) break;
      if (now - busStart > c.bus().SearchLimitMs()) {
        Fail("События не перестают поступать");
        return c.End(false);
      }
    } else if (paced) {
      // A simulated bus in --follow keeps the pace of the wall clock, so that its events come
      // as they would on a site, not thousands a second.
      std::this_thread::sleep_until(wallStart + std::chrono::milliseconds(now - busStart));
    }
  }
  if (printer.failed()) {
    // An output cut short by a stop signal ends as the signal ends any command.
    if (StopSignal() == 0) Fail("Не могу вывести результат: " + ErrnoText(printer.error()));
    return c.End(false);
  }
  if (!c.app().PortOpen()) {
    if (c.app().engine().lostReason().empty()) Fail("Порт закрыт");
    return c.End(false);
  }
  return o.follow ? c.EndWhenStopped(true) : c.End(true);
}

}  // namespace tvm::cli
