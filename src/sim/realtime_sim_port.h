// The simulated bus in real time, behind the same port interface as a real device: for the
// program's demo bus. A pump thread moves the bus's virtual clock along with the real one and
// delivers the devices' replies, as a receive thread would, sleeping until the bus's next event
// is due; sends from the transmit worker are put on the bus under the same lock and wake it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "link/serial_port.h"
#include "sim/virtual_bus.h"
#include "sim/virtual_scheduler.h"

namespace tvm::sim {

// A bus's virtual time kept in step with the real clock from the moment it is started: the
// demo bus and the pseudo-terminal peer run their scheduler to NowUs() and sleep until the
// real moment of its next event.
class RealTimeBusClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // From now on, bus time `busNowUs` is the real now and both run at the same rate.
  void Start(int64_t busNowUs) {
    start_ = std::chrono::steady_clock::now();
    baseUs_ = busNowUs;
  }
  // The bus time of the real now.
  int64_t NowUs() const {
    return baseUs_ + std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start_)
                         .count();
  }
  // The real moment of bus time `busUs`.
  TimePoint When(int64_t busUs) const {
    return start_ + std::chrono::microseconds(busUs - baseUs_);
  }

 private:
  TimePoint start_;
  int64_t baseUs_ = 0;
};

class RealTimeSimPort final : public SerialPort {
 public:
  RealTimeSimPort();
  ~RealTimeSimPort() override;
  RealTimeSimPort(const RealTimeSimPort&) = delete;
  RealTimeSimPort& operator=(const RealTimeSimPort&) = delete;

  // The bus to populate before opening (not while open).
  VirtualBus& bus() { return bus_; }

  OpenResult Open(const std::string& device, LinkFlags& flags, PortClient& client) override;
  void Close() override;
  bool IsOpen() const override { return open_.load(std::memory_order_acquire); }
  void SendFrame(const uint8_t* frame, size_t n) override;
  void SendRaw(const uint8_t* bytes, size_t n) override;
  void PurgeInput() override {}

 private:
  void Pump();

  VirtualScheduler scheduler_;
  VirtualBus bus_;
  std::mutex mutex_;  // guards the scheduler, the bus and stopping_
  std::condition_variable wake_;
  std::thread pump_;
  std::atomic<bool> open_{false};
  bool stopping_ = false;
  RealTimeBusClock clock_;
  PortClient* client_ = nullptr;
};

}  // namespace tvm::sim
