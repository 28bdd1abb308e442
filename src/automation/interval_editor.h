// The interval timers dialog (1005 "Интервальные таймеры") without its window: the two editing
// records, the list of timers with their labels, the controls that show the selected one (the
// interval and its up-down, "Задать дополнительные параметры", the weekday boxes, the time of
// the first event, the number of events) with their enabled states and ranges, the reactions to
// the user's edits, and the write of OK. The window mirrors it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automation/interval_timers.h"
#include "automation/timers.h"
#include "config/time_codes.h"
#include "config/up_downs.h"

namespace tvm {

class Engine;

namespace interval_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kTimerText = 4078;
inline constexpr int kTimerCombo = 4081;
inline constexpr int kAdd = 4084;
inline constexpr int kDeleteAll = 4087;
inline constexpr int kTimePicker = 4092;
inline constexpr int kWeekdayGroup = 4093;
inline constexpr int kExtraCheck = 4104;
inline constexpr int kCountEdit = 4107;
inline constexpr int kCount = 4108;  // up-down of kCountEdit
inline constexpr int kIntervalEdit = 4109;
inline constexpr int kInterval = 4110;  // up-down of kIntervalEdit
inline constexpr int kIntervalText = 4111;
inline constexpr int kFirstEventText = 4112;
inline constexpr int kCountText = 4113;
inline constexpr std::array<int, kWeekdays> kWeekdayBoxes = {4098, 4106, 4099, 4100,
                                                             4101, 4102, 4103};
}  // namespace interval_ui

class IntervalEditor {
 public:
  explicit IntervalEditor(Engine& engine);

  // Opening for the Z90 at `address`: the records from the ParamImage's IntervalTimerTable.
  // The timers are listed in slot order, each under the name of its slot: a table whose slot 0
  // is free and slot 1 holds a timer lists that timer alone as "Таймер2". While the
  // controller's bytes are still being read, nothing is shown and nothing can be edited until
  // Poll finds them read.
  void Open(uint8_t address);
  // Loads the timers once the bytes have been read; true when it did so now.
  bool Poll();
  // The timers are shown and can be edited.
  bool loaded() const { return loaded_; }

  // User actions.
  // "Добавить": a new timer in the first free slot, listed in slot order.
  void Add();
  void DeleteAll();
  void Select(int index);
  // The text of kIntervalEdit as typed (its digits are the interval, any grouping dropped).
  void SetIntervalText(std::string_view text);
  void SetInterval(int seconds);  // a step of the up-down kInterval
  void SetExtra(bool on);         // kExtraCheck
  void SetWeekday(int day, bool on);
  void SetTime(const TimeOfDay& t);
  void SetCountText(std::string_view text);  // kCountEdit as typed
  void SetCount(int count);                  // a step of the up-down kCount
  // OK: the write of 224..233, when the controller is present and its timers were loaded.
  // A slot whose timer was edited or deleted is encoded from its record; every other slot goes
  // back exactly as read (a timer added and never edited leaves its free slot as it was). True
  // when the write was queued.
  bool Ok();

  // What the window mirrors.
  uint8_t address() const { return address_; }
  // The records by slot.
  const std::array<IntervalTimerRecord, kIntervalTimerCount>& records() const { return records_; }
  const std::vector<std::string>& labels() const { return labels_; }
  // The slot of each listed timer, in list order.
  const std::vector<int>& slots() const { return slots_; }
  int selected() const { return selected_; }
  int interval() const { return interval_; }
  // The up-down's range follows the form: with extra parameters at most 15358 seconds.
  UpDownRange intervalRange() const;
  std::string intervalText() const { return GroupedNumber(interval_); }
  bool extra() const { return extra_; }
  bool weekday(int day) const { return weekdays_[day]; }
  const TimeOfDay& time() const { return time_; }
  int count() const { return count_; }
  bool IsEnabled(int control) const;

 private:
  using SlotBytes = std::array<uint8_t, kIntervalSlotSize>;

  void Load();
  void LoadControls(int slot);
  // Lists the timer of `slot` at its place in slot order and selects it.
  void Show(int slot);
  void Rebuild();
  void SetFormEnabled(bool extra);

  Engine& engine_;
  uint8_t address_ = 0;
  bool loaded_ = false;
  std::array<IntervalTimerRecord, kIntervalTimerCount> records_{};  // by slot
  std::array<SlotBytes, kIntervalTimerCount> read_{};               // each slot as read
  std::array<bool, kIntervalTimerCount> edited_{};  // rebuilt or deleted since loading
  std::vector<int> slots_;                          // the slot of each entry, ascending
  std::vector<std::string> labels_;
  int selected_ = -1;  // the entry shown
  int interval_ = kMinInterval;
  bool extra_ = false;
  std::array<bool, kWeekdays> weekdays_{};
  TimeOfDay time_;
  int count_ = 0;
  bool intervalEnabled_ = false;  // kIntervalEdit and kExtraCheck
  bool formEnabled_ = false;      // kTimePicker, kCountEdit and the weekday boxes
};

}  // namespace tvm
