#include "keys/access_keys.h"

#include <algorithm>

#include "engine/event_log.h"
#include "engine/memory_map.h"
#include "keys/key_file.h"

namespace tvm {

namespace {

constexpr uint32_t kTableStart = static_cast<uint32_t>(z90::kKeyTableStart);
constexpr uint32_t kRecordSize = static_cast<uint32_t>(z90::kKeyRecordSize);
// ParamMemory 247..255, read with the key table: the ring start (247..249) and the memory size
// code (255) of this very controller (the ParamImage may hold another Z90's).
constexpr int32_t kRingPlaceFirst = z90::kEventRingStart.first;
constexpr int32_t kRingPlaceEnd = z90::kMemorySizeCode.last + 1;
constexpr int kMemorySizeAt = z90::kMemorySizeCode.first - kRingPlaceFirst;

uint32_t Value24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16;
}

void Store24(uint32_t value, uint8_t* p) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
}

}  // namespace

bool KeyTableEndValid(uint32_t end, uint32_t limit) {
  return end >= kTableStart && (end - kTableStart) % kRecordSize == 0 && end <= limit;
}

AccessKeys::AccessKeys(Engine& engine, EventLog& events)
    : engine_(engine),
      events_(events),
      oldTable_(std::make_unique<std::array<uint8_t, kImageBufferSize>>()) {
  const auto bind = [this](StepResult (AccessKeys::*step)(Engine&, const Job&, uint8_t)) {
    return [this, step](Engine& e, const Job& job, uint8_t address) {
      return (this->*step)(e, job, address);
    };
  };
  engine_.RegisterStep(KeyStep::kKeyTableEndRead, bind(&AccessKeys::TableEndRead));
  engine_.RegisterStep(KeyStep::kKeyTableRead, bind(&AccessKeys::TableRead));
  engine_.RegisterStep(KeyStep::kKeyRunWritten, bind(&AccessKeys::RunWritten));
  engine_.RegisterStep(KeyStep::kKeyTableEndWritten, bind(&AccessKeys::NewEndWritten));
  engine_.RegisterStep(KeyStep::kKeyRecordWritten, bind(&AccessKeys::RecordWritten));
}

AccessKeys::~AccessKeys() {
  events_.SetKeyCapture(0, nullptr);
  for (Step step : {KeyStep::kKeyTableEndRead, KeyStep::kKeyTableRead, KeyStep::kKeyRunWritten,
                    KeyStep::kKeyTableEndWritten, KeyStep::kKeyRecordWritten})
    engine_.RegisterStep(step, nullptr);
}

uint32_t AccessKeys::MemoryLimit() const {
  const uint32_t ringEnd = static_cast<uint32_t>(ringPlace_[kMemorySizeAt] & z90::kMemorySizeMask) *
                           static_cast<uint32_t>(z90::kMemorySizeUnit);
  const auto whole = static_cast<uint32_t>(kImageBufferSize);
  return ringEnd == 0 ? whole : std::min(ringEnd, whole);
}

std::vector<KeyRecord> AccessKeys::Records() const {
  std::vector<KeyRecord> records;
  if (state_ == State::kDamaged || oldEnd_ < kTableStart) return records;
  const size_t count = (oldEnd_ - kTableStart) / kRecordSize;
  records.resize(count);
  for (size_t i = 0; i < count; ++i)
    std::copy_n(oldTable_->begin() + static_cast<std::ptrdiff_t>(kRecordSize * i), kRecordSize,
                records[i].bytes.begin());
  return records;
}

bool AccessKeys::Queue(Cmd cmd, Step step, int32_t start, int32_t end, uint8_t* buffer) {
  const std::optional<JobId> id = engine_.EnqueueTransfer(cmd, step, address_, start, end, buffer);
  if (!id) return false;
  if (step != Step::kNone) expected_ = *id;
  if (state_ == State::kSaving) {
    // Writes of key records are counted as they are acknowledged (the table's end, the groups
    // and the event ring lie below the table).
    const bool records = cmd == Cmd::kWriteExt && start >= static_cast<int32_t>(kTableStart);
    saveJobs_.push_back({*id, records ? static_cast<uint32_t>(end - start) / kRecordSize : 0,
                         static_cast<uint32_t>(end)});
    saveLog_.push_back({cmd, step, start, end});
  }
  return true;
}

