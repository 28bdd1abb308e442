// The bus a headless command works on: simulated in virtual time (--demo, --sim) or a real
// serial device in real time (--port). Either way the same engine runs the same flows.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"

namespace tvm::cli {

// Messages of the engine go to standard error; there are no windows.
class ConsoleUi final : public EngineUi {
 public:
  void ShowError(std::string_view text) override;
};

class HeadlessBus {
 public:
  virtual ~HeadlessBus() = default;
  virtual Engine& engine() = 0;
  virtual Session& session() = 0;
  virtual bool PortOpen() const = 0;
  // Runs the engine until `done` holds or `limitMs` (virtual or real) have passed.
  virtual bool RunUntil(const std::function<bool()>& done, int64_t limitMs) = 0;
  // How long to wait for a whole search with first readings.
  virtual int64_t SearchLimitMs() const = 0;
};

// Builds the bus the options name, with `tree` receiving the tree operations. On failure
// returns nullptr and sets `error` (a scene file that cannot be read, ...).
struct BusRequest {
  enum class Kind { kDemo, kScene, kPort } kind = Kind::kDemo;
  std::string scenePath;
  std::string device;
};
std::unique_ptr<HeadlessBus> MakeHeadlessBus(const BusRequest& request, EngineUi& ui, TreeOps& tree,
                                             std::string& error);

}  // namespace tvm::cli
