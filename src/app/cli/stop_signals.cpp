#include "app/cli/stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

namespace tvm::cli {

namespace {

std::atomic<int> firstSignal{0};
std::atomic<int> signalCount{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

pthread_t mainThread;

void OnStopSignal(int signal) {
  // The command's own thread is the one that may be waiting (on a write to a pipe nobody
  // reads, on a stopped terminal): the signal goes on to it, to end that wait.
  if (!pthread_equal(pthread_self(), mainThread)) {
    pthread_kill(mainThread, signal);
    return;
  }
  int none = 0;
  firstSignal.compare_exchange_strong(none, signal);
  signalCount.fetch_add(1);
}

}  // namespace

void InstallStopSignals() {
  mainThread = pthread_self();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a call that waits when the signal comes (a write to a full pipe or to a
  // stopped terminal) returns, and the command ends as after any failed write. A call that does
  // not wait is not interrupted.
  action.sa_flags = 0;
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