bool AccessKeys::IsOurs(const Job& /*job*/, uint8_t address, State state) const {
  if (address != address_ || state_ != state || !expected_) return false;
  // Only the job the sequence waits for: a late answer to an earlier opening is not.
  return engine_.session().jobs.HeadId() == *expected_;
}

// ---------------------------------------------------------------------------------------------
// Opening

bool AccessKeys::Open(uint8_t address, KeyTableListener* listener) {
  listener_ = listener;
  address_ = address;
  oldEnd_ = 0;
  loadedRows_.clear();
  saveJobs_.clear();
  loadJobs_.clear();
  expected_.reset();
  state_ = State::kLoading;
  // Only the keys presented at this controller reach the dialog.
  events_.SetKeyCapture(address, [this](uint32_t sortValue) {
    if (listener_ != nullptr && state_ == State::kLoaded) listener_->KeyPresented(sortValue);
  });
  const std::optional<JobId> place = engine_.EnqueueTransfer(
      Cmd::kReadParam, Step::kNone, address, kRingPlaceFirst, kRingPlaceEnd, ringPlace_.data());
  if (!place) {
    state_ = State::kIdle;
    return false;
  }
  loadJobs_.push_back(*place);
  const std::optional<JobId> end = engine_.EnqueueTransfer(
      Cmd::kReadExt, KeyStep::kKeyTableEndRead, address, z90::kKeyTableEnd.start(),
      z90::kKeyTableEnd.end(), endBuffer_.data());
  if (!end) {
    state_ = State::kIdle;
    return false;
  }
  expected_ = *end;
  loadJobs_.push_back(*end);
  return true;
}

void AccessKeys::Detach(const KeyTableListener* listener) {
  if (listener_ != listener) return;
  listener_ = nullptr;
  if (state_ == State::kLoading || state_ == State::kLoaded || state_ == State::kDamaged) {
    state_ = State::kIdle;
    engine_.session().linkFlags.Clear(LF_KEY_CAPTURE);
  }
}

// Step kKeyTableEndRead: the KeyTableEnd arrived. The group records are read whether or not the
// table holds keys, so that new keys find the controller's groups and not an earlier copy.
StepResult AccessKeys::TableEndRead(Engine& /*engine*/, const Job& job, uint8_t address) {
  if (!IsOurs(job, address, State::kLoading)) return StepResult::kContinue;
  oldEnd_ = Value24(endBuffer_.data()) & kDevicePointerMask;
  if (!KeyTableEndValid(oldEnd_, MemoryLimit())) {
    state_ = State::kDamaged;
    expected_.reset();
    if (listener_ != nullptr) listener_->TableDamaged();
    return StepResult::kContinue;
  }
  const bool empty = oldEnd_ == kTableStart;
  if (!engine_.EnqueueTransfer(Cmd::kReadExt, empty ? KeyStep::kKeyTableRead : Step::kNone, address,
                               z90::kKeyGroups.start(), z90::kKeyGroups.end(),
                               groups_.bytes.data())) {
    state_ = State::kIdle;
    return StepResult::kContinue;
  }
  std::optional<JobId> last = engine_.session().jobs.NextId() - 1;
  loadJobs_.push_back(*last);
  if (!empty) {
    last = engine_.EnqueueTransfer(Cmd::kReadExt, KeyStep::kKeyTableRead, address,
                                   static_cast<int32_t>(kTableStart), static_cast<int32_t>(oldEnd_),
                                   oldTable_->data());
    if (!last) {
      state_ = State::kIdle;
      return StepResult::kContinue;
    }
    loadJobs_.push_back(*last);
  }
  expected_ = *last;
  return StepResult::kContinue;
}

// Step kKeyTableRead: the groups and the table arrived; the rows are shown, each with the group
// repair.
StepResult AccessKeys::TableRead(Engine& /*engine*/, const Job& job, uint8_t address) {
  if (!IsOurs(job, address, State::kLoading)) return StepResult::kContinue;
  expected_.reset();
  loadedRows_.clear();
  for (const KeyRecord& record : Records()) {
    ShownKey shown = ShowKeyRow(record, groups_);
    if (shown.repairGroup >= 0) {
      const int at = kKeyGroupBytes * shown.repairGroup + 2;
      groups_.bytes[static_cast<size_t>(at)] = 3;
      engine_.EnqueueTransfer(Cmd::kWriteExt, Step::kNone, address, z90::kKeyGroups.first + at,
                              z90::kKeyGroups.first + at + 1, groups_.bytes.data() + at);
    }
    loadedRows_.push_back(std::move(shown.row));
  }
  state_ = State::kLoaded;
  engine_.session().linkFlags.Set(LF_KEY_CAPTURE);
  if (listener_ != nullptr) listener_->TableLoaded(loadedRows_, oldEnd_ == kTableStart);
  return StepResult::kContinue;
}

