// Runs the program for a test as a separate process with the arguments as given (no shell, so
// an argument may be empty or hold any bytes): standard input from /dev/null, standard output
// and standard error collected apart, and a time limit after which the process is killed and
// the run counts as hung.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace tvm::testing {

struct CliResult {
  int status = -1;    // the exit status; -1 when it did not exit normally
  int signal = 0;     // the signal that ended it, when one did
  bool hung = false;  // killed at the time limit
  std::string out;
  std::string err;
};

class CliProcess {
 public:
  // Starts `program` with `args`. With `collectOut` false its standard output is a pipe that is
  // never read (a reader that has stopped reading).
  CliProcess(const std::string& program, const std::vector<std::string>& args,
             bool collectOut = true)
      : collectOut_(collectOut) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
  }
  ~CliProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  bool started() const { return pid_ > 0; }
  void Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  // With `collectOut` false: waits until the process has filled its output pipe (so that its
  // next write waits on the reader), at most `limit`; false when it never did.
  bool WaitUntilOutputIsFull(std::chrono::milliseconds limit) const {
    // A pipe never fills to the last byte (a write of up to PIPE_BUF bytes goes in whole or
    // waits): full is within PIPE_BUF of its capacity and no longer growing.
    const int capacity = outFd_ >= 0 ? ::fcntl(outFd_, F_GETPIPE_SZ) : -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int before = -1;
    int unchangedPolls = 0;
    while (capacity > 0 && std::chrono::steady_clock::now() < deadline) {
      int queued = 0;
      if (::ioctl(outFd_, FIONREAD, &queued) != 0) return false;
      unchangedPolls = queued == before ? unchangedPolls + 1 : 0;
      before = queued;
      if (queued > capacity - PIPE_BUF && unchangedPolls >= 20) return true;
      ::usleep(10000);
    }
    return false;
  }
  // Collects the output until the process ends or `limit` has passed.
  CliResult Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while ((collectOut_ && outFd_ >= 0) || errFd_ >= 0 || pid_ > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        result_.hung = true;
        break;
      }
      pollfd fds[2];
      nfds_t n = 0;
      if (outFd_ >= 0 && collectOut_) fds[n++] = {outFd_, POLLIN, 0};
      if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
      if (n == 0) {
        // Only the process is left to wait for.
        if (!Reap(false)) ::usleep(10000);
        continue;
      }
      ::poll(fds, n, static_cast<int>(std::min<int64_t>(left.count(), 100)));
      for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].revents == 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
        const bool isOut = fds[i].fd == outFd_;
        if (got > 0) {
          (isOut ? result_.out : result_.err).append(chunk, static_cast<size_t>(got));
        } else {
          ::close(fds[i].fd);
          (isOut ? outFd_ : errFd_) = -1;
        }
      }
    }
    if (result_.hung && pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Reap(true);
    }
    return result_;
  }

 private:
  bool Reap(bool block) {
    if (pid_ <= 0) return true;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (done != pid_) return false;
    pid_ = -1;
    if (WIFEXITED(status)) result_.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    return true;
  }

  bool collectOut_;
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  CliResult result_;
};

// Runs the program to its end (or the time limit).
inline CliResult RunCli(const std::string& program, const std::vector<std::string>& args,
                        std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  CliProcess process(program, args);
  return process.Wait(limit);
}

}  // namespace tvm::testing
