/*
 * Sets up the memory of a simulated console and appends name records to ExtMemory, with a 3-byte
 * end pointer in RegMemory marking where the next one goes.
 */
#include "sim/models/pu70_model.h"

#include <algorithm>

namespace tvm::sim {

Pu70Model::Pu70Model(uint8_t address) : SimModel(16, address) {
  SetClock(DeviceTime{});
  Put(Space::kReg, kSettingsAt, {0, 5});  // flags 0, five minutes
  SetPointer(Space::kReg, kGroupNamesEndAt, 0);
  Fill(Space::kExt, 0, static_cast<int>(memory(Space::kExt).size()), 0xFF);
}

uint32_t Pu70Model::GroupNamesEnd() const {
  return Pointer(Space::kReg, kGroupNamesEndAt) & 0xFFFFFF;
}

void Pu70Model::AddGroupName(uint8_t controller, uint8_t group, const std::string& name) {
  uint8_t record[kGroupNameRecordSize] = {controller, group};
  const size_t n = std::min<size_t>(name.size(), kNameSize);
  // The rest of the zero-initialised record stays 0, so "AB" is stored with 18 zero bytes.
  std::copy_n(name.begin(), n, record + 2);
  const uint32_t end = GroupNamesEnd();
  Write(Space::kExt, end, record, kGroupNameRecordSize);
  SetPointer(Space::kReg, kGroupNamesEndAt, end + kGroupNameRecordSize);
}

}  // namespace tvm::sim