// ---------------------------------------------------------------------------------------------
// Saving

KeySaveOutcome AccessKeys::Save(std::vector<KeyRow> rows) {
  Session& s = engine_.session();
  s.linkFlags.Clear(LF_KEY_CAPTURE);
  if (s.devices[address_].presence == 0) {
    lastOutcome_ = KeySaveOutcome::kNotPresent;
    state_ = State::kIdle;
    return lastOutcome_;
  }
  if (state_ != State::kLoaded) return KeySaveOutcome::kNone;
  SortKeyRows(rows);
  const uint32_t newEnd = KeyTableEndFor(rows.size());
  if (newEnd > MemoryLimit()) {
    engine_.ui().ShowError(kKeyTableTooLarge);
    return KeySaveOutcome::kNone;
  }
  rows_ = std::move(rows);
  newEnd_ = newEnd;
  chainDone_ = false;
  runStart_ = -1;
  saveJobs_.clear();
  expected_.reset();
  saveLog_.clear();
  givingUp_ = false;
  endJob_.reset();
  writtenEnd_ = std::min(oldEnd_, newEnd);
  progress_ = {};
  progress_.oldRecords = (oldEnd_ - kTableStart) / kRecordSize;
  progress_.newRecords = rows_.size();
  progress_.safeRecords = (writtenEnd_ - kTableStart) / kRecordSize;
  state_ = State::kSaving;
  lastOutcome_ = KeySaveOutcome::kInProgress;
  const bool changed = newEnd != oldEnd_;
  Store24(newEnd, endBuffer_.data());
  if (!Queue(changed ? Cmd::kWriteExt : Cmd::kReadExt, KeyStep::kKeyTableEndWritten,
             z90::kKeyTableEnd.start(), z90::kKeyTableEnd.end(), endBuffer_.data())) {
    Finish(KeySaveOutcome::kPartial);
    return lastOutcome_;
  }
  engine_.ShowWriteIndicator();
  return lastOutcome_;
}

KeyRecord AccessKeys::EncodeAt(uint32_t p) {
  const size_t row = (p - kTableStart) / kRecordSize;
  const EncodedKey encoded = EncodeKeyRow(rows_[row], groups_);
  if (encoded.createdGroup >= 0) {
    const int32_t at = KeyGroupAddress(encoded.createdGroup);
    if (!Queue(Cmd::kWriteExt, Step::kNone, at, at + kKeyGroupBytes,
               groups_.record(encoded.createdGroup)))
      Finish(KeySaveOutcome::kPartial);
  }
  encoded_ = encoded.record.bytes;
  return encoded.record;
}

void AccessKeys::QueueRun(uint32_t end, Step step) {
  const auto start = static_cast<uint32_t>(runStart_);
  runStart_ = -1;
  if (!Queue(Cmd::kWriteExt, step, static_cast<int32_t>(start), static_cast<int32_t>(end),
             oldTable_->data() + (start - kTableStart)))
    Finish(KeySaveOutcome::kPartial);
}

// The table has grown past the start of the event ring: the ring starts again above it, empty.
void AccessKeys::MoveEventRingIfReached() {
  const uint32_t ringStart = Value24(ringPlace_.data()) & kDevicePointerMask;
  if (newEnd_ <= ringStart) return;
  const uint32_t start = MovedEventRingStart(newEnd_);
  Store24(start, ringPlace_.data());
  Store24(start, ringPointers_.data());
  Store24(start, ringPointers_.data() + 3);
  Session& s = engine_.session();
  // The program's own copies follow when they are this controller's.
  if (s.images.paramImage[z90::kAddressByte.first] == address_)
    Store24(start, s.images.paramImage.data() + z90::kEventRingStart.first);
  std::copy(ringPointers_.begin(), ringPointers_.end(), s.images.eventPointers.begin());
  if (!Queue(Cmd::kWriteReg, Step::kNone, z90::kEventPointers.start(), z90::kEventPointers.end(),
             ringPointers_.data()) ||
      !Queue(Cmd::kWriteParam, Step::kNone, z90::kEventRingStart.start(),
             z90::kEventRingStart.end(), ringPlace_.data()))
    Finish(KeySaveOutcome::kPartial);
}

