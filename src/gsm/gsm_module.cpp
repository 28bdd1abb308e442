#include "gsm/gsm_module.h"

#include "engine/engine.h"
#include "engine/steps.h"
#include "gsm/task_binding.h"

namespace tvm::gsm {

namespace {
constexpr Step kGsmSteps[] = {
    Step::kGsmImageRead,    Step::kGsmLabelsRead,    Step::kGsmFirstTextRead,
    Step::kWhiteListRead,   Step::kGsmPairTextRead,  Step::kGsmTextSlotRead,
    Step::kModemStatusRead, Step::kBindingTasksRead, Step::kBindingTextRead};
}  // namespace

GsmModule::GsmModule(Engine& engine)
    : engine_(engine), bindings_(std::make_unique<BindingEditor>(engine, state_)) {
  auto on = [&](Step step, auto action) {
    engine_.RegisterStep(step, [action](Engine&, const Job&, uint8_t address) {
      action(address);
      return StepResult::kContinue;
    });
  };
  on(Step::kGsmImageRead, [this](uint8_t) { tasks_.ImageRead(); });
  on(Step::kGsmLabelsRead, [this](uint8_t) { tasks_.LabelsRead(); });
  on(Step::kGsmFirstTextRead, [this](uint8_t) { tasks_.FirstTextRead(); });
  on(Step::kWhiteListRead, [this](uint8_t) { whiteList_.ListRead(); });
  on(Step::kGsmPairTextRead, [this](uint8_t) { pairs_.PairTextRead(); });
  on(Step::kGsmTextSlotRead, [this](uint8_t) { picker_.TextSlotRead(); });
  on(Step::kModemStatusRead, [this](uint8_t address) { callTest_.StatusRead(address); });
  on(Step::kBindingTasksRead, [this](uint8_t) { bindings_->TasksRead(); });
  on(Step::kBindingTextRead, [this](uint8_t) { bindings_->TextRead(); });
}

GsmModule::~GsmModule() {
  for (Step step : kGsmSteps) engine_.RegisterStep(step, nullptr);
}

}  // namespace tvm::gsm
