/*
 * Wires the engine to the simulated port, clock and tick source, can put the session in the state
 * that follows a search, and rebuilds the PC's frames from the bytes on the virtual bus.
 */
#include "testing/sim_rig.h"

namespace tvm::sim {

SimRig::SimRig(BusConditions conditions, TreeOps* tree, EngineUi* ui, LocalTime start)
    : bus(scheduler, conditions),
      port(bus),
      clock(scheduler, start),
      ticks(scheduler, [this] { engine_->Tick(); }),
      engine(session, EngineDeps{port, ticks, clock, ui ? *ui : recordingUi,
                                 tree ? *tree : nullTree, TransmitMode::kInline}) {
  // ticks is constructed before engine, which takes it as a dependency, so the tick callback
  // reaches the engine through this pointer. It has to be set before Arm.
  engine_ = &engine;
  RegisterEventSteps(engine, eventLog);
  ticks.Arm(10);  // the tick timer as the main window creates it
}

OpenResult SimRig::Open() { return engine.PressComButton("sim"); }

OpenResult SimRig::OpenWithZ90Found(uint8_t address) {
  const OpenResult result = Open();
  session.linkFlags.Clear(LF_SEARCH);
  session.devices[address].type = kTypeZ90;
  return result;
}

std::vector<std::vector<uint8_t>> SimRig::PcFrames() const {
  std::vector<std::vector<uint8_t>> frames;
  for (const WireByte& b : bus.wire()) {
    if (!b.fromPc) continue;
    // A marked byte starts a new frame. The empty test gives unmarked bytes at the very beginning
    // a frame too, since back() needs one.
    if (b.marked || frames.empty()) frames.emplace_back();
    frames.back().push_back(b.value);
  }
  return frames;
}

}  // namespace tvm::sim