// Step kKeyTableEndWritten: the new KeyTableEnd is written (or, unchanged, read back). Compare the
// records with the old table and write the changed ones in runs; beyond the old table, one by one.
StepResult AccessKeys::NewEndWritten(Engine& /*engine*/, const Job& job, uint8_t address) {
  if (!IsOurs(job, address, State::kSaving) || givingUp_) return StepResult::kContinue;
  // The controller's end as it is now: when it is not the end the rows need (the controller's
  // table changed since it was read), the end is written after all.
  if ((Value24(endBuffer_.data()) & kDevicePointerMask) != newEnd_) {
    Store24(newEnd_, endBuffer_.data());
    if (!Queue(Cmd::kWriteExt, Step::kNone, z90::kKeyTableEnd.start(), z90::kKeyTableEnd.end(),
               endBuffer_.data()))
      Finish(KeySaveOutcome::kPartial);
  }
  MoveEventRingIfReached();
  if (state_ != State::kSaving) return StepResult::kContinue;
  position_ = kTableStart;
  groups_.MarkDuplicateKindsFree();
  runStart_ = -1;
  // The records to write: the changed ones of the old table (known once it is walked) and
  // every one beyond it.
  const size_t beyond = newEnd_ > oldEnd_ ? (newEnd_ - oldEnd_) / kRecordSize : 0;
  size_t changed = 0;
  while (position_ < newEnd_ && state_ == State::kSaving) {
    if (position_ < oldEnd_) {
      const KeyRecord record = EncodeAt(position_);
      uint8_t* old = oldTable_->data() + (position_ - kTableStart);
      KeyRecord before;
      std::copy_n(old, kRecordSize, before.bytes.begin());
      if (!record.SameAs(before)) {
        ++changed;
        std::copy(record.bytes.begin(), record.bytes.end(), old);
        if (runStart_ < 0) runStart_ = position_;
        runEnd_ = position_ + kRecordSize;
      } else if (runStart_ >= 0) {
        QueueRun(runEnd_, Step::kNone);
      }
      position_ += kRecordSize;
    } else {
      progress_.total = changed + beyond;
      if (runStart_ >= 0) QueueRun(oldEnd_, Step::kNone);
      EncodeAt(position_);
      if (!Queue(Cmd::kWriteExt, KeyStep::kKeyRecordWritten, static_cast<int32_t>(position_),
                 static_cast<int32_t>(position_ + kRecordSize), encoded_.data()))
        Finish(KeySaveOutcome::kPartial);
      position_ += kRecordSize;
      return StepResult::kContinue;
    }
  }
  progress_.total = changed + beyond;
  if (state_ != State::kSaving) return StepResult::kContinue;
  if (runStart_ >= 0) {
    QueueRun(newEnd_, KeyStep::kKeyRunWritten);
  } else {
    ChainDone();
  }
  return StepResult::kContinue;
}

// Step kKeyRecordWritten: a record beyond the old table is written; the next one follows.
StepResult AccessKeys::RecordWritten(Engine& /*engine*/, const Job& job, uint8_t address) {
  if (!IsOurs(job, address, State::kSaving) || givingUp_) return StepResult::kContinue;
  if (position_ < newEnd_) {
    EncodeAt(position_);
    if (state_ == State::kSaving &&
        !Queue(Cmd::kWriteExt, KeyStep::kKeyRecordWritten, static_cast<int32_t>(position_),
               static_cast<int32_t>(position_ + kRecordSize), encoded_.data()))
      Finish(KeySaveOutcome::kPartial);
    position_ += kRecordSize;
    return StepResult::kContinue;
  }
  ChainDone();
  return StepResult::kContinue;
}

// Step kKeyRunWritten: the last run is written.
StepResult AccessKeys::RunWritten(Engine& /*engine*/, const Job& job, uint8_t address) {
  if (!IsOurs(job, address, State::kSaving) || givingUp_) return StepResult::kContinue;
  ChainDone();
  return StepResult::kContinue;
}

// Nothing more will be queued. The save ends once every write has been acknowledged, which the
// next Poll sees (the job whose step runs now is finished after its step).
void AccessKeys::ChainDone() { chainDone_ = true; }

