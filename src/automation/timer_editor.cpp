#include "automation/timer_editor.h"

#include <algorithm>

#include "engine/engine.h"

namespace tvm {

using namespace timer_ui;

bool IsValidDate(const CalendarDate& d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.year < 1752) return false;
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  return d.day <= kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
}

TimerEditor::TimerEditor(Engine& engine) : engine_(engine) {}

int TimerEditor::CurrentYear() const { return engine_.clock().LocalNow().year; }

void TimerEditor::Open(uint8_t address) {
  address_ = address;
  const LocalTime now = engine_.clock().LocalNow();
  date_ = {now.year, now.month, now.day};
  time_ = {now.hour, now.minute};
  weekdays_.fill(false);
  values_.clear();
  labels_.clear();
  selected_ = -1;
  dateMode_ = true;
  edited_ = false;
  radiosEnabled_ = datePickerEnabled_ = timePickerEnabled_ = true;
  weekdaysEnabled_ = false;
  const auto& image = engine_.session().images.paramImage;
  std::copy(image.begin() + kTimerTableAt, image.begin() + kTimerTableEnd, read_.begin());
  const std::vector<TimerValue> timers = DecodeTimerTable(read_);
  for (size_t i = 0; i < timers.size(); ++i) Show(timers[i], static_cast<int>(i));
}

void TimerEditor::SetTimePicker(int hour, int minute) {
  // A time the picker cannot show leaves it as it was.
  if (hour < 24 && minute < 60) time_ = {hour, minute};
}

void TimerEditor::SetWeekdayBoxesEnabled(bool on) { weekdaysEnabled_ = on; }

void TimerEditor::LoadControls(TimerValue v) {
  if (v.IsDate()) {
    dateMode_ = true;
    SetWeekdayBoxesEnabled(false);
    datePickerEnabled_ = true;
    const CalendarDate d{v.ShownYear(CurrentYear()), v.month(), v.day()};
    if (IsValidDate(d)) date_ = d;
    SetTimePicker(v.hour(), v.minute());
    return;
  }
  dateMode_ = false;
  SetWeekdayBoxesEnabled(true);
  datePickerEnabled_ = false;
  // The value 0 is a timer without days; the boxes show that, the time picker keeps its time.
  for (int d = 0; d < kWeekdays; ++d) weekdays_[d] = (v.weekdays() >> d & 1) != 0;
  if (v.value == 0) return;
  SetTimePicker(v.hour(), v.minute());
}

void TimerEditor::Show(TimerValue v, int index) {
  LoadControls(v);
  values_.insert(values_.begin() + index, v);
  labels_.insert(labels_.begin() + index, TimerLabel(index, v, CurrentYear()));
  selected_ = index;
}

void TimerEditor::Rebuild() {
  if (selected_ < 0 || selected_ >= static_cast<int>(values_.size())) return;
  TimerValue v =
      TimerValue::Date(date_.day, date_.month, date_.year % 10, time_.hour, time_.minute);
  if (!dateMode_) {
    uint8_t mask = 0;
    for (int d = 0; d < kWeekdays; ++d)
      if (weekdays_[d]) mask = static_cast<uint8_t>(mask | 1 << d);
    v = TimerValue::Weekdays(mask, time_.hour, time_.minute);
  }
  const int index = selected_;
  edited_ = true;
  values_.erase(values_.begin() + index);
  labels_.erase(labels_.begin() + index);
  Show(v, index);
}

void TimerEditor::Add() {
  if (values_.size() >= static_cast<size_t>(kTimerCount)) return;
  edited_ = true;
  const LocalTime now = engine_.clock().LocalNow();
  date_ = {now.year, now.month, now.day};
  Show(TimerValue{0}, static_cast<int>(values_.size()));
  radiosEnabled_ = timePickerEnabled_ = true;
  SetWeekdayBoxesEnabled(true);
}

void TimerEditor::DeleteAll() {
  edited_ = true;
  values_.clear();
  labels_.clear();
  selected_ = -1;
  radiosEnabled_ = datePickerEnabled_ = timePickerEnabled_ = false;
  SetWeekdayBoxesEnabled(false);
}

void TimerEditor::Select(int index) {
  if (index < 0 || index >= static_cast<int>(values_.size())) return;
  const TimerValue v = values_[index];
  values_.erase(values_.begin() + index);
  labels_.erase(labels_.begin() + index);
  Show(v, index);
}

void TimerEditor::SetDateMode(bool date) {
  dateMode_ = date;
  Rebuild();
}

void TimerEditor::SetWeekday(int day, bool on) {
  if (day < 0 || day >= kWeekdays) return;
  weekdays_[day] = on;
  Rebuild();
}

void TimerEditor::SetDate(const CalendarDate& d) {
  if (!IsValidDate(d)) return;
  date_ = d;
  Rebuild();
}

void TimerEditor::SetTime(const TimeOfDay& t) {
  SetTimePicker(t.hour, t.minute);
  Rebuild();
}

bool TimerEditor::Ok() {
  Session& s = engine_.session();
  if (s.devices[address_].presence == 0) return false;
  auto& image = s.images.paramImage;
  const std::span<uint8_t, kTimerCount * kTimerSlotSize> table(image.data() + kTimerTableAt,
                                                               kTimerCount * kTimerSlotSize);
  if (edited_)
    EncodeTimerTable(values_, table);
  else
    std::copy(read_.begin(), read_.end(), table.begin());
  return engine_
      .EnqueueTransfer(Cmd::kWriteParam, Step::kWriteDone, address_, kTimerTableAt, kTimerTableEnd,
                       image.data() + kTimerTableAt)
      .has_value();
}

bool TimerEditor::IsEnabled(int control) const {
  switch (control) {
    case kDateRadio:
    case kWeekdayRadio:
      return radiosEnabled_;
    case kDatePicker:
      return datePickerEnabled_;
    case kTimePicker:
      return timePickerEnabled_;
    default:
      break;
  }
  if (std::find(kWeekdayBoxes.begin(), kWeekdayBoxes.end(), control) != kWeekdayBoxes.end())
    return weekdaysEnabled_;
  return true;
}

}  // namespace tvm
