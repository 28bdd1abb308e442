// The completion steps of the gsm module's jobs.
#pragma once

#include <cstdint>

#include "engine/steps.h"

namespace tvm {

// The gsm module's steps (the block from 96).
enum class GsmStep : uint8_t {
  kGsmImageRead = 96,  // the task dialog's GsmImage read
  kGsmLabelsRead,      // the task dialog's labels read
  kGsmFirstTextRead,   // a first SMS text of the task list read
  kWhiteListRead,      // the white list read
  kGsmPairTextRead,    // a pair text of the task editor read
  kGsmTextSlotRead,    // a text slot of the text and phone dialog read
  kBindingTasksRead,   // the task image of the binding dialog read
  kBindingTextRead,    // a first SMS text of the binding dialog read
};
template <>
inline constexpr bool kIsStepEnum<GsmStep> = true;

}  // namespace tvm
