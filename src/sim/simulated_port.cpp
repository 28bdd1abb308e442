/*
 * Joins a port client to the virtual bus: after Open the bytes the bus delivers go to the client,
 * and frames sent go to the bus until Close, after which sends are dropped.
 */
#include "sim/simulated_port.h"

namespace tvm::sim {

OpenResult SimulatedPort::Open(const std::string& /*device*/, LinkFlags& /*flags*/,
                               PortClient& client) {
  if (!failReason_.empty()) {
    // The reason is used up by one failed opening, so the next one succeeds.
    OpenResult result{false, failReason_};
    failReason_.clear();
    return result;
  }
  client_ = &client;
  open_ = true;
  bus_.Connect([this](const uint8_t* data, size_t n) {
    if (open_ && client_) client_->OnBytes(data, n);
  });
  return {true, {}};
}

void SimulatedPort::Close() {
  open_ = false;
  client_ = nullptr;
  bus_.Disconnect();
}

void SimulatedPort::SendFrame(const uint8_t* frame, size_t n) {
  if (open_) bus_.SendFromPc(frame, n);
}

void SimulatedPort::SendRaw(const uint8_t* bytes, size_t n) {
  if (open_) bus_.SendRawFromPc(bytes, n);
}

void SimulatedPort::Unplug() {
  if (!open_ || !client_) return;
  PortClient* client = client_;
  bus_.Disconnect();
  client->OnPortLost("устройство отключено");
}

}  // namespace tvm::sim
