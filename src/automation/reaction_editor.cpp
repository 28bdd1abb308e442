/*
 * Edits a controller's reaction program directly in the ReactionTable held by Reactions. Open
 * starts a read, and the listener delivers the labels once the program is decoded; until then the
 * editing calls do nothing. A click on a cell picks the active row and column and opens an editor,
 * and PickEntry or CommitText then stores the value in the selected record. labels_ runs parallel
 * to the table's records, so adding and deleting must change both. dataLength is kept up to date
 * as rows are appended, which lets a full program be refused before Ok tries to write it.
 */
#include "automation/reaction_editor.h"

#include <algorithm>
#include <utility>

#include "config/time_codes.h"
#include "engine/event_log.h"
#include "tree/device_tree.h"

namespace tvm {

namespace {

// Event codes the event and source dialog offers, if they have a text.
constexpr int kLastOfferedEvent = 203;

}  // namespace

std::string NoActionText(std::string_view label) {
  return "У реакции \"" + std::string(label) +
         "\" нет действий.\r\nДобавьте действие или удалите реакцию.";
}

// Codes without a text are skipped, so a position in the result is not an event code; use the code
// stored in the choice.
std::vector<EventChoice> EventChoices() {
  std::vector<EventChoice> choices;
  for (int code = 0; code <= kLastOfferedEvent; ++code) {
    const uint8_t c = static_cast<uint8_t>(code);
    if (!EventText(c).empty()) choices.push_back({c, ReactionEventText(c)});
  }
  return choices;
}

// Receives the decoded program while the editor lives.
class ReactionEditor::Listener final : public ReactionListener {
 public:
  explicit Listener(ReactionEditor& editor) : editor_(editor) {}
  void OnReactionsDecoded(const std::vector<std::string>& labels) override {
    editor_.OnDecoded(labels);
  }

