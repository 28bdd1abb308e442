/*
 * Keeps one chunk of a verified transfer, compares it with later reads of the same place and words
 * the failure for the user. A chunk enters through ReadArrived or WriteAcknowledged, which copy
 * its bytes; CheckReadArrived then judges each check read and decides what is sent next. The two
 * byte buffers are reused for the next chunk, so failure() has to be taken before that one enters.
 * It leaves the device, space and sensor fields at their defaults, and they must be filled in
 * before TransferFailureMessage can name the place.
 */
#include "engine/transfer_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/item_prefix.h"
#include "link/frame.h"

namespace tvm {

namespace {

// How the message names the device: its kind and its bus address.
std::string DeviceWords(uint8_t type, uint8_t address) {
  std::string_view kind;
  switch (type) {
    case kTypeZ90:
      kind = "контроллер Z90";
      break;
    case kTypeGsm:
      kind = "GSM модуль";
      break;
    case kTypePu70:
      kind = "пульт PU70";
      break;
    case kTypeZ7100:
      kind = "контроллер Z7100";
      break;
    case kTypeZ7200:
      kind = "контроллер Z7200";
      break;
    default:
      kind = "устройство";
      break;
  }
  // The prefix is blank-led below 100 only.
  const std::string prefix = ItemPrefix(address);
  // One blank always separates kind and address: 5 brings its own in " 05(0x05)", while
  // "120(0x78)" gets one here.
  return std::string(kind) + (prefix[0] == ' ' ? "" : " ") + prefix;
}

std::string_view SpaceName(MemorySpace space) {
  switch (space) {
    case MemorySpace::kState:
      return "StateMemory";
    case MemorySpace::kParam:
      return "ParamMemory";
    case MemorySpace::kExt:
      return "ExtMemory";
    case MemorySpace::kReg:
      return "RegMemory";
    case MemorySpace::kNone:
      break;
  }
  // An empty name stands for kNone, which TransferFailureMessage words as a sensor setting without
  // calling this.
  return {};
}

std::string Range(int32_t first, int32_t last) {
  return first == last ? std::to_string(first)
                       : std::to_string(first) + ".." + std::to_string(last);
}

// A count that runs past the end is cut short, so the caller need not check the list's length.
std::string HexBytes(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  std::string out;
  for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", bytes[i]);
    if (!out.empty()) out += ' ';
    out += b;
  }
  return out;
}

// Where the two byte lists differ: the first and the last differing index.
std::pair<size_t, size_t> DifferingSpan(const std::vector<uint8_t>& a,
                                        const std::vector<uint8_t>& b) {
  // Only the common length is compared. Both indexes are inclusive: lists of six that differ at
  // index 4 alone give {4, 4}.
  const size_t n = std::min(a.size(), b.size());
  size_t first = n, last = 0;
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    first = std::min(first, i);
    last = i;
  }
  // `first` still at n means no difference was found; the whole common range is then returned, or
  // {0, 0} when there is none.
  if (first == n) return {0, n == 0 ? 0 : n - 1};
  return {first, last};
}

constexpr size_t kShownBytes = 16;

}  // namespace

std::string TransferFailureMessage(const TransferFailure& f) {
  std::string where = DeviceWords(f.type, f.address) + ", ";
  // The last address is inclusive: six bytes from 296 end at 301.
  const int32_t last = f.first + static_cast<int32_t>(f.expected.size()) - 1;
  if (f.space == MemorySpace::kNone)
    where += "настройка датчика " + std::to_string(f.arg);
  else
    where += std::string(SpaceName(f.space)) + ' ' + Range(f.first, last);
  if (!f.write)
    return "Проверка чтения: " + where + ": " + std::to_string(ChunkCheck::kMaxReads) +
           " чтения подряд не совпали, прочитанному нельзя доверять";
  auto [from, to] = DifferingSpan(f.expected, f.found);
  // The span may hold equal bytes between two differences. With differences at indexes 2 and 30 it
  // is 29 long, so indexes 2..17 are shown and the ellipsis follows.
  const size_t count = std::min(to - from + 1, kShownBytes);
  std::string text = "Проверка записи: " + where + ": после двух записей устройство хранит " +
                     "не то, что записано. ";
  text += "Адреса " + Range(f.first + static_cast<int32_t>(from),
                            f.first + static_cast<int32_t>(from + count - 1));
  text += ": записано " + HexBytes(f.expected, from, count) + ", в устройстве " +
          HexBytes(f.found, from, count);
  if (to - from + 1 > count) text += " …";
  return text;
}

