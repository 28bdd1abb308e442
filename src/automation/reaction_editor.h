// The reaction editor (the reactions dialog "Реакции" and the event and source dialog "Событие и
// источник") without its windows: the list of reactions, the action and condition rows of the
// selected one, the active cell and the three in-place editors over it, the commits of the editors
// into the ReactionTable, the buttons, the limits of 64 reactions and 256 program bytes, and OK.
// The windows mirror it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/reaction_codec.h"
#include "automation/reactions.h"

namespace tvm {

namespace reaction_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kEventGroup = 4078;
inline constexpr int kAdd = 4084;
inline constexpr int kDeleteAll = 4087;
inline constexpr int kDelete = 4111;
inline constexpr int kActionGroup = 4112;
inline constexpr int kActionList = 4113;
inline constexpr int kConditionGroup = 4114;
inline constexpr int kConditionList = 4115;
inline constexpr int kReactionCombo = 4116;
inline constexpr int kAndRadio = 4117;
inline constexpr int kOrRadio = 4118;
inline constexpr int kActionCombo = 4119;     // in-place: executor or command
inline constexpr int kActionEdit = 4125;      // in-place: time or delay
inline constexpr int kConditionCombo = 4126;  // in-place: sensor or state
// The event and source dialog.
inline constexpr int kEventList = 4112;
inline constexpr int kSourceList = 4114;
inline constexpr int kEventListGroup = 4078;
inline constexpr int kSourceListGroup = 4111;
}  // namespace reaction_ui

// Action list columns; condition list columns.
enum ActionColumn { kColExecutor = 0, kColCommand = 1, kColTime = 2, kColDelay = 3 };
enum ConditionColumn { kColSensor = 0, kColState = 1 };

inline constexpr std::string_view kTooManyReactionsText =
    "Число реакций превышает\r\nмаксимальное (64)";
inline constexpr std::string_view kProgramFullText =
    "Число условий и параметров реакций\r\nпревышает максимальное (256)";
inline constexpr std::string_view kAllSensorsText = "Все датчики";
// "OK" with a reaction that has no action (it has no encoding): the reaction is named.
std::string NoActionText(std::string_view label);

// What the window shows in a message box after an action.
enum class EditorNotice {
  kNone,
  kTooManyReactions,  // no caption, OK only
  kProgramFull,       // no caption, warning icon
  kNoAction,          // the reaction selected has no action; the dialog stays open
};

// The in-place editors.
enum class CellEditor { kNone, kActionCombo, kActionEdit, kConditionCombo };
enum class CellList { kNone, kActions, kConditions };

// One entry of the events list of the event and source dialog.
struct EventChoice {
  uint8_t code;
  std::string text;
};
// The events 0..203 that have a text, in code order.
std::vector<EventChoice> EventChoices();

class ReactionEditor {
 public:
  explicit ReactionEditor(Reactions& reactions);
  ~ReactionEditor();
  ReactionEditor(const ReactionEditor&) = delete;
  ReactionEditor& operator=(const ReactionEditor&) = delete;

  // Opening for the Z90 at `address`: the reading of the program is queued; the list fills when
  // it has been decoded (OnDecoded). Until then the buttons, the reaction list and OK do
  // nothing: a reaction added meanwhile would not line up with the records read.
  bool Open(uint8_t address);
  // The reading has been decoded: the labels are added and reaction 0 is shown; then the hook
  // tells the window.
  void OnDecoded(const std::vector<std::string>& labels);
  void SetDecodedHook(std::function<void()> hook) { decodedHook_ = std::move(hook); }

