#include "gsm/gsm_module.h"

#include <algorithm>
#include <charconv>

#include "gsm/device_text.h"
#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/steps.h"
#include "gsm/task_binding.h"

namespace tvm::gsm {

namespace {

bool Queue(Engine& e, Cmd cmd, Step step, uint8_t address, int32_t start, int32_t end,
           uint8_t* buffer) {
  return e.EnqueueTransfer(cmd, step, address, start, end, buffer).has_value();
}

bool IsOnline(Engine& e, uint8_t address) {
  return address != 0 && e.session().devices[address].presence != 0;
}

// The value of a numbers-only field; 0 when empty, large values kept large.
int FieldValue(std::string_view text) {
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = std::min(v * 10 + (c - '0'), 100000);
  }
  return v;
}

std::string Utf8(std::string_view cp1251) { return Utf8FromDevice(cp1251); }

// Every text record as erased memory holds it: "Удалить все задачи" writes these.
const std::array<uint8_t, kSmsTexts.size>& ErasedTexts() {
  static const auto erased = [] {
    std::array<uint8_t, kSmsTexts.size> a;
    a.fill(0xFF);
    return a;
  }();
  return erased;
}

}  // namespace

// =============================================================================================
// TaskList

bool TaskList::Online() const { return IsOnline(engine_, s_.address); }

bool TaskList::Open(uint8_t address) {
  s_.address = address;
  rowViews_ = {};
  listEnabled_ = hexEnabled_ = silent_ = rowsBuilt_ = false;
  imageReads_.Restart();
  labelReads_.Restart();
  textReads_.Restart();
  loading_ = Queue(engine_, Cmd::kReadParam, Step::kGsmImageRead, address, 0, kParamWindowSize,
                   engine_.session().images.gsmImage.data());
  if (loading_) imageReads_.Queued();
  return loading_;
}

void TaskList::Poll() {
  if (!loading_ || Online()) return;
  // The engine has dropped the chain's jobs with the module: nothing more will arrive.
  loading_ = false;
  silent_ = true;
  Changed();
}

void TaskList::Changed() {
  if (listener_) listener_->ListChanged();
}

