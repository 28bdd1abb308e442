// The bus in virtual time: the PC's frames reach every device after their wire time, the
// addressed device answers after a latency, and the bus conditions (echo, loss, damage, a
// device falling silent) shape what the PC hears. Every byte, the PC's and the devices',
// occupies the line for its wire time (11 bits at 9600 baud).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "sim/frame_parser.h"
#include "sim/sim_device.h"
#include "sim/virtual_scheduler.h"

namespace tvm::sim {

struct BusConditions {
  bool echo = false;        // the PC hears its own bytes (a 2-wire bus)
  int latencyUs = 2000;     // from the end of a request to the first reply byte
  double lossRate = 0.0;    // chance that a reply byte is lost
  double damageRate = 0.0;  // chance that a reply byte is damaged
  uint32_t seed = 1;
};

// How the devices find the PC's frames: by the mark parity of the address byte (the bus), or,
// on a line that carries no parity (a pseudo-terminal), by the length byte and checksum alone.
enum class Framing { kParity, kLength };

// One byte as it went over the line.
struct WireByte {
  int64_t us;
  uint8_t value;
  bool fromPc;
  bool marked;  // sent under mark parity
};

class VirtualBus {
 public:
  static constexpr int kByteUs = 1146;  // 11 bits at 9600 baud
  // Without parity, a frame begun and then followed by a quiet line this long is given up: the
  // PC never pauses that long inside a frame (its one pause, after the address byte, is 2 ms).
  static constexpr int kFrameGapUs = 100000;

  VirtualBus(VirtualScheduler& scheduler, BusConditions conditions = {},
             Framing framing = Framing::kParity);

  VirtualScheduler& scheduler() { return scheduler_; }
  const BusConditions& conditions() const { return conditions_; }
  // Replaces the conditions and restarts the random sequence from their seed.
  void SetConditions(const BusConditions& conditions) {
    conditions_ = conditions;
    random_.seed(conditions.seed);
  }

  SimDevice& Add(std::unique_ptr<SimDevice> device, int silentAfterFrames = -1);
  SimDevice* Find(uint8_t address);
  size_t device_count() const { return slots_.size(); }
  SimDevice& device(size_t i) { return *slots_[i].device; }
  // After `frames` more answers the device falls silent (-1: never).
  void SetSilentAfter(uint8_t address, int frames);
  // The device at `address` answers after `us` instead of the bus's latency (-1: the bus's).
  void SetLatency(uint8_t address, int us);
  // The device at `address` loses and damages its reply bytes with these chances instead of
  // the bus's (a negative chance: the bus's).
  void SetReplyFaults(uint8_t address, double lossRate, double damageRate);

  // What the PC's port hears.
  void Connect(std::function<void(const uint8_t*, size_t)> pcReceiver) {
    pcReceiver_ = std::move(pcReceiver);
  }
  void Disconnect() { pcReceiver_ = nullptr; }

  // The PC sends a frame: byte 0 under mark parity, 2 ms pause, the rest under space parity.
  void SendFromPc(const uint8_t* frame, size_t n);
  // The PC sends bytes under space parity with no frame start (the host-poll answer).
  void SendRawFromPc(const uint8_t* bytes, size_t n);
  // Another station sends bytes to the PC (for instance a poll of bus address 0).
  void InjectToPc(const uint8_t* bytes, size_t n);

  // Framing::kLength: bytes the PC wrote, heard now. Each takes its wire time from when it is
  // heard or the line is free, and the devices hear it at its end; echo as for SendFromPc.
  // After a quiet line of kFrameGapUs the devices drop a frame they had begun to hear.
  void HearFromPc(const uint8_t* bytes, size_t n);
  // The PC gave up what it had begun to send (it flushed its output, or a client of the line
  // went away mid-frame): the devices drop a frame they had begun to hear, and its bytes still
  // on the way to them never arrive, so the next frame is found whatever came before.
  void AbandonPcFrame();

  const std::vector<WireByte>& wire() const { return wire_; }
  // Whether bytes are kept in wire() (tests); a bus that runs for hours keeps none.
  void SetRecording(bool recording) { recording_ = recording; }
  void ClearWire() { wire_.clear(); }
  // Bus time during which the PC's frames and the replies occupied the line.
  int64_t busyUntilUs() const { return busyUntilUs_; }

 private:
  struct Slot {
    std::unique_ptr<SimDevice> device;
    FrameParser parser;
    int silentAfter = -1;
    int latencyUs = -1;
    double lossRate = -1;    // -1: the bus's
    double damageRate = -1;  // -1: the bus's
  };
  void DeliverToDevices(const std::vector<uint8_t>& bytes, const std::vector<bool>& marks);
  void Reply(const std::vector<uint8_t>& bytes, int64_t startUs, double lossRate,
             double damageRate);
  void DeliverToPc(int64_t us, uint8_t byte);

  VirtualScheduler& scheduler_;
  BusConditions conditions_;
  Framing framing_;
  // Bytes heard by HearFromPc reach the devices only while this is what it was when heard.
  uint64_t pcFrameGeneration_ = 0;
  int64_t pcQuietFromUs_ = 0;  // wire end of the PC's last byte heard
  std::mt19937 random_;
  std::vector<Slot> slots_;
  std::function<void(const uint8_t*, size_t)> pcReceiver_;
  void Record(const WireByte& byte) {
    if (recording_) wire_.push_back(byte);
  }

  std::vector<WireByte> wire_;
  bool recording_ = true;
  int64_t busyUntilUs_ = 0;
};

}  // namespace tvm::sim
