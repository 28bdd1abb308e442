// The check boxes of a parameter model that stand for one flag each, as a table of the control
// number and the model's member; the model's SetChecked and IsChecked look them up here first.
#pragma once

#include <span>

namespace tvm {

template <typename Model>
struct CheckBox {
  int control;
  bool Model::*flag;
};

// The flag of `control` in `model`, or null when the table does not hold it.
template <typename Model>
bool* FindCheckFlag(Model& model, std::span<const CheckBox<Model>> table, int control) {
  for (const CheckBox<Model>& box : table)
    if (box.control == control) return &(model.*box.flag);
  return nullptr;
}

template <typename Model>
const bool* FindCheckFlag(const Model& model, std::span<const CheckBox<Model>> table, int control) {
  for (const CheckBox<Model>& box : table)
    if (box.control == control) return &(model.*box.flag);
  return nullptr;
}

}  // namespace tvm
