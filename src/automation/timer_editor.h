// The timers dialog (1004 "Таймеры") without its window: the list of timers with their labels,
// the controls that show the selected one (the date or weekday mode, the date and time pickers,
// the seven weekday boxes) and which of them are enabled, the reactions to the user's edits, and
// the write of OK. The window mirrors it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "automation/timers.h"
#include "config/time_codes.h"

namespace tvm {

class Engine;

namespace timer_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kTimerText = 4078;
inline constexpr int kTimerCombo = 4081;
inline constexpr int kAdd = 4084;
inline constexpr int kDeleteAll = 4087;
inline constexpr int kDatePicker = 4090;
inline constexpr int kTimePicker = 4092;
inline constexpr int kWeekdayGroup = 4093;
inline constexpr int kDateRadio = 4094;
inline constexpr int kWeekdayRadio = 4096;
inline constexpr int kFiresText = 4104;
inline constexpr int kMomentText = 4105;
// Monday .. Sunday.
inline constexpr std::array<int, kWeekdays> kWeekdayBoxes = {4098, 4106, 4099, 4100,
                                                             4101, 4102, 4103};
}  // namespace timer_ui

// A date that exists (a date picker refuses the others and keeps its previous value).
bool IsValidDate(const CalendarDate& d);

// Whether the ParamImage's bytes [start, end) are as read: the first reading of the Z90 at
// `address` is neither waiting nor under way nor cut short, and no ParamMemory read into that
// part of the image is still pending. The image is one for every Z90: with two of them it holds
// the bytes of the one read last. The timer dialogs queue no read of their own; until this holds
// they have nothing to show or to write back.
bool ParamImageReady(Engine& engine, uint8_t address, int start, int end);

class TimerEditor {
 public:
  explicit TimerEditor(Engine& engine);

  // Opening for the Z90 at `address`: the timers of the ParamImage's TimerTable, the last one
  // selected. While the controller's bytes are still being read, nothing is shown and nothing
  // can be edited until Poll finds them read.
  void Open(uint8_t address);
  // Loads the timers once the bytes have been read; true when it did so now.
  bool Poll();
  // The timers are shown and can be edited.
  bool loaded() const { return loaded_; }

  // User actions.
  void Add();                           // "Добавить"
  void DeleteAll();                     // "Удалить все"
  void Select(int index);               // a pick in kTimerCombo
  void SetDateMode(bool date);          // a click on kDateRadio (true) or kWeekdayRadio (false)
  void SetWeekday(int day, bool on);    // a click on a weekday box, 0 = Monday
  void SetDate(const CalendarDate& d);  // a change of the date picker
  void SetTime(const TimeOfDay& t);     // a change of the time picker
  // OK: the timers into the ParamImage's TimerTable and its write, when the controller is
  // present and its timers were loaded. Without any edit the table goes back exactly as read
  // (slots after the first free one included); after an edit the timers fill the slots from 0
  // and every slot after them is free. True when the write was queued.
  bool Ok();

  // What the window mirrors.
  uint8_t address() const { return address_; }
  const std::vector<TimerValue>& values() const { return values_; }
  const std::vector<std::string>& labels() const { return labels_; }
  int selected() const { return selected_; }
  bool dateMode() const { return dateMode_; }
  const CalendarDate& date() const { return date_; }
  const TimeOfDay& time() const { return time_; }
  bool weekday(int day) const { return weekdays_[day]; }
  bool IsEnabled(int control) const;

 private:
  void Load();
  void Show(TimerValue v, int index);
  void LoadControls(TimerValue v);
  void Rebuild();
  void SetTimePicker(int hour, int minute);
  void SetWeekdayBoxesEnabled(bool on);
  int CurrentYear() const;

  Engine& engine_;
  uint8_t address_ = 0;
  bool loaded_ = false;
  bool edited_ = false;  // a timer was added, rebuilt or deleted since loading
  std::array<uint8_t, kTimerCount * kTimerSlotSize> read_{};  // the table as read
  std::vector<TimerValue> values_;
  std::vector<std::string> labels_;
  int selected_ = -1;
  bool dateMode_ = true;
  CalendarDate date_;
  TimeOfDay time_;
  std::array<bool, kWeekdays> weekdays_{};
  // Enabled states: the two radio buttons, the two pickers, the weekday boxes.
  bool radiosEnabled_ = true;
  bool datePickerEnabled_ = true;
  bool timePickerEnabled_ = true;
  bool weekdaysEnabled_ = false;
};

}  // namespace tvm
