// A tree that records what the engine asks of it, as text lines and as state-bit calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_ui.h"

namespace tvm::testing {

// Four of the operations append to log, so a test can check their order across devices. State-bit
// calls are also kept as numbers in calls, while icon refreshes go only to sensorRefreshes and
// their place among the log lines is not recorded.
class RecordingTree : public TreeOps {
 public:
  struct StateCall {
    uint8_t address;
    uint32_t bits, mask;
  };

  void InsertDeviceRoot(uint8_t address, uint8_t type) override {
    log.push_back("root " + std::to_string(address) + " " + std::to_string(type));
  }
  // `types` must have 32 entries; zeros are left out. With only types[3] = 5 at address 7 the line
  // is "sensors 7: 3=5".
  void BuildZ90SensorItems(uint8_t address, const uint8_t* types) override {
    std::string line = "sensors " + std::to_string(address) + ":";
    for (int i = 0; i < 32; ++i)
      if (types[i] != 0) line += " " + std::to_string(i) + "=" + std::to_string(types[i]);
    log.push_back(line);
  }
  // Reads only the first entry of sensorTypes, which must therefore exist; the two unnamed arrays
  // are not touched.
  void BuildZoneSubtree(uint8_t address, uint8_t type, const uint8_t*, const uint8_t*,
                        const uint8_t* sensorTypes) override {
    log.push_back("zone " + std::to_string(address) + " " + std::to_string(type) + " first " +
                  std::to_string(sensorTypes[0]));
  }
  void SetDeviceStateBits(uint8_t address, uint32_t bits, uint32_t mask) override {
    calls.push_back({address, bits, mask});
    log.push_back("bits " + std::to_string(address) + " " + std::to_string(bits) + "/" +
                  std::to_string(mask));
  }
  void RefreshSensorIcons(uint8_t address) override { sensorRefreshes.push_back(address); }

  std::vector<std::string> log;
  std::vector<StateCall> calls;
  std::vector<uint8_t> sensorRefreshes;
};

}  // namespace tvm::testing
