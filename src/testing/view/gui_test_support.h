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

// Numbers typed key by key into a field of 0..255 (an up-down with its number field): what the
// field shows then, and so the number the dialog must write. A digit that would take the number
// past 255 is refused.
struct TypedByte {
  const char* typed;
  const char* shown;
  int value;
};
inline constexpr TypedByte kTypedBytes[] = {
    {"12345", "123", 123}, {"10001", "100", 100}, {"36000", "36", 36}, {"1", "1", 1},
    {"255", "255", 255},   {"256", "25", 25},     {"0", "0", 0},
};

}  // namespace tvm::ui
