#include "automation/interval_editor.h"

#include <algorithm>

#include "engine/engine.h"

namespace tvm {

using namespace interval_ui;

namespace {

// The number formed by the digits of a text, all other characters dropped; saturates.
int DigitsOf(std::string_view text) {
  int n = 0;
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
  time_ = {now.hour, now.minute};
  labels_.clear();
  selected_ = -1;
  records_ = {};
  intervalEnabled_ = formEnabled_ = false;
  extra_ = false;
  const auto& image = engine_.session().images.paramImage;
  int listed = 0;
  for (int slot = 0; slot < kIntervalTimerCount; ++slot) {
    const IntervalTimerRecord r = DecodeIntervalSlot(std::span<const uint8_t, kIntervalSlotSize>(
        image.data() + kIntervalTableAt + kIntervalSlotSize * slot, kIntervalSlotSize));
    if (!r.HoldsTimer()) continue;
    records_[listed] = r;
    Show(listed++);
  }
}

void IntervalEditor::SetFormEnabled(bool on) { formEnabled_ = on; }

void IntervalEditor::LoadControls(int index) {
  const IntervalTimerRecord& r = records_[index];
  extra_ = r.HasExtra();
  interval_ = std::clamp(r.interval, kMinInterval, MaxIntervalOf(extra_));
  SetFormEnabled(extra_);
  if (!extra_) return;
  count_ = std::clamp(r.count, 0, kMaxIntervalCount);
  if (r.hour < 24 && r.minute < 60) time_ = {r.hour, r.minute};
  for (int d = 0; d < kWeekdays; ++d) weekdays_[d] = (r.dayMask >> d & 1) != 0;
}

void IntervalEditor::Show(int index) {
  LoadControls(index);
  intervalEnabled_ = true;
  labels_.insert(labels_.begin() + index, IntervalTimerLabel(index, records_[index]));
  selected_ = index;
}

void IntervalEditor::Rebuild() {
  if (selected_ < 0 || selected_ >= static_cast<int>(labels_.size())) return;
  IntervalTimerRecord& r = records_[selected_];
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
    r.minute = -1;
  }
  labels_.erase(labels_.begin() + selected_);
  Show(selected_);
}

void IntervalEditor::Add() {
  const int n = static_cast<int>(labels_.size());
  if (n >= kIntervalTimerCount) return;
  records_[n] = IntervalTimerRecord{};
  Show(n);
  intervalEnabled_ = true;
}

void IntervalEditor::DeleteAll() {
  labels_.clear();
  selected_ = -1;
  intervalEnabled_ = false;
  SetFormEnabled(false);
  for (IntervalTimerRecord& r : records_) r.interval = -1;
}

void IntervalEditor::Select(int index) {
  if (index < 0 || index >= static_cast<int>(labels_.size())) return;
  selected_ = index;
  LoadControls(index);
}

void IntervalEditor::SetIntervalText(std::string_view text) { SetInterval(DigitsOf(text)); }

void IntervalEditor::SetInterval(int seconds) {
  interval_ = seconds;
  Rebuild();
}

void IntervalEditor::SetExtra(bool on) {
  extra_ = on;
  Rebuild();
}

void IntervalEditor::SetWeekday(int day, bool on) {
  if (day < 0 || day >= kWeekdays) return;
  weekdays_[day] = on;
  Rebuild();
}

void IntervalEditor::SetTime(const TimeOfDay& t) {
  if (t.hour < 24 && t.minute < 60) time_ = t;
  Rebuild();
}

void IntervalEditor::SetCountText(std::string_view text) { SetCount(DigitsOf(text)); }

void IntervalEditor::SetCount(int count) {
  count_ = std::clamp(count, 0, kMaxIntervalCount);
  Rebuild();
}

bool IntervalEditor::Ok() {
  Session& s = engine_.session();
  if (s.devices[address_].presence == 0) return false;
  auto& image = s.images.paramImage;
  for (int i = 0; i < kIntervalTimerCount; ++i) {
    // Records not listed (after "Удалить все", or never added) are free slots.
    IntervalTimerRecord r =
        i < static_cast<int>(labels_.size()) ? records_[i] : IntervalTimerRecord{};
    EncodeIntervalRecord(
        r, std::span<uint8_t, kIntervalSlotSize>(
               image.data() + kIntervalTableAt + kIntervalSlotSize * i, kIntervalSlotSize));
  }
  return engine_
      .EnqueueTransfer(Cmd::kWriteParam, Step::kWriteDone, address_, kIntervalTableAt,
                       kIntervalTableEnd, image.data() + kIntervalTableAt)
      .has_value();
}

bool IntervalEditor::IsEnabled(int control) const {
  switch (control) {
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
