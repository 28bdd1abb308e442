// The GSM module's dialogs without their windows, for the connection: the task list, the task
// editor, the phone and text choice, the white list, the call test and the binding of a
// controller's events to tasks, over one GsmState, with the completion steps that fill them.
//
// `GsmModule` lives as long as the connection: every buffer its jobs point into is a member, so
// that a dialog closing while its reads are queued leaves nothing dangling. A window attaches
// itself as the listener of its part and detaches when it closes; steps that arrive later
// update the data only.
#pragma once

#include <memory>

#include "gsm/call_test_model.h"
#include "gsm/gsm_state.h"
#include "gsm/pair_editor.h"
#include "gsm/phone_text_picker.h"
#include "gsm/task_list.h"
#include "gsm/text_editor.h"
#include "gsm/white_list_editor.h"

namespace tvm::gsm {

class BindingEditor;

class GsmModule {
 public:
  // Registers the steps; the destructor removes them (before the engine goes).
  explicit GsmModule(Engine& engine);
  ~GsmModule();
  GsmModule(const GsmModule&) = delete;
  GsmModule& operator=(const GsmModule&) = delete;

  GsmState& state() { return state_; }
  TaskList& tasks() { return tasks_; }
  PairEditor& pairs() { return pairs_; }
  PhoneTextPicker& picker() { return picker_; }
  WhiteListEditor& whiteList() { return whiteList_; }
  CallTest& callTest() { return callTest_; }
  BindingEditor& bindings() { return *bindings_; }

 private:
  Engine& engine_;
  GsmState state_;
  TaskList tasks_{engine_, state_};
  PairEditor pairs_{engine_, state_};
  PhoneTextPicker picker_{engine_, state_};
  WhiteListEditor whiteList_{engine_, state_};
  CallTest callTest_{engine_, state_};
  std::unique_ptr<BindingEditor> bindings_;
};

}  // namespace tvm::gsm
