/*
 * Shows the phone numbers and SMS texts in use and puts the chosen ones into the current pair of
 * the task. Open starts a chain of reads, one text slot at a time: TextSlotRead stores the answer,
 * queues the next unread slot and rebuilds both lists, so they grow while reading goes on.
 * StoreText and StorePhone change the copy in memory first and queue the write from it, while Ok
 * touches just the task row.
 */
#include "gsm/phone_text_picker.h"

#include <algorithm>

#include "engine/engine.h"
#include "gsm/device_text.h"

namespace tvm::gsm {

bool PhoneTextPicker::Online() const { return DeviceOnline(engine_, s_.address); }

void PhoneTextPicker::Open() {
  reads_.Restart();
  reading_ = -1;
  ReadNextSlot();
  Refresh();
}

void PhoneTextPicker::ReadNextSlot() {
  // The search restarts at slot 0 after an answer, so slots marked unread again behind the last
  // one read are found too.
  for (int i = 0; i < kTextCount; ++i) {
    if (s_.cache.IsRead(i)) continue;
    if (QueueTransfer(engine_, Cmd::kReadExt, GsmStep::kGsmTextSlotRead, s_.address, TextAt(i),
                      TextAt(i) + kTextRecordSize, textIn_.Target(s_.cache))) {
      reading_ = i;
      reads_.Queued();
    }
    return;
  }
  reading_ = -1;
}

void PhoneTextPicker::TextSlotRead() {
  if (!reads_.Take()) return;
  // A read from before the cache was marked unread again leaves its slot unread: read anew.
  if (reading_ >= 0) textIn_.Land(s_.cache, reading_);
  ReadNextSlot();
  Refresh();
}

void PhoneTextPicker::Refresh() {
  // Opened for a pair of a task, the picker selects the pair's phone and text; opened with no
  // task chosen (the list's walk leaves the current task past the last one) it selects none.
  const TaskEditRow* row = s_.CurrentRow();
  // The pair reads can leave currentPair at kPairCount, one past the last pair; the clamp keeps
  // the index inside the row.
  const int k = std::clamp(s_.currentPair, 0, kPairCount - 1);
  phones_.clear();
  texts_.clear();
  selectedPhone_ = selectedText_ = -1;
  for (const PhoneEntry& e : PhonesInUse(engine_.session().images.gsmImage)) {
    phones_.push_back({e.index, Utf8FromDevice(e.number)});
    if (row != nullptr && e.index == row->phone[k]) selectedPhone_ = e.index;
  }
  for (int i = 0; i < kTextCount; ++i) {
    if (!s_.cache.InUse(i)) continue;
    texts_.push_back({i, Utf8FromDevice(s_.cache.Decoded(i))});
    if (row != nullptr && i == row->text[k]) selectedText_ = i;
  }
  if (listener_) listener_->ListsChanged();
}

int PhoneTextPicker::SlotForNewText() const { return Online() ? s_.cache.FirstFree() : -1; }

void PhoneTextPicker::StoreText(int slot, std::string_view text, bool added) {
  if (slot < 0 || slot >= kTextCount) return;
  if (added && text.empty()) {
    s_.cache.entries[slot].decoded.clear();  // the slot stays free; nothing is written
  } else if (added || Online()) {
    s_.cache.Store(slot, text);
    // The write gets a pointer into this copy, not into the cache, whose state byte MarkAllNotRead
    // overwrites with 0xFF.
    s_.textOut[slot] = s_.cache.entries[slot].record;
    QueueTransfer(engine_, Cmd::kWriteExt, Step::kWriteDone, s_.address, TextAt(slot),
                  TextAt(slot) + kTextRecordSize, s_.textOut[slot].data());
  }
  Refresh();
}

int PhoneTextPicker::EntryForNewPhone() const {
  return Online() ? FirstFreePhone(engine_.session().images.gsmImage) : -1;
}

void PhoneTextPicker::StorePhone(int entry, std::string_view number) {
  if (entry < 0 || entry >= kPhoneCount || !Online()) return;
  auto& image = engine_.session().images.gsmImage;
  // The number must be in the image before the write is queued, because the transfer points at
  // these image bytes.
  StoreNumber(image.data() + PhoneAt(entry), number);
  Refresh();
  QueueTransfer(engine_, Cmd::kWriteParam, Step::kWriteDone, s_.address, PhoneAt(entry),
                PhoneAt(entry) + kNumberFieldSize, image.data() + PhoneAt(entry));
}

void PhoneTextPicker::Ok(int phoneItem, int textItem) {
  listener_ = nullptr;
  TaskEditRow* row = s_.CurrentRow();
  if (row == nullptr) return;
  const int k = std::clamp(s_.currentPair, 0, kPairCount - 1);
  // An item of -1 keeps what the pair had, so a phone can be changed without choosing a text.
  if (phoneItem >= 0 && phoneItem != row->phone[k]) row->phone[k] = static_cast<uint8_t>(phoneItem);
  if (textItem >= 0 && textItem != row->text[k]) row->text[k] = static_cast<uint8_t>(textItem);
}

}  // namespace tvm::gsm
