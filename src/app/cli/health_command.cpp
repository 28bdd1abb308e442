#include "app/cli/health_command.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/cli/connection.h"
#include "app/cli/usage.h"

namespace tvm::cli {

namespace {

using Json = nlohmann::ordered_json;

// The engine runs in slices of this much bus time between looks at the stop signal, the output
// and, for a paced simulated bus, the wall clock.
constexpr int64_t kSliceMs = 100;
// --watch prints a block this often.
constexpr int64_t kWatchBlockMs = 5000;

double Rounded(double value) { return std::round(value * 1000.0) / 1000.0; }

Json TimesJson(const ReplyTimes& t) {
  Json times;
  const bool any = t.count > 0;
  times["min"] = any ? Json(Rounded(t.minMs)) : Json();
  times["median"] = any ? Json(Rounded(t.medianMs)) : Json();
  times["p95"] = any ? Json(Rounded(t.p95Ms)) : Json();
  times["max"] = any ? Json(Rounded(t.maxMs)) : Json();
  return times;
}

void PutCounts(Json& object, const HealthCounts& c, const ReplyTimes& t) {
  object["frames"] = c.frames;
  object["good"] = c.good;
  object["missing"] = c.missing;
  object["damaged"] = c.damaged;
  object["retries"] = c.retries;
  object["absent"] = c.absent;
  object["loss_percent"] = Rounded(c.LossPercent());
  object["reply_ms"] = TimesJson(t);
}

Json HealthDocument(const LineHealth& health, const std::vector<uint8_t>& addresses,
                    const std::array<uint8_t, 256>& types, HealthSpan span, int64_t nowUs,
                    double seconds) {
  Json document;
  document["seconds"] = Rounded(seconds);
  Json devices = Json::array();
  for (uint8_t a : addresses) {
    const DeviceHealth d = health.Device(a, span, nowUs);
    Json device;
    device["address"] = a;
    device["type"] = std::string(HealthTypeName(types[a]));
    PutCounts(device, d.counts, d.reply);
    device["verdict"] = HealthVerdict(d.counts);
    devices.push_back(std::move(device));
  }
  document["devices"] = std::move(devices);
  const LineHealthTotals t = health.Line(addresses, span, nowUs);
  Json line;
  PutCounts(line, t.counts, t.reply);
  line["stray_bytes"] = t.strayBytes;
  line["echo"] = t.echoSeen == 0 ? "нет" : t.echoMissing == 0 ? "есть" : "не всегда";
  line["verdict"] = HealthVerdict(t.counts);
  document["line"] = std::move(line);
  return document;
}

// The search is over for the user (every device found has had its first reading or has been
// given up for now). Unlike the other commands, a device whose first reading did not complete
// is no failure here: a line that loses bytes is what this command is for.
bool AwaitSearchOver(Connection& c) {
  const bool done = c.Run([&] { return !c.app().PortOpen() || c.app().session().treeEnabled; },
                          c.bus().SearchLimitMs());
  if (StopSignal() != 0) return false;
  if (!c.app().PortOpen()) {
    if (c.app().engine().lostReason().empty()) Fail("Порт закрыт");
    return false;
  }
  if (!done) {
    Fail("Поиск устройств не завершился");
    return false;
  }
  std::string list;
  for (uint8_t a : c.app().engine().firstReadings().Incomplete())
    list += (list.empty() ? "" : ", ") + std::to_string(a);
  if (!list.empty()) Fail("Первое чтение устройства не завершилось: адрес " + list);
  return true;
}

}  // namespace

std::string HealthJson(const LineHealth& health, const std::vector<uint8_t>& addresses,
                       const std::array<uint8_t, 256>& types, HealthSpan span, int64_t nowUs,
                       double seconds) {
  return HealthDocument(health, addresses, types, span, nowUs, seconds).dump(2) + "\n";
}

int Health(const Options& o) {
  if (o.bus == BusKind::kNone)
    return UsageError(o.command, "Команде health нужен ключ --demo, --sim или --port");
  if (!o.positional.empty()) return UsageError(o.command, StrayWord(o));
  Connection c;
  if (!c.Setup(o)) return kExitFailure;
  if (!c.Open() || !AwaitSearchOver(c)) {
    // Stopped during the search: for --watch that is its normal end all the same.
    if (o.watch && StopSignal() != 0) return c.EndWhenStopped(true);
    return c.End(false);
  }
  const Session& s = c.app().session();
  std::array<uint8_t, 256> types{};
  std::vector<uint8_t> all;
  for (int a = 1; a < 256; ++a) {
    types[a] = s.devices[a].type;
    if (types[a] != kTypeNone) all.push_back(static_cast<uint8_t>(a));
  }
  if (all.empty()) {
    Fail("Ни одно устройство на шине не ответило");
    return c.End(false);
  }
  if (o.address >= 0 && types[o.address] == kTypeNone) {
    Fail("По адресу " + std::to_string(o.address) + " ни одно устройство не ответило");
    return c.End(false);
  }
  const std::vector<uint8_t> shown =
      o.address >= 0 ? std::vector<uint8_t>{static_cast<uint8_t>(o.address)} : all;

  // The figures are those of the watching alone, not of the search and first readings.
  Engine& engine = c.app().engine();
  LineHealth& health = engine.lineHealth();
  health.Clear();
  const Clock& clock = engine.clock();
  const bool paced = o.watch && c.bus().Simulated() && !o.noPace;
  const auto wallStart = std::chrono::steady_clock::now();
  const int64_t busStart = clock.MonotonicMs();
  // --watch without --seconds runs until it is stopped.
  const int64_t limitMs =
      o.watch && !o.seconds ? INT64_MAX : int64_t{o.seconds.value_or(30)} * 1000;
  int64_t nextBlockMs = busStart + kWatchBlockMs;
  auto print = [&](bool oneLine) {
    const int64_t nowUs = clock.MonotonicUs();
    const double seconds = (clock.MonotonicMs() - busStart) / 1000.0;
    if (o.json) {
      const Json doc = HealthDocument(health, shown, types, HealthSpan::kSession, nowUs, seconds);
      return PrintResult(oneLine ? doc.dump() + "\n" : doc.dump(2) + "\n");
    }
    std::string text = HealthText(health, shown, types, HealthSpan::kSession, nowUs);
    if (o.watch) text = "— " + HealthNumber(seconds) + " с —\n" + text;
    return PrintResult(text);
  };
  bool ok = true;
  int64_t printedAtMs = busStart;
  while (ok && c.app().PortOpen()) {
    const int64_t now = clock.MonotonicMs();
    if (now - busStart >= limitMs) break;
    int64_t slice = std::min(kSliceMs, limitMs - (now - busStart));
    if (o.watch) slice = std::min(slice, nextBlockMs - now);
    c.Run([] { return false; }, std::max<int64_t>(slice, 1));
    if (StopSignal() != 0) break;
    if (paced)
      std::this_thread::sleep_until(wallStart +
                                    std::chrono::milliseconds(clock.MonotonicMs() - busStart));
    if (o.watch && clock.MonotonicMs() >= nextBlockMs) {
      nextBlockMs += kWatchBlockMs;
      printedAtMs = clock.MonotonicMs();
      ok = print(true);
    }
  }
  if (!ok) return c.End(false);
  if (StopSignal() != 0) return o.watch ? c.EndWhenStopped(true) : c.End(false);
  if (!c.app().PortOpen()) {
    if (engine.lostReason().empty()) Fail("Порт закрыт");
    return c.End(false);
  }
  // The time ran out: the figures of the whole watching (with --watch, a last block for the
  // part since the block before, when there is one).
  if (!o.watch || clock.MonotonicMs() > printedAtMs) ok = print(o.watch);
  return o.watch ? c.EndWhenStopped(ok) : c.End(ok);
}

}  // namespace tvm::cli
