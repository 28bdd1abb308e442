// The binding of a Z90's events to GSM tasks without its windows: the dialog "Привязка задач
// GSM модуля" (the controller's `GsmTaskBinding`, ParamMemory 496..540, as a packed work table,
// with the first SMS text of each bound task read from the GSM module, GsmStep::kBindingTasksRead
// and GsmStep::kBindingTextRead) and the dialog "Событие и источник" (one binding: its event, its
// source and the task).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gsm/gsm_state.h"
#include "gsm/gsm_steps.h"

namespace tvm::gsm {

// The controls of the binding dialog.
namespace binding_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAdd = 4084;
inline constexpr int kDelete = 4087;
inline constexpr int kBindingList = 4113;
inline constexpr int kChange = 4135;
}  // namespace binding_ui

// The controls of the event and source dialog.
namespace entry_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kEventList = 4112;
inline constexpr int kSourceList = 4114;
inline constexpr int kTask = 4149;  // the up-down of the task
}  // namespace entry_ui

// "Все датчики": source 254.
inline constexpr std::string_view kAllSensors = "Все датчики";
inline constexpr std::string_view kNoGsmModule =
    "GSM модуль не найден: тексты SMS задач не показываются";
inline constexpr std::string_view kControllerOffline =
    "Контроллер не отвечает: привязки не записаны";
inline constexpr std::string_view kModuleSilentTexts =
    "GSM модуль не отвечает: тексты SMS задач прочитаны не все";

// The sensors of a Z90 as its tree shows them: number and item text (ItemPrefix, a blank and
// the type name), from the 32 `SensorTypes` of its ParamImage.
struct SensorItem {
  uint8_t number = 0;
  std::string text;  // UTF-8
};
std::vector<SensorItem> ControllerSensors(const uint8_t* sensorTypes);

// Column 1 of a binding: the event text, and for a single sensor " ( ", its label, a blank,
// its type name and " )".
std::string BindingEventText(const BindingEntry& entry, const uint8_t* sensorTypes);

struct BindingRowView {
  std::string task, event, firstText;  // UTF-8, the three columns
};

class BindingListener {
 public:
  virtual ~BindingListener() = default;
  virtual void BindingsChanged() = 0;
};

// The event and source dialog for the current entry.
struct EntryChoice {
  std::vector<ListItem> events;   // codes 1..203 that have a text; index = code
  std::vector<ListItem> sources;  // row 0 "Все датчики" (index 254), then the sensors
  int eventRow = -1;              // the rows preselected; -1 none
  int sourceRow = -1;
  int task = 1;                   // the up-down, 0..15
};

class BindingEditor {
 public:
  BindingEditor(Engine& engine, GsmState& state) : engine_(engine), s_(state) {}

  // Opening the binding dialog for the Z90 at `controller`: the work table from its
  // ParamImage and, with a GSM module on the bus, the read of its tasks.
  void Open(uint8_t controller);
  void Close() { listener_ = nullptr; }
  void SetListener(BindingListener* listener) { listener_ = listener; }
  // Watches the reads: a GSM module that went silent ends them and the list becomes usable.
  void Poll();
  void TasksRead();  // GsmStep::kBindingTasksRead
  void TextRead();   // GsmStep::kBindingTextRead

  const std::vector<BindingRowView>& rows() const { return rows_; }
  int selectedRow() const { return selected_; }  // the row to select after a refill; -1 none
  bool ready() const { return ready_; }          // the list and its buttons
  // A line of text the dialog shows (no GSM module, a silent module, a controller offline).
  const std::string& note() const { return note_; }
  // The tasks and the first SMS text of every task were read from the GSM module since Open.
  bool textsRead() const { return textsRead_; }
  const BindingWorkTable& table() const { return s_.bindings; }

  // "Добавить" / "Изменить": true when the event and source dialog is to open for the
  // current entry.
  bool Add();
  bool Change(int selectedRow);
  void Delete(int selectedRow);
  // The event and source dialog.
  EntryChoice Choice() const;
  // OK of the event and source dialog: with an event row chosen the entry takes it, the source
  // (-1 or row 0: any sensor) and the task; without, nothing changes.
  void ChooseEntry(int eventRow, int sourceRow, int task);
  // The event and source dialog has closed: the list anew.
  void EndEntry() { Refresh(); }
  // OK: true when the table was written (the controller is online); false leaves the dialog
  // open with a note.
  bool Ok();

 private:
  void Refresh();
  void FillTexts();
  void WalkFirstTexts();
  void Finish();
  const uint8_t* SensorTypes() const;

  Engine& engine_;
  GsmState& s_;
  BindingListener* listener_ = nullptr;
  uint8_t controller_ = 0;
  uint8_t module_ = 0;
  int current_ = 0;
  int selected_ = -1;
  bool ready_ = false;
  bool loading_ = false;
  bool textsRead_ = false;
  std::string note_;
  std::vector<BindingRowView> rows_;
  PendingReads taskReads_, textReads_;
  CachedTextRead textIn_;
};

}  // namespace tvm::gsm
