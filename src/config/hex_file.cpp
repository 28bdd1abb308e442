#include "config/hex_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace tvm {

namespace {

constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kEndByte = 0xFF;  // reads as the end-of-file value of a signed character
constexpr uint32_t kHighImageBank = 0xF0;

// The record parser, fed one character of the file at a time. It applies the text-mode reading
// of the file itself (CR LF as one line end, Ctrl-Z and 255 as the end), so a file can be fed in
// pieces of any size.
class HexRecordParser {
 public:
  enum class State { kReading, kEnded, kBadRecord };

  explicit HexRecordParser(ImageSpan image) : image_(image) {}

  State Feed(uint8_t raw) {
    if (state_ != State::kReading) return state_;
    if (pendingCr_) {
      pendingCr_ = false;
      if (raw == '\n') {
        Take('\n');
        return state_;
      }
      Take('\r');
      if (state_ != State::kReading) return state_;
    }
    if (raw == kCtrlZ || raw == kEndByte) {
      state_ = State::kEnded;
      return state_;
    }
    if (raw == '\r') {
      pendingCr_ = true;
      return state_;
    }
    Take(static_cast<char>(raw));
    return state_;
  }

  // The end of the input: a lone CR still counts, and the data of a record cut short by the end
  // of the file is kept as the reader takes it, byte by byte.
  State Finish() {
    if (state_ == State::kReading && pendingCr_) Take('\r');
    pendingCr_ = false;
    if (state_ != State::kBadRecord) Commit();
    return state_;
  }

 private:
  enum class Field { kCount, kAddressHigh, kAddressLow, kType, kBody };

  void Take(char c) {
    if (!inRecord_) {
      if (c != ':') return;  // anything between records, line ends included, is skipped
      inRecord_ = true;
      haveFirstDigit_ = false;
      field_ = Field::kCount;
      sum_ = 0;
      staged_ = 0;
      return;
    }
    if (!IsUpperHexDigit(c)) {
      // Inside a record only upper-case hex digits are read: any other character (a lower-case
      // digit, a line cut short) would be taken for a wrong value, and such a record could
      // still pass its checksum.
      state_ = State::kBadRecord;
      return;
    }
    if (!haveFirstDigit_) {
      firstDigit_ = HexDigitValue(c);
      haveFirstDigit_ = true;
      return;
    }
    haveFirstDigit_ = false;
    TakeByte(static_cast<uint8_t>((firstDigit_ * 16 + HexDigitValue(c)) & 0xFF));
  }

  void TakeByte(uint8_t b) {
    switch (field_) {
      case Field::kCount:
        count_ = b;
        sum_ += b;
        field_ = Field::kAddressHigh;
        return;
      case Field::kAddressHigh:
        high_ = b;
        sum_ += b;
        field_ = Field::kAddressLow;
        return;
      case Field::kAddressLow:
        address_ = (high_ * 256u + b) + segment_ * 16u + upper_ * 65536u;
        sum_ += b;
        field_ = Field::kType;
        return;
      case Field::kType:
        type_ = b;
        sum_ += b;
        if (!KnownRecord(type_, count_)) {
          // Data of an unknown kind would be taken from whatever the buffer held.
          state_ = State::kBadRecord;
          return;
        }
        if (type_ == 2 || type_ == 4) {
          segment_ = 0;
          upper_ = 0;
        }
        field_ = Field::kBody;
        return;
      case Field::kBody:
        if (count_ > 0) {
          --count_;
          sum_ += b;
          TakeDataByte(b);
          return;
        }
        if (static_cast<uint8_t>(sum_ + b) != 0) {
          state_ = State::kBadRecord;  // the bad record's data is not stored
          return;
        }
        Commit();
        if (type_ == 0) ++dataRecords_;
        inRecord_ = false;
        return;
    }
  }

  void TakeDataByte(uint8_t b) {
    switch (type_) {
      case 0:
        if (address_ < static_cast<uint32_t>(kImageBufferSize)) {
          Stage(address_, b);
          ++address_;
        } else if (upper_ == kHighImageBank) {
          Stage(address_ % 1024, b);
          ++address_;
        }
        return;
      case 2:
        segment_ = segment_ * 256u + b;
        return;
      case 4:
        upper_ = upper_ * 256u + b;
        return;
      default:
        return;
    }
  }

