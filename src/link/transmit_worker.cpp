/*
 * Carries out sends on one thread: callers record requests under the mutex and wake Run, which
 * takes them as a batch and calls the task unlocked. Frame requests made before a batch is taken
 * merge into one, while answers are counted.
 */
#include "link/transmit_worker.h"

#include <pthread.h>

namespace tvm {

ThreadTransmitWorker::ThreadTransmitWorker(TransmitTask& task)
    : task_(task), thread_([this] { Run(); }) {}

ThreadTransmitWorker::~ThreadTransmitWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ThreadTransmitWorker::StartFrame() {
  {
    std::lock_guard lock(mutex_);
    frameRequested_ = true;
  }
  wake_.notify_one();
}

void ThreadTransmitWorker::StartHostPollAnswer() {
  {
    std::lock_guard lock(mutex_);
    ++answersRequested_;
  }
  wake_.notify_one();
}

void ThreadTransmitWorker::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !running_ && !frameRequested_ && answersRequested_ == 0; });
}

void ThreadTransmitWorker::Run() {
  pthread_setname_np(pthread_self(), "tm-transmit");
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || frameRequested_ || answersRequested_ > 0; });
    // Stopping wins over requests still waiting, which are dropped.
    if (stopping_) return;
    const int answers = answersRequested_;
    const bool frame = frameRequested_;
    // Cleared before unlocking, so a request made during the send waits for the next pass;
    // running_ keeps WaitIdle blocked meanwhile.
    answersRequested_ = 0;
    frameRequested_ = false;
    running_ = true;
    lock.unlock();
    for (int i = 0; i < answers; ++i) task_.AnswerHostPoll();
    if (frame) task_.TransmitOnce();
    lock.lock();
    running_ = false;
    idle_.notify_all();
  }
}

}  // namespace tvm