void AccessKeys::Poll() {
  const Session& s = engine_.session();
  if (state_ == State::kLoading &&
      std::any_of(loadJobs_.begin(), loadJobs_.end(),
                  [&](JobId id) { return s.jobs.StateOf(id) == JobState::kFailed; })) {
    state_ = State::kDamaged;
    expected_.reset();
    if (listener_ != nullptr) listener_->TableNotVerified();
    return;
  }
  if (state_ == State::kEnding) {
    const JobState state = s.jobs.StateOf(*endJob_);
    if (state == JobState::kPending && s.devices[address_].presence != 0) return;
    if (state == JobState::kDone) progress_.trimmedTo = (writtenEnd_ - kTableStart) / kRecordSize;
    Finish(KeySaveOutcome::kGivenUp);
    return;
  }
  if (state_ != State::kSaving) return;
  // Jobs seen done are counted and forgotten, so that a long save never asks after a job whose
  // queue slot has been used again.
  std::erase_if(saveJobs_, [&](const SaveJob& job) {
    if (s.jobs.StateOf(job.id) != JobState::kDone) return false;
    ++progress_.acknowledged;
    progress_.written += job.records;
    if (job.records > 0 && job.end > oldEnd_) writtenEnd_ = std::max(writtenEnd_, job.end);
    progress_.safeRecords = (writtenEnd_ - kTableStart) / kRecordSize;
    return true;
  });
  if (givingUp_) {
    // The jobs dropped are the ones given up; the one on the line is waited for.
    std::erase_if(saveJobs_,
                  [&](const SaveJob& job) { return s.jobs.StateOf(job.id) != JobState::kPending; });
    if (saveJobs_.empty()) QueueWrittenEnd();
    return;
  }
  for (const SaveJob& job : saveJobs_) {
    const JobState state = s.jobs.StateOf(job.id);
    // A write the controller does not hold after two tries ends the save as one the
    // controller stopped answering: what follows it is not written.
    if (state == JobState::kDropped || state == JobState::kUnknown || state == JobState::kFailed) {
      CancelPending();
      Finish(KeySaveOutcome::kPartial);
      return;
    }
  }
  if (s.devices[address_].presence == 0) {
    CancelPending();
    Finish(KeySaveOutcome::kPartial);
    return;
  }
  if (chainDone_ && saveJobs_.empty()) Finish(KeySaveOutcome::kWritten);
}

// Marks the save's jobs still waiting for dropping, as the engine does for an absent device's.
void AccessKeys::CancelPending() {
  Session& s = engine_.session();
  for (const SaveJob& save : saveJobs_) {
    if (save.id == s.jobs.HeadId() && s.linkFlags.Test(LF_JOB_ACTIVE)) continue;  // in flight
    if (Job* job = s.jobs.Find(save.id)) job->address = 0;
  }
}

void AccessKeys::GiveUp() {
  if (state_ != State::kSaving || givingUp_) return;
  givingUp_ = true;
  CancelPending();
}

bool AccessKeys::EndAtWrittenRecords() {
  if (state_ != State::kIdle || lastOutcome_ != KeySaveOutcome::kPartial || newEnd_ <= oldEnd_ ||
      engine_.session().devices[address_].presence == 0)
    return false;
  state_ = State::kSaving;  // for Finish
  QueueWrittenEnd();
  return state_ == State::kEnding;
}

// The table grew: its end goes back to the records acknowledged, beyond which nothing is
// known to be written. A table that did not grow has none past its old end to fear.
void AccessKeys::QueueWrittenEnd() {
  if (newEnd_ <= oldEnd_) {
    Finish(KeySaveOutcome::kGivenUp);
    return;
  }
  Store24(writtenEnd_, writtenEndBuffer_.data());
  endJob_ = engine_.EnqueueTransfer(Cmd::kWriteExt, Step::kNone, address_,
                                    z90::kKeyTableEnd.start(), z90::kKeyTableEnd.end(),
                                    writtenEndBuffer_.data());
  if (!endJob_) {
    Finish(KeySaveOutcome::kGivenUp);
    return;
  }
  state_ = State::kEnding;
}

void AccessKeys::Finish(KeySaveOutcome outcome) {
  if (state_ != State::kSaving && state_ != State::kEnding) return;
  state_ = State::kIdle;
  lastOutcome_ = outcome;
  saveJobs_.clear();
  expected_.reset();
  rows_.clear();
  engine_.ui().CloseWriteIndicator();
  if (outcome == KeySaveOutcome::kPartial) engine_.ui().ShowError(kKeySavePartial);
  if (listener_ != nullptr) {
    KeyTableListener* listener = listener_;
    listener_ = nullptr;
    listener->SaveEnded(outcome);
  }
}

}  // namespace tvm
