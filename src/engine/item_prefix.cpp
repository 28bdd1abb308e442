/*
 * Works by digit arithmetic alone and keeps a zero tens digit, so 7 gives " 07(0x07)" and 255
 * gives "255(0xFF)".
 */
#include "engine/item_prefix.h"

namespace tvm {

std::string ItemPrefix(uint8_t n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out += n < 100 ? ' ' : static_cast<char>('0' + n / 100);
  out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
  out += "(0x";
  out += kHex[n >> 4];
  out += kHex[n & 0x0F];
  out += ')';
  return out;
}

}  // namespace tvm
