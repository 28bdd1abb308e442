/*
 * Converts a slot between its five stored bytes and an editing record, and formats the label. No
 * byte names the form: it is read off 0xFF markers, so decoding asks FormOfIntervalSlot first, and
 * encoding must produce bytes that are classified the same way.
 */
#include "automation/interval_timers.h"

#include <algorithm>

#include "automation/timers.h"

namespace tvm {

namespace {

constexpr char kNoBreakSpace[] = "\u00A0";

uint8_t Low(int value) { return static_cast<uint8_t>(value & 0xFF); }

}  // namespace

IntervalForm FormOfIntervalSlot(std::span<const uint8_t, kIntervalSlotSize> slot) {
  if (slot[1] == 0xFF && slot[2] == 0xFF) return IntervalForm::kFree;
  return slot[0] == 0xFF ? IntervalForm::kSimple : IntervalForm::kExtra;
}

IntervalTimerRecord DecodeIntervalSlot(std::span<const uint8_t, kIntervalSlotSize> slot) {
  IntervalTimerRecord r;
  switch (FormOfIntervalSlot(slot)) {
    case IntervalForm::kFree:
      break;
    case IntervalForm::kSimple:
      // Bytes 3 and 4 are not read in this form, so count and day mask stay -1 and encode as 0xFF.
      r.interval = slot[1] | slot[2] << 8;
      break;
    case IntervalForm::kExtra:
      r.minute = slot[0] & 0x3F;
      // The hour is split: 13:45 has 0x6D in byte 0 (45 plus the hour's low two bits) and 13 >> 2
      // = 3 in byte 1.
      r.hour = (slot[1] & 7) << 2 | slot[0] >> 6;
      r.interval = slot[2] * 60 + (slot[1] >> 3) * 2;
      r.count = slot[3];
      r.dayMask = slot[4];
      break;
  }
  return r;
}

void EncodeIntervalRecord(const IntervalTimerRecord& r,
                          std::span<uint8_t, kIntervalSlotSize> slot) {
  if (!r.HoldsTimer()) {
    std::fill(slot.begin(), slot.end(), 0xFF);
    return;
  }
  if (!r.HasExtra()) {
    slot[0] = 0xFF;
    slot[1] = Low(r.interval);
    slot[2] = Low(r.interval >> 8);
  } else {
    const int interval = std::clamp(r.interval, 0, kMaxExtraInterval);
    slot[0] = Low(r.minute | r.hour << 6);
    // Odd seconds round down: 3661 leaves 1 * 4 & 0xF8 = 0 and is stored as 3660.
    slot[1] = Low(((interval % 60) * 4 & 0xF8) | r.hour >> 2);
    slot[2] = Low(interval / 60);
  }
  slot[3] = Low(r.count);
  slot[4] = Low(r.dayMask);
}

std::string GroupedNumber(int value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out = value < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // 36000 is parted at index 2, where three digits remain.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += kNoBreakSpace;
    out += digits[i];
  }
  return out;
}

std::string IntervalTimerLabel(int index, const IntervalTimerRecord& r) {
  std::string label = "Таймер" + std::to_string(index + 1);
  if (!r.HoldsTimer()) return label;
  if (!r.HasExtra()) return label + " (каждые " + GroupedNumber(r.interval) + " сек.)";
  return label + " (маска дней, время " + TimeText(r.hour, r.minute) + ",интервал " +
         GroupedNumber(r.interval) + " сек.)";
}

}  // namespace tvm
