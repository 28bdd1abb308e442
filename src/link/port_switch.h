// The port the engine talks to when the user may pick, before each opening, between real
// serial devices and the demo bus: it forwards to the port chosen while closed.
#pragma once

#include "link/serial_port.h"

namespace tvm {

class PortSwitch final : public SerialPort {
 public:
  // Chooses the port for the next opening; ignored while a port is open.
  void Select(SerialPort* port) {
    if (!IsOpen()) port_ = port;
  }
  SerialPort* selected() const { return port_; }

  OpenResult Open(const std::string& device, LinkFlags& flags, PortClient& client) override {
    if (port_ == nullptr) return {false, "порт не выбран"};
    return port_->Open(device, flags, client);
  }
  void Close() override {
    if (port_) port_->Close();
  }
  bool IsOpen() const override { return port_ && port_->IsOpen(); }
  void SendFrame(const uint8_t* frame, size_t n) override {
    if (port_) port_->SendFrame(frame, n);
  }
  void SendRaw(const uint8_t* bytes, size_t n) override {
    if (port_) port_->SendRaw(bytes, n);
  }
  void PurgeInput() override {
    if (port_) port_->PurgeInput();
  }

 private:
  SerialPort* port_ = nullptr;
};

}  // namespace tvm
