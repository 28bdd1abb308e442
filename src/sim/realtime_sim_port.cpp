#include "sim/realtime_sim_port.h"

namespace tvm::sim {

namespace {
constexpr auto kPumpSlice = std::chrono::milliseconds(1);
}

RealTimeSimPort::RealTimeSimPort() : bus_(scheduler_) { bus_.SetRecording(false); }

RealTimeSimPort::~RealTimeSimPort() { Close(); }

int64_t RealTimeSimPort::ElapsedUs() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

OpenResult RealTimeSimPort::Open(const std::string& /*device*/, LinkFlags& /*flags*/,
                                 PortClient& client) {
  if (IsOpen()) return {false, "порт уже открыт"};
  {
    std::lock_guard lock(mutex_);
    client_ = &client;
    start_ = std::chrono::steady_clock::now();
    baseUs_ = scheduler_.NowUs();
    bus_.Connect([this](const uint8_t* data, size_t n) {
      if (client_) client_->OnBytes(data, n);
    });
  }
  stopping_.store(false);
  open_.store(true, std::memory_order_release);
  pump_ = std::thread([this] { Pump(); });
  return {true, {}};
}

void RealTimeSimPort::Close() {
  if (!pump_.joinable()) return;
  stopping_.store(true);
  pump_.join();
  std::lock_guard lock(mutex_);
  bus_.Disconnect();
  client_ = nullptr;
  open_.store(false, std::memory_order_release);
}

void RealTimeSimPort::SendFrame(const uint8_t* frame, size_t n) {
  std::lock_guard lock(mutex_);
  if (!IsOpen()) return;
  scheduler_.RunUntil(baseUs_ + ElapsedUs());
  bus_.SendFromPc(frame, n);
}

void RealTimeSimPort::SendRaw(const uint8_t* bytes, size_t n) {
  std::lock_guard lock(mutex_);
  if (!IsOpen()) return;
  bus_.SendRawFromPc(bytes, n);
}

void RealTimeSimPort::Pump() {
  while (!stopping_.load()) {
    {
      std::lock_guard lock(mutex_);
      scheduler_.RunUntil(baseUs_ + ElapsedUs());
    }
    std::this_thread::sleep_for(kPumpSlice);
  }
}

}  // namespace tvm::sim
