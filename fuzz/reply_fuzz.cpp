// libFuzzer target: arbitrary bytes on the receive side between the engine's ticks.
#include <cstdio>
#include <cstdlib>

#include "testing/noise_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = tvm::sim::RunReplyNoise(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
