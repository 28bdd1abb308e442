/*
 * Ties one engine to the bus that a port number stands for. The constructor fills the demo and
 * offline buses and scans for ports. A press of the COM button, with the port closed, first points
 * the port switch at the chosen device and then passes to the engine, which works through that
 * switch. An offline session ends by closing the port and only then writing the copy back.
 */
#include "app/app_connection.h"

#include "sim/scene.h"

namespace tvm {

AppConnection::AppConnection(TickSource& ticks, EngineUi& ui, const PortScanOptions& ports,
                             FixedBus fixed, std::unique_ptr<OfflineCopy> offline)
    : offline_(std::move(offline)),
      fixed_(fixed),
      engine_(session_, EngineDeps{port_, ticks, fixed.clock ? *fixed.clock : clock_, ui, tree_,
                                   fixed.port ? TransmitMode::kInline : TransmitMode::kThread}) {
  RegisterEventSteps(engine_, events_);
  PortScanOptions scan = ports;
  if (offline_) {
    offline_->Populate(offlinePort_.bus());
    scan.offline = offline_->PortText();
  }
  catalog_.Scan(scan);
  if (ports.withDemo) {
    const sim::SceneResult scene = sim::ParseScene(sim::DemoSceneText());
    if (scene) sim::PopulateBus(*scene.scene, demo_.bus());
  }
}

AppConnection::~AppConnection() { engine_.ClosePortNow(); }

OpenResult AppConnection::PressCom(int number) {
  const PortEntry* entry = catalog_.ForNumber(number);
  // The switch turns only while the port is closed. An open port skips this block, so entry may be
  // null below and the engine then gets an empty device name.
  if (!PortOpen()) {
    if (fixed_.port != nullptr) {
      port_.Select(fixed_.port);
      return engine_.PressComButton("sim");
    }
    if (entry == nullptr) {
      OpenResult failed{false, "номер " + std::to_string(number) + " не связан ни с одним портом"};
      engine_.ui().OnPortOpenFailed(failed.reason);
      return failed;
    }
    if (entry->device == PortCatalog::kDemoDevice)
      port_.Select(&demo_);
    else if (entry->device == PortCatalog::kOfflineDevice)
      port_.Select(&offlinePort_);
    else
      port_.Select(&serial_);
  }
  return engine_.PressComButton(entry ? entry->device : std::string());
}

OfflineCopy::WriteBack AppConnection::FinishOffline() {
  if (!offline_) return {};
  engine_.ClosePortNow();
  offlinePort_.Close();  // its pump no longer touches the devices
  return offline_->Finish(engine_.clock().LocalNow());
}

void AppConnection::PickPortNumber(int /*number*/) {
  if (PortOpen()) engine_.ClosePortForNewNumber();
}

}  // namespace tvm
