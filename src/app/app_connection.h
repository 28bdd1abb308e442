// Everything the main window works with for one run of the program: the session, the engine,
// the device tree model, the event log and the ports a number of the port selector can open
// (serial devices found on this machine, paths given with --port, the demo bus, and a site
// backup opened as a bus).
#pragma once

#include <memory>
#include <string>

#include "app/offline_copy.h"
#include "automation/reactions.h"
#include "tree/device_tree.h"
#include "config/controller_params.h"
#include "config/memory_image_flow.h"
#include "config/sensor_params.h"
#include "console/console_params.h"
#include "engine/engine.h"
#include "engine/event_log.h"
#include "base/system_time.h"
#include "gsm/gsm_module.h"
#include "keys/access_keys.h"
#include "link/port_catalog.h"
#include "link/port_switch.h"
#include "link/posix_serial_port.h"
#include "sim/realtime_sim_port.h"

namespace tvm {

// For tests: a bus in virtual time in place of the machine's ports and clock.
struct FixedBus {
  SerialPort* port = nullptr;
  Clock* clock = nullptr;
};

class AppConnection {
 public:
  // With `offline`, its devices form a bus of their own in real time, offered as the port
  // "копия объекта «DIR»".
  AppConnection(TickSource& ticks, EngineUi& ui, const PortScanOptions& ports, FixedBus fixed = {},
                std::unique_ptr<OfflineCopy> offline = nullptr);
  ~AppConnection();
  AppConnection(const AppConnection&) = delete;
  AppConnection& operator=(const AppConnection&) = delete;

  Session& session() { return session_; }
  Engine& engine() { return engine_; }
  DeviceTreeModel& tree() { return tree_; }
  EventLog& events() { return events_; }
  const PortCatalog& ports() const { return catalog_; }
  // The long-lived state of the configuration dialogs (their jobs point into it).
  SensorParams& sensorParams() { return sensorParams_; }
  ControllerParams& controllerParams() { return controllerParams_; }
  ConsoleParams& consoleParams() { return consoleParams_; }
  MemoryImageFlow& z90Images() { return z90Images_; }
  MemoryImageFlow& gsmImages() { return gsmImages_; }
  // The reaction program of the Z90 being edited (steps kReactionIndexRead and
  // kReactionProgramRead).
  Reactions& reactions() { return reactions_; }
  gsm::GsmModule& gsm() { return gsm_; }
  AccessKeys& keys() { return keys_; }

  // The COM button with the port number `number` selected (1..49): opens the device that
  // number stands for and starts the search, or closes the port. The reason when opening failed.
  OpenResult PressCom(int number);
  // Another number was picked in the port selector: an open port closes at once, without the
  // restore write.
  void PickPortNumber(int number);
  bool PortOpen() const { return session_.linkFlags.Test(LF_PORT_OPEN); }

  // The site backup opened as a bus, or nullptr; its devices (not while the port is open).
  const OfflineCopy* offline() const { return offline_.get(); }
  sim::VirtualBus& offlineBus() { return offlinePort_.bus(); }
  // The end of the session on it: the port closes at once and every device that changed is
  // written back into the backup's folder, dated by the engine's clock.
  OfflineCopy::WriteBack FinishOffline();

 private:
  Session session_;
  DeviceTreeModel tree_{session_};
  PosixSerialPort serial_;
  sim::RealTimeSimPort demo_;
  sim::RealTimeSimPort offlinePort_;
  std::unique_ptr<OfflineCopy> offline_;
  PortSwitch port_;
  SystemClock clock_;
  FixedBus fixed_;
  EventLog events_;
  Engine engine_;
  SensorParams sensorParams_{engine_};
  ControllerParams controllerParams_{engine_};
  ConsoleParams consoleParams_{engine_};
  MemoryImageFlow z90Images_{engine_, ImageDevice::kZ90};
  MemoryImageFlow gsmImages_{engine_, ImageDevice::kGsm};
  Reactions reactions_{engine_};
  gsm::GsmModule gsm_{engine_};
  AccessKeys keys_{engine_, events_};
  PortCatalog catalog_;
};

}  // namespace tvm
