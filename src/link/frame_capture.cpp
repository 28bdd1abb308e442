#include "link/frame_capture.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <utility>

#include "base/file_io.h"

namespace tvm {

namespace {

constexpr uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescriptionBlock = 1;
constexpr uint32_t kInterfaceStatisticsBlock = 5;
constexpr uint32_t kEnhancedPacketBlock = 6;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;

constexpr uint16_t kOptEnd = 0;
constexpr uint16_t kOptComment = 1;
constexpr uint16_t kIsbEndTime = 3;
// The longest comment option written: an option's length is 16 bits.
constexpr size_t kMaxComment = 60000;
constexpr uint16_t kShbUserAppl = 4;
constexpr uint16_t kIfName = 2;
constexpr uint16_t kIfTsResol = 9;
constexpr uint16_t kEpbFlags = 2;

// A block under construction, little-endian throughout.
class Block {
 public:
  explicit Block(uint32_t type) {
    U32(type);
    U32(0);  // total length, set by Finish
  }
  void U16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Bytes(const uint8_t* p, size_t n) {
    bytes_.insert(bytes_.end(), p, p + n);
    Pad();
  }
  void Option(uint16_t code, const void* value, size_t n) {
    U16(code);
    U16(static_cast<uint16_t>(n));
    Bytes(static_cast<const uint8_t*>(value), n);
  }
  void Option(uint16_t code, const std::string& text) { Option(code, text.data(), text.size()); }
  std::vector<uint8_t>& Finish() {
    U16(kOptEnd);
    U16(0);
    const uint32_t total = static_cast<uint32_t>(bytes_.size() + 4);
    U32(total);
    for (int i = 0; i < 4; ++i) bytes_[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    return bytes_;
  }

 private:
  void Pad() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace

int64_t PcapngCapture::SystemWallClockUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

PcapngCapture::PcapngCapture(std::FILE* out, WallClock wall) : out_(out), wall_(std::move(wall)) {
  if (out_ != nullptr) WriteHeader();
}

std::unique_ptr<PcapngCapture> PcapngCapture::Create(const std::string& path, WallClock wall) {
  int cause = 0;
  std::FILE* file = OpenOutputFile(path, "wb", cause);
  if (file == nullptr) {
    auto failed = std::make_unique<PcapngCapture>(nullptr, std::move(wall));
    failed->ok_ = false;
    failed->error_ = cause;
    return failed;
  }
  auto capture = std::make_unique<PcapngCapture>(file, std::move(wall));
  capture->owned_ = file;
  return capture;
}

PcapngCapture::~PcapngCapture() { Close(); }

bool PcapngCapture::Close() {
  std::lock_guard lock(mutex_);
  if (owned_ != nullptr) {
    if (std::fclose(std::exchange(owned_, nullptr)) != 0 && ok_) Failed();
    out_ = nullptr;
  }
  return ok_;
}

void PcapngCapture::Failed() {
  if (!ok_) return;
  ok_ = false;
  error_ = errno;
}

void PcapngCapture::WriteHeader() {
  Block shb(kSectionHeaderBlock);
  shb.U32(kByteOrderMagic);
  shb.U16(1);  // version 1.0
  shb.U16(0);
  shb.U32(0xFFFFFFFF);  // section length: not given
  shb.U32(0xFFFFFFFF);
  shb.Option(kShbUserAppl, std::string("tuvik-mirtan"));
  WriteBlock(shb.Finish());

  Block idb(kInterfaceDescriptionBlock);
  idb.U16(kLinkTypeUser0);
  idb.U16(0);
  idb.U32(0);  // no snapshot limit
  idb.Option(kIfName, std::string("bus"));
  const uint8_t microseconds = 6;
  idb.Option(kIfTsResol, &microseconds, 1);
  WriteBlock(idb.Finish());
  if (std::fflush(out_) != 0) Failed();
}

void PcapngCapture::OnFrameSent(int64_t ms, const uint8_t* frame, int n) {
  WritePacket(ms, kOutbound, frame, n);
}

void PcapngCapture::OnReplyBytes(int64_t ms, const uint8_t* bytes, int n) {
  WritePacket(ms, kInbound, bytes, n);
}

void PcapngCapture::OnHostPollAnswer(int64_t ms, const uint8_t* bytes, int n) {
  WritePacket(ms, kOutbound, bytes, n);
}

void PcapngCapture::WriteSummary(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (!ok_ || out_ == nullptr || summarised_) return;
  summarised_ = true;
  const uint64_t us = static_cast<uint64_t>(based_ ? baseUs_ + lastMs_ * 1000 : wall_());
  Block isb(kInterfaceStatisticsBlock);
  isb.U32(0);  // interface 0
  isb.U32(static_cast<uint32_t>(us >> 32));
  isb.U32(static_cast<uint32_t>(us));
  for (size_t from = 0; from < text.size();) {
    size_t n = std::min(text.size() - from, kMaxComment);
    if (from + n < text.size()) {
      const size_t lineEnd = text.rfind('\n', from + n - 1);
      if (lineEnd != std::string::npos && lineEnd >= from) n = lineEnd + 1 - from;
    }
    isb.Option(kOptComment, text.data() + from, n);
    from += n;
  }
  // The timestamp option: the high 32 bits, then the low, each little-endian.
  uint8_t end[8];
  for (int i = 0; i < 4; ++i) {
    end[i] = static_cast<uint8_t>(us >> (32 + 8 * i));
    end[4 + i] = static_cast<uint8_t>(us >> (8 * i));
  }
  isb.Option(kIsbEndTime, end, sizeof end);
  WriteBlock(isb.Finish());
  if (std::fflush(out_) != 0) Failed();
}

void PcapngCapture::WritePacket(int64_t ms, uint32_t direction, const uint8_t* bytes, int n) {
  std::lock_guard lock(mutex_);
  if (!ok_ || out_ == nullptr || summarised_) return;
  if (!based_ || ms < lastMs_) {
    baseUs_ = wall_() - ms * 1000;
    based_ = true;
  }
  lastMs_ = ms;
  const uint64_t us = static_cast<uint64_t>(baseUs_ + ms * 1000);
  Block epb(kEnhancedPacketBlock);
  epb.U32(0);  // interface 0
  epb.U32(static_cast<uint32_t>(us >> 32));
  epb.U32(static_cast<uint32_t>(us));
  const uint32_t length = n > 0 ? static_cast<uint32_t>(n) : 0;
  epb.U32(length);  // captured
  epb.U32(length);  // on the wire
  if (length > 0) epb.Bytes(bytes, length);
  const uint8_t flags[4] = {static_cast<uint8_t>(direction), 0, 0, 0};
  epb.Option(kEpbFlags, flags, sizeof flags);
  WriteBlock(epb.Finish());
  // A capture of a long session stays readable when the program is stopped.
  if (std::fflush(out_) != 0) Failed();
}

void PcapngCapture::WriteBlock(const std::vector<uint8_t>& block) {
  if (std::fwrite(block.data(), 1, block.size(), out_) != block.size()) Failed();
}

}  // namespace tvm
