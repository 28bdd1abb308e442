// Helpers for the window tests.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

namespace tvm::ui {

// Runs the window thread's events until `done` holds or `limitMs` of real time have passed;
// returns done(). For waits on real timers and on calls queued from other threads.
inline bool ProcessEventsUntil(const std::function<bool()>& done, int limitMs = 5000) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= limit) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tvm::ui
