// `events [--follow] [--json] [--address A]`: the controllers' event stream on standard output,
// one line per event as the event viewer shows it (or one JSON object per line), flushed at
// once, so that it can go to a terminal, a log file or the system journal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/cli/options.h"
#include "base/clock.h"
#include "engine/event_log.h"

namespace tvm::cli {

int Events(const Options& o);

// One event as a JSON object on one line: the controller's address, the time of the record
// (its year's tens from `today`), the code, the text (null when the code has none), the source
// and number of an ordinary event or the key code of a key event, and the viewer's line.
std::string EventJson(uint8_t address, const EventRecord& record,
                      const std::optional<std::string>& line, const LocalTime& today);

}  // namespace tvm::cli
