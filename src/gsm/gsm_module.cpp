/*
 * Connects the engine's completion steps to the dialog models, so that a finished read fills the
 * model that asked for it. The constructor registers a handler for each step and the destructor
 * removes them all.
 */
#include "gsm/gsm_module.h"

#include "engine/engine.h"
#include "engine/steps.h"
#include "gsm/task_binding.h"

namespace tvm::gsm {

namespace {
// Must list the same steps as the constructor registers: a handler left behind would call into a
// destroyed module.
constexpr Step kGsmSteps[] = {
    GsmStep::kGsmImageRead,  GsmStep::kGsmLabelsRead,    GsmStep::kGsmFirstTextRead,
    GsmStep::kWhiteListRead, GsmStep::kGsmPairTextRead,  GsmStep::kGsmTextSlotRead,
    Step::kModemStatusRead,  GsmStep::kBindingTasksRead, GsmStep::kBindingTextRead};
}  // namespace

GsmModule::GsmModule(Engine& engine)
    : engine_(engine), bindings_(std::make_unique<BindingEditor>(engine, state_)) {
  auto on = [&](Step step, auto action) {
    // The action is captured by copy because the parameter is gone once registration returns,
    // while the handler runs later. Only the modem status action uses the address, to ignore other
    // modules.
    engine_.RegisterStep(step, [action](Engine&, const Job&, uint8_t address) {
      action(address);
      return StepResult::kContinue;
    });
  };
  on(GsmStep::kGsmImageRead, [this](uint8_t) { tasks_.ImageRead(); });
  on(GsmStep::kGsmLabelsRead, [this](uint8_t) { tasks_.LabelsRead(); });
  on(GsmStep::kGsmFirstTextRead, [this](uint8_t) { tasks_.FirstTextRead(); });
  on(GsmStep::kWhiteListRead, [this](uint8_t) { whiteList_.ListRead(); });
  on(GsmStep::kGsmPairTextRead, [this](uint8_t) { pairs_.PairTextRead(); });
  on(GsmStep::kGsmTextSlotRead, [this](uint8_t) { picker_.TextSlotRead(); });
  on(Step::kModemStatusRead, [this](uint8_t address) { callTest_.StatusRead(address); });
  on(GsmStep::kBindingTasksRead, [this](uint8_t) { bindings_->TasksRead(); });
  on(GsmStep::kBindingTextRead, [this](uint8_t) { bindings_->TextRead(); });
}

GsmModule::~GsmModule() {
  for (Step step : kGsmSteps) engine_.RegisterStep(step, nullptr);
}

}  // namespace tvm::gsm
