/*
 * Keeps the editing state of a controller's interval timers and of the controls that show the
 * selected one. Poll copies the slots out of the parameter image once their bytes have arrived;
 * until then the setters and the write do nothing. A setter changes a control value and calls
 * Rebuild, which stores the controls in the selected record and reads them back through Show. Ok
 * encodes the edited slots into the image and queues the write. slots_ and labels_ run in
 * parallel, and selected_ indexes both.
 */
#include "automation/interval_editor.h"

#include <algorithm>

#include "automation/timer_editor.h"
#include "engine/engine.h"

namespace tvm {

using namespace interval_ui;

namespace {

// The number formed by the digits of a text, all other characters dropped; saturates.
int DigitsOf(std::string_view text) {
  int n = 0;
  // The cap applies at every digit, so n * 10 + 9 stays near ten million and cannot overflow an
  // int. "3 600" gives 3600; a text without digits gives 0, which Rebuild raises to 1 for an
  // interval.
  for (char c : text)
    if (c >= '0' && c <= '9') n = std::min(n * 10 + (c - '0'), 1000000);
  return n;
}

}  // namespace

IntervalEditor::IntervalEditor(Engine& engine) : engine_(engine) {}

UpDownRange IntervalEditor::intervalRange() const { return {kMinInterval, MaxIntervalOf(extra_)}; }

void IntervalEditor::Open(uint8_t address) {
  address_ = address;
  const LocalTime now = engine_.clock().LocalNow();
  // Proposed as the first event's time until a record with extra parameters supplies its own.
  time_ = {now.hour, now.minute};
  labels_.clear();
  slots_.clear();
  selected_ = -1;
  records_ = {};
  edited_ = {};
  intervalEnabled_ = formEnabled_ = false;
  extra_ = false;
  loaded_ = false;
  Poll();
}

bool IntervalEditor::Poll() {
  if (loaded_ || !ParamImageReady(engine_, address_, kIntervalTableAt, kIntervalTableEnd))
    return false;
  Load();
  return true;
}

void IntervalEditor::Load() {
  loaded_ = true;
  const auto& image = engine_.session().images.paramImage;
  for (int slot = 0; slot < kIntervalTimerCount; ++slot) {
    const auto* bytes = image.data() + kIntervalTableAt + kIntervalSlotSize * slot;
    // Ok puts this copy back for an unedited slot, so whatever decoding drops survives.
    std::copy(bytes, bytes + kIntervalSlotSize, read_[slot].begin());
    records_[slot] = DecodeIntervalSlot(read_[slot]);
    // Show selects what it lists, so with two timers the second ends up selected.
    if (records_[slot].HoldsTimer()) Show(slot);
  }
}

void IntervalEditor::SetFormEnabled(bool on) { formEnabled_ = on; }

void IntervalEditor::LoadControls(int slot) {
  const IntervalTimerRecord& r = records_[slot];
  extra_ = r.HasExtra();
  interval_ = std::clamp(r.interval, kMinInterval, MaxIntervalOf(extra_));
  SetFormEnabled(extra_);
  // Count, time and weekdays keep their values, so switching extra parameters on starts from the
  // last ones held.
  if (!extra_) return;
  count_ = std::clamp(r.count, 0, kMaxIntervalCount);
  // The stored bits can decode to a time as high as 31:63; time_ then keeps its previous value.
  if (r.hour < 24 && r.minute < 60) time_ = {r.hour, r.minute};
  for (int d = 0; d < kWeekdays; ++d) weekdays_[d] = (r.dayMask >> d & 1) != 0;
}

void IntervalEditor::Show(int slot) {
  LoadControls(slot);
  intervalEnabled_ = true;
  const auto at = std::lower_bound(slots_.begin(), slots_.end(), slot);
  // Taken before the insertion, which invalidates the iterator. As slots_ is ascending without
  // duplicates, the index is either the existing entry or its place.
  const auto index = at - slots_.begin();
  if (at == slots_.end() || *at != slot) {
    slots_.insert(at, slot);
    labels_.insert(labels_.begin() + index, std::string());
  }
  labels_[index] = IntervalTimerLabel(slot, records_[slot]);
  selected_ = static_cast<int>(index);
}

void IntervalEditor::Rebuild() {
  if (selected_ < 0 || selected_ >= static_cast<int>(slots_.size())) return;
  const int slot = slots_[selected_];
  IntervalTimerRecord& r = records_[slot];
  // The form may just have changed: 36000 seconds becomes 15358 when extra parameters are switched
  // on.
  interval_ = std::clamp(interval_, kMinInterval, MaxIntervalOf(extra_));
  r.interval = interval_;
  if (extra_) {
    uint8_t mask = 0;
    for (int d = 0; d < kWeekdays; ++d)
      if (weekdays_[d]) mask = static_cast<uint8_t>(mask | 1 << d);
    r.dayMask = mask;
    r.minute = time_.minute;
    r.hour = time_.hour;
    r.count = count_;
  } else {
    // The minute alone marks the form; hour, count and day mask stay in the record.
    r.minute = -1;
  }
  edited_[slot] = true;
  Show(slot);
}

void IntervalEditor::Add() {
  // The size check guarantees a free slot below kIntervalTimerCount, so the search ends within
  // records_.
  if (!loaded_ || slots_.size() >= static_cast<size_t>(kIntervalTimerCount)) return;
  int slot = 0;
  while (std::find(slots_.begin(), slots_.end(), slot) != slots_.end()) ++slot;
  records_[slot] = IntervalTimerRecord{};
  Show(slot);
}

void IntervalEditor::DeleteAll() {
  if (!loaded_) return;
  // Must run before slots_ is cleared, since only listed slots are marked; a slot never listed
  // still goes back as read.
  for (int slot : slots_) edited_[slot] = true;
  slots_.clear();
  labels_.clear();
  selected_ = -1;
  intervalEnabled_ = false;
  SetFormEnabled(false);
  for (IntervalTimerRecord& r : records_) r.interval = -1;
}

void IntervalEditor::Select(int index) {
  if (index < 0 || index >= static_cast<int>(slots_.size())) return;
  selected_ = index;
  LoadControls(slots_[index]);
}

void IntervalEditor::SetIntervalText(std::string_view text) { SetInterval(DigitsOf(text)); }

void IntervalEditor::SetInterval(int seconds) {
  if (!loaded_) return;
  interval_ = seconds;
  Rebuild();
}

void IntervalEditor::SetExtra(bool on) {
  if (!loaded_) return;
  extra_ = on;
  Rebuild();
}

void IntervalEditor::SetWeekday(int day, bool on) {
  if (!loaded_ || day < 0 || day >= kWeekdays) return;
  weekdays_[day] = on;
  Rebuild();
}

void IntervalEditor::SetTime(const TimeOfDay& t) {
  if (!loaded_) return;
  if (t.hour < 24 && t.minute < 60) time_ = t;
  Rebuild();
}

void IntervalEditor::SetCountText(std::string_view text) { SetCount(DigitsOf(text)); }

void IntervalEditor::SetCount(int count) {
  if (!loaded_) return;
  count_ = std::clamp(count, 0, kMaxIntervalCount);
  Rebuild();
}

bool IntervalEditor::Ok() {
  Session& s = engine_.session();
  if (!loaded_ || s.devices[address_].presence == 0) return false;
  auto& image = s.images.paramImage;
  for (int slot = 0; slot < kIntervalTimerCount; ++slot) {
    const std::span<uint8_t, kIntervalSlotSize> bytes(
        image.data() + kIntervalTableAt + kIntervalSlotSize * slot, kIntervalSlotSize);
    if (!edited_[slot]) {
      std::copy(read_[slot].begin(), read_[slot].end(), bytes.begin());
      continue;
    }
    // A slot no longer listed (after "Удалить все") is free.
    const bool listed = std::find(slots_.begin(), slots_.end(), slot) != slots_.end();
    EncodeIntervalRecord(listed ? records_[slot] : IntervalTimerRecord{}, bytes);
  }
  return engine_
      .EnqueueTransfer(Cmd::kWriteParam, Step::kWriteDone, address_, kIntervalTableAt,
                       kIntervalTableEnd, image.data() + kIntervalTableAt)
      .has_value();
}

bool IntervalEditor::IsEnabled(int control) const {
  switch (control) {
    case kTimerCombo:
    case kAdd:
    case kDeleteAll:
    case kOk:
      return loaded_;
    case kIntervalEdit:
    case kInterval:
    case kExtraCheck:
      return intervalEnabled_;
    case kTimePicker:
    case kCountEdit:
    case kCount:
      return formEnabled_;
    default:
      break;
  }
  if (std::find(kWeekdayBoxes.begin(), kWeekdayBoxes.end(), control) != kWeekdayBoxes.end())
    return formEnabled_;
  return true;
}

}  // namespace tvm
