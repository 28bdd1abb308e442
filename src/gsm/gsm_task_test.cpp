// The task table, its editing rows and the OK comparison, and the binding table's packing.
#include "gsm/gsm_task.h"

#include <gtest/gtest.h>

namespace tvm::gsm {
namespace {

// Every task decodes from this with id 0xFF and no pairs.
TaskImage ErasedTasks() {
  TaskImage t;
  t.fill(0xFF);
  return t;
}

// Pass at most kTaskSize bytes; more would run into task i + 1.
void PutTask(TaskImage& image, int i, std::vector<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + i * kTaskSize);
}

TEST(GsmTask, PacksInFieldOrder) {
  // Bytes 2 to 9 are text indexes and 10 to 17 phone indexes; the values differ between the
  // halves, so swapping them would be noticed.
  const uint8_t bytes[kTaskSize] = {3, 0, 1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    4, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const GsmTask t = GsmTask::Decode(bytes);
  EXPECT_EQ(t.id, 3);
  EXPECT_EQ(t.text[1], 2);
  EXPECT_EQ(t.phone[1], 5);
  uint8_t back[kTaskSize];
  t.Encode(back);
  EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), back));
  const TaskEditRow row = RowOf(t, 7);
  EXPECT_EQ(row.label, 7);
  // Pairs 1/4 and 2/5 are in use, and the 0xFF in slot 2 ends the count.
  EXPECT_EQ(row.PairCount(), 2);
}

TEST(GsmTask, DefinedNeedsPairZeroWithBothIndexes) {
  struct Case {
    uint8_t text0, phone0;
    // The cases sit on both sides of the limit: 15 is the last valid index and 16 the first
    // invalid one.
    bool defined;
  } cases[] = {{0, 0, true}, {15, 14, true}, {15, 15, true}, {16, 0, false},
               {0, 0xFF, false}, {0xFF, 0xFF, false}};
  for (const Case& c : cases) {
    TaskEditRow row;
    // A new row has all indexes 0, which would count as eight pairs, so the slots are freed first.
    row.text.fill(kNoPair);
    row.phone.fill(kNoPair);
    row.text[0] = c.text0;
    row.phone[0] = c.phone0;
    EXPECT_EQ(row.Defined(), c.defined) << +c.text0 << "/" << +c.phone0;
  }
}

TEST(GsmTask, ErasedTableGivesRowsThatAreNotDefined) {
  LabelImage labels{};
  const TaskEditRows rows = RowsOf(ErasedTasks(), labels);
  for (const TaskEditRow& r : rows) {
    EXPECT_FALSE(r.Defined());
    EXPECT_EQ(r.id, 0xFF);
    EXPECT_EQ(r.PairCount(), 0);
  }
}

TEST(GsmTask, DeletingAPairMovesTheLaterOnesDown) {
  TaskEditRow row;
  row.text = {0, 1, 2, 3, 4, 5, 6, 7};
  row.phone = {10, 11, 12, 13, 14, 0, 1, 2};
  // All eight pairs are in use, so slot 7 must be freed explicitly after the shift.
  row.DeletePair(1);
  EXPECT_EQ(row.text, (std::array<uint8_t, 8>{0, 2, 3, 4, 5, 6, 7, 0xFF}));
  EXPECT_EQ(row.phone, (std::array<uint8_t, 8>{10, 12, 13, 14, 0, 1, 2, 0xFF}));
  TaskEditRow only;
  only.id = 1;
  only.text.fill(kNoPair);
  only.phone.fill(kNoPair);
  only.text[0] = only.phone[0] = 0;
  only.DeletePair(0);
  EXPECT_FALSE(only.Defined());
  EXPECT_EQ(only.id, 1);  // the id byte keeps its value
}

TEST(GsmTask, OkWritesOnlyTheTasksAndLabelsThatDiffer) {
  TaskImage tasks = ErasedTasks();
  // Reserved is 9 here, yet the unedited rows below cause no write.
  PutTask(tasks, 0, {1, 9, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  LabelImage labels{};
  TaskEditRows rows = RowsOf(tasks, labels);
  EXPECT_TRUE(ApplyTaskEdits(rows, tasks, labels).tasks.empty());

  // Deleting task 0, as "Удалить" with no row selected does.
  rows[0].Clear();
  // A label on another task shows that labels are reported apart from tasks: only task 0 is listed
  // for writing.
  rows[5].label = 42;
  const TaskWrites w = ApplyTaskEdits(rows, tasks, labels);
  EXPECT_EQ(w.tasks, std::vector<int>{0});
  EXPECT_TRUE(w.labels);
  EXPECT_EQ(labels[5], 42);
  const GsmTask t0 = GsmTask::Decode(tasks.data());
  EXPECT_EQ(t0.id, 0);
  // The 9 put in at the start is cleared because the task was rewritten.
  EXPECT_EQ(t0.reserved, 0);
  EXPECT_EQ(t0.text, (std::array<uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // A label change alone writes no task.
  rows[5].label = 43;
  EXPECT_TRUE(ApplyTaskEdits(rows, tasks, labels).tasks.empty());
}

TEST(Bindings, PackingKeepsUsedEntriesInOrderAndFreesTheRest) {
  BindingImage image;
  image.fill(0xFF);
  // Arguments are event, source and task; entries not set here stay 0xFF.
  auto put = [&](int k, uint8_t e, uint8_t s, uint8_t t) {
    image[k * 3] = e;
    image[k * 3 + 1] = s;
    image[k * 3 + 2] = t;
  };
  put(0, 24, 5, 1);
  put(1, 0, 0, 2);     // event 0: free
  put(3, 91, 254, 3);  // after a free entry
  put(4, 30, 1, 0);    // task 0 cannot be bound
  put(5, 31, 2, 16);   // task 16 is no task
  put(6, 82, 0, 15);
  const BindingWorkTable t = PackBindings(image);
  // Entries 0, 3 and 6 survive; 1 has a free event, while 4 and 5 have tasks outside 1 to 15.
  EXPECT_EQ(BindingRowCount(t), 3);
  EXPECT_EQ(t[0], (BindingEntry{24, 5, 1}));
  EXPECT_EQ(t[1], (BindingEntry{91, 254, 3}));
  // Source 0 does not make an entry free, and task 15 is the highest allowed.
  EXPECT_EQ(t[2], (BindingEntry{82, 0, 15}));
  EXPECT_EQ(t[3], (BindingEntry{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(BoundEvent(t, 3), 91);
  // Task 2 was named only by the entry with event 0, which packing dropped.
  EXPECT_EQ(BoundEvent(t, 2), 0);
  const BindingImage back = ImageOf(t);
  // Byte 3 is the event of slot 1, and byte 44 the task of the last slot, 14 * 3 + 2.
  EXPECT_EQ(back[3], 91);
  EXPECT_EQ(back[44], 0xFF);
}

}  // namespace
}  // namespace tvm::gsm
