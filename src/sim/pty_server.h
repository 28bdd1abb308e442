// Serves simulated devices on a pseudo-terminal, so that the real serial port code can talk to
// them. A pty carries no parity: frames are found by their length byte and checksum.
#pragma once

#include <string>
#include <vector>

#include "sim/frame_parser.h"
#include "sim/sim_device.h"

namespace tvm::sim {

class PtyServer {
 public:
  PtyServer() = default;
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Creates the pseudo-terminal; returns the path of its other end, or empty with `error`.
  std::string Start(std::string& error);
  // Answers frames for `devices` until `stopFd` becomes readable (or the pty fails).
  // Returns false with `error` on a failure.
  bool Serve(const std::vector<SimDevice*>& devices, int stopFd, std::string& error);

 private:
  void HandleBytes(const std::vector<SimDevice*>& devices, const uint8_t* data, size_t n);

  int master_ = -1;
  int keepOpen_ = -1;  // our own hold on the far end, so the master never sees a hang-up
  FrameParser parser_{false};
};

}  // namespace tvm::sim
