// For the tests of the application and its windows: the application's connection, every
// subsystem over one engine, on virtual time, with no serial device to be found.
#pragma once

#include "app/app_connection.h"
#include "sim/virtual_scheduler.h"

namespace tvm {

struct AppRig {
  static PortScanOptions NoPorts() {
    PortScanOptions ports;
    ports.devRoot = ports.sysRoot = "/nonexistent";
    return ports;
  }

  sim::VirtualScheduler scheduler;
  sim::VirtualTickSource ticks{scheduler, [this] { app.engine().Tick(); }};
  EngineUi engineUi;
  PortScanOptions ports = NoPorts();
  AppConnection app{ticks, engineUi, ports};
};

}  // namespace tvm
