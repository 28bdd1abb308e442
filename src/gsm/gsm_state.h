// What the GSM module's editors share: the state of the module the dialogs work on, the reads
// that are still on their way, and the small job helpers every editor queues its transfers with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/steps.h"
#include "gsm/gsm_numbers.h"
#include "gsm/gsm_task.h"
#include "gsm/sms_text.h"
#include "link/bus_vocabulary.h"

namespace tvm {
class Engine;
}  // namespace tvm

namespace tvm::gsm {

// Reads of one completion step that are still on their way. A chain that starts anew while
// one of its reads is queued leaves that read stale: its step is then passed over, so that a
// chain never runs twice.
class PendingReads {
 public:
  void Queued() { ++live_; }
  void Restart() {
    stale_ += live_;
    live_ = 0;
  }
  // The step has arrived: false when it belongs to a chain given up.
  bool Take() {
    if (stale_ > 0) {
      --stale_;
      return false;
    }
    if (live_ > 0) --live_;
    return true;
  }
  bool Waiting() const { return live_ > 0; }

 private:
  int live_ = 0;
  int stale_ = 0;
};

// What the dialogs of the task list share: the images, the editing rows, the text cache, the
// current task and pair slot.
struct GsmState {
  uint8_t address = 0;  // the current address: the module the dialogs work on
  TaskImage taskImage{};
  LabelImage labelImage{};
  TaskEditRows rows{};
  SmsTextCache cache;
  int currentTask = 0;  // kTaskCount once the task list's walk is over: no task
  int currentPair = 0;
  // The row of the current task; null when there is none.
  TaskEditRow* CurrentRow() {
    return currentTask >= 0 && currentTask < kTaskCount ? &rows[static_cast<size_t>(currentTask)]
                                                        : nullptr;
  }
  // The main controller's `GsmTaskBinding`, read by the task list's chain.
  BindingImage controllerBindings{};
  BindingWorkTable bindings{};
  // What text writes send: a copy per slot, so that marking the cache unread (a new task list,
  // a HEX load) can never change a record still waiting in the queue.
  std::array<SmsTextRecord, kTextCount> textOut{};
};

// One item of a list box.
struct ListItem {
  int index = 0;     // the item data: the phone entry, the text slot, the event or the source
  std::string text;  // UTF-8
};

// Queues a transfer of [start, end) at `address`; false when the queue refused it.
bool QueueTransfer(Engine& engine, Cmd cmd, Step step, uint8_t address, int32_t start, int32_t end,
                   uint8_t* buffer);
// Whether a device answers at `address` (never at 0, the PC's own).
bool DeviceOnline(Engine& engine, uint8_t address);
// The value of a numbers-only field; 0 when empty, large values kept large.
int FieldValue(std::string_view text);

}  // namespace tvm::gsm
