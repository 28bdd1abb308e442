/*
 * Edits the table that binds controller events to tasks and shows it with the first SMS text of
 * the bound tasks. Open takes a working copy of the bindings from the parameter image and queues a
 * read of the module's tasks; TasksRead then starts WalkFirstTexts, which fetches missing texts
 * one by one through TextRead, with s_.currentTask as the cursor. Finish unlocks editing when the
 * walk ends, when a read cannot be queued or when Poll finds the module silent. Ok puts the copy
 * back into the image and queues its write to the controller.
 */
#include "gsm/task_binding.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/event_log.h"
#include "gsm/device_text.h"
#include "tree/tree_names.h"

namespace tvm::gsm {

namespace {

constexpr int kSensorCount = 32;
constexpr int kFirstEventCode = 1;
constexpr int kLastEventCode = 203;

// The type name of a Z90 sensor type code; none for codes without one.
std::string_view TypeName(uint8_t code) {
  return code >= 1 && code < SensorTypeNames.size() ? SensorTypeNames[code] : std::string_view();
}

}  // namespace

// Expects at least 32 type bytes. An item keeps its position as its number, so types 0, 3, 0 at
// the start give one item with number 1; a code beyond the name table is still listed, under the
// unknown name.
std::vector<SensorItem> ControllerSensors(const uint8_t* types) {
  std::vector<SensorItem> sensors;
  for (int i = 0; i < kSensorCount; ++i)
    if (types[i] != 0)
      sensors.push_back(
          {static_cast<uint8_t>(i),
           SensorLabel(static_cast<uint8_t>(i),
                       types[i] < SensorTypeNames.size() ? SensorTypeNames[types[i]]
                                                         : kUnknownTypeName)});
  return sensors;
}

std::string BindingEventText(const BindingEntry& entry, const uint8_t* types) {
  std::string text(EventText(entry.event));
  // Sources from kAnySensor up get no suffix, so the text is the bare event.
  if (entry.source < kAnySensor) {
    // A source of 32 or more has no type byte, so the range is tested before types is indexed and
    // the name stays empty.
    const std::string_view name =
        entry.source < kSensorCount ? TypeName(types[entry.source]) : std::string_view();
    text += " ( " + ItemPrefix(entry.source) + " " + std::string(name) + " )";
  }
  return text;
}

const uint8_t* BindingEditor::SensorTypes() const {
  return engine_.session().images.paramImage.data();
}

void BindingEditor::Open(uint8_t controller) {
  Session& session = engine_.session();
  controller_ = controller;
  module_ = session.gsmModuleAddress;
  BindingImage image;
  // Editing works on a copy, so leaving without Ok keeps the image as it was.
  std::copy_n(session.images.paramImage.begin() + kBindingStart, image.size(), image.begin());
  s_.bindings = PackBindings(image);
  current_ = 0;
  ready_ = loading_ = textsRead_ = false;
  note_.clear();
  // Reads of an earlier opening still queued are not this one's when they arrive; when none is
  // (they were answered, or dropped when the module stopped answering) nothing is left to skip.
  if (engine_.QueueHasStep(GsmStep::kBindingTasksRead) ||
      engine_.QueueHasStep(GsmStep::kBindingTextRead)) {
    taskReads_.Restart();
    textReads_.Restart();
  } else {
    taskReads_ = {};
    textReads_ = {};
  }
  // Shows the bindings at once; the text column stays empty while ready_ is false.
  Refresh();
  if (module_ == 0) {
    // Editable at once; the column of texts stays empty, and the dialog says why.
    note_ = std::string(kNoGsmModule);
    Finish();
    return;
  }
  loading_ = engine_
                 .EnqueueTransfer(Cmd::kReadExt, GsmStep::kBindingTasksRead, module_,
                                  kGsmTasks.start, kGsmTasks.end(), s_.taskImage.data())
                 .has_value();
  if (loading_)
    taskReads_.Queued();
  else
    Finish();
}

void BindingEditor::Poll() {
  // No answer will end the chain once the module is offline, so the wait is ended here. textsRead_
  // stays false, as the walk did not finish.
  if (!loading_ || DeviceOnline(engine_, module_)) return;
  note_ = std::string(kModuleSilentTexts);
  Finish();
}

void BindingEditor::TasksRead() {
  if (!taskReads_.Take()) return;
  for (int i = 0; i < kTaskCount; ++i) {
    const GsmTask task = GsmTask::Decode(s_.taskImage.data() + i * kTaskSize);
    TaskEditRow& row = s_.rows[i];
    row.id = task.id;
    row.reserved = task.reserved;
    row.text = task.text;
  }
  // This must come before the walk: it skips slots that count as read and would otherwise keep
  // texts from before these tasks were read.
  s_.cache.MarkAllNotRead();
  s_.currentTask = 0;
  WalkFirstTexts();
}

void BindingEditor::WalkFirstTexts() {
  while (s_.currentTask < kTaskCount) {
    const uint8_t t = s_.rows[s_.currentTask].text[0];
    // Tasks may share a slot: if tasks 0 and 3 both start with text 5, it is read for task 0 and
    // passed over at task 3.
    if (t < kTextCount && !s_.cache.IsRead(t)) {
      if (engine_
              .EnqueueTransfer(Cmd::kReadExt, GsmStep::kBindingTextRead, module_, TextAt(t),
                               TextAt(t) + kTextRecordSize, textIn_.Target(s_.cache))
              .has_value()) {
        textReads_.Queued();
        return;
      }
      break;
    }
    ++s_.currentTask;
  }
  // A read that could not be queued leaves the cursor inside the table, so this is true just for a
  // complete walk.
  textsRead_ = s_.currentTask >= kTaskCount;
  Finish();
}

void BindingEditor::TextRead() {
  // Take comes first so that the answer is counted even when the cursor is already past the last
  // task.
  if (!textReads_.Take() || s_.currentTask >= kTaskCount) return;
  const uint8_t t = s_.rows[s_.currentTask].text[0];
  // A read from before the cache was marked unread again is read anew.
  if (t < kTextCount && !textIn_.Land(s_.cache, t)) return WalkFirstTexts();
  ++s_.currentTask;
  WalkFirstTexts();
}

void BindingEditor::Finish() {
  loading_ = false;
  // Set before Refresh, which fills the text column just when ready_ is true.
  ready_ = true;
  Refresh();
}

void BindingEditor::Refresh() {
  const uint8_t* types = SensorTypes();
  rows_.clear();
  const int n = BindingRowCount(s_.bindings);
  for (int k = 0; k < n; ++k) {
    const BindingEntry& e = s_.bindings[k];
    BindingRowView v;
    v.task = std::to_string(e.task);
    v.event = BindingEventText(e, types);
    // The first SMS text of the bound task, once the task texts are known.
    if (ready_ && module_ != 0 && e.task < kTaskCount) {
      const uint8_t t = s_.rows[e.task].text[0];
      if (t < kTextCount && s_.cache.InUse(t)) v.firstText = Utf8FromDevice(s_.cache.Decoded(t));
    }
    rows_.push_back(std::move(v));
  }
  // After Add, current_ equals n, a row that does not exist yet, so nothing is selected.
  selected_ = current_ >= 0 && current_ < n ? current_ : -1;
  if (listener_) listener_->BindingsChanged();
}

// The bindings are edited only once the task texts are read (or known not to come).
bool BindingEditor::Add() {
  const int n = BindingRowCount(s_.bindings);
  if (!ready_ || n >= kBindingCount) return false;
  // The table itself does not change until ChooseEntry, so a choice that is cancelled leaves no
  // empty row behind.
  current_ = n;
  return true;
}

bool BindingEditor::Change(int selectedRow) {
  if (!ready_ || selectedRow < 0 || selectedRow >= BindingRowCount(s_.bindings)) return false;
  current_ = selectedRow;
  return true;
}

void BindingEditor::Delete(int selectedRow) {
  if (!ready_ || selectedRow < 0 || selectedRow >= BindingRowCount(s_.bindings)) return;
  for (int k = selectedRow; k + 1 < kBindingCount; ++k) s_.bindings[k] = s_.bindings[k + 1];
  s_.bindings[kBindingCount - 1] = BindingEntry{};
  current_ = selectedRow;
  // Deleting the last row leaves a free entry at this index, so the selection moves up: from row 2
  // of three to row 1. Deleting the sole row gives -1, no selection.
  if (s_.bindings[current_].event == 0xFF) --current_;
  Refresh();
}

EntryChoice BindingEditor::Choice() const {
  EntryChoice c;
  const BindingEntry& e = s_.bindings[std::clamp(current_, 0, kBindingCount - 1)];
  for (int code = kFirstEventCode; code <= kLastEventCode; ++code) {
    const std::string_view text = EventText(static_cast<uint8_t>(code));
    // Codes without a text are left out, so a row number is not an event code; the code travels in
    // the item's index.
    if (text.empty()) continue;
    if (code == e.event) c.eventRow = static_cast<int>(c.events.size());
    c.events.push_back({code, std::string(text)});
  }
  // The entry for all sensors takes row 0, and both row 993's test below and ChooseEntry rely on
  // that position.
  c.sources.push_back({kAnySensor, std::string(kAllSensors)});
  for (const SensorItem& s : ControllerSensors(SensorTypes())) {
    if (!e.Free() && c.sourceRow < 0 && e.source == s.number)
      c.sourceRow = static_cast<int>(c.sources.size());
    c.sources.push_back({s.number, s.text});
  }
  if (!e.Free() && e.source == kAnySensor) c.sourceRow = 0;
  if (e.task >= 1 && e.task <= 15) c.task = e.task;
  return c;
}

void BindingEditor::ChooseEntry(int eventRow, int sourceRow, int task) {
  // The rows refer to lists built by Choice, so they are built again to turn them back into codes.
  // This holds as long as the sensor types have not changed since the lists were shown.
  const EntryChoice c = Choice();
  // Without a valid event the entry stays untouched, including its source and task.
  if (eventRow < 0 || eventRow >= static_cast<int>(c.events.size())) return;
  BindingEntry& e = s_.bindings[std::clamp(current_, 0, kBindingCount - 1)];
  e.event = static_cast<uint8_t>(c.events[eventRow].index);
  // Row 0 and a missing selection both mean all sensors.
  e.source = sourceRow <= 0 || sourceRow >= static_cast<int>(c.sources.size())
                 ? kAnySensor
                 : static_cast<uint8_t>(c.sources[sourceRow].index);
  e.task = static_cast<uint8_t>(std::clamp(task, 0, 15));
}

bool BindingEditor::Ok() {
  // Tested before the image is touched, so a refusal keeps the old bindings there and the edited
  // copy can be confirmed again later.
  if (!DeviceOnline(engine_, controller_)) {
    note_ = std::string(kControllerOffline);
    if (listener_) listener_->BindingsChanged();
    return false;
  }
  auto& image = engine_.session().images.paramImage;
  const BindingImage packed = ImageOf(s_.bindings);
  std::copy(packed.begin(), packed.end(), image.begin() + kBindingStart);
  // The whole table is sent, including free entries, so rows deleted in the editor are overwritten
  // in the controller too.
  engine_.EnqueueTransfer(Cmd::kWriteParam, Step::kWriteDone, controller_, kBindingStart,
                          kBindingStart + kBindingCount * kBindingSize,
                          image.data() + kBindingStart);
  listener_ = nullptr;
  return true;
}

}  // namespace tvm::gsm
