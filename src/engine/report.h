// What a headless report gets and gives. A report reads what it needs from one device through
// the engine of a connection whose search is done, and formats it as text or as one JSON
// document; the `show` command prints what it gives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tvm {

class Engine;

struct ReportContext {
  Engine& engine;
  // Runs the engine until `done` holds or `limitMs` (virtual or real) have passed; returns
  // done().
  std::function<bool(const std::function<bool()>& done, int64_t limitMs)> runUntil;
  int64_t limitMs = 0;  // how long one reading may take
  uint8_t address = 0;  // the device the report is about
  bool json = false;    // one JSON document instead of text
};

struct ReportOutput {
  bool ok = false;
  std::string text;   // standard output
  std::string error;  // standard error when !ok
  std::string note;   // standard error whether ok or not: what the result leaves out, and why
};

// Reads [start, end) of the device's ParamMemory into the session's ParamImage and runs the
// engine until the read has ended; false when the read was not queued, was dropped (the device
// went absent) or did not end within the context's limit.
bool ReadParam(const ReportContext& c, int32_t start, int32_t end);

}  // namespace tvm