  // Data bytes wait until their record's checksum has been found good.
  void Stage(uint32_t offset, uint8_t b) { stagedBytes_[staged_++] = {offset, b}; }
  void Commit() {
    for (int i = 0; i < staged_; ++i) image_[stagedBytes_[i].first] = stagedBytes_[i].second;
    staged_ = 0;
  }

  // Types 00 (data) to 05; the address records carry exactly their address.
  static bool KnownRecord(uint8_t type, uint8_t count) {
    switch (type) {
      case 0:
      case 1:
        return true;
      case 2:
      case 4:
        return count == 2;
      case 3:
      case 5:
        return count == 4;
      default:
        return false;
    }
  }

  static bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

 public:
  // Good data records read so far: a file without any is no memory image.
  int dataRecords() const { return dataRecords_; }

 private:
  ImageSpan image_;
  State state_ = State::kReading;
  bool pendingCr_ = false;
  bool inRecord_ = false;
  bool haveFirstDigit_ = false;
  int firstDigit_ = 0;
  Field field_ = Field::kCount;
  uint8_t sum_ = 0;
  uint8_t count_ = 0;
  uint8_t high_ = 0;
  uint8_t type_ = 0;
  uint32_t address_ = 0;
  uint32_t segment_ = 0;
  uint32_t upper_ = 0;
  // A record has at most 255 data bytes; every staged offset is below the image size.
  std::array<std::pair<uint32_t, uint8_t>, 255> stagedBytes_{};
  int staged_ = 0;
  int dataRecords_ = 0;
};

char HexDigit(int v) { return "0123456789ABCDEF"[v & 0xF]; }

void AppendHexByte(std::string& out, uint8_t b) {
  out.push_back(HexDigit(b >> 4));
  out.push_back(HexDigit(b));
}

}  // namespace

int HexDigitValue(char c) {
  // The file's characters are taken as signed, as the reader has always taken them.
  const int code = static_cast<signed char>(c);
  return code >= 'A' ? code - 55 : code - 48;
}

bool ParseHexRecords(std::span<const uint8_t> text, ImageSpan image) {
  HexRecordParser parser(image);
  for (uint8_t raw : text)
    if (parser.Feed(raw) != HexRecordParser::State::kReading) break;
  return parser.Finish() != HexRecordParser::State::kBadRecord && parser.dataRecords() > 0;
}

HexReadResult ReadHexFile(const std::string& fileName, ImageSpan image, int* error) {
  int ignored = 0;
  int& why = error != nullptr ? *error : ignored;
  why = 0;
  // Non-blocking, so that a pipe given as the file does not hang the open.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = errno;
    return why == ENOENT ? HexReadResult::kNoFile : HexReadResult::kUnreadable;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return HexReadResult::kNotAFile;
  }
  if (info.st_size > kMaxHexFileBytes) {
    why = EFBIG;
    ::close(fd);
    return HexReadResult::kUnreadable;
  }
  HexRecordParser parser(image);
  std::array<uint8_t, 65536> chunk{};
  bool reading = true;
  while (reading) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = errno;
      ::close(fd);
      return HexReadResult::kUnreadable;
    }
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (parser.Feed(chunk[static_cast<size_t>(i)]) != HexRecordParser::State::kReading) {
        reading = false;
        break;
      }
    }
  }
  ::close(fd);
  const bool bad = parser.Finish() == HexRecordParser::State::kBadRecord;
  return bad || parser.dataRecords() == 0 ? HexReadResult::kFailed : HexReadResult::kRead;
}

void WriteHexRecords(std::string& out, ConstImageSpan image, int32_t start, int32_t end) {
  if (start < 0) start = 0;
  if (end > kImageBufferSize) end = kImageBufferSize;
  while (start < end) {
    const int n = std::min(16, end - start);
    const uint8_t header[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(start >> 8),
                               static_cast<uint8_t>(start), 0};
    uint8_t sum = 0;
    out.push_back(':');
    for (uint8_t b : header) {
      AppendHexByte(out, b);
      sum = static_cast<uint8_t>(sum + b);
    }
    for (int i = 0; i < n; ++i) {
      const uint8_t b = image[static_cast<size_t>(start + i)];
      AppendHexByte(out, b);
      sum = static_cast<uint8_t>(sum + b);
    }
    AppendHexByte(out, static_cast<uint8_t>(-sum));
    out += "\r\n";
    start += n;
  }
}

}  // namespace tvm
