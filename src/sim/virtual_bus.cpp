/*
 * Carries bytes between the PC and the simulated devices by scheduling events at the virtual time
 * a byte or frame ends. What the PC sends as frames passes through one parser per device; a
 * finished frame with the device's address is answered, and the reply returns to the PC after the
 * latency, with bytes possibly lost or damaged. Frames and replies share busyUntilUs_, so such a
 * transmission starts no earlier than the previous one ended.
 */
#include "sim/virtual_bus.h"

#include <algorithm>

namespace tvm::sim {

namespace {
constexpr int kParityPauseUs = 2000;
}

VirtualBus::VirtualBus(VirtualScheduler& scheduler, BusConditions conditions, Framing framing)
    : scheduler_(scheduler), conditions_(conditions), framing_(framing), random_(conditions.seed) {}

// silentAfterFrames is compared with the device's own answer count. The returned reference stays
// good when slots_ grows, because the slot owns the device through a pointer.
SimDevice& VirtualBus::Add(std::unique_ptr<SimDevice> device, int silentAfterFrames) {
  Slot slot{std::move(device), FrameParser(framing_ == Framing::kParity), silentAfterFrames};
  slots_.push_back(std::move(slot));
  return *slots_.back().device;
}

SimDevice* VirtualBus::Find(uint8_t address) {
  for (auto& slot : slots_)
    if (slot.device->address() == address) return slot.device.get();
  return nullptr;
}

// The limit is kept as a total: a device that has answered 5 frames and gets frames = 2 stores 7
// and falls silent after two more answers.
void VirtualBus::SetSilentAfter(uint8_t address, int frames) {
  for (auto& slot : slots_)
    if (slot.device->address() == address)
      slot.silentAfter = frames < 0 ? -1 : slot.device->answered() + frames;
}

void VirtualBus::SetLatency(uint8_t address, int us) {
  for (auto& slot : slots_)
    if (slot.device->address() == address) slot.latencyUs = us;
}

void VirtualBus::SetReplyFaults(uint8_t address, double lossRate, double damageRate) {
  for (auto& slot : slots_)
    if (slot.device->address() == address) {
      slot.lossRate = lossRate;
      slot.damageRate = damageRate;
    }
}

// On an idle line at time 0, a 3-byte frame ends its bytes at 1146, 4292 and 5438 us, the second
// including the pause. The devices get the frame as a whole at 5438.
void VirtualBus::SendFromPc(const uint8_t* frame, size_t n) {
  if (n == 0) return;
  int64_t t = std::max(scheduler_.NowUs(), busyUntilUs_);
  std::vector<uint8_t> bytes(frame, frame + n);
  std::vector<bool> marks(n, false);
  marks[0] = true;
  for (size_t i = 0; i < n; ++i) {
    if (i == 1) t += kParityPauseUs;
    t += kByteUs;
    Record(WireByte{t, frame[i], true, marks[i]});
    if (conditions_.echo) DeliverToPc(t, frame[i]);
  }
  busyUntilUs_ = t;
  scheduler_.At(t, [this, bytes = std::move(bytes), marks = std::move(marks)] {
    DeliverToDevices(bytes, marks);
  });
}

void VirtualBus::HearFromPc(const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  const int64_t heard = scheduler_.NowUs();
  if (heard - pcQuietFromUs_ >= kFrameGapUs)
    for (auto& slot : slots_) slot.parser.Reset();
  int64_t t = std::max(heard, busyUntilUs_);
  for (size_t i = 0; i < n; ++i) {
    t += kByteUs;
    const uint8_t b = bytes[i];
    Record(WireByte{t, b, true, false});
    if (conditions_.echo) DeliverToPc(t, b);
    // The generation is captured now and compared on arrival, so AbandonPcFrame cancels bytes in
    // flight without searching the scheduler.
    scheduler_.At(t, [this, b, generation = pcFrameGeneration_] {
      if (generation == pcFrameGeneration_) DeliverToDevices({b}, {false});
    });
  }
  busyUntilUs_ = t;
  pcQuietFromUs_ = t;
}

void VirtualBus::AbandonPcFrame() {
  ++pcFrameGeneration_;
  for (auto& slot : slots_) slot.parser.Resync();
}

// The devices' parsers do not get these bytes; they only occupy the line and are echoed.
void VirtualBus::SendRawFromPc(const uint8_t* bytes, size_t n) {
  int64_t t = std::max(scheduler_.NowUs(), busyUntilUs_);
  for (size_t i = 0; i < n; ++i) {
    t += kByteUs;
    Record(WireByte{t, bytes[i], true, false});
    if (conditions_.echo) DeliverToPc(t, bytes[i]);
  }
  busyUntilUs_ = t;
}

// Starts at the present time whatever busyUntilUs_ says, and leaves it unchanged.
void VirtualBus::InjectToPc(const uint8_t* bytes, size_t n) {
  int64_t t = scheduler_.NowUs();
  for (size_t i = 0; i < n; ++i) {
    t += kByteUs;
    Record(WireByte{t, bytes[i], false, i == 0});
    DeliverToPc(t, bytes[i]);
  }
}

void VirtualBus::DeliverToDevices(const std::vector<uint8_t>& bytes,
                                  const std::vector<bool>& marks) {
  for (auto& slot : slots_) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      auto frame = slot.parser.Feed(bytes[i], marks[i]);
      if (!frame || (*frame)[0] != slot.device->address()) continue;
      if (slot.silentAfter >= 0 && slot.device->answered() >= slot.silentAfter) continue;
      const std::vector<uint8_t> reply =
          slot.device->Answer(frame->data(), static_cast<int>(frame->size()));
      const int latency = slot.latencyUs >= 0 ? slot.latencyUs : conditions_.latencyUs;
      const double loss = slot.lossRate >= 0 ? slot.lossRate : conditions_.lossRate;
      const double damage = slot.damageRate >= 0 ? slot.damageRate : conditions_.damageRate;
      if (!reply.empty()) Reply(reply, scheduler_.NowUs() + latency, loss, damage);
    }
  }
}

void VirtualBus::Reply(const std::vector<uint8_t>& bytes, int64_t startUs, double lossRate,
                       double damageRate) {
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  std::uniform_int_distribution<int> bit(0, 7);
  int64_t t = std::max(startUs, busyUntilUs_);
  for (uint8_t b : bytes) {
    // Time advances before the loss test, so a lost byte leaves a gap of its wire time instead of
    // shifting the later bytes.
    t += kByteUs;
    if (lossRate > 0 && chance(random_) < lossRate) continue;
    if (damageRate > 0 && chance(random_) < damageRate)
      b ^= static_cast<uint8_t>(1u << bit(random_));
    Record(WireByte{t, b, false, false});
    DeliverToPc(t, b);
  }
  busyUntilUs_ = t;
}

void VirtualBus::DeliverToPc(int64_t us, uint8_t byte) {
  scheduler_.At(us, [this, byte] {
    if (pcReceiver_) pcReceiver_(&byte, 1);
  });
}

}  // namespace tvm::sim
