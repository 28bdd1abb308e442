// `health [--seconds N | --watch] [--json] [--address A]`: after the search, watches the line
// and prints per device what its frames met (answered, missing, damaged, repeated, shown
// absent, reply times) with a verdict in words, and the same for the whole line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/cli/options.h"
#include "engine/line_health.h"

namespace tvm::cli {

int Health(const Options& o);

// The figures of `addresses` (types from `types`) and of the line as one JSON document:
// {"seconds", "devices": [{"address", "type", "frames", "good", "missing", "damaged",
// "retries", "absent", "loss_percent", "reply_ms": {"min", "median", "p95", "max"},
// "verdict"}], "line": {... the same, "stray_bytes", "echo"}}.
std::string HealthJson(const LineHealth& health, const std::vector<uint8_t>& addresses,
                       const std::array<uint8_t, 256>& types, HealthSpan span, int64_t nowUs,
                       double seconds);

}  // namespace tvm::cli