 private:
  // The editor owns its listener, so this reference stays valid for the listener's whole life.
  ReactionEditor& editor_;
};

ReactionEditor::ReactionEditor(Reactions& reactions)
    : reactions_(reactions), listener_(std::make_unique<Listener>(*this)) {}

ReactionEditor::~ReactionEditor() {
  // Another listener may have been registered since Open; clearing it unconditionally would cut
  // that one off.
  if (reactions_.listener() == listener_.get()) reactions_.SetListener(nullptr);
}

bool ReactionEditor::Open(uint8_t address) {
  address_ = address;
  decoded_ = false;
  labels_.clear();
  selected_ = -1;
  EmptyLists(false);
  // Registered before the read starts, so that a result cannot arrive with nobody listening.
  reactions_.SetListener(listener_.get());
  return reactions_.Read(address);
}

// Appends to the list that Open emptied, so labels_[i] belongs to records[i]. An empty program
// leaves nothing selected. The hook runs last and finds the first reaction already shown.
void ReactionEditor::OnDecoded(const std::vector<std::string>& labels) {
  decoded_ = true;
  labels_.insert(labels_.end(), labels.begin(), labels.end());
  if (!labels_.empty()) ShowReaction(0);
  if (decodedHook_) decodedHook_();
}

// The pointer leads into the shared table, so a change made through it is what Ok will write. Null
// when nothing is selected or the index is no longer below the count.
ReactionRecord* ReactionEditor::Current() {
  ReactionTable& t = reactions_.table();
  if (selected_ < 0 || selected_ >= t.count) return nullptr;
  return &t.records[selected_];
}

// Leaves activeList_, activeRow_ and activeColumn_ alone: closing an editor does not deselect its
// cell.
void ReactionEditor::ClearEditor() {
  editor_ = CellEditor::kNone;
  entries_.clear();
  entrySensors_.clear();
  entrySelection_ = -1;
  editText_.clear();
  editDigitsOnly_ = false;
}

// Resetting orCombine_ leaves neither AND nor OR chosen. selected_ is not touched, so callers that
// drop the selection set it themselves.
void ReactionEditor::EmptyLists(bool enabled) {
  ClearEditor();
  rowsShown_ = false;
  listsEnabled_ = enabled;
  orCombine_.reset();
  activeList_ = CellList::kNone;
  activeRow_ = activeColumn_ = -1;
}

// An index out of range changes nothing. Showing a reaction also normalises its actions in the
// table: a plain "Включить" with time 12 gets time 255 just by being displayed.
void ReactionEditor::ShowReaction(int index) {
  ReactionTable& t = reactions_.table();
  if (index < 0 || index >= t.count) return;
  EmptyLists(true);
  selected_ = index;
  rowsShown_ = true;
  orCombine_ = t.records[index].combine != kCombineAnd;
  for (int row = 0; row < t.records[index].ActionCount(); ++row) RenderActionRow(row);
}

void ReactionEditor::RenderActionRow(int row) {
  ReactionRecord* r = Current();
  if (r == nullptr || row < 0 || row >= kMaxActions || r->actions[row].executor == kEndOfList)
    return;
  NormaliseAction(r->actions[row], Types());
}

// Rows are built from the table on each call, so there is no cached text to refresh after an edit.
std::vector<ActionRowTexts> ReactionEditor::actionRows() const {
  std::vector<ActionRowTexts> rows;
  const ReactionTable& t = reactions_.table();
  if (!rowsShown_ || selected_ < 0 || selected_ >= t.count) return rows;
  const ReactionRecord& r = t.records[selected_];
  for (int i = 0; i < r.ActionCount(); ++i) rows.push_back(ActionRow(r.actions[i], Types()));
  return rows;
}

std::vector<ReactionEditor::ConditionRowTexts> ReactionEditor::conditionRows() const {
  std::vector<ConditionRowTexts> rows;
  const ReactionTable& t = reactions_.table();
  if (!rowsShown_ || selected_ < 0 || selected_ >= t.count) return rows;
  const ReactionRecord& r = t.records[selected_];
  for (int i = 0; i < r.ConditionCount(); ++i)
    rows.push_back({ReactionSensorLabel(r.conditions[i].sensor, Types()),
                    std::string(StateText(r.conditions[i].state))});
  return rows;
}

std::string ReactionEditor::noActionLabel() const {
  if (noActionReaction_ < 0 || noActionReaction_ >= static_cast<int>(labels_.size())) return {};
  return labels_[noActionReaction_];
}

// ---- Buttons ----------------------------------------------------------------------------------

bool ReactionEditor::Add() {
  // Only prepares the free record behind the last one; the count grows in AddReaction, so a
  // cancelled dialog leaves the program unchanged.
  if (!decoded_) return false;
  ReactionTable& t = reactions_.table();
  if (t.count >= kMaxReactions) {
    notice_ = EditorNotice::kTooManyReactions;
    return false;
  }
  t.records[t.count].ClearLists();
  return true;
}

void ReactionEditor::AddReaction(const EventChoice& event, int sourceIndex,
                                 std::string_view sourceText) {
  ReactionTable& t = reactions_.table();
  // Checked again here because the record at index count is written below and must exist.
  if (!decoded_ || t.count >= kMaxReactions) return;
  ReactionRecord& r = t.records[t.count];
  r.event = event.code;
  r.combine = kCombineAnd;
  r.ClearLists();
  std::string label = event.text;
  // Index 0 stands for any source. For the others the number is read from the entry's text and
  // clamped to a valid sensor number.
  if (sourceIndex > 0) {
    r.source = static_cast<uint8_t>(std::clamp(LeadingNumber(sourceText), 0, kSensorNumbers - 1));
    label += " (" + std::string(sourceText) + ")";
  } else {
    r.source = kAnySource;
  }
  // dataLength stays as it is: it counts condition and action bytes, and a new reaction has
  // neither.
  ++t.count;
  labels_.push_back(label);
  selected_ = t.count - 1;
  added_ = true;
}

void ReactionEditor::AfterAddDialog() {
  if (selected_ < 0) return;
  if (added_) {
    // The new reaction has no rows yet; no radio button is on until it is shown again.
    EmptyLists(true);
    rowsShown_ = true;
  } else {
    // Nothing was added, so the reaction selected before comes back.
    ShowReaction(selected_);
  }
  added_ = false;
}

void ReactionEditor::Delete() {
  int v = selected_;
  if (!decoded_ || v < 0) return;
  reactions_.table().Remove(v);
  labels_.erase(labels_.begin() + v);
  // The next reaction has moved into the freed index and becomes selected. Deleting index 2 of 3
  // leaves two labels, so v becomes 1; deleting the only reaction gives -1 and empties the lists.
  if (v >= static_cast<int>(labels_.size())) v = static_cast<int>(labels_.size()) - 1;
  if (v < 0) {
    selected_ = -1;
    EmptyLists(false);
    return;
  }
  ShowReaction(v);
}

void ReactionEditor::DeleteAll() {
  if (!decoded_) return;
  ReactionTable& t = reactions_.table();
  t.count = 0;
  t.dataLength = 0;
  labels_.clear();
  selected_ = -1;
  EmptyLists(false);
}

void ReactionEditor::Select(int index) {
  if (decoded_) ShowReaction(index);
}

void ReactionEditor::SetCombine(bool orCombine) {
  ReactionRecord* r = Current();
  if (r == nullptr) return;
  r->combine = orCombine ? kCombineOr : kCombineAnd;
  orCombine_ = orCombine;
}

ReactionWrite ReactionEditor::Ok() {
  // Text typed but not committed is dropped here, not written.
  ClearEditor();
  if (!decoded_) return ReactionWrite::kNotRead;
  const ReactionWrite result = reactions_.Write(address_);
  if (result == ReactionWrite::kNoAction) {
    // Selects the reaction that stopped the write, so that the user sees where an action is
    // needed.
    noActionReaction_ = reactions_.reactionWithoutAction();
    ShowReaction(noActionReaction_);
    notice_ = EditorNotice::kNoAction;
  } else if (result == ReactionWrite::kTooLong) {
    notice_ = EditorNotice::kProgramFull;
  }
  return result;
}

// Hands the notice over once; the next call gives kNone until something sets it again.
EditorNotice ReactionEditor::TakeNotice() { return std::exchange(notice_, EditorNotice::kNone); }

// ---- The lists and their editors --------------------------------------------------------------

void ReactionEditor::FillSensorEntries(uint8_t current) {
  const SensorTypeList types = Types();
  for (uint8_t n = 0; n < kSensorNumbers; ++n) {
    // Sensors without a type are left out, so entrySensors_ maps a list position back to its
    // number. With types on 3, 4, 7, 9 and 15, sensor 9 is entry 3. Entries are appended, so
    // ClearEditor must run first.
    if (types[n] == 0) continue;
    if (n == current) entrySelection_ = static_cast<int>(entries_.size());
    entries_.push_back(ReactionSensorLabel(n, types));
    entrySensors_.push_back(n);
  }
}

void ReactionEditor::ClickActions(int row, int column) {
  ReactionRecord* r = Current();
  if (!listsEnabled_ || r == nullptr || !rowsShown_) return;
  ClearEditor();
  activeList_ = CellList::kActions;
  const int n = r->ActionCount();
  // A click outside the rows means the empty row below the last one, where picking an executor
  // appends an action.
  if (row < 0 || row >= n) {
    activeRow_ = n;
    activeColumn_ = kColExecutor;
    if (n >= kMaxActions) return;  // the record holds no more actions
    FillSensorEntries(kEndOfList);
    entrySelection_ = -1;
    editor_ = CellEditor::kActionCombo;
    return;
  }
  activeRow_ = row;
  activeColumn_ = column;
  // Normalises the action first, so the editor opens on values that fit the executor's type.
  RenderActionRow(row);
  const ReactionAction& a = r->actions[row];
  const bool relay = IsRelayExecutor(Types(), a.executor);
  switch (column) {
    case kColExecutor:
      FillSensorEntries(a.executor);
      editor_ = CellEditor::kActionCombo;
      break;
    case kColCommand:
      if (relay) {
        entries_.assign(RelayCommandTexts.begin(), RelayCommandTexts.end());
      } else {
        entries_.assign(ActionCommandTexts.begin(), ActionCommandTexts.end());
      }
      // A command beyond the end of the list preselects the last entry.
      entrySelection_ = std::min<int>(a.command, static_cast<int>(entries_.size()) - 1);
      editor_ = CellEditor::kActionCombo;
      break;
    case kColTime:
      // No editor opens where the command takes no time; the cell just becomes active.
      if (relay || a.command > kCmdToggle) break;
      editText_ = FormatTimeCode(a.time);
      editDigitsOnly_ = false;
      editor_ = CellEditor::kActionEdit;
      break;
    case kColDelay:
      if (relay) break;
      editText_ = std::to_string(a.delay);
      editDigitsOnly_ = true;
      editor_ = CellEditor::kActionEdit;
      break;
    default:
      break;
  }
}

void ReactionEditor::ClickConditions(int row, int column) {
  ReactionRecord* r = Current();
  if (!listsEnabled_ || r == nullptr || !rowsShown_) return;
  ClearEditor();
  activeList_ = CellList::kConditions;
  const int n = r->ConditionCount();
  // Beyond the last row only a sensor can be picked, so the column is forced. This also keeps the
  // state branch below from reading a row that does not exist.
  if (row < 0 || row >= n) {
    row = n;
    column = kColSensor;
    if (n >= kMaxConditions) {
      activeRow_ = row;
      activeColumn_ = column;
      return;
    }
  }
  activeRow_ = row;
  activeColumn_ = column;
  if (column != kColSensor) {
    entries_.assign(ConditionStateTexts.begin(), ConditionStateTexts.end());
    entrySelection_ = r->conditions[row].state & 3;
  } else {
    FillSensorEntries(row < n ? r->conditions[row].sensor : kEndOfList);
  }
  editor_ = CellEditor::kConditionCombo;
}

void ReactionEditor::PickEntry(int index) {
  ReactionRecord* r = Current();
  // Text editors have no entries, so a pick is refused while one is open.
  if (r == nullptr || index < 0 || index >= static_cast<int>(entries_.size())) return;
  if (editor_ == CellEditor::kActionCombo) {
    CommitActionEntry(*r, index);
  } else if (editor_ == CellEditor::kConditionCombo) {
    CommitConditionEntry(*r, index);
  }
}

void ReactionEditor::CommitConditionEntry(ReactionRecord& r, int index) {
  ReactionTable& t = reactions_.table();
  const int row = activeRow_;
  const int n = r.ConditionCount();
  // Three cases: change a state, append a condition, or replace a sensor. Only appending changes
  // the program's length; replacing a sensor keeps the state.
  if (activeColumn_ != kColSensor) {
    if (row >= n) return;
    r.conditions[row].state = static_cast<uint8_t>(index & 3);
  } else if (row == n) {
    if (t.dataLength + kConditionBytes > kProgramCapacity) {
      notice_ = EditorNotice::kProgramFull;  // the editor stays open
      return;
    }
    t.dataLength += kConditionBytes;
    r.conditions[row] = {entrySensors_[index], 0};
    // The new row overwrote the end mark, so it moves one down. A full record has no mark and ends
    // at the array's limit.
    if (row + 1 < kMaxConditions) r.conditions[row + 1].sensor = kEndOfList;
  } else {
    r.conditions[row].sensor = entrySensors_[index];
  }
  ClearEditor();
}

void ReactionEditor::CommitActionEntry(ReactionRecord& r, int index) {
  ReactionTable& t = reactions_.table();
  const int row = activeRow_;
  const int n = r.ActionCount();
  if (activeColumn_ != kColExecutor) {
    if (row >= n) return;
    // The list position is itself the command code, for relay modules as for other executors.
    r.actions[row].command = static_cast<uint8_t>(index);
  } else if (row == n) {
    // An action takes 3 bytes: with 254 of 256 used, the sum is 257 and the action is refused.
    if (t.dataLength + kActionBytes > kProgramCapacity) {
      notice_ = EditorNotice::kProgramFull;  // the editor stays open
      return;
    }
    t.dataLength += kActionBytes;
    const uint8_t executor = entrySensors_[index];
    const bool relay = IsRelayExecutor(Types(), executor);
    r.actions[row] = {executor, relay ? kRelayOneOn : static_cast<uint8_t>(kCmdOn), kNoTimeCode,
                      kNoDelay};
    if (row + 1 < kMaxActions) r.actions[row + 1].executor = kEndOfList;
  } else {
    r.actions[row].executor = entrySensors_[index];
  }
  // A replaced executor keeps the old command, time and delay, so the action is normalised again
  // for the new type.
  RenderActionRow(row);
  ClearEditor();
}

void ReactionEditor::CommitText(std::string_view text) {
  ReactionRecord* r = Current();
  if (editor_ != CellEditor::kActionEdit || r == nullptr || activeRow_ < 0 ||
      activeRow_ >= r->ActionCount())
    return;
  ReactionAction& a = r->actions[activeRow_];
  if (activeColumn_ == kColTime) {
    // A duration has no sign: a typed minus sign is refused and the time stays as it was.
    if (text.find('-') == std::string_view::npos) {
      const ParsedTimeCode parsed = ParseTimeCode(text);
      a.time = parsed.code;
    }
    // Shows the stored code rather than the typed text, so the user sees what was kept.
    editText_ = FormatTimeCode(a.time);
  } else if (activeColumn_ == kColDelay) {
    int n = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    // The cap at 1000 keeps a long row of digits from overflowing n. "300" is stored as 255, "12a"
    // as 12, and text without leading digits as 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      n = std::min(n * 10 + (text[i] - '0'), 1000);
    a.delay = static_cast<uint8_t>(std::min(n, 255));
    editText_ = std::to_string(a.delay);
  }
  RenderActionRow(activeRow_);
  // Only the editor kind is reset; editText_ keeps the value just stored.
  editor_ = CellEditor::kNone;
}

void ReactionEditor::CloseEditor() { ClearEditor(); }

}  // namespace tvm
