// The bus port on a Linux serial device (termios).
//
// The bus runs at 9600 baud, 8 data bits, with the parity bit forced: the address byte of a
// frame goes out with the bit set (mark, PARENB | CMSPAR | PARODD), every other byte with the
// bit clear (space, PARENB | CMSPAR). Changing the parity with tcsetattr(TCSANOW) also changes
// the parity of bytes still queued in the driver, so every switch waits for the output queue to
// drain first; some USB adapters report the queue empty before the chip has shifted the byte
// out, hence the 2 ms pause after the address byte.
//
// Threads: Open, Close and PurgeInput run on the window thread; SendFrame and SendRaw on the
// one transmit worker; the port's own receive thread delivers bytes to PortClient::OnBytes and
// reports a vanished device once through PortClient::OnPortLost. Close must not be called from
// inside those two callbacks (it joins the receive thread).
#pragma once

#include <termios.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "link/serial_port.h"

namespace tvm {

// Lets tests see what the port asked of the driver, which a pseudo-terminal cannot show on its
// far end (it carries no parity). Called on the thread doing the work.
class PortSeam {
 public:
  virtual ~PortSeam() = default;
  // Settings were applied with tcsetattr: at opening, at every parity switch, at the restore.
  virtual void OnApplied(const termios& /*settings*/) {}
  // Bytes were handed to the driver, under the parity the port had requested for them.
  virtual void OnWritten(const uint8_t* /*data*/, size_t /*n*/, bool /*markParity*/) {}
};

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort() = default;
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  OpenResult Open(const std::string& device, LinkFlags& flags, PortClient& client) override;
  void Close() override;
  bool IsOpen() const override { return open_.load(std::memory_order_acquire); }
  void SendFrame(const uint8_t* frame, size_t n) override;
  void SendRaw(const uint8_t* bytes, size_t n) override;
  void PurgeInput() override;

  // Set while the port is closed.
  void SetSeam(PortSeam* seam) { seam_.store(seam, std::memory_order_release); }

  // True while the receive thread runs (it ends on the stop handshake or on a loss).
  bool ReceiveThreadRunning() const { return receiving_.load(std::memory_order_acquire); }

  // The bus settings derived from the driver's `original` ones: raw 8-bit 9600 baud with the
  // given forced parity; stop bits as the driver had them.
  static termios BusSettings(const termios& original, bool markParity);

 private:
  OpenResult Fail(std::string reason);
  std::string ConfigureBus();  // empty when the device took the bus settings
  bool Apply(const termios& settings);
  void ReceiveLoop();
  bool ReceiveOnce();  // false when the loop ends
  bool WriteAll(const uint8_t* data, size_t n, bool markParity);
  bool Drain();
  bool SetParity(bool mark);
  bool Usable() const;
  void ReportLoss(std::string reason);
  void ReleaseDevice();
  // Wakes the receive thread and a send waiting on the driver, for good: set on Close and on a
  // loss, after which neither waits again until the next Open.
  void Wake();

  std::string device_;
  int fd_ = -1;
  int wakeFd_ = -1;  // an eventfd, readable once Wake was called
  bool isPty_ = false;
  bool haveOriginal_ = false;
  termios original_{};
  termios mark_{};
  termios space_{};
  bool markApplied_ = false;  // parity currently requested of the driver (transmit worker)

  LinkFlags* flags_ = nullptr;
  PortClient* client_ = nullptr;
  std::atomic<PortSeam*> seam_{nullptr};

  std::atomic<bool> open_{false};
  std::atomic<bool> stop_{false};  // Close is under way: the receive thread and sends end
  std::atomic<bool> lost_{false};  // the device failed; sends are skipped
  std::atomic<bool> lossReported_{false};
  std::atomic<bool> receiving_{false};

  std::mutex sendMutex_;  // one writer at a time; Close waits for a send in progress
  std::thread receiver_;
  std::array<uint8_t, 2048> readBuffer_{};
};

}  // namespace tvm