void TaskList::ImageRead() {
  if (!imageReads_.Take()) return;
  Session& session = engine_.session();
  if (listener_) listener_->FieldsFilled();
  Queue(engine_, Cmd::kReadExt, Step::kNone, s_.address, kGsmTasks.start, kGsmTasks.end(),
        s_.taskImage.data());
  // The binding table goes into a buffer of its own rather than the ImageBuffer, so that no
  // memory image transfer can ever share bytes with it.
  s_.controllerBindings.fill(0xFF);
  if (session.mainControllerAddress != 0)
    Queue(engine_, Cmd::kReadParam, Step::kNone, session.mainControllerAddress, kBindingStart,
          kBindingStart + kBindingCount * kBindingSize, s_.controllerBindings.data());
  if (Queue(engine_, Cmd::kReadExt, Step::kGsmLabelsRead, s_.address, kGsmTaskLabels.start,
            kGsmTaskLabels.end(), s_.labelImage.data()))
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

void TaskList::RebuildTaskList() {
  const Session& session = engine_.session();
  listEnabled_ = false;
  textReads_.Restart();
  s_.rows = RowsOf(s_.taskImage, s_.labelImage);
  s_.cache.MarkAllNotRead();
  for (int i = 0; i < kTaskCount; ++i) {
    TaskRowView& v = rowViews_[i];
    v = {};
    if (i != 0 && session.taskBindingSupported) {
      if (session.gsmModuleAddress == s_.address)
        v.purpose = std::string(EventText(BoundEvent(s_.bindings, i)));
    } else {
      v.purpose = std::string(TaskPurposeTexts[i]);
    }
  }
  rowsBuilt_ = true;
  loading_ = true;
  s_.currentTask = 0;
  WalkFirstTexts();
}

void TaskList::WalkFirstTexts() {
  while (s_.currentTask < kTaskCount) {
    const uint8_t t = s_.rows[s_.currentTask].text[0];
    if (t < kTextCount && !s_.cache.IsRead(t)) {
      if (Queue(engine_, Cmd::kReadExt, Step::kGsmFirstTextRead, s_.address, TextAt(t),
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
  listEnabled_ = true;
  loading_ = false;
  Changed();
}

void TaskList::FirstTextRead() {
  if (!textReads_.Take() || s_.currentTask >= kTaskCount) return;
  const uint8_t t = s_.rows[s_.currentTask].text[0];
  // A read from before the cache was marked unread again is read anew.
  if (t < kTextCount && !textIn_.Land(s_.cache, t)) return WalkFirstTexts();
  RefreshTaskRow(s_.currentTask);
  ++s_.currentTask;
  WalkFirstTexts();
}

void TaskList::RefreshTaskRow(int i) {
  TaskEditRow& row = s_.rows[i];
  TaskRowView& v = rowViews_[i];
  if (!row.Defined()) {
    v.id.clear();
    v.label.clear();
    v.firstText.clear();
    return;
  }
  v.id = std::to_string(i);
  row.id = static_cast<uint8_t>(i + 1);
  v.label = std::to_string(row.label);
  v.firstText = Utf8(s_.cache.Decoded(row.text[0]));
}

bool TaskList::BeginEdit(int selectedRow) {
  // Nothing is edited before the list and its first texts are read.
  if (!listEnabled_ || selectedRow < 0 || selectedRow >= kTaskCount) return false;
  s_.currentTask = selectedRow;
  s_.currentPair = 0;
  return Online();
}

void TaskList::EndEdit() {
  RefreshTaskRow(s_.currentTask);
  Changed();
}

void TaskList::Delete(int selectedRow) {
  if (!listEnabled_) return;
  s_.currentTask = selectedRow >= 0 && selectedRow < kTaskCount ? selectedRow : 0;
  s_.rows[s_.currentTask].Clear();
  RefreshTaskRow(s_.currentTask);
  Changed();
}

void TaskList::DeleteAll() {
  if (!listEnabled_) return;
  auto& image = engine_.session().images.gsmImage;
  std::fill(image.begin() + kPhoneBook.start, image.begin() + kPhoneBook.end(), 0);
  Queue(engine_, Cmd::kWriteParam, Step::kNone, s_.address, kPhoneBook.start, kPhoneBook.end(),
        image.data() + kPhoneBook.start);
  s_.taskImage.fill(0xFF);
  Queue(engine_, Cmd::kWriteExt, Step::kNone, s_.address, kGsmTasks.start, kGsmTasks.end(),
        s_.taskImage.data());
  for (CachedText& e : s_.cache.entries) e.record.fill(0xFF);
  Queue(engine_, Cmd::kWriteExt, Step::kWriteDone, s_.address, kSmsTexts.start, kSmsTexts.end(),
        const_cast<uint8_t*>(ErasedTexts().data()));  // a write only reads its buffer
  RebuildTaskList();
}

std::optional<std::string> TaskList::IntervalEdited(std::string_view text) const {
  if (FieldValue(text) > 255) return std::string("255");
  return std::nullopt;
}

bool TaskList::AddressTaken(std::string_view text) const {
  if (text.empty()) return false;
  const int a = FieldValue(text);
  return a <= 255 && a != s_.address && engine_.session().devices[a].type != kTypeNone;
}

TaskListOk TaskList::Ok(std::string_view smsCenterUtf8, std::string_view intervalText,
                        std::string_view addressText) {
  TaskListOk result;
  // Nothing is written for a module that is offline, nor from a list that was never read.
  if (!Online() || !rowsBuilt_) return result;
  Session& session = engine_.session();
  auto& image = session.images.gsmImage;
  result.written = true;

  // 1, 2. Tasks and labels that differ.
  const TaskWrites writes = ApplyTaskEdits(s_.rows, s_.taskImage, s_.labelImage);
  for (int i : writes.tasks)
    Queue(engine_, Cmd::kWriteExt, Step::kNone, s_.address, TaskAt(i), TaskAt(i) + kTaskSize,
          s_.taskImage.data() + i * kTaskSize);
  if (writes.labels)
    Queue(engine_, Cmd::kWriteExt, Step::kNone, s_.address, kGsmTaskLabels.start,
          kGsmTaskLabels.end(), s_.labelImage.data());
  result.tasks = writes.tasks;
  result.labels = writes.labels;

  // 3. The SMS centre number, compared up to its terminator; bytes after the NUL stay.
  std::string center = DeviceFromUtf8(smsCenterUtf8).bytes;
  if (center.size() > kNumberMaxLength) center.resize(kNumberMaxLength);
  if (center != NumberText(image.data())) {
    std::copy(center.begin(), center.end(), image.begin());
    image[center.size()] = 0;
    Queue(engine_, Cmd::kWriteParam, Step::kNone, s_.address, kSmsCenterNumber.start,
          kSmsCenterNumber.end(), image.data());
    result.smsCenter = true;
  }

  // 4. The connection check interval; it also decides whether the check is restored.
  const auto v = static_cast<uint8_t>(std::min(FieldValue(intervalText), 255));
  session.gsmRestoreFlags =
      static_cast<uint8_t>((session.gsmRestoreFlags & ~0x1) | (v != 0 ? 0x1 : 0));
  if (v != image[kStatusCheckInterval.start]) {
    image[kStatusCheckInterval.start] = v;
    Queue(engine_, Cmd::kWriteParam, Step::kWriteDone, s_.address, kStatusCheckInterval.start,
          kStatusCheckInterval.end(), image.data() + kStatusCheckInterval.start);
    result.interval = true;
  }

  // 5. The module's own address: only to a free bus address (never 0, the PC's own).
  const int a = addressText.empty() ? -1 : FieldValue(addressText);
  if (a >= 1 && a <= 255 && a != s_.address && session.devices[a].type == kTypeNone &&
      image[kAddressByte.start] == s_.address) {
    if (session.gsmModuleAddress == s_.address) session.gsmModuleAddress = static_cast<uint8_t>(a);
    image[kAddressByte.start] = static_cast<uint8_t>(a);
    Queue(engine_, Cmd::kWriteParam, Step::kReaddress, s_.address, kAddressByte.start,
          kAddressByte.end(), image.data() + kAddressByte.start);
    result.address = true;
  }
  listener_ = nullptr;
  return result;
}

void TaskList::AfterHexLoad() {
  const auto& buffer = *engine_.session().images.imageBuffer;
  std::copy(buffer.begin() + kGsmTasks.start, buffer.begin() + kGsmTasks.end(),
            s_.taskImage.begin());
  std::copy(buffer.begin() + kGsmTaskLabels.start, buffer.begin() + kGsmTaskLabels.end(),
            s_.labelImage.begin());
  if (listener_) listener_->FieldsFilled();
  RebuildTaskList();
}

std::string TaskList::SmsCenterText() const {
  return Utf8(NumberText(engine_.session().images.gsmImage.data()));
}

std::string TaskList::IntervalText() const {
  return std::to_string(engine_.session().images.gsmImage[kStatusCheckInterval.start]);
}

// =============================================================================================
// PairEditor

void PairEditor::Open() {
  ready_ = false;
  reads_.Restart();
  const Session& session = engine_.session();
  const int task = s_.currentTask;
  caption_ = task != 0 && session.taskBindingSupported ? kEventCaption : kPurposeCaption;
  const TaskEditRow& row = s_.rows[task];
  for (int k = 0; k < kPairCount && row.text[k] < kTextCount; ++k) {
    const uint8_t t = row.text[k];
    if (s_.cache.IsRead(t)) continue;
    s_.currentPair = k;
    if (Queue(engine_, Cmd::kReadExt, Step::kGsmPairTextRead, s_.address, TextAt(t),
              TextAt(t) + kTextRecordSize, textIn_.Target(s_.cache))) {
      reads_.Queued();
      RefreshPairList();
      return;
    }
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
  const bool landed = !(k < kPairCount && row.text[k] < kTextCount) ||
                      textIn_.Land(s_.cache, row.text[k]);
  if (landed) s_.currentPair = ++k;
  if (k < kPairCount && row.text[k] < kTextCount) {
    const uint8_t t = row.text[k];
    if (Queue(engine_, Cmd::kReadExt, Step::kGsmPairTextRead, s_.address, TextAt(t),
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
  if (task != 0 && session.taskBindingSupported)
    return std::string(
        EventText(BoundEvent(session.images.paramImage.data() + kBindingStart, task)));
  return std::string(TaskPurposeTexts[task]);
}

std::string PairEditor::LabelText() const {
  return std::to_string(s_.rows[s_.currentTask].label);
}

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
      v.phone = Utf8(NumberText(image.data() + PhoneAt(p)));
    const uint8_t t = row.text[k];
    if (t != kNoPair && t < kTextCount) v.text = Utf8(s_.cache.Decoded(t));
    rows_.push_back(std::move(v));
    if (t == kNoPair) break;
  }
  if (listener_) listener_->PairsChanged();
}

bool PairEditor::Add() {
  if (rows_.size() >= static_cast<size_t>(kPairCount)) return false;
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
  s_.rows[s_.currentTask].label = static_cast<uint8_t>(std::min(FieldValue(labelText), 255));
  listener_ = nullptr;
}

// =============================================================================================
// PhoneTextPicker

bool PhoneTextPicker::Online() const { return IsOnline(engine_, s_.address); }

void PhoneTextPicker::Open() {
  reads_.Restart();
  reading_ = -1;
  ReadNextSlot();
  Refresh();
}

void PhoneTextPicker::ReadNextSlot() {
  for (int i = 0; i < kTextCount; ++i) {
    if (s_.cache.IsRead(i)) continue;
    if (Queue(engine_, Cmd::kReadExt, Step::kGsmTextSlotRead, s_.address, TextAt(i),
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
  const int k = std::clamp(s_.currentPair, 0, kPairCount - 1);
  phones_.clear();
  texts_.clear();
  selectedPhone_ = selectedText_ = -1;
  for (const PhoneEntry& e : PhonesInUse(engine_.session().images.gsmImage)) {
    phones_.push_back({e.index, Utf8(e.number)});
    if (row != nullptr && e.index == row->phone[k]) selectedPhone_ = e.index;
  }
  for (int i = 0; i < kTextCount; ++i) {
    if (!s_.cache.InUse(i)) continue;
    texts_.push_back({i, Utf8(s_.cache.Decoded(i))});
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
    s_.textOut[slot] = s_.cache.entries[slot].record;
    Queue(engine_, Cmd::kWriteExt, Step::kWriteDone, s_.address, TextAt(slot),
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
  StoreNumber(image.data() + PhoneAt(entry), number);
  Refresh();
  Queue(engine_, Cmd::kWriteParam, Step::kWriteDone, s_.address, PhoneAt(entry),
        PhoneAt(entry) + kNumberFieldSize, image.data() + PhoneAt(entry));
}

void PhoneTextPicker::Ok(int phoneItem, int textItem) {
  listener_ = nullptr;
  TaskEditRow* row = s_.CurrentRow();
  if (row == nullptr) return;
  const int k = std::clamp(s_.currentPair, 0, kPairCount - 1);
  if (phoneItem >= 0 && phoneItem != row->phone[k]) row->phone[k] = static_cast<uint8_t>(phoneItem);
  if (textItem >= 0 && textItem != row->text[k]) row->text[k] = static_cast<uint8_t>(textItem);
}

// =============================================================================================
// TextEditor

std::string TextEditor::initial() const { return ToEditorLineBreaks(text_); }

std::optional<std::string> TextEditor::Accept(std::string_view utf8) {
  if (mode_ == Mode::kPhone) {
    const DeviceText number = DeviceFromUtf8(utf8);
    if (!number.ok || !ValidPhoneNumber(number.bytes)) return std::string(kBadPhoneNumber);
    result_ = number.bytes;
    return std::nullopt;
  }
  SmsTextCheck check = CheckSmsText(utf8);
  if (!check.ok) return check.message;
  result_ = std::move(check.bytes);
  if (result_.size() > static_cast<size_t>(kEditorTextLimit)) result_.resize(kEditorTextLimit);
  return std::nullopt;
}

// =============================================================================================
// WhiteListEditor

void WhiteListEditor::Open() {
  enabled_ = engine_.session().images.gsmImage[kWhiteListEnable.start] != 0;
  ready_ = false;
  rows_.clear();
  reads_.Restart();
  read_.fill(0);
  if (Queue(engine_, Cmd::kReadExt, Step::kWhiteListRead, s_.address, kWhiteList.start,
            kWhiteList.end(), read_.data()))
    reads_.Queued();
}

void WhiteListEditor::ListRead() {
  if (!reads_.Take()) return;
  edit_.image = read_;
  ready_ = true;
  Refresh();
}

void WhiteListEditor::Refresh() {
  rows_ = edit_.Refresh();
  if (listener_) listener_->WhiteListChanged();
}

// The list is edited only once it was read: the read would replace the edits.
void WhiteListEditor::Add(std::string_view number) {
  if (ready_ && edit_.Add(number)) Refresh();
}

void WhiteListEditor::Change(int row, std::string_view number) {
  if (ready_ && edit_.Change(row, number)) Refresh();
}

void WhiteListEditor::Delete(int row) {
  if (ready_ && edit_.Delete(row)) Refresh();
}

bool WhiteListEditor::Ok(bool filterOn) {
  listener_ = nullptr;
  // A list that was never read is not written: its zeros would erase the module's list.
  if (!IsOnline(engine_, s_.address) || !ready_) return false;
  out_ = edit_.image;
  Queue(engine_, Cmd::kWriteExt, Step::kNone, s_.address, kWhiteList.start, kWhiteList.end(),
        out_.data());
  auto& image = engine_.session().images.gsmImage;
  image[kWhiteListEnable.start] = filterOn ? 1 : 0;
  Queue(engine_, Cmd::kWriteParam, Step::kWriteDone, s_.address, kWhiteListEnable.start,
        kWhiteListEnable.end(), image.data() + kWhiteListEnable.start);
  return true;
}

// =============================================================================================
// CallTest

void CallTest::Open(uint8_t address, CallTestListener* listener) {
  ++windows_;
  listener_ = listener;
  address_ = address;
  dialEnabled_ = true;
  statusKnown_ = false;
  engine_.session().modemStatusWatch = address;
}

void CallTest::Close(CallTestListener* listener) {
  if (windows_ > 0) --windows_;
  if (listener_ == listener) listener_ = nullptr;
  if (windows_ == 0) engine_.session().modemStatusWatch = 0;
}

void CallTest::StatusRead(uint8_t from) {
  if (windows_ == 0 || from != address_) return;
  const auto& m = engine_.session().images.modemStatus;
  status_ = ModemStatus{m[0], m[1]};
  statusKnown_ = true;
  dialEnabled_ = status_.Idle();
  if (listener_) listener_->StatusChanged();
}

bool CallTest::Dial(std::string_view number) {
  field_ = DialNumberField(DeviceFromUtf8(number).bytes);
  if (!engine_.EnqueueDial(address_, field_.data())) return false;
  dialEnabled_ = false;
  return true;
}

// =============================================================================================
// GsmModule

namespace {
constexpr Step kGsmSteps[] = {Step::kGsmImageRead,    Step::kGsmLabelsRead,
                              Step::kGsmFirstTextRead, Step::kWhiteListRead,
                              Step::kGsmPairTextRead,  Step::kGsmTextSlotRead,
                              Step::kModemStatusRead,  Step::kBindingTasksRead,
                              Step::kBindingTextRead};
}  // namespace

GsmModule::GsmModule(Engine& engine)
    : engine_(engine), bindings_(std::make_unique<BindingEditor>(engine, state_)) {
  auto on = [&](Step step, auto action) {
    engine_.RegisterStep(step, [action](Engine&, const Job&, uint8_t address) {
      action(address);
      return StepResult::kContinue;
    });
  };
  on(Step::kGsmImageRead, [this](uint8_t) { tasks_.ImageRead(); });
  on(Step::kGsmLabelsRead, [this](uint8_t) { tasks_.LabelsRead(); });
  on(Step::kGsmFirstTextRead, [this](uint8_t) { tasks_.FirstTextRead(); });
  on(Step::kWhiteListRead, [this](uint8_t) { whiteList_.ListRead(); });
  on(Step::kGsmPairTextRead, [this](uint8_t) { pairs_.PairTextRead(); });
  on(Step::kGsmTextSlotRead, [this](uint8_t) { picker_.TextSlotRead(); });
  on(Step::kModemStatusRead, [this](uint8_t address) { callTest_.StatusRead(address); });
  on(Step::kBindingTasksRead, [this](uint8_t) { bindings_->TasksRead(); });
  on(Step::kBindingTextRead, [this](uint8_t) { bindings_->TextRead(); });
}

GsmModule::~GsmModule() {
  for (Step step : kGsmSteps) engine_.RegisterStep(step, nullptr);
}

}  // namespace tvm::gsm
