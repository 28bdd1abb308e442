// Serves simulated devices on a pseudo-terminal, so that the real serial port code can talk to
// them. The devices sit on a virtual bus run in real time (RealTimeBusClock) with the scene's
// conditions: echo, latency, lost and damaged bytes, devices falling silent; every byte, the
// PC's and the devices', takes its wire time at 9600 baud. A pty carries no parity, so the
// devices find frames by their length byte and checksum (Framing::kLength).
#pragma once

#include <cstdint>
#include <string>

#include "sim/realtime_sim_port.h"
#include "sim/virtual_bus.h"
#include "sim/virtual_scheduler.h"

namespace tvm::sim {

class PtyServer {
 public:
  PtyServer();
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // The bus to populate before serving.
  VirtualBus& bus() { return bus_; }

  // Creates the pseudo-terminal; returns the path of its other end, or empty with `error`.
  std::string Start(std::string& error);
  // Runs the bus and answers frames until `stopFd` becomes readable (or the pty fails).
  // Returns false with `error` on a failure.
  bool Serve(int stopFd, std::string& error);

 private:
  // One read of the master in packet mode: the PC's bytes, or the news that it flushed.
  bool ReadFromPc(std::string& error);
  void SendToPc(const uint8_t* data, size_t n);

  VirtualScheduler scheduler_;
  VirtualBus bus_;
  RealTimeBusClock clock_;
  int master_ = -1;
  int keepOpen_ = -1;  // our own hold on the far end, so the master never sees a hang-up
};

}  // namespace tvm::sim
