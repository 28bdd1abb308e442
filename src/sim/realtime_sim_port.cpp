#include "sim/realtime_sim_port.h"

#include <pthread.h>

namespace tvm::sim {

RealTimeSimPort::RealTimeSimPort() : bus_(scheduler_) { bus_.SetRecording(false); }

RealTimeSimPort::~RealTimeSimPort() { Close(); }

OpenResult RealTimeSimPort::Open(const std::string& /*device*/, LinkFlags& /*flags*/,
                                 PortClient& client) {
  if (IsOpen()) return {false, "порт уже открыт"};
  {
    std::lock_guard lock(mutex_);
    client_ = &client;
    clock_.Start(scheduler_.NowUs());
    stopping_ = false;
    bus_.Connect([this](const uint8_t* data, size_t n) {
      if (client_) client_->OnBytes(data, n);
    });
  }
  open_.store(true, std::memory_order_release);
  pump_ = std::thread([this] { Pump(); });
  return {true, {}};
}

void RealTimeSimPort::Close() {
  if (!pump_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  pump_.join();
  std::lock_guard lock(mutex_);
  bus_.Disconnect();
  client_ = nullptr;
  open_.store(false, std::memory_order_release);
}

void RealTimeSimPort::SendFrame(const uint8_t* frame, size_t n) {
  {
    std::lock_guard lock(mutex_);
    if (!IsOpen()) return;
    scheduler_.RunUntil(clock_.NowUs());
    bus_.SendFromPc(frame, n);
  }
  wake_.notify_all();  // the frame's bytes and the answers to it are the pump's next events
}

void RealTimeSimPort::SendRaw(const uint8_t* bytes, size_t n) {
  {
    std::lock_guard lock(mutex_);
    if (!IsOpen()) return;
    bus_.SendRawFromPc(bytes, n);
  }
  wake_.notify_all();
}

void RealTimeSimPort::Pump() {
  pthread_setname_np(pthread_self(), "tm-sim-bus");
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    scheduler_.RunUntil(clock_.NowUs());
    // Sleep until the bus's next event is due in real time; with none waiting, until a send
    // puts one there or the port closes.
    if (const std::optional<int64_t> next = scheduler_.NextEventUs())
      wake_.wait_until(lock, clock_.When(*next));
    else
      wake_.wait(lock);
  }
}

}  // namespace tvm::sim
