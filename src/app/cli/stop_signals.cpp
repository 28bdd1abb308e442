#include "app/cli/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace tvm::cli {

namespace {

std::atomic<int> firstSignal{0};
std::atomic<int> signalCount{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

void OnStopSignal(int signal) {
  int none = 0;
  firstSignal.compare_exchange_strong(none, signal);
  signalCount.fetch_add(1);
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted writes of the trace and the result go on where they were.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Output to a pipe whose reader has gone (`events --follow | head`) fails with EPIPE, and the
  // command ends as after a stop signal, with the restore write, instead of dying silently.
  signal(SIGPIPE, SIG_IGN);
}

int StopSignal() { return firstSignal.load(); }
int StopCount() { return signalCount.load(); }
int ExitStatusOf(int signal) { return 128 + signal; }

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "?";
  }
}

}  // namespace tvm::cli
