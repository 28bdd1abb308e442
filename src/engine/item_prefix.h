// The three-digit form in which the program shows a bus address or a sensor number: the
// hundreds digit or a blank, the tens and units digits, then "(0x", two upper-case hexadecimal
// digits, ")". Tree items and event lines both use it.
#pragma once

#include <cstdint>
#include <string>

namespace tvm {

std::string ItemPrefix(uint8_t n);

}  // namespace tvm
