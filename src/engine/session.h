// All state of one connection to the bus, owned by one object so that a test can make a fresh
// one and no two sessions share anything.
#pragma once

#include <array>
#include <cstdint>

#include "engine/device_table.h"
#include "engine/job_queue.h"
#include "engine/memory_images.h"
#include "link/frame.h"
#include "link/link_flags.h"
#include "link/rx_ring.h"
#include "link/tx_ring.h"

namespace tvm {

struct Selection {
  uint8_t address = 0;  // the current address of every dialog
};

struct Session {
  LinkFlags linkFlags;
  TxRing txRing;
  TxFrameBuffer txFrame{};
  int replyTimeout = 100;  // ReplyTimeout of the last frame sent
  RxRing rxRing;
  JobQueue jobs;
  DeviceTable devices;

  // Discovery and polling.
  uint8_t searchCursor = 0;
  uint8_t pollCursor = 0;
  int pendingDeviceLoads = 0;
  uint8_t mainControllerAddress = 0;
  uint8_t gsmModuleAddress = 0;
  uint8_t gsmRestoreFlags = 0;
  bool taskBindingSupported = false;
  // The GSM module whose ModemStatus the polling also reads while a call test window is open;
  // 0 when none is.
  uint8_t modemStatusWatch = 0;

  MemoryImages images;
  // The memory image transfer (save or load) whose jobs use the ImageBuffer now; null when none.
  const void* imageBufferUser = nullptr;
  Selection selection;

  // Main window state the engine's rules depend on.
  bool treeEnabled = false;
  int64_t portOpenedAtMs = 0;
};

}  // namespace tvm
