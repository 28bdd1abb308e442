/*
 * Helpers that queue engine transfers, check a device's presence and parse digits typed into a
 * field.
 */
#include "gsm/gsm_state.h"

#include <algorithm>

#include "engine/engine.h"

namespace tvm::gsm {

bool QueueTransfer(Engine& engine, Cmd cmd, Step step, uint8_t address, int32_t start, int32_t end,
                   uint8_t* buffer) {
  return engine.EnqueueTransfer(cmd, step, address, start, end, buffer).has_value();
}

bool DeviceOnline(Engine& engine, uint8_t address) {
  return address != 0 && engine.session().devices[address].presence != 0;
}

int FieldValue(std::string_view text) {
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Capping at every digit prevents overflow: at most 100000 * 10 + 9 is computed, however long
    // the input.
    v = std::min(v * 10 + (c - '0'), 100000);
  }
  return v;
}

}  // namespace tvm::gsm
