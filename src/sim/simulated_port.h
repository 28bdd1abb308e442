// The PC's port on the virtual bus.
#pragma once

#include <string>

#include "link/serial_port.h"
#include "sim/virtual_bus.h"

namespace tvm::sim {

class SimulatedPort final : public SerialPort {
 public:
  explicit SimulatedPort(VirtualBus& bus) : bus_(bus) {}

  OpenResult Open(const std::string& device, LinkFlags& flags, PortClient& client) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  void SendFrame(const uint8_t* frame, size_t n) override;
  void SendRaw(const uint8_t* bytes, size_t n) override;
  // Bytes already on the wire still arrive; nothing waits in a driver queue here.
  void PurgeInput() override {}

  // Makes the next opening fail with `reason` (a missing or busy device).
  void FailNextOpen(std::string reason) { failReason_ = std::move(reason); }
  // The device vanishes: the port reports the loss as a real one would.
  void Unplug();

 private:
  VirtualBus& bus_;
  PortClient* client_ = nullptr;
  bool open_ = false;
  std::string failReason_;
};

}  // namespace tvm::sim
