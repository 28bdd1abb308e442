// libFuzzer target: arbitrary bytes as an SMS text record, a task table with its labels and a
// controller's binding table. Decoding never reads past a record; a decoded text encoded and
// decoded again is the text itself, cut to what the form holds, and a second pass changes
// nothing; a task table decoded and encoded gives its bytes back, and OK over unedited rows
// writes nothing; packing the bindings twice is packing them once.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gsm/gsm_task.h"
#include "gsm/sms_text.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

template <typename Array>
Array Take(const uint8_t* data, size_t size, size_t& at, uint8_t fill) {
  Array a;
  a.fill(fill);
  const size_t n = std::min(a.size(), size - std::min(size, at));
  std::copy(data + at, data + at + n, a.begin());
  at += n;
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tvm::gsm;
  size_t at = 0;
  // The record on the heap at its exact size, so that a read past it is caught.
  const auto record = std::make_unique<SmsTextRecord>(Take<SmsTextRecord>(data, size, at, 0xFF));
  const std::string t1 = DecodeSmsText(*record);
  if (t1.find('\0') != std::string::npos) Fail("a decoded text holds a NUL");
  const std::string t2 = DecodeSmsText(EncodeSmsText(t1));
  if (t1.compare(0, t2.size(), t2) != 0) Fail("encoding changed the text");
  const size_t limit = EncodeSmsText(t1)[1] == kEncodingUcs2 ? kUcs2Limit : kLatinLimit;
  if (t2.size() != std::min(t1.size(), limit)) Fail("encoding cut the text at the wrong place");
  if (DecodeSmsText(EncodeSmsText(t2)) != t2) Fail("a second pass changed the text");

  const TaskImage tasks = Take<TaskImage>(data, size, at, 0xFF);
  const LabelImage labels = Take<LabelImage>(data, size, at, 0x00);
  const TaskEditRows rows = RowsOf(tasks, labels);
  TaskImage copy = tasks;
  LabelImage labelCopy = labels;
  for (int i = 0; i < kTaskCount; ++i) {
    GsmTask::Decode(tasks.data() + i * kTaskSize).Encode(copy.data() + i * kTaskSize);
    if (rows[i].PairCount() > kPairCount) Fail("more pairs than slots");
  }
  if (copy != tasks) Fail("a task table does not survive decoding and encoding");
  const TaskWrites writes = ApplyTaskEdits(rows, copy, labelCopy);
  if (!writes.tasks.empty() || writes.labels) Fail("unedited rows were written");

  const BindingImage bindings = Take<BindingImage>(data, size, at, 0xFF);
  const BindingWorkTable packed = PackBindings(bindings);
  if (PackBindings(ImageOf(packed)) != packed) Fail("packing the bindings is not stable");
  return 0;
}
