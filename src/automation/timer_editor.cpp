/*
 * Keeps a list of timers and the state of the controls that show the selected one. Open resets
 * everything and Poll loads the timers once the controller's bytes are in the shared image; until
 * then edits do nothing. A user's change goes into a control first, then Rebuild encodes the
 * controls into a timer value and Show puts it back in the list and reloads the controls from it.
 * Ok writes the table back, either encoded from the list or, without an edit, as the bytes kept at
 * loading.
 */
#include "automation/timer_editor.h"

#include <algorithm>
#include <functional>

#include "engine/engine.h"

namespace tvm {

using namespace timer_ui;

bool IsValidDate(const CalendarDate& d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked first because it indexes kDays below.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.year < 1752) return false;
  // 2024 and 2000 are leap years, 2100 is not: it divides by 100 but not by 400.
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  return d.day <= kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
}

bool ParamImageReady(Engine& engine, uint8_t address, int start, int end) {
  switch (engine.firstReadings().StateOf(address)) {
    case ReadingState::kWaiting:
    case ReadingState::kRunning:
    case ReadingState::kLost:
    case ReadingState::kFailed:
      return false;
    // Without a first reading on record, the pending jobs alone decide.
    case ReadingState::kNone:
    case ReadingState::kDone:
      break;
  }
  const uint8_t* image = engine.session().images.paramImage.data();
  const uint8_t* first = image + start;
  const uint8_t* last = image + end;
  // Buffers of other images are compared too, so the total order of pointers is the one used.
  const std::less<const uint8_t*> before;
  return !engine.session().jobs.AnyPending([&](const Job& job) {
    // Writes take bytes out of the image and do not change it, so they do not count.
    if (job.kind != Cmd::kReadParam || job.buffer == nullptr) return false;
    // The part of the job still to come lands at buffer + (current - start) onwards.
    const uint8_t* from = job.buffer + (job.current - job.start);
    // Bytes already received no longer block: a read of 0..128 that has reached 64 still covers
    // buffer + 64 to buffer + 128.
    const uint8_t* to = job.buffer + (job.end - job.start);
    // Two half-open ranges overlap when each begins before the other ends; ranges that merely
    // touch do not.
    return before(from, last) && before(first, to);
  });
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
  loaded_ = edited_ = false;
  radiosEnabled_ = datePickerEnabled_ = timePickerEnabled_ = weekdaysEnabled_ = false;
  // Loads at once when the bytes are already there; otherwise the controls stay disabled until a
  // later Poll succeeds.
  Poll();
}

bool TimerEditor::Poll() {
  // Once loaded, further polls do nothing, so a later read into the image cannot replace the
  // user's edits.
  if (loaded_ || !ParamImageReady(engine_, address_, kTimerTableAt, kTimerTableEnd)) return false;
  Load();
  return true;
}

void TimerEditor::Load() {
  loaded_ = true;
  radiosEnabled_ = datePickerEnabled_ = timePickerEnabled_ = true;
  weekdaysEnabled_ = false;
  const auto& image = engine_.session().images.paramImage;
  // A private copy, since the image is shared between controllers and may hold another one's table
  // by the time of Ok.
  std::copy(image.begin() + kTimerTableAt, image.begin() + kTimerTableEnd, read_.begin());
  const std::vector<TimerValue> timers = DecodeTimerTable(read_);
  // Show selects what it inserts, so the last timer ends up selected; an empty table leaves the
  // selection at -1.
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
    // A timer stores just the last digit of its year, and ShownYear makes a full year from it
    // relative to the current one. A date that does not exist leaves the picker unchanged.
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

// Inserts and does not replace: a caller that changes an existing timer erases its entry first.
// Values and labels must stay in step, and the label is made from the index, so a timer has to
// return to its own position.
void TimerEditor::Show(TimerValue v, int index) {
  LoadControls(v);
  values_.insert(values_.begin() + index, v);
  labels_.insert(labels_.begin() + index, TimerLabel(index, v, CurrentYear()));
  selected_ = index;
}

void TimerEditor::Rebuild() {
  // With nothing selected, the controls may change but no timer does, and the table does not count
  // as edited.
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
  // Reloading the controls shows what the encoding kept. A picked year returns through its last
  // digit, so the picker may show a year of another decade.
  Show(v, index);
}

void TimerEditor::Add() {
  // The table has kTimerCount slots, and a further timer would have none.
  if (!loaded_ || values_.size() >= static_cast<size_t>(kTimerCount)) return;
  edited_ = true;
  const LocalTime now = engine_.clock().LocalNow();
  // The new timer starts in weekday mode, but the date picker is set to today so that a switch to
  // date mode begins there.
  date_ = {now.year, now.month, now.day};
  Show(TimerValue{0}, static_cast<int>(values_.size()));
  // Needed after DeleteAll, which disabled these. The date picker stays off until date mode is
  // chosen.
  radiosEnabled_ = timePickerEnabled_ = true;
  SetWeekdayBoxesEnabled(true);
}

void TimerEditor::DeleteAll() {
  if (!loaded_) return;
  // Makes Ok encode the empty list instead of restoring the bytes read.
  edited_ = true;
  values_.clear();
  labels_.clear();
  selected_ = -1;
  radiosEnabled_ = datePickerEnabled_ = timePickerEnabled_ = false;
  SetWeekdayBoxesEnabled(false);
}

void TimerEditor::Select(int index) {
  if (!loaded_ || index < 0 || index >= static_cast<int>(values_.size())) return;
  // Taken as a copy, because the erase below removes the element.
  const TimerValue v = values_[index];
  values_.erase(values_.begin() + index);
  labels_.erase(labels_.begin() + index);
  // The same value returns to the same place and edited_ is not touched, so looking through the
  // timers does not make Ok encode the table anew.
  Show(v, index);
}

void TimerEditor::SetDateMode(bool date) {
  if (!loaded_) return;
  dateMode_ = date;
  // The selected timer is converted on the spot, keeping its time, and the reload then enables the
  // controls of the new mode.
  Rebuild();
}

void TimerEditor::SetWeekday(int day, bool on) {
  if (!loaded_ || day < 0 || day >= kWeekdays) return;
  weekdays_[day] = on;
  Rebuild();
}

void TimerEditor::SetDate(const CalendarDate& d) {
  if (!loaded_ || !IsValidDate(d)) return;
  date_ = d;
  Rebuild();
}

void TimerEditor::SetTime(const TimeOfDay& t) {
  if (!loaded_) return;
  SetTimePicker(t.hour, t.minute);
  Rebuild();
}

bool TimerEditor::Ok() {
  Session& s = engine_.session();
  if (!loaded_ || s.devices[address_].presence == 0) return false;
  auto& image = s.images.paramImage;
  // A view onto the image itself, so what is encoded or copied here is what the transfer below
  // sends.
  const std::span<uint8_t, kTimerCount * kTimerSlotSize> table(image.data() + kTimerTableAt,
                                                               kTimerCount * kTimerSlotSize);
  // Encoding would free the slots after the last listed timer; copying keeps whatever they held
  // when read.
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
    case kTimerCombo:
    case kAdd:
    case kDeleteAll:
    case kOk:
      return loaded_;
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
  // Controls not named above, Cancel among them, stay enabled even while the bytes are still
  // awaited.
  return true;
}

}  // namespace tvm
