// Passes the engine's tree operations on to a model made after the engine (the model needs the
// session the engine's bus owns).
#pragma once

#include "engine/engine_ui.h"

namespace tvm::cli {

// Takes the engine's tree calls from the moment it is built and hands each one, arguments
// unchanged, to the TreeOps given to SetTarget. While the target is null a call does nothing and
// is not queued, so whatever the engine reports before SetTarget is lost, not replayed later.
class TreeRelay final : public TreeOps {
 public:
  // The pointer is borrowed and never deleted here: the target must outlive the calls, or be
  // replaced with null before it goes.
  void SetTarget(TreeOps* target) { target_ = target; }

  void SetDeviceStateBits(uint8_t a, uint32_t bits, uint32_t mask) override {
    if (target_) target_->SetDeviceStateBits(a, bits, mask);
  }
  void RefreshSensorIcons(uint8_t a) override {
    if (target_) target_->RefreshSensorIcons(a);
  }
  void RefreshGroupIcons(uint8_t a) override {
    if (target_) target_->RefreshGroupIcons(a);
  }
  void ReaddressDeviceItem(uint8_t from, uint8_t to) override {
    if (target_) target_->ReaddressDeviceItem(from, to);
  }
  void DeleteAllItems() override {
    if (target_) target_->DeleteAllItems();
  }
  void InsertDeviceRoot(uint8_t a, uint8_t type) override {
    if (target_) target_->InsertDeviceRoot(a, type);
  }
  void BuildZ90SensorItems(uint8_t a, const uint8_t* types) override {
    if (target_) target_->BuildZ90SensorItems(a, types);
  }
  void BuildZoneSubtree(uint8_t a, uint8_t type, const uint8_t* groupTypes,
                        const uint8_t* sensorGroups, const uint8_t* sensorTypes) override {
    if (target_) target_->BuildZoneSubtree(a, type, groupTypes, sensorGroups, sensorTypes);
  }

 private:
  TreeOps* target_ = nullptr;
};

}  // namespace tvm::cli
