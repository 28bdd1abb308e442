/*
 * Converts the module's task, label and binding bytes to editable structures and back. RowsOf
 * decodes the images into rows, the rows are edited, and ApplyTaskEdits compares them with the
 * same images to find what must be written. Bindings go through PackBindings, which leaves used
 * entries in front, and return through ImageOf.
 */
#include "gsm/gsm_task.h"

#include <algorithm>

namespace tvm::gsm {

GsmTask GsmTask::Decode(const uint8_t* b) {
  GsmTask t;
  t.id = b[0];
  t.reserved = b[1];
  std::copy(b + 2, b + 2 + kPairCount, t.text.begin());
  std::copy(b + 2 + kPairCount, b + kTaskSize, t.phone.begin());
  return t;
}

void GsmTask::Encode(uint8_t* b) const {
  b[0] = id;
  b[1] = reserved;
  std::copy(text.begin(), text.end(), b + 2);
  std::copy(phone.begin(), phone.end(), b + 2 + kPairCount);
}

int TaskEditRow::PairCount() const {
  int n = 0;
  while (n < kPairCount && text[n] != kNoPair && phone[n] != kNoPair) ++n;
  return n;
}

void TaskEditRow::Clear() {
  id = 0;
  reserved = 0;
  text.fill(kNoPair);
  phone.fill(kNoPair);
}

void TaskEditRow::DeletePair(int slot) {
  if (slot < 0 || slot >= kPairCount) return;
  // Deleting slot 7 skips this loop and only frees the last pair.
  for (int k = slot; k + 1 < kPairCount; ++k) {
    text[k] = text[k + 1];
    phone[k] = phone[k + 1];
  }
  text[kPairCount - 1] = kNoPair;
  phone[kPairCount - 1] = kNoPair;
}

TaskEditRow RowOf(const GsmTask& task, uint8_t label) {
  return TaskEditRow{task.id, task.reserved, label, task.text, task.phone};
}

TaskEditRows RowsOf(const TaskImage& tasks, const LabelImage& labels) {
  TaskEditRows rows;
  for (int i = 0; i < kTaskCount; ++i)
    rows[i] = RowOf(GsmTask::Decode(tasks.data() + i * kTaskSize), labels[i]);
  return rows;
}

// The images are updated along with the result, so a second call with the same rows reports
// nothing.
TaskWrites ApplyTaskEdits(const TaskEditRows& rows, TaskImage& tasks, LabelImage& labels) {
  TaskWrites writes;
  for (int i = 0; i < kTaskCount; ++i) {
    const TaskEditRow& row = rows[i];
    if (row.label != labels[i]) {
      labels[i] = row.label;
      writes.labels = true;
    }
    uint8_t* bytes = tasks.data() + i * kTaskSize;
    GsmTask task = GsmTask::Decode(bytes);
    // The reserved byte is not compared, so a nonzero one alone causes no write; it is zeroed once
    // another field differs.
    if (task.id != row.id || task.text != row.text || task.phone != row.phone) {
      task.id = row.id;
      task.text = row.text;
      task.phone = row.phone;
      task.reserved = 0;
      task.Encode(bytes);
      writes.tasks.push_back(i);
    }
  }
  return writes;
}

BindingWorkTable PackBindings(const BindingImage& image) {
  BindingWorkTable table;
  int n = 0;
  for (int k = 0; k < kBindingCount; ++k) {
    const BindingEntry e{image[k * 3], image[k * 3 + 1], image[k * 3 + 2]};
    // Slots never filled keep their default 0xFF bytes, which marks them free. With entries 0 and
    // 3 usable, entry 3 lands in slot 1.
    if (!e.Free() && e.task >= 1 && e.task <= 15) table[n++] = e;
  }
  return table;
}

BindingImage ImageOf(const BindingWorkTable& table) {
  BindingImage image;
  for (int k = 0; k < kBindingCount; ++k) {
    image[k * 3] = table[k].event;
    image[k * 3 + 1] = table[k].source;
    image[k * 3 + 2] = table[k].task;
  }
  return image;
}

int BindingRowCount(const BindingWorkTable& table) {
  // Stops at the first 0xFF event, so the count covers all used entries only in a packed table.
  int n = 0;
  while (n < kBindingCount && table[n].event != 0xFF) ++n;
  return n;
}

uint8_t BoundEvent(const BindingWorkTable& table, int task) {
  for (const BindingEntry& e : table)
    if (e.task == task) return e.event;
  return 0;
}

uint8_t BoundEvent(const uint8_t* image, int task) {
  for (int k = 0; k < kBindingCount; ++k)
    if (image[k * 3 + 2] == task) return image[k * 3];
  return 0;
}

}  // namespace tvm::gsm
