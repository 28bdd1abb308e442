// Who carries out a send. The engine asks for one frame per working tick; the receive side
// asks for the answer to a poll of bus address 0. One worker runs both, so the two writers
// never interleave on the line.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tvm {

class TransmitTask {
 public:
  virtual ~TransmitTask() = default;
  virtual void TransmitOnce() = 0;    // send one frame and clear LF_BUSY
  virtual void AnswerHostPoll() = 0;  // send FF FF
};

class TransmitWorker {
 public:
  virtual ~TransmitWorker() = default;
  virtual void StartFrame() = 0;
  virtual void StartHostPollAnswer() = 0;
  // Returns when no send is running or waiting, so the rings can be reset safely.
  virtual void WaitIdle() {}
};

// Runs the task at once on the caller's thread: for the simulated bus in virtual time, where
// the send itself only schedules bytes.
class InlineTransmitWorker final : public TransmitWorker {
 public:
  explicit InlineTransmitWorker(TransmitTask& task) : task_(task) {}
  void StartFrame() override { task_.TransmitOnce(); }
  void StartHostPollAnswer() override { task_.AnswerHostPoll(); }

 private:
  TransmitTask& task_;
};

// One long-lived thread, woken per request: no thread and no allocation per frame.
class ThreadTransmitWorker final : public TransmitWorker {
 public:
  explicit ThreadTransmitWorker(TransmitTask& task);
  ~ThreadTransmitWorker() override;
  ThreadTransmitWorker(const ThreadTransmitWorker&) = delete;
  ThreadTransmitWorker& operator=(const ThreadTransmitWorker&) = delete;

  void StartFrame() override;
  void StartHostPollAnswer() override;
  void WaitIdle() override;

 private:
  void Run();

  TransmitTask& task_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool frameRequested_ = false;
  int answersRequested_ = 0;  // polls of bus address 0 not yet answered
  bool stopping_ = false;
  bool running_ = false;
  std::condition_variable idle_;
  std::thread thread_;
};

}  // namespace tvm
