/*
 * Loads and edits the phone and text pairs of the task selected in the shared GSM state. Open
 * queues a read for the first text missing from the cache; PairTextRead takes the answer, moves to
 * the next pair and queues again, until Finish marks the editor ready. Both keep the pair being
 * read in s_.currentPair, which Add and Change later set to the slot the phone and text choice
 * fills. Edits stay in the task rows in memory.
 */
#include "gsm/pair_editor.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/event_log.h"
#include "gsm/device_text.h"

namespace tvm::gsm {

void PairEditor::Open() {
  ready_ = false;
  reads_.Restart();
  const Session& session = engine_.session();
  const int task = s_.currentTask;
  caption_ = task != 0 && session.taskBindingSupported ? kEventCaption : kPurposeCaption;
  const TaskEditRow& row = s_.rows[task];
  // The walk ends at the first text index that is no slot, so pairs behind it are not read.
  for (int k = 0; k < kPairCount && row.text[k] < kTextCount; ++k) {
    const uint8_t t = row.text[k];
    if (s_.cache.IsRead(t)) continue;
    s_.currentPair = k;
    if (QueueTransfer(engine_, Cmd::kReadExt, GsmStep::kGsmPairTextRead, s_.address, TextAt(t),
                      TextAt(t) + kTextRecordSize, textIn_.Target(s_.cache))) {
      reads_.Queued();
      RefreshPairList();
      return;
    }
    // A read that cannot be queued still leads to Finish, so the list opens with what is there.
    break;
  }
  Finish();
}

void PairEditor::Finish() {
  ready_ = true;
  RefreshPairList();
}

void PairEditor::PairTextRead() {
  if (!reads_.Take()) return;
  const TaskEditRow& row = s_.rows[s_.currentTask];
  int k = s_.currentPair;
  // A read from before the cache was marked unread again is read anew.
  const bool landed =
      !(k < kPairCount && row.text[k] < kTextCount) || textIn_.Land(s_.cache, row.text[k]);
  // A refused record leaves k as it is, so pair 1 is queued again instead of moving on to pair 2.
  if (landed) s_.currentPair = ++k;
  if (k < kPairCount && row.text[k] < kTextCount) {
    const uint8_t t = row.text[k];
    if (QueueTransfer(engine_, Cmd::kReadExt, GsmStep::kGsmPairTextRead, s_.address, TextAt(t),
                      TextAt(t) + kTextRecordSize, textIn_.Target(s_.cache))) {
      reads_.Queued();
      return;
    }
  }
  Finish();
}

std::string PairEditor::purpose() const {
  const Session& session = engine_.session();
  const int task = s_.currentTask;
  // The same test as in Open, so the caption and this text agree.
  if (task != 0 && session.taskBindingSupported)
    return std::string(
        EventText(BoundEvent(session.images.paramImage.data() + kBindingStart, task)));
  return std::string(TaskPurposeTexts[task]);
}

std::string PairEditor::LabelText() const { return std::to_string(s_.rows[s_.currentTask].label); }

void PairEditor::RefreshPairList() {
  rows_.clear();
  const TaskEditRow& row = s_.rows[s_.currentTask];
  const auto& image = engine_.session().images.gsmImage;
  for (int k = 0; k < kPairCount; ++k) {
    const uint8_t p = row.phone[k];
    if (p == kNoPair) break;
    PairRowView v;
    // An entry not in use shows no number (its bytes are no text).
    if (p < kPhoneCount && NumberInUse(image.data() + PhoneAt(p)))
      v.phone = Utf8FromDevice(NumberText(image.data() + PhoneAt(p)));
    const uint8_t t = row.text[k];
    if (t != kNoPair && t < kTextCount) v.text = Utf8FromDevice(s_.cache.Decoded(t));
    rows_.push_back(std::move(v));
    // A phone without a text still gets its row, but it is the last one.
    if (t == kNoPair) break;
  }
  if (listener_) listener_->PairsChanged();
}

bool PairEditor::Add() {
  if (rows_.size() >= static_cast<size_t>(kPairCount)) return false;
  // Rows fill the pairs from 0 without gaps, so with two rows the new pair goes to slot 2.
  s_.currentPair = static_cast<int>(rows_.size());
  return true;
}

bool PairEditor::Change(int selectedRow) {
  if (selectedRow < 0 || selectedRow >= static_cast<int>(rows_.size())) return false;
  s_.currentPair = selectedRow;
  return true;
}

void PairEditor::Delete(int selectedRow) {
  if (selectedRow < 0 || selectedRow >= static_cast<int>(rows_.size())) return;
  s_.rows[s_.currentTask].DeletePair(selectedRow);
  RefreshPairList();
}

void PairEditor::Ok(std::string_view labelText) {
  // Limited before the narrowing, since 300 would otherwise be stored as 44.
  s_.rows[s_.currentTask].label = static_cast<uint8_t>(std::min(FieldValue(labelText), 255));
  listener_ = nullptr;
}

}  // namespace tvm::gsm
