/*
 * Turns one device's reply counts over the last minute into a tooltip text, or into an empty
 * string when the loss is not worth a mark.
 */
#include "tree/health_tip.h"

namespace tvm {

std::string DeviceHealthTip(const LineHealth& health, uint8_t address, int64_t nowUs) {
  const HealthCounts c = health.Device(address, HealthSpan::kLastMinute, nowUs).counts;
  // Loss equal to the mark still gives no tip.
  if (c.expectedBytes == 0 || c.LossPercent() <= kTreeMarkPercent) return {};
  return "Плохая связь: за последнюю минуту потеряно " + HealthNumber(c.LossPercent()) +
         " % байтов ответа (кадров " + std::to_string(c.frames) + ", без ответа " +
         std::to_string(c.missing) + ", искажено " + std::to_string(c.damaged) + ")";
}

}  // namespace tvm
