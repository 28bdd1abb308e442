/*
 * Turns the type codes that devices report into the texts shown on tree items. Sensor and group
 * codes index the fixed name arrays through one bounds-checked helper, device types go through a
 * switch, and SensorLabel joins an item's number prefix to a name.
 */
#include "tree/tree_names.h"

#include "engine/device_table.h"

namespace tvm {

namespace {

// N is deduced from the table, so the bound follows its length: with the 22 Z90 names, code 21
// reads the last entry and code 22 gives kUnknownTypeName.
template <size_t N>
std::string_view NameOrUnknown(const std::array<std::string_view, N>& table, uint8_t code) {
  return code < N ? table[code] : kUnknownTypeName;
}

}  // namespace

std::string SensorLabel(uint8_t n, std::string_view name) {
  std::string out = ItemPrefix(n);
  out += ' ';
  out += name;
  return out;
}

std::string_view Z90SensorTypeName(uint8_t typeCode) {
  return NameOrUnknown(SensorTypeNames, typeCode);
}
std::string_view Z7100SensorTypeName(uint8_t typeCode) {
  return NameOrUnknown(Z7100SensorTypeNames, typeCode);
}
std::string_view Z7200SensorTypeName(uint8_t typeCode) {
  return NameOrUnknown(Z7200SensorTypeNames, typeCode);
}
std::string_view Z7100GroupTypeName(uint8_t groupTypeCode) {
  return NameOrUnknown(Z7100GroupTypeNames, groupTypeCode);
}
std::string_view Z7200GroupTypeName(uint8_t groupTypeCode) {
  return NameOrUnknown(Z7200GroupTypeNames, groupTypeCode);
}

std::string_view DeviceRootName(uint8_t deviceType) {
  switch (deviceType) {
    case kTypeZ90:
      return "Контроллер Z90";
    case kTypeGsm:
      return "GSM модуль ";
    case kTypePu70:
      return "Пульт PU70";
    case kTypeZ7100:
      return "Контроллер Z7100";
    case kTypeZ7200:
      return "Контроллер Z7200 ";
    default:
      return {};
  }
}

}  // namespace tvm