  // Buttons and selections.
  // "Добавить": false with kTooManyReactions at 64; true when the event and source dialog is to
  // open.
  bool Add();
  // The event and source dialog's OK: the new reaction with the event and the source (index 0 = any
  // sensor, else the leading number of `sourceText`).
  void AddReaction(const EventChoice& event, int sourceIndex, std::string_view sourceText);
  // The event and source dialog has closed.
  void AfterAddDialog();
  void Delete();
  void DeleteAll();
  void Select(int index);
  void SetCombine(bool orCombine);  // radio kAndRadio (false) or kOrRadio (true) clicked
  // OK: the writes, when the controller is present. kNoAction selects the reaction without an
  // action and the dialog stays open; otherwise it closes.
  ReactionWrite Ok();

  // Clicks in the lists: `row` is the row hit, -1 for a click below the rows; `column` the
  // column hit.
  void ClickActions(int row, int column);
  void ClickConditions(int row, int column);
  // A pick in the open combo editor (kActionCombo or kConditionCombo): applied to the active cell
  // at once.
  void PickEntry(int index);
  // The text of edit kActionEdit committed (Enter, or the focus leaving it). A time with a minus
  // sign is refused: the time keeps its value. The edit's text becomes what the cell holds.
  void CommitText(std::string_view text);
  // The editor closes without a change (Escape), or after its commit.
  void CloseEditor();

  // The notice of the last action, cleared when taken.
  EditorNotice TakeNotice();

  // What the windows mirror.
  uint8_t address() const { return address_; }
  // The program has been read and decoded: the buttons, the reaction list and OK work.
  bool decoded() const { return decoded_; }
  const std::vector<std::string>& labels() const { return labels_; }
  int selected() const { return selected_; }
  bool listsEnabled() const { return listsEnabled_; }
  bool radiosEnabled() const { return listsEnabled_; }
  // The radio that is on, none when neither.
  std::optional<bool> orCombine() const { return orCombine_; }
  struct ConditionRowTexts {
    std::string sensor, state;
  };
  std::vector<ActionRowTexts> actionRows() const;
  std::vector<ConditionRowTexts> conditionRows() const;
  // The open editor, where it is, and its contents.
  CellEditor editor() const { return editor_; }
  CellList activeList() const { return activeList_; }
  int activeRow() const { return activeRow_; }
  int activeColumn() const { return activeColumn_; }
  const std::vector<std::string>& editorEntries() const { return entries_; }
  int editorSelection() const { return entrySelection_; }  // -1: none
  const std::string& editText() const { return editText_; }
  bool editDigitsOnly() const { return editDigitsOnly_; }

  const ReactionTable& table() const { return reactions_.table(); }
  std::string noActionLabel() const;

 private:
  class Listener;
  ReactionRecord* Current();
  SensorTypeList Types() const { return reactions_.sensorTypes(); }
  void ShowReaction(int index);
  void RenderActionRow(int row);
  void FillSensorEntries(uint8_t current);
  void CommitActionEntry(ReactionRecord& r, int index);
  void CommitConditionEntry(ReactionRecord& r, int index);
  void ClearEditor();
  void EmptyLists(bool enabled);

  Reactions& reactions_;
  std::unique_ptr<Listener> listener_;
  uint8_t address_ = 0;
  bool decoded_ = false;
  std::vector<std::string> labels_;
  int selected_ = -1;
  bool listsEnabled_ = false;
  std::optional<bool> orCombine_;
  // The rows the lists show (the reaction shown, or none after "Добавить").
  bool rowsShown_ = false;
  CellEditor editor_ = CellEditor::kNone;
  CellList activeList_ = CellList::kNone;
  int activeRow_ = -1;
  int activeColumn_ = -1;
  std::vector<std::string> entries_;
  std::vector<uint8_t> entrySensors_;  // the sensor of each entry of a sensor list
  int entrySelection_ = -1;
  std::string editText_;
  bool editDigitsOnly_ = false;
  EditorNotice notice_ = EditorNotice::kNone;
  int noActionReaction_ = -1;
  bool added_ = false;  // the event and source dialog added a reaction
  std::function<void()> decodedHook_;
};

}  // namespace tvm
