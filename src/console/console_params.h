// The console parameters dialog (1019 "Параметы PU70") without its window: the copy of the
// console's settings, its group name table, the chain of reads that fills them (steps
// kConsoleSettingsRead, kGroupNamesEndRead and kGroupNamesRead), the controller choice with its
// group list, "Default" and the write of OK. The window mirrors it.
//
// The model is as long-lived as the engine: the buffers its jobs read into and write from are its
// members, and the steps keep updating its copies after the window has closed (the window is
// reached only through the view pointer it sets and clears).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/console_settings.h"
#include "engine/memory_images.h"
#include "engine/steps.h"

namespace tvm {

// The console's steps (the block from 112).
enum class ConsoleStep : uint8_t {
  kConsoleSettingsRead = 112,  // the ConsoleSettings read
  kGroupNamesEndRead,          // the GroupNamesEnd read
  kGroupNamesRead,             // the group names read
};
template <>
inline constexpr bool kIsStepEnum<ConsoleStep> = true;

class Engine;
class DeviceTreeModel;

namespace console_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kDefault = 4060;
inline constexpr int kMinutesEdit = 4107;
inline constexpr int kMinutes = 4108;  // up-down with its edit (kMinutesEdit), 0..255
inline constexpr int kMinutesLabel = 4149;
inline constexpr int kControllersBox = 4143;
inline constexpr int kControllerList = 4140;
inline constexpr int kGroupsBox = 4132;
inline constexpr int kGroupList = 4113;
// The up-down's position until the settings arrive.
inline constexpr int kMinutesBeforeRead = 1;
}  // namespace console_ui

// What the window is told when a step has filled the model.
class ConsoleParamsView {
 public:
  virtual ~ConsoleParamsView() = default;
  virtual void OnConsoleStepFilled(Step step) = 0;
};

// A row of the group list: "№", "Тип группы" (never filled: the records carry no group type),
// "Название группы".
struct ConsoleGroupRow {
  int group = 0;
  std::string name;
  friend bool operator==(const ConsoleGroupRow&, const ConsoleGroupRow&) = default;
};

class ConsoleParams {
 public:
  explicit ConsoleParams(Engine& engine);  // registers steps kConsoleSettingsRead,
                                           // kGroupNamesEndRead and kGroupNamesRead
  ~ConsoleParams();                        // removes them; must happen before the engine goes
  ConsoleParams(const ConsoleParams&) = delete;
  ConsoleParams& operator=(const ConsoleParams&) = delete;

  void SetView(ConsoleParamsView* view) { view_ = view; }

  // Opening for the PU70 at `address`: the controller list from the tree's top-level items, the
  // settings read (step kConsoleSettingsRead) queued; the controller list and the group list
  // disabled.
  void Open(uint8_t address, const DeviceTreeModel& tree);
  // "Default": flags 0, minutes 5; nothing is written.
  void Default();
  // OK: with the console online and its settings read, the settings are written (RegMemory
  // 8..9); true when queued.
  bool Ok();

  // User edits. Until the settings have been read (step kConsoleSettingsRead) they, and "Default",
  // change nothing: the read would replace them.
  void SetChecked(int control, bool checked);  // the check boxes of kConsoleSwitches
  void SetMinutes(int minutes);                // clamped to 0..255
  // The user chose entry `index` of the controller list: its leading number is the address
  // whose group names the list shows.
  void PickController(int index);

  // What the window mirrors.
  uint8_t address() const { return address_; }
  bool IsChecked(int control) const;
  int minutes() const { return minutes_; }
  const ConsoleSettings& settings() const { return settings_; }
  // The copy as the boxes and the minutes make it now.
  ConsoleSettings Collect() const;
  const std::vector<std::string>& controllers() const { return controllers_; }
  int pickedController() const { return picked_; }  // -1: none
  bool controllerListEnabled() const { return controllerListEnabled_; }
  const std::vector<ConsoleGroupRow>& groupRows() const { return rows_; }
  bool groupListEnabled() const { return !rows_.empty(); }
  bool settingsRead() const { return settingsRead_; }
  // The switches, the minutes and "Default" take edits: the settings have been read.
  bool editable() const { return settingsRead_; }
  uint32_t groupNamesEnd() const { return groupNamesEnd_; }
  // The rows the group list shows for the controller at bus address `controller`: its records,
  // when it is a zone controller (Z7100 or Z7200); none otherwise.
  std::vector<ConsoleGroupRow> GroupRowsOf(int controller) const;
  // Every whole record that was read, whatever its controller.
  std::vector<GroupNameRecord> Records() const;
  // The table has been read (or there was none to read).
  bool tableLoaded() const { return tableLoaded_; }

 private:
  void OnSettingsRead(uint8_t address);
  void OnGroupNamesEndRead(uint8_t address);
  void OnGroupNamesRead(uint8_t address);
  void Show(const ConsoleSettings& settings);
  void Notify(Step step);

  Engine& engine_;
  ConsoleParamsView* view_ = nullptr;
  uint8_t address_ = 0;
  // The job buffers: the settings as read, the settings OK writes (apart from the read's, so
  // that a read still on its way cannot replace what the user chose), the table end and the
  // table (the size of the ImageBuffer, allocated once).
  std::array<uint8_t, kConsoleSettingsSize> readBuffer_{};
  std::array<uint8_t, kConsoleSettingsSize> writeBuffer_{};
  std::array<uint8_t, kGroupNamesEndSize> endBuffer_{};
  std::unique_ptr<std::array<uint8_t, kImageBufferSize>> table_ =
      std::make_unique<std::array<uint8_t, kImageBufferSize>>();
  int32_t tableEnd_ = 0;  // the part of table_ that holds records read for this opening

  ConsoleSettings settings_;
  std::array<bool, kConsoleSwitches.size()> checked_{};
  int minutes_ = console_ui::kMinutesBeforeRead;
  bool settingsRead_ = false;
  uint32_t groupNamesEnd_ = 0;
  bool tableLoaded_ = false;
  std::vector<std::string> controllers_;
  int picked_ = -1;
  bool controllerListEnabled_ = false;
  std::vector<ConsoleGroupRow> rows_;
};

}  // namespace tvm
