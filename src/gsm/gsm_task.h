// The GSM module's task table: 16 tasks of 18 bytes (id, reserved, 8 text indexes, 8 phone
// indexes), one label byte per task, the editing copies of the task dialogs, and the bindings
// of controller events to tasks that a Z90 keeps in its `GsmTaskBinding`.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gsm/gsm_memory.h"

namespace tvm::gsm {

inline constexpr uint8_t kNoPair = 0xFF;

struct GsmTask {
  uint8_t id = 0xFF;  // index + 1 for a task with pairs, 0 deleted, 0xFF erased
  uint8_t reserved = 0;
  std::array<uint8_t, kPairCount> text{};
  std::array<uint8_t, kPairCount> phone{};

  static GsmTask Decode(const uint8_t* bytes);  // kTaskSize bytes
  void Encode(uint8_t* bytes) const;
  friend bool operator==(const GsmTask&, const GsmTask&) = default;
};

using TaskImage = std::array<uint8_t, kTaskCount * kTaskSize>;
using LabelImage = std::array<uint8_t, kTaskCount>;

// The editing copy of one task: id, reserved, label, 8 text indexes, 8 phone indexes.
struct TaskEditRow {
  uint8_t id = 0xFF;
  uint8_t reserved = 0;
  uint8_t label = 0;
  std::array<uint8_t, kPairCount> text{};
  std::array<uint8_t, kPairCount> phone{};

  // Pair 0 has a text index below 16 and a phone index below 16.
  bool Defined() const { return text[0] < 16 && phone[0] < 16; }
  // Pairs in use: packed from pair 0, ended by the first pair with a 0xFF index.
  int PairCount() const;
  // "Удалить" of the task dialog: id 0, reserved 0, every index 0xFF; the label stays.
  void Clear();
  // "Удалить" of a pair: the later pairs move down, pair 7 becomes free.
  void DeletePair(int slot);
  friend bool operator==(const TaskEditRow&, const TaskEditRow&) = default;
};

inline bool Defined(const GsmTask& t) { return t.text[0] < 16 && t.phone[0] < 16; }

TaskEditRow RowOf(const GsmTask& task, uint8_t label);
using TaskEditRows = std::array<TaskEditRow, kTaskCount>;
TaskEditRows RowsOf(const TaskImage& tasks, const LabelImage& labels);

// The OK comparison of the task list: every task whose id or indexes differ from its image is
// copied into the image (reserved := 0) and listed for a write; labels that differ are copied
// and reported.
struct TaskWrites {
  std::vector<int> tasks;  // in index order
  bool labels = false;
};
TaskWrites ApplyTaskEdits(const TaskEditRows& rows, TaskImage& tasks, LabelImage& labels);

// The fixed purpose of each task index.
inline constexpr std::array<std::string_view, kTaskCount> TaskPurposeTexts = {
    "Контроль связи", "Тревога", "Пожар", "Тревога тампера", "", "", "", "", "", "", "", "",
    "", "", "", ""};

// ---------------------------------------------------------------------------------------------
// Bindings of controller events to tasks (a Z90's `GsmTaskBinding`, ParamMemory 496..540).

inline constexpr int32_t kBindingStart = 496;
inline constexpr int kBindingCount = 15;
inline constexpr int kBindingSize = 3;
inline constexpr uint8_t kAnySensor = 254;
using BindingImage = std::array<uint8_t, kBindingCount * kBindingSize>;

struct BindingEntry {
  uint8_t event = 0xFF;  // 0 and 0xFF: free
  uint8_t source = 0xFF;  // sensor number; 254 any sensor
  uint8_t task = 0xFF;   // 1..15
  bool Free() const { return event == 0 || event == 0xFF; }
  friend bool operator==(const BindingEntry&, const BindingEntry&) = default;
};

using BindingWorkTable = std::array<BindingEntry, kBindingCount>;

// The packing rule: the entries whose event is neither 0 nor 0xFF and whose task is 1..15 go
// to the front in their order; the rest become 0xFF in all three bytes.
BindingWorkTable PackBindings(const BindingImage& image);
BindingImage ImageOf(const BindingWorkTable& table);
// The rows shown: entries up to the first whose event is 0xFF.
int BindingRowCount(const BindingWorkTable& table);
// The event bound to `task` (the first entry whose task byte is `task`); 0 when none.
uint8_t BoundEvent(const BindingWorkTable& table, int task);
// The same straight from a binding image (the controller's ParamImage).
uint8_t BoundEvent(const uint8_t* bindingImage, int task);

}  // namespace tvm::gsm
