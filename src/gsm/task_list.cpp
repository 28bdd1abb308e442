/*
 * Loads a GSM module's tasks through a chain of queued transfers, keeps the rows shown for them
 * and writes edits back. Each stage ends in a completion method that starts the next: Open,
 * ImageRead, LabelsRead, then WalkFirstTexts and FirstTextRead taking turns until the rows run
 * out. The rows, images and text cache live in the shared GsmState, and s_.currentTask serves as
 * the cursor of the walk and later as the row being edited. BeginEdit, Delete and DeleteAll
 * therefore refuse to act until the walk has enabled the list. Ok queues the differences, while
 * DeleteAll queues its writes at once.
 */
#include "gsm/task_list.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/event_log.h"
#include "gsm/device_text.h"

namespace tvm::gsm {

namespace {

// Every text record as erased memory holds it: "Удалить все задачи" writes these.
const std::array<uint8_t, kSmsTexts.size>& ErasedTexts() {
  // Static storage keeps the bytes alive after DeleteAll returns, since the queued write is given
  // a pointer to them.
  static const auto erased = [] {
    std::array<uint8_t, kSmsTexts.size> a;
    a.fill(0xFF);
    return a;
  }();
  return erased;
}

}  // namespace

bool TaskList::Online() const { return DeviceOnline(engine_, s_.address); }

// Resets all that an earlier opening left behind before queuing the first read. False means that
// the read was not queued, so no chain is running and Poll has nothing to watch.
bool TaskList::Open(uint8_t address) {
  s_.address = address;
  rowViews_ = {};
  listEnabled_ = hexEnabled_ = silent_ = rowsBuilt_ = false;
  imageReads_.Restart();
  labelReads_.Restart();
  textReads_.Restart();
  loading_ = QueueTransfer(engine_, Cmd::kReadParam, GsmStep::kGsmImageRead, address, 0,
                           kParamWindowSize, engine_.session().images.gsmImage.data());
  if (loading_) imageReads_.Queued();
  return loading_;
}

void TaskList::Poll() {
  if (!loading_ || Online()) return;
  // The engine has dropped the chain's jobs with the module: nothing more will arrive.
  loading_ = false;
  // The list stays disabled here; only silent_ tells the dialog why.
  silent_ = true;
  Changed();
}

void TaskList::Changed() {
  if (listener_) listener_->ListChanged();
}

// Queues the second stage. The labels go last and alone carry a completion step, so LabelsRead can
// count on the tasks and bindings queued ahead of them.
void TaskList::ImageRead() {
  if (!imageReads_.Take()) return;
  Session& session = engine_.session();
  if (listener_) listener_->FieldsFilled();
  QueueTransfer(engine_, Cmd::kReadExt, Step::kNone, s_.address, kGsmTasks.start, kGsmTasks.end(),
                s_.taskImage.data());
  // The binding table goes into a buffer of its own rather than the ImageBuffer, so that no
  // memory image transfer can ever share bytes with it.
  s_.controllerBindings.fill(0xFF);
  // Without a main controller the buffer keeps its 0xFF fill, which stands for free binding
  // entries, and no task gets an event from it.
  if (session.mainControllerAddress != 0)
    QueueTransfer(engine_, Cmd::kReadParam, Step::kNone, session.mainControllerAddress,
                  kBindingStart, kBindingStart + kBindingCount * kBindingSize,
                  s_.controllerBindings.data());
  if (QueueTransfer(engine_, Cmd::kReadExt, GsmStep::kGsmLabelsRead, s_.address,
                    kGsmTaskLabels.start, kGsmTaskLabels.end(), s_.labelImage.data()))
    labelReads_.Queued();
}

void TaskList::LabelsRead() {
  if (!labelReads_.Take()) return;
  s_.bindings = PackBindings(s_.controllerBindings);
  hexEnabled_ = true;
  RebuildTaskList();
}

std::string TaskList::PurposeTitle() const {
  return engine_.session().taskBindingSupported ? "Назначение (событие)" : "Назначение";
}

// Derives all rows anew from the task and label images, so those must be up to date before the
// call. Purposes are set only here; RefreshTaskRow fills the other columns.
void TaskList::RebuildTaskList() {
  const Session& session = engine_.session();
  listEnabled_ = false;
  textReads_.Restart();
  s_.rows = RowsOf(s_.taskImage, s_.labelImage);
  s_.cache.MarkAllNotRead();
  for (int i = 0; i < kTaskCount; ++i) {
    TaskRowView& v = rowViews_[i];
    v = {};
    // Task 0 keeps its fixed purpose even when bindings are supported. The other tasks then show
    // their bound event, but only for the session's own GSM module; for a different module the
    // purpose stays blank.
    if (i != 0 && session.taskBindingSupported) {
      if (session.gsmModuleAddress == s_.address)
        v.purpose = std::string(EventText(BoundEvent(s_.bindings, i)));
    } else {
      v.purpose = std::string(TaskPurposeTexts[i]);
    }
  }
  rowsBuilt_ = true;
  // Lets Poll watch the walk too, also when it was started by DeleteAll or AfterHexLoad long after
  // the first load.
  loading_ = true;
  s_.currentTask = 0;
  WalkFirstTexts();
}

// Advances until a text has to be fetched, then returns and leaves FirstTextRead to resume. Texts
// are fetched once: if tasks 1 and 4 both begin with text 7, task 1 queues the read and task 4
// takes it from the cache. A text number of kTextCount or above needs no read.
void TaskList::WalkFirstTexts() {
  while (s_.currentTask < kTaskCount) {
    const uint8_t t = s_.rows[s_.currentTask].text[0];
    if (t < kTextCount && !s_.cache.IsRead(t)) {
      if (QueueTransfer(engine_, Cmd::kReadExt, GsmStep::kGsmFirstTextRead, s_.address, TextAt(t),
                        TextAt(t) + kTextRecordSize, textIn_.Target(s_.cache))) {
        textReads_.Queued();
        Changed();
        return;
      }
      break;  // the queue is full (the engine said so): the list is usable as it is
    }
    if (t < kTextCount) s_.cache.TakeRead(t);
    RefreshTaskRow(s_.currentTask);
    ++s_.currentTask;
  }
  // Reached after the last row or on a full queue; in the latter case the rows from currentTask on
  // have not been refreshed.
  listEnabled_ = true;
  loading_ = false;
  Changed();
}

void TaskList::FirstTextRead() {
  if (!textReads_.Take() || s_.currentTask >= kTaskCount) return;
  const uint8_t t = s_.rows[s_.currentTask].text[0];
  // A read from before the cache was marked unread again is read anew.
  if (t < kTextCount && !textIn_.Land(s_.cache, t)) return WalkFirstTexts();
  // The cursor moves only after the text has landed, so a repeated read serves the same row.
  RefreshTaskRow(s_.currentTask);
  ++s_.currentTask;
  WalkFirstTexts();
}

void TaskList::RefreshTaskRow(int i) {
  TaskEditRow& row = s_.rows[i];
  TaskRowView& v = rowViews_[i];
  // An undefined task loses its number, label and text but keeps its purpose.
  if (!row.Defined()) {
    v.id.clear();
    v.label.clear();
    v.firstText.clear();
    return;
  }
  v.id = std::to_string(i);
  // The stored id is one above the number shown: row 0 shows "0" and stores 1.
  row.id = static_cast<uint8_t>(i + 1);
  v.label = std::to_string(row.label);
  v.firstText = Utf8FromDevice(s_.cache.Decoded(row.text[0]));
}

bool TaskList::BeginEdit(int selectedRow) {
  // Nothing is edited before the list and its first texts are read.
  if (!listEnabled_ || selectedRow < 0 || selectedRow >= kTaskCount) return false;
  // The cursor moves even if the module turns out to be offline and the editor does not open.
  s_.currentTask = selectedRow;
  s_.currentPair = 0;
  return Online();
}

void TaskList::EndEdit() {
  RefreshTaskRow(s_.currentTask);
  Changed();
}

// Clears the row in memory only; the module learns of it when Ok writes the changed tasks.
void TaskList::Delete(int selectedRow) {
  if (!listEnabled_) return;
  s_.currentTask = selectedRow >= 0 && selectedRow < kTaskCount ? selectedRow : 0;
  s_.rows[s_.currentTask].Clear();
  RefreshTaskRow(s_.currentTask);
  Changed();
}

// Queues its writes immediately, so leaving the dialog without Ok does not take them back. The
// phone book is cleared to 0, the tasks and texts to 0xFF.
void TaskList::DeleteAll() {
  if (!listEnabled_) return;
  auto& image = engine_.session().images.gsmImage;
  std::fill(image.begin() + kPhoneBook.start, image.begin() + kPhoneBook.end(), 0);
  QueueTransfer(engine_, Cmd::kWriteParam, Step::kNone, s_.address, kPhoneBook.start,
                kPhoneBook.end(), image.data() + kPhoneBook.start);
  s_.taskImage.fill(0xFF);
  QueueTransfer(engine_, Cmd::kWriteExt, Step::kNone, s_.address, kGsmTasks.start, kGsmTasks.end(),
                s_.taskImage.data());
  for (CachedText& e : s_.cache.entries) e.record.fill(0xFF);
  QueueTransfer(engine_, Cmd::kWriteExt, Step::kWriteDone, s_.address, kSmsTexts.start,
                kSmsTexts.end(),
                const_cast<uint8_t*>(ErasedTexts().data()));  // a write only reads its buffer
  // Must follow the fill of taskImage, from which the rows are derived.
  RebuildTaskList();
}

std::optional<std::string> TaskList::IntervalEdited(std::string_view text) const {
  // For example, "300" is replaced by "255", while "255" stands.
  if (FieldValue(text) > 255) return std::string("255");
  return std::nullopt;
}

bool TaskList::AddressTaken(std::string_view text) const {
  if (text.empty()) return false;
  const int a = FieldValue(text);
  // The upper bound is tested before the value indexes the device table. The module's own address
  // does not count as taken.
  return a <= 255 && a != s_.address && engine_.session().devices[a].type != kTypeNone;
}

TaskListOk TaskList::Ok(std::string_view smsCenterUtf8, std::string_view intervalText,
                        std::string_view addressText) {
  TaskListOk result;
  // Nothing is written for a module that is offline, nor from a list that was never read.
  if (!Online() || !rowsBuilt_) return result;
  result.written = true;
  WriteTasksAndLabels(result);
  WriteSmsCenter(smsCenterUtf8, result);
  WriteInterval(intervalText, result);
  // Comes last because the other writes are sent to the module's present address.
  WriteAddress(addressText, result);
  listener_ = nullptr;
  return result;
}

// The tasks and the labels that differ from what was read.
void TaskList::WriteTasksAndLabels(TaskListOk& result) {
  // Brings the edits into both images and reports what changed; the transfers below send from
  // those images.
  const TaskWrites writes = ApplyTaskEdits(s_.rows, s_.taskImage, s_.labelImage);
  for (int i : writes.tasks)
    if (QueueTransfer(engine_, Cmd::kWriteExt, Step::kNone, s_.address, TaskAt(i),
                      TaskAt(i) + kTaskSize, s_.taskImage.data() + i * kTaskSize))
      result.tasks.push_back(i);
  // The labels go out as one block, and only if one of them changed.
  result.labels = writes.labels &&
                  QueueTransfer(engine_, Cmd::kWriteExt, Step::kNone, s_.address,
                                kGsmTaskLabels.start, kGsmTaskLabels.end(), s_.labelImage.data());
}

// The SMS centre number, compared up to its terminator; bytes after the NUL stay.
void TaskList::WriteSmsCenter(std::string_view smsCenterUtf8, TaskListOk& result) {
  auto& image = engine_.session().images.gsmImage;
  std::string center = DeviceFromUtf8(smsCenterUtf8).bytes;
  // Cut after conversion, so the limit counts device bytes rather than UTF-8 bytes.
  if (center.size() > kNumberMaxLength) center.resize(kNumberMaxLength);
  if (center == NumberText(image.data())) return;
  std::copy(center.begin(), center.end(), image.begin());
  image[center.size()] = 0;
  result.smsCenter = QueueTransfer(engine_, Cmd::kWriteParam, Step::kNone, s_.address,
                                   kSmsCenterNumber.start, kSmsCenterNumber.end(), image.data());
}

// The connection check interval; it also decides whether the check is restored.
void TaskList::WriteInterval(std::string_view intervalText, TaskListOk& result) {
  Session& session = engine_.session();
  auto& image = session.images.gsmImage;
  const auto v = static_cast<uint8_t>(std::min(FieldValue(intervalText), 255));
  // Only bit 0 follows the interval: flags 0x3 with interval 0 become 0x2. This happens before the
  // comparison below, so the flag is set even when the interval is unchanged.
  session.gsmRestoreFlags =
      static_cast<uint8_t>((session.gsmRestoreFlags & ~0x1) | (v != 0 ? 0x1 : 0));
  if (v == image[kStatusCheckInterval.start]) return;
  image[kStatusCheckInterval.start] = v;
  result.interval = QueueTransfer(engine_, Cmd::kWriteParam, Step::kWriteDone, s_.address,
                                  kStatusCheckInterval.start, kStatusCheckInterval.end(),
                                  image.data() + kStatusCheckInterval.start);
}

// The module's own address: only to a free bus address (never 0, the PC's own).
void TaskList::WriteAddress(std::string_view addressText, TaskListOk& result) {
  Session& session = engine_.session();
  auto& image = session.images.gsmImage;
  // An empty field becomes -1 and fails the range test, so the address stays.
  const int a = addressText.empty() ? -1 : FieldValue(addressText);
  if (a < 1 || a > 255 || a == s_.address || session.devices[a].type != kTypeNone ||
      image[kAddressByte.start] != s_.address)
    return;
  // The session's record moves along with the module, while the transfer itself still goes to the
  // old address.
  if (session.gsmModuleAddress == s_.address) session.gsmModuleAddress = static_cast<uint8_t>(a);
  image[kAddressByte.start] = static_cast<uint8_t>(a);
  result.address =
      QueueTransfer(engine_, Cmd::kWriteParam, Step::kReaddress, s_.address, kAddressByte.start,
                    kAddressByte.end(), image.data() + kAddressByte.start);
}

void TaskList::AfterHexLoad() {
  const auto& buffer = *engine_.session().images.imageBuffer;
  // The ImageBuffer is indexed by the module's own memory addresses, whereas the task and label
  // images start at 0.
  std::copy(buffer.begin() + kGsmTasks.start, buffer.begin() + kGsmTasks.end(),
            s_.taskImage.begin());
  std::copy(buffer.begin() + kGsmTaskLabels.start, buffer.begin() + kGsmTaskLabels.end(),
            s_.labelImage.begin());
  if (listener_) listener_->FieldsFilled();
  RebuildTaskList();
}

std::string TaskList::SmsCenterText() const {
  return Utf8FromDevice(NumberText(engine_.session().images.gsmImage.data()));
}

std::string TaskList::IntervalText() const {
  return std::to_string(engine_.session().images.gsmImage[kStatusCheckInterval.start]);
}

}  // namespace tvm::gsm
