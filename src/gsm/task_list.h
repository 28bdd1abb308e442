// The task list of the GSM module without its window (the dialog "Задачи GSM модуля"): the
// module's tasks with their purposes, labels and first SMS texts, the SMS centre number, the
// connection check interval and the module's own address. Opening runs a chain of reads: the
// GsmImage (GsmStep::kGsmImageRead), then the tasks, the controller's task binding and the labels
// (GsmStep::kGsmLabelsRead), then the first text of each task (GsmStep::kGsmFirstTextRead).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gsm/gsm_state.h"
#include "gsm/gsm_steps.h"

namespace tvm::gsm {

// The controls of the task list dialog.
namespace task_list_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAddressTakenIcon = 4006;
inline constexpr int kDelete = 4087;
inline constexpr int kIntervalEdit = 4109;
inline constexpr int kTestButton = 4127;
inline constexpr int kSmsCenterEdit = 4128;
inline constexpr int kWhiteListButton = 4130;
inline constexpr int kTaskList = 4133;
inline constexpr int kChange = 4135;
inline constexpr int kDeleteAll = 4141;
inline constexpr int kAddressEdit = 4142;  // edit of the up-down 4149
inline constexpr int kAddress = 4149;
inline constexpr int kLoadMemory = 4153;
inline constexpr int kSaveMemory = 4154;
}  // namespace task_list_ui

struct TaskRowView {
  std::string id, purpose, label, firstText;  // UTF-8, the four columns
};

class TaskListListener {
 public:
  virtual ~TaskListListener() = default;
  // The SMS centre and the interval have new contents (the GsmImage was read, or a HEX file
  // loaded).
  virtual void FieldsFilled() = 0;
  // Rows, enabled controls or the silence message changed.
  virtual void ListChanged() = 0;
};

struct TaskListOk {
  bool written = false;  // the module was online and its rows were read
  std::vector<int> tasks;
  bool labels = false;
  bool smsCenter = false;
  bool interval = false;
  bool address = false;
};

inline constexpr std::string_view kModuleSilent = "GSM модуль не отвечает";
inline constexpr std::string_view kTasksNotWritten = "GSM модуль не отвечает: задачи не записаны";
inline constexpr std::string_view kDeleteAllQuestion =
    "Будут удалены все задачи, тексты SMS и телефоны. Удалять?";
inline constexpr std::string_view kAttention = "Внимание";

class TaskList {
 public:
  TaskList(Engine& engine, GsmState& state) : engine_(engine), s_(state) {}

  // Opening for the module at `address`: queues the GsmImage read.
  bool Open(uint8_t address);
  void Close() { listener_ = nullptr; }
  void SetListener(TaskListListener* listener) { listener_ = listener; }
  // Watches the load chain: a module that went silent during it ends it (call from the
  // dialog's timer or between ticks).
  void Poll();

  // The chain's completion steps.
  void ImageRead();      // GsmStep::kGsmImageRead
  void LabelsRead();     // GsmStep::kGsmLabelsRead
  void FirstTextRead();  // GsmStep::kGsmFirstTextRead

  uint8_t address() const { return s_.address; }
  bool Online() const;
  std::string SmsCenterText() const;  // UTF-8
  std::string IntervalText() const;
  std::string PurposeTitle() const;
  const std::array<TaskRowView, kTaskCount>& rows() const { return rowViews_; }
  // The list, "Изменить", "Удалить" and "Удалить все задачи": once the chain has passed task 15.
  bool listEnabled() const { return listEnabled_; }
  // The HEX load and save buttons: once the chain's controller read into the ImageBuffer is
  // done (GsmStep::kGsmLabelsRead).
  bool hexEnabled() const { return hexEnabled_; }
  // The module stopped answering before the list was loaded.
  bool silent() const { return silent_; }
  bool loaded() const { return rowsBuilt_; }

  // "Изменить": true when the task editor is to open for the selected row (-1: none).
  bool BeginEdit(int selectedRow);
  // The task editor has closed.
  void EndEdit();
  // "Удалить": the selected row, or task 0 when none is selected.
  void Delete(int selectedRow);
  // "Удалить все задачи", after its question was answered Yes.
  void DeleteAll();
  // A change of the interval: the text to show instead (a value above 255 becomes 255), if any.
  std::optional<std::string> IntervalEdited(std::string_view text) const;
  // A change of the address: whether the icon "address taken" shows.
  bool AddressTaken(std::string_view text) const;
  // OK: writes what differs and closes.
  TaskListOk Ok(std::string_view smsCenterUtf8, std::string_view intervalText,
                std::string_view addressText);
  // A HEX file was loaded into the ImageBuffer and the GsmImage: the images from the file,
  // and the list anew.
  void AfterHexLoad();

 private:
  void RebuildTaskList();
  void RefreshTaskRow(int i);
  void WalkFirstTexts();
  void Changed();
  void WriteTasksAndLabels(TaskListOk& result);
  void WriteSmsCenter(std::string_view smsCenterUtf8, TaskListOk& result);
  void WriteInterval(std::string_view intervalText, TaskListOk& result);
  void WriteAddress(std::string_view addressText, TaskListOk& result);

  Engine& engine_;
  GsmState& s_;
  TaskListListener* listener_ = nullptr;
  std::array<TaskRowView, kTaskCount> rowViews_{};
  bool listEnabled_ = false;
  bool hexEnabled_ = false;
  bool silent_ = false;
  bool loading_ = false;
  bool rowsBuilt_ = false;
  PendingReads imageReads_, labelReads_, textReads_;
  CachedTextRead textIn_;
};

}  // namespace tvm::gsm
