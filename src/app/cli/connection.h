// What every headless command that opens a bus shares: the exit codes, the messages on
// standard error, the result on standard output, and the command's connection (the bus, the
// optional frame trace and capture, the search, and the end as the COM button closes the port).
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/cli/headless_bus.h"
#include "app/cli/options.h"
#include "app/cli/stop_signals.h"
#include "base/messages.h"
#include "base/shown_text.h"
#include "link/bus_recording.h"

namespace tvm::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int64_t kCloseLimitMs = 10000;

// A message on standard error; what it quotes from outside (a name, a device's text) cannot
// reach the terminal as control characters or broken UTF-8.
inline void Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", TerminalText(message).c_str());
}

// A command's result on standard output, with any control character that is not a line break
// or a tab shown escaped; a result that could not be written whole (a full disk, a closed pipe)
// is a failure.
inline bool PrintResult(const std::string& text) {
  std::fputs(TerminalText(text).c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  // An output cut short by a stop signal is reported as the signal's end of the command.
  if (StopSignal() == 0) Fail("Не могу вывести результат: " + ErrnoText(errno));
  return false;
}

// A headless command's connection: the bus, the optional trace and capture.
class Connection {
 public:
  bool Setup(const Options& o) {
    BusRequest request;
    if (o.bus == BusKind::kPort) {
      request.kind = BusRequest::Kind::kPort;
      request.device = o.device;
    } else if (o.bus == BusKind::kScene) {
      request.kind = BusRequest::Kind::kScene;
      request.scenePath = o.scenePath;
    } else if (o.bus == BusKind::kOffline) {
      request.kind = BusRequest::Kind::kOffline;
      request.offlineDir = o.offlineDir;
    }
    device_ = o.bus == BusKind::kPort ? o.device : "sim";
    std::string error;
    bus_ = MakeHeadlessBus(request, ui_, error);
    if (!bus_) {
      Fail(error);
      return false;
    }
    SearchOptions search;
    for (uint8_t a : o.only) search.only.set(a);
    search.searchWaitMs = o.searchWaitMs.value_or(0);
    app().engine().SetSearchOptions(search);
    app().engine().SetFastMode(o.fast);
    app().engine().SetVerify(VerifyChosen(o));
    if (!recording_.Open(o.tracePath, o.capturePath, error)) {
      Fail(error);
      return false;
    }
    app().engine().SetFrameObserver(recording_.observer());
    return true;
  }

  ~Connection() {
    if (bus_) app().engine().SetFrameObserver(nullptr);
    bus_.reset();
  }

  bool Open() {
    const OpenResult result = app().PressCom(HeadlessBus::kPortNumber);
    if (!result.ok) Fail("Порт не открыт: " + result.reason);
    return result.ok;
  }

  // Runs the engine until `done`, `limitMs` or a stop signal.
  bool Run(const std::function<bool()>& done, int64_t limitMs) {
    return bus_->RunUntil([&] { return StopSignal() != 0 || done(); }, limitMs) &&
           StopSignal() == 0;
  }

  // The search is over and every device found has had its whole first reading.
  static constexpr int64_t kRereadGraceMs = 60000;
  bool AwaitSearch() {
    const bool done = Run([&] { return !app().PortOpen() || app().engine().FirstReadingsDone(); },
                          bus_->SearchLimitMs());
    if (StopSignal() != 0) return false;
    if (!app().PortOpen()) {
      // A lost port has been reported by the engine with its reason.
      if (app().engine().lostReason().empty()) Fail("Порт закрыт");
      return false;
    }
    if (!done) {
      Fail("Первое чтение устройства не завершилось");
      return false;
    }
    // A device that stopped answering in the middle of its first reading is read anew when it
    // answers again; it gets a while for that before the command gives up on it.
    const FirstReadings& readings = app().engine().firstReadings();
    Run([&] { return !app().PortOpen() || readings.Incomplete().empty(); }, kRereadGraceMs);
    if (StopSignal() != 0 || !app().PortOpen()) return false;
    const std::vector<uint8_t> incomplete = readings.Incomplete();
    if (!incomplete.empty()) {
      std::string list;
      for (uint8_t a : incomplete) list += (list.empty() ? "" : ", ") + std::to_string(a);
      Fail("Устройство перестало отвечать во время первого чтения, оно не прочитано: адрес " +
           list);
      return false;
    }
    return true;
  }

  // Opens the port, awaits the search with every first reading, and checks that the device at
  // `address` is of one of `types` (`wanted` names them in the message when it is not). Its
  // type, or kTypeNone when any of that failed and has been told.
  uint8_t OpenAndFind(uint8_t address, std::initializer_list<uint8_t> types,
                      std::string_view wanted) {
    if (!Open() || !AwaitSearch()) return kTypeNone;
    const uint8_t type = app().session().devices[address].type;
    if (type != kTypeNone && std::find(types.begin(), types.end(), type) != types.end())
      return type;
    Fail(type == kTypeNone
             ? "По адресу " + std::to_string(address) + " ни одно устройство не ответило"
             : "Устройство по адресу " + std::to_string(address) + " не " + std::string(wanted));
    return kTypeNone;
  }

  // Ends the session as the COM button does: with a Z90 known its connection parameters are
  // written back first, and the port closes when that write is acknowledged. A second stop
  // signal closes it at once. A close without that acknowledgement (the controller stopped
  // answering, the port was lost, the second signal) is a failure that names the controller.
  bool Close() {
    const uint8_t main = app().session().mainControllerAddress;
    bool closed = true;
    if (app().PortOpen()) {
      const int signalsBefore = StopCount();
      app().PressCom(HeadlessBus::kPortNumber);
      closed = bus_->RunUntil(
                   [&] { return !app().PortOpen() || StopCount() > std::max(signalsBefore, 1); },
                   kCloseLimitMs) &&
               !app().PortOpen();
      if (!closed) app().engine().ClosePortNow();
    }
    if (main != 0 && !app().engine().restoreAcknowledged()) {
      Fail(NotRestoredMessage(main));
      return false;
    }
    return closed;
  }
  static std::string NotRestoredMessage(uint8_t address) {
    return "Параметры GSM контроллера Z90 по адресу " + std::to_string(address) +
           " (опрос GSM модуля и отправка SMS) не восстановлены: контроллер не подтвердил их "
           "запись";
  }

  // Every line of the trace and every packet of the capture is in its file.
  bool FinishTrace() {
    Engine& engine = app().engine();
    engine.SetFrameObserver(nullptr);
    std::string error;
    if (recording_.Finish(error, HealthSummary(engine.lineHealth(), app().session().devices,
                                               engine.clock().MonotonicUs())))
      return true;
    Fail(error);
    return false;
  }

  // A bus opened from a site backup writes what changed back into its folder, once the port is
  // closed; a write that failed is told and fails the command.
  bool FinishBus() {
    std::string error;
    if (bus_->Finish(error)) return true;
    Fail(error);
    return false;
  }

  // The end of every command on a bus: the port closed as the COM button closes it, the trace
  // complete, a backup opened as the bus written back; a command ended by a signal says so (with
  // `lost`, what became of its work) and exits with 128 + the signal's number.
  int End(bool ok, std::string_view lost = {}) {
    if (!bus_) return kExitFailure;  // Setup failed and told why: nothing was opened
    const bool closed = Close();
    const bool traced = FinishTrace();
    const bool finished = FinishBus();
    if (const int signal = StopSignal(); signal != 0) {
      Fail(std::string("Прервано по сигналу ") + SignalName(signal) +
           (lost.empty() ? "" : ": " + std::string(lost)));
      return ExitStatusOf(signal);
    }
    return ok && closed && traced && finished ? kExitOk : kExitFailure;
  }

  // The end of a command that runs until it is stopped (events --follow): a stop signal is its
  // normal end, so after the same close it exits 0 without a message.
  int EndWhenStopped(bool ok) {
    if (!bus_) return kExitFailure;
    const bool closed = Close();
    const bool traced = FinishTrace();
    const bool finished = FinishBus();
    return ok && closed && traced && finished ? kExitOk : kExitFailure;
  }

  bool AnyDevice() {
    for (const DeviceEntry& d : app().session().devices.entries)
      if (d.type != kTypeNone) return true;
    return false;
  }
  AppConnection& app() { return bus_->connection(); }
  HeadlessBus& bus() { return *bus_; }

 private:
  ConsoleUi ui_;
  std::string device_;
  std::unique_ptr<HeadlessBus> bus_;
  BusRecording recording_;
};

}  // namespace tvm::cli
