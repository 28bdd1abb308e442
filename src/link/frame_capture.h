// The --capture file: every frame the PC sends and every run of bytes it receives, as a pcapng
// capture that Wireshark opens (tools/wireshark/ holds the dissector). One interface with the
// link type LINKTYPE_USER0 (147); one packet per frame sent, one per reply window as the tick
// judges it (an empty packet when nothing came), and one for each answer to a poll of bus
// address 0. The direction is the packet's flag word: outbound for what the PC sends, inbound
// for what it hears. Times are in microseconds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/frame_observer.h"

namespace tvm {

inline constexpr uint16_t kLinkTypeUser0 = 147;

class PcapngCapture final : public FrameObserver {
 public:
  // Microseconds since 1970 (the packets' clock).
  using WallClock = std::function<int64_t()>;

  // Writes the header blocks to `out` (which it neither owns nor closes).
  explicit PcapngCapture(std::FILE* out, WallClock wall = SystemWallClockUs);
  // Opens `path` for writing and writes the header blocks; when that fails, ok() is false and
  // error() says why.
  static std::unique_ptr<PcapngCapture> Create(const std::string& path,
                                               WallClock wall = SystemWallClockUs);
  ~PcapngCapture() override;
  PcapngCapture(const PcapngCapture&) = delete;
  PcapngCapture& operator=(const PcapngCapture&) = delete;

  void OnFrameSent(int64_t ms, const uint8_t* frame, int n) override;
  void OnReplyBytes(int64_t ms, const uint8_t* bytes, int n) override;
  void OnHostPollAnswer(int64_t ms, const uint8_t* bytes, int n) override;

  // False once a write failed (a full disk): the capture then stops growing.
  bool ok() const {
    std::lock_guard lock(mutex_);
    return ok_;
  }
  // The errno of the first failure.
  int error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }
  // Ends the capture with a summary of the session (the line's figures, as lines of text): an
  // Interface Statistics Block of the bus interface, written after the last packet, carrying
  // the text as its comments (several when it is longer than one option holds, cut at line
  // ends). Packets after it are not written.
  void WriteSummary(const std::string& text);
  // Closes a file that Create opened (after the last packet); false when anything written to
  // it was lost.
  bool Close();

  static int64_t SystemWallClockUs();

  // The epb_flags direction bits.
  static constexpr uint32_t kInbound = 1;
  static constexpr uint32_t kOutbound = 2;

 private:
  void WriteHeader();
  void WritePacket(int64_t ms, uint32_t direction, const uint8_t* bytes, int n);
  void WriteBlock(const std::vector<uint8_t>& block);

  void Failed();

  mutable std::mutex mutex_;
  std::FILE* out_;
  std::FILE* owned_ = nullptr;
  WallClock wall_;
  // The times the engine reports count from the opening of the port; a reopened port starts
  // them at 0 again, and the capture then takes a new base from the wall clock so that its
  // times keep running forward.
  bool based_ = false;
  int64_t baseUs_ = 0;
  int64_t lastMs_ = 0;
  bool ok_ = true;
  int error_ = 0;
  bool summarised_ = false;
};

}  // namespace tvm
