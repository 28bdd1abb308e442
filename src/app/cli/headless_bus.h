// The bus a headless command works on: simulated in virtual time (--demo, --sim, and --offline,
// whose devices are those of a site backup) or a real serial device in real time (--port). Either way it is the program's own connection (the
// engine, the tree model, the event log, the memory image flows) that runs the same flows.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/app_connection.h"

namespace tvm::cli {

// Messages of the engine go to standard error; there are no windows.
class ConsoleUi final : public EngineUi {
 public:
  void ShowError(std::string_view text) override;
};

class HeadlessBus {
 public:
  virtual ~HeadlessBus() = default;
  AppConnection& connection() { return *connection_; }
  // The port number that opens this bus (the one device it knows).
  static constexpr int kPortNumber = 1;
  // Runs the engine until `done` holds or `limitMs` (virtual or real) have passed.
  virtual bool RunUntil(const std::function<bool()>& done, int64_t limitMs) = 0;
  // How long to wait for a whole search with first readings.
  virtual int64_t SearchLimitMs() const = 0;
  // Whether the bus is simulated in virtual time (--demo, --sim, --offline).
  virtual bool Simulated() const { return false; }
  // The end of the session: a bus opened from a site backup (--offline) writes the devices
  // that changed back into its folder. False, with `error`, when that write failed.
  virtual bool Finish(std::string& /*error*/) { return true; }

 protected:
  std::unique_ptr<AppConnection> connection_;
};

struct BusRequest {
  enum class Kind { kDemo, kScene, kPort, kOffline } kind = Kind::kDemo;
  std::string scenePath;
  std::string device;
  std::string offlineDir;  // kOffline: the site backup folder
};
// Builds the bus the request names. On failure returns nullptr and sets `error` (a scene file
// that cannot be read or has a mistake, with its place; a backup folder with a faulty file,
// named).
std::unique_ptr<HeadlessBus> MakeHeadlessBus(const BusRequest& request, EngineUi& ui,
                                             std::string& error);

}  // namespace tvm::cli
