// The device tree's mark of a device whose line is poor: the tooltip of its item names the share
// of its reply bytes lost in the last minute once it exceeds kTreeMarkPercent.
#pragma once

#include <cstdint>
#include <string>

#include "engine/line_health.h"

namespace tvm {

// Empty while the device's last minute is within the mark (or nothing was sent to it).
std::string DeviceHealthTip(const LineHealth& health, uint8_t address, int64_t nowUs);

}  // namespace tvm