Cmd ReadBackCommandOf(Cmd kind) {
  const CommandInfo& info = InfoOf(kind);
  if (info.IsWrite()) return ReadCommandOf(info.space);
  if (info.form == FrameForm::kByteWrite) {
    // The read command's code follows its write's, as 59 follows 58 for the sensor configuration.
    // The form check rejects a neighbour that is no one-byte read.
    const Cmd read = static_cast<Cmd>(CommandCode(kind) + 1);
    return InfoOf(read).form == FrameForm::kByteRead ? read : Cmd::kNone;
  }
  return Cmd::kNone;
}

void ChunkCheck::ReadArrived(JobId id, int32_t at, const uint8_t* data, int n) {
  active_ = true;
  write_ = false;
  checkReadNext_ = true;
  id_ = id;
  at_ = at;
  // This bound covers every later copy and comparison of the chunk, so none can pass the 64-byte
  // buffers.
  n_ = std::clamp(n, 0, kMaxChunkBytes);
  // The job's own read counts as the first, which leaves at most three check reads.
  reads_ = 1;
  writes_ = 0;
  std::memcpy(expected_.data(), data, static_cast<size_t>(n_));
}

void ChunkCheck::WriteAcknowledged(JobId id, int32_t at, const uint8_t* data, int n) {
  // Must be worked out before the fields below are overwritten. It relies on kWriteAgain leaving
  // the check active; otherwise `writes_` would restart at 1 and a device that never keeps the
  // bytes would be written without end.
  const bool rewrite = active_ && id_ == id && write_ && at_ == at;
  active_ = true;
  write_ = true;
  checkReadNext_ = true;
  id_ = id;
  at_ = at;
  n_ = std::clamp(n, 0, kMaxChunkBytes);
  reads_ = 0;
  writes_ = rewrite ? writes_ + 1 : 1;
  std::memcpy(expected_.data(), data, static_cast<size_t>(n_));
}

// `data` must hold at least size() bytes, since no length is passed.
ChunkCheck::Verdict ChunkCheck::CheckReadArrived(const uint8_t* data) {
  const size_t n = static_cast<size_t>(n_);
  std::memcpy(found_.data(), data, n);
  ++reads_;
  const bool agrees = std::memcmp(found_.data(), expected_.data(), n) == 0;
  if (agrees) {
    active_ = false;
    return Verdict::kAgreed;
  }
  if (write_) {
    if (writes_ < kMaxWrites) {
      checkReadNext_ = false;  // the job's own write frame goes again
      return Verdict::kWriteAgain;
    }
    active_ = false;
    return Verdict::kFailed;
  }
  // Reads 7, 8, 7, 9 fail here with `reads_` at 4. `expected_` then holds 7 and `found_` 9, the
  // last two reads, which failure() hands out.
  if (reads_ >= kMaxReads) {
    active_ = false;
    return Verdict::kFailed;
  }
  // Two reads disagree: the newer one is what the next read must agree with.
  expected_ = found_;
  return Verdict::kReadAgain;
}

TransferFailure ChunkCheck::failure() const {
  TransferFailure f;
  f.first = at_;
  f.write = write_;
  f.expected.assign(expected_.begin(), expected_.begin() + n_);
  f.found.assign(found_.begin(), found_.begin() + n_);
  return f;
}

}  // namespace tvm
