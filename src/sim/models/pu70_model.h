// The PU70 remote console (type 16): its clock, two setting bytes and the table of group names
// that it shows for the zone controllers.
#pragma once

#include <cstdint>
#include <string>

#include "sim/models/sim_model.h"

namespace tvm::sim {

class Pu70Model : public SimModel {
 public:
  static constexpr uint32_t kSettingsAt = 8;        // RegMemory: flags, minutes
  static constexpr uint32_t kGroupNamesEndAt = 14;  // RegMemory, 3 bytes
  static constexpr int kGroupNameRecordSize = 22;
  static constexpr int kNameSize = 20;

  explicit Pu70Model(uint8_t address);

  uint32_t GroupNamesEnd() const;
  // Appends a record (controller address, group, name in Windows-1251, at most 20 bytes).
  void AddGroupName(uint8_t controller, uint8_t group, const std::string& name);
};

}  // namespace tvm::sim
