#include "link/frame.h"

namespace tvm {

uint8_t Checksum(const uint8_t* bytes, size_t n) {
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) x ^= bytes[i];
  return x;
}

int ReplyTimeout(const TxFrameBuffer& frame) {
  const int n = frame[1] + 1;  // bytes after the address byte, checksum included
  int timeout = (n * 115 + 115) / 100 + 100;
  const uint8_t command = frame[2];
  if (command == 2 || command == 4) timeout += (frame[3] * 115) / 100;
  if (command == 3 || command == 5 || command == 7) timeout += 600;
  if (command == 6) timeout += 100;
  return timeout;
}

namespace {

constexpr std::array<ReplyCheck, 256> BuildReplyCheckTable() {
  std::array<ReplyCheck, 256> table{};
  auto mark = [&table](std::initializer_list<int> codes, ReplyCheck check) {
    for (int c : codes) table[c] = check;
  };
  auto range = [&table](int first, int last, ReplyCheck check) {
    for (int c = first; c <= last; ++c) table[c] = check;
  };
  using R = ReplyCheck;
  mark({0, 3, 5, 7, 9, 10, 31, 66, 228, 230, 231, 232}, R::kChecksumEcho);
  range(16, 20, R::kChecksumEcho);
  range(24, 29, R::kChecksumEcho);
  range(236, 239, R::kChecksumEcho);
  mark({1, 30, 38, 40, 42, 44, 46, 229}, R::kRepeatedByte);
  range(32, 36, R::kRepeatedByte);
  range(48, 58, R::kRepeatedByte);
  range(60, 65, R::kRepeatedByte);
  mark({37, 39, 41, 43, 45, 47, 59}, R::kByteRead);
  mark({2, 4, 6, 8}, R::kDataRead);
  return table;
}

constexpr std::array<ReplyCheck, 256> kReplyChecks = BuildReplyCheckTable();

}  // namespace

ReplyCheck ReplyCheckFor(uint8_t command) { return kReplyChecks[command]; }

}  // namespace tvm
