// A whole connection on the virtual bus: scheduler, bus, port, session and engine, wired as the
// program wires them. Tests, benchmarks and the headless commands with --sim or --demo use it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/session.h"
#include "sim/simulated_port.h"
#include "sim/virtual_bus.h"
#include "sim/virtual_scheduler.h"

namespace tvm::sim {

// Keeps what the engine asked of the windows, for tests and headless runs.
class RecordingUi : public EngineUi {
 public:
  void ShowError(std::string_view text) override { errors.emplace_back(text); }
  bool WriteIndicatorOpen() const override { return indicatorOpen; }
  void OpenWriteIndicator() override {
    indicatorOpen = true;
    ++indicatorOpens;
  }
  void CloseWriteIndicator() override { indicatorOpen = false; }
  void OpenSearchDialog() override { searchDialogOpen = true; }
  void CloseSearchDialog() override { searchDialogOpen = false; }
  void StepSearchProgress() override { ++searchProgress; }
  void EndMainDialog(int result) override { mainDialogResult = result; }
  void OnPortOpened() override { events.emplace_back("opened"); }
  void OnPortOpenFailed(std::string_view reason) override {
    events.push_back("open failed: " + std::string(reason));
  }
  void OnPortClosed() override { events.emplace_back("closed"); }
  void OnPortReleased() override { events.emplace_back("released"); }
  void OnSearchStarted() override { events.emplace_back("search started"); }
  void OnSearchFinished() override { events.emplace_back("search finished"); }

  std::vector<std::string> errors;
  bool indicatorOpen = false;
  int indicatorOpens = 0;
  bool searchDialogOpen = false;
  int searchProgress = 0;
  int mainDialogResult = -1;
  std::vector<std::string> events;  // the port and the search, as the engine reported them
};

inline constexpr LocalTime kRigStartTime{2026, 12, 31, 10, 15, 30, 4};

class SimRig {
 public:
  explicit SimRig(BusConditions conditions = {}, TreeOps* tree = nullptr, EngineUi* ui = nullptr,
                  LocalTime start = kRigStartTime);

  // Presses the COM button (the port opens and the search starts at the next tick).
  OpenResult Open();
  // One Z90 already found, for what follows a search without running one: a new `Z90` device
  // at `address` (kept in `device`) on the bus, the port open, the search over and the session
  // knowing a Z90 at that address. The first reading is left to the caller.
  template <typename Z90>
  OpenResult AddFoundZ90(uint8_t address, Z90*& device) {
    device = &static_cast<Z90&>(bus.Add(std::make_unique<Z90>(address)));
    return OpenWithZ90Found(address);
  }
  void RunForMs(int64_t ms) { scheduler.RunFor(ms * 1000); }
  bool RunUntil(const std::function<bool()>& done, int64_t limitMs) {
    return scheduler.RunUntil(done, limitMs * 1000);
  }
  // Frames the PC sent, each in wire order with its checksum, oldest first.
  std::vector<std::vector<uint8_t>> PcFrames() const;

  VirtualScheduler scheduler;
  VirtualBus bus;
  SimulatedPort port;
  Session session;
  VirtualClock clock;
  RecordingUi recordingUi;
  TreeOps nullTree;

 private:
  OpenResult OpenWithZ90Found(uint8_t address);

  Engine* engine_ = nullptr;

 public:
  VirtualTickSource ticks;
  EventLog eventLog;  // outlives the engine: event jobs point into it
  Engine engine;
};

}  // namespace tvm::sim
