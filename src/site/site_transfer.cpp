/*
 * Reads devices into a snapshot and writes a restore plan back, as state machines advanced by
 * Poll. Start queues jobs on the engine; Poll watches their states, moves to the next stage once
 * all are done, and returns whenever something is pending. Both classes share the engine's queue
 * and one AccessKeys, whose loaded table the writer can take over from a reading. The first
 * failure fixes the error text, cancels the remaining jobs and ends the run. Buffers handed to
 * jobs belong to the reader or writer, so they must stay in place until the jobs end.
 */
#include "site/site_transfer.h"

#include <algorithm>

#include "config/memory_image_flow.h"
#include "console/console_settings.h"
#include "engine/transfer_check.h"
#include "keys/key_file.h"
#include "site/site_decode.h"

namespace tvm::site {

namespace {

// Where the reading of a key table stands: still loading, loaded, or failed (`why` says how:
// a read that failed its verification since `failuresAtStart`, or a damaged table).
enum class KeyTableRead { kLoading, kLoaded, kFailed };
// The failure counter is looked at before the table's state, so a read that failed verification is
// reported with its own message and not as a damaged table.
KeyTableRead PollKeyTableRead(Engine& engine, AccessKeys& keys, int failuresAtStart,
                              std::string& why) {
  keys.Poll();
  if (engine.transferFailures() > failuresAtStart) {
    why = TransferFailureMessage(engine.lastTransferFailure());
    return KeyTableRead::kFailed;
  }
  if (keys.state() == AccessKeys::State::kDamaged) {
    why = std::string(kKeyTableDamaged);
    return KeyTableRead::kFailed;
  }
  return keys.state() == AccessKeys::State::kLoaded ? KeyTableRead::kLoaded
                                                    : KeyTableRead::kLoading;
}

// A job still in the queue but marked for dropping counts as dropped.
JobState StateOf(Engine& engine, JobId id) {
  JobQueue& queue = engine.session().jobs;
  const JobState state = queue.StateOf(id);
  if (state != JobState::kPending) return state;
  const Job* job = queue.Find(id);
  // Address 0 is the mark CancelJobs leaves on a waiting job. A job reported as pending but no
  // longer found in the queue is treated the same way.
  return job != nullptr && job->address != 0 ? JobState::kPending : JobState::kDropped;
}

// Marks the jobs still waiting for dropping; the one on the line ends with its frame.
void CancelJobs(Engine& engine, const std::vector<JobId>& ids) {
  Session& s = engine.session();
  for (JobId id : ids) {
    if (StateOf(engine, id) != JobState::kPending) continue;
    // The job on the line keeps its address, as its exchange is under way; pulling `end` back to
    // `current` leaves it nothing more to transfer.
    if (id == s.jobs.HeadId() && s.linkFlags.Test(LF_JOB_ACTIVE)) {
      Job& job = s.jobs.Head();
      job.end = job.current;
      continue;
    }
    s.jobs.Find(id)->address = 0;
  }
}

std::string StateText(JobState state) {
  switch (state) {
    case JobState::kDropped:
      return "устройство перестало отвечать";
    case JobState::kFailed:
      return "проверка не сошлась";
    default:
      return "передача потеряна";
  }
}

bool Present(Engine& engine, uint8_t address) {
  return engine.session().devices[address].presence != 0;
}

}  // namespace

std::vector<std::pair<uint8_t, uint8_t>> BackedUpDevices(const Session& session) {
  std::vector<std::pair<uint8_t, uint8_t>> list;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  // Address 0 is not looked at.
  for (int a = 1; a < 256; ++a) {
    const uint8_t type = session.devices[static_cast<uint8_t>(a)].type;
    if (BackedUp(type)) list.emplace_back(static_cast<uint8_t>(a), type);
  }
  return list;
}

// ---- SiteReader -----------------------------------------------------------------------------

SiteReader::SiteReader(Engine& engine, AccessKeys& keys) : engine_(engine), keys_(keys) {}

// Waiting jobs hold pointers into `devices_` and the PU70 buffers, which end with this object, so
// a run under way is cancelled first.
SiteReader::~SiteReader() {
  if (!done_) Cancel();
}

void SiteReader::Start(std::vector<std::pair<uint8_t, uint8_t>> devices,
                       TransferCallback progress, const std::vector<SiteDevice>* expected) {
  list_ = std::move(devices);
  progress_ = std::move(progress);
  // Only the pointer is kept: the caller's backup must outlive the run.
  expected_ = expected;
  devices_.clear();
  // The jobs point into the devices' memory: it never moves while they run.
  devices_.reserve(list_.size());
  index_ = 0;
  error_.clear();
  done_ = false;
  // Nothing to read counts as success: done at once, with no error and no devices.
  if (list_.empty()) {
    done_ = true;
    return;
  }
  StartDevice();
}

// The size must match as well as the address and type, because the caller adds offsets of the new
// image to the backup's data.
const SiteDevice* SiteReader::ExpectedDevice(const SiteDevice& device) const {
  if (expected_ == nullptr) return nullptr;
  for (const SiteDevice& e : *expected_)
    if (e.address == device.address && e.type == device.type &&
        e.memory.size() == device.memory.size())
      return &e;
  return nullptr;
}

// Does nothing once the run has failed, so a loop that queues several ranges need not check after
// each. An empty range makes no job.
void SiteReader::Queue(Cmd kind, int32_t start, int32_t end, uint8_t* buffer,
                       const uint8_t* expected) {
  if (!error_.empty() || start >= end) return;
  const uint8_t address = list_[index_].first;
  const std::optional<JobId> id =
      expected != nullptr
          ? engine_.EnqueueExpectedRead(kind, address, start, end, buffer, expected)
          : engine_.EnqueueTransfer(kind, Step::kNone, address, start, end, buffer);
  if (!id) {
    Fail("очередь заданий переполнена");
    return;
  }
  jobs_.push_back({*id, end - start});
}

// Appends the device's record with its memory at full size and zeroed, then queues its reads. The
// PU70 is the exception: the size of its table is known only after the first reads, so its memory
// starts empty.
void SiteReader::StartDevice() {
  const auto [address, type] = list_[index_];
  SiteDevice d;
  d.address = address;
  d.type = type;
  jobs_.clear();
  bytes_ = 0;
  stage_ = Stage::kMemory;
  // Failures are judged against this count, so those from before this device are not blamed on it.
  failuresAtStart_ = engine_.transferFailures();
  switch (type) {
    case kTypeZ90:
      d.memory.assign(kZ90MemorySize, 0);
      break;
    case kTypeGsm:
      d.memory.assign(kGsmMemorySize, 0);
      break;
    case kTypeZ7100:
      d.memory.assign(kZ7100MemorySize, 0);
      break;
    case kTypeZ7200:
      d.memory.assign(kZ7200MemorySize, 0);
      break;
    default:
      break;
  }
  devices_.push_back(std::move(d));
  SiteDevice& dev = devices_.back();
  const SiteDevice* before = ExpectedDevice(dev);
  const auto expectedAt = [before](int32_t at) {
    return before != nullptr ? before->memory.data() + at : nullptr;
  };
  if (progress_)
    progress_({static_cast<int>(index_) + 1, static_cast<int>(list_.size()), address, type, 0});
  if (type == kTypeZ90 || type == kTypeGsm) {
    for (const ImageTransfer& r :
         ImageReads(type == kTypeZ90 ? ImageDevice::kZ90 : ImageDevice::kGsm))
      Queue(r.kind, r.start, r.end, dev.memory.data() + r.start, expectedAt(r.start));
  } else if (type == kTypePu70) {
    Queue(Cmd::kReadReg, kConsoleSettingsAt, kConsoleSettingsAt + kConsoleSettingsSize,
          pu70Settings_.data());
    Queue(Cmd::kReadReg, kGroupNamesEndAt, kGroupNamesEndAt + kGroupNamesEndSize, pu70End_.data());
  } else {
    // Only the bytes from the zone start are read, 160 for either type (16..175 or 48..207); those
    // below stay 0.
    const int32_t start = type == kTypeZ7200 ? kZ7200ZoneStart : kZ7100ZoneStart;
    Queue(Cmd::kReadParam, start, static_cast<int32_t>(dev.memory.size()),
          dev.memory.data() + start, expectedAt(start));
  }
}

// The first reason wins, since cancelling makes other jobs end as dropped. The device is named
// from `index_`, so this may run only while that is within the list.
void SiteReader::Fail(const std::string& why) {
  if (!error_.empty()) return;
  const auto [address, type] = list_[index_];
  error_ = DeviceLabel(address, type) + ": не прочитано: " + why;
  std::vector<JobId> ids;
  for (const Tracked& t : jobs_) ids.push_back(t.id);
  CancelJobs(engine_, ids);
  done_ = true;
}

void SiteReader::Cancel() {
  if (done_) return;
  Fail("прервано");
}

// False means either still pending or just failed; in the second case Fail has already ended the
// run, so Poll can return in both.
bool SiteReader::JobsDone() {
  for (const Tracked& t : jobs_) {
    const JobState state = StateOf(engine_, t.id);
    if (state == JobState::kPending) return false;
    if (state != JobState::kDone) {
      Fail(state == JobState::kFailed ? TransferFailureMessage(engine_.lastTransferFailure())
                                      : StateText(state));
      return false;
    }
  }
  return true;
}

// Trims the image only now, when no job writes to it any more: KeepHexRanges replaces the memory
// vector. The last progress call carries the device's full byte count.
void SiteReader::NextDevice() {
  SiteDevice& d = devices_.back();
  KeepHexRanges(d);
  if (progress_)
    progress_(
        {static_cast<int>(index_) + 1, static_cast<int>(list_.size()), d.address, d.type, bytes_});
  if (++index_ == list_.size()) {
    done_ = true;
    return;
  }
  StartDevice();
}

void SiteReader::Poll() {
  // Loops so that a stage whose data is already there is passed in the same call; it leaves when
  // something is pending or the run ends.
  while (!done_) {
    const auto [address, type] = list_[index_];
    SiteDevice& d = devices_.back();
    if (engine_.transferFailures() > failuresAtStart_) {
      Fail(TransferFailureMessage(engine_.lastTransferFailure()));
      return;
    }
    if (!Present(engine_, address)) {
      Fail("устройство не отвечает");
      return;
    }
    if (stage_ == Stage::kKeys) {
      std::string why;
      const KeyTableRead read = PollKeyTableRead(engine_, keys_, failuresAtStart_, why);
      if (read == KeyTableRead::kFailed) Fail(why);
      if (read != KeyTableRead::kLoaded) return;
      // Sorted because a snapshot keeps its keys in order of their sort values, not in the order
      // of the controller's table.
      d.keys = keys_.loadedRows();
      SortKeyRows(d.keys);
      // The backup takes the table as it is: no key presented at a reader is added.
      engine_.session().linkFlags.Clear(LF_KEY_CAPTURE);
      // Counts the table from its start at 3070: an end of 3094 adds 24 bytes, two records, and an
      // end at or below 3070 adds none.
      bytes_ += static_cast<int64_t>(keys_.tableEnd() > 3070 ? keys_.tableEnd() - 3070 : 0);
      NextDevice();
      continue;
    }
    if (!JobsDone()) return;
    // The bytes are added once per stage; clearing the list keeps a PU70's first reads from being
    // counted again with its table.
    for (const Tracked& t : jobs_) bytes_ += t.bytes;
    jobs_.clear();
    // The key table is opened only after the memory jobs are done. From here the Keys stage above
    // takes over, as AccessKeys queues its own reads.
    if (type == kTypeZ90) {
      stage_ = Stage::kKeys;
      // No listener: the table stays loaded for a restore's key save that follows.
      if (!keys_.Open(address, nullptr)) {
        Fail("очередь заданий переполнена");
        return;
      }
      continue;
    }
    // The PU70 needs two rounds: the first gives the settings and the table's end, the second the
    // table itself. When that is done the stage is no longer kMemory, so control falls through to
    // NextDevice.
    if (type == kTypePu70 && stage_ == Stage::kMemory) {
      stage_ = Stage::kTable;
      std::copy_n(pu70Settings_.begin(), kConsoleSettingsSize, d.consoleSettings.begin());
      std::copy_n(pu70End_.begin(), kGroupNamesEndSize, d.groupNamesEnd.begin());
      const int32_t end =
          std::min(GroupTableReadEnd(DecodeGroupNamesEnd(d.groupNamesEnd), kImageBufferSize),
                   kPu70TableLimit);
      // Sized before the read is queued, because the job keeps the pointer. An end of 0 or less
      // leaves the table empty and goes straight on.
      d.memory.assign(static_cast<size_t>(std::max(end, 0)), 0);
      if (end > 0) {
        Queue(Cmd::kReadExt, 0, end, d.memory.data());
        continue;
      }
    }
    NextDevice();
  }
}

// ---- SiteWriter -----------------------------------------------------------------------------

SiteWriter::SiteWriter(Engine& engine, AccessKeys& keys) : engine_(engine), keys_(keys) {}

// Waiting jobs take their bytes from `plan_` and `settings_`, so they must not outlive the writer.
SiteWriter::~SiteWriter() {
  if (!done_) Cancel();
}

// Copies the plan and queues all its chunks at once. The jobs point into this copy, so the caller
// may drop its own, but a new Start must wait until the run is done.
void SiteWriter::Start(const RestorePlan& plan, TransferCallback progress) {
  plan_ = plan;
  progress_ = std::move(progress);
  writes_.clear();
  error_.clear();
  keysPartial_ = false;
  done_ = false;
  stage_ = Stage::kChunks;
  failuresAtStart_ = engine_.transferFailures();
  SiteDevice& t = plan_.target;
  settings_ = t.consoleSettings;
  for (const WriteChunk& c : plan_.chunks) {
    // A PU70's bytes come from the start of `settings_` whatever `c.start` is, as its target
    // memory holds the group name table; a chunk for it must therefore begin at the first settings
    // byte.
    uint8_t* buffer = t.type == kTypePu70 ? settings_.data() : t.memory.data() + c.start;
    // Read back and compared whatever the mode: a chunk done is one the device holds.
    const std::optional<JobId> id = engine_.EnqueueTransfer(c.kind, Step::kNone, t.address,
                                                            c.start, c.end, buffer,
                                                            Verification::kAlways);
    if (!id) {
      Fail("очередь заданий переполнена");
      return;
    }
    writes_.push_back({*id, c, false});
  }
  // Without chunks Poll would have nothing to wait for: go on to the keys, or finish at once as a
  // success.
  if (writes_.empty()) {
    if (plan_.keys) {
      StartKeys();
    } else {
      done_ = true;
    }
  }
}

// Goes by what Poll has seen: a chunk the device has taken but Poll has not yet looked at is still
// listed.
std::vector<WriteChunk> SiteWriter::Unconfirmed() const {
  std::vector<WriteChunk> chunks;
  for (const Tracked& t : writes_)
    if (!t.confirmed) chunks.push_back(t.chunk);
  return chunks;
}

void SiteWriter::Fail(const std::string& why) {
  if (!error_.empty()) return;
  error_ = DeviceLabel(plan_.target.address, plan_.target.type) + ": " + why;
  std::vector<JobId> ids;
  for (const Tracked& t : writes_) ids.push_back(t.id);
  CancelJobs(engine_, ids);
  // Cancelling the chunk jobs does not touch a key save, which AccessKeys runs itself, so that is
  // given up separately.
  if (stage_ == Stage::kKeysSaving && keys_.state() == AccessKeys::State::kSaving) keys_.GiveUp();
  done_ = true;
}

void SiteWriter::Cancel() {
  if (done_) return;
  Fail("прервано");
}

void SiteWriter::StartKeys() {
  stage_ = Stage::kKeysLoading;
  // The table the reading of this controller left loaded is the one to save over, unless a
  // chunk written since holds the event ring's place or the memory size that the save uses.
  bool ringWritten = false;
  // Chunk ends are exclusive, so this is true when a chunk touches any of the bytes 247..255:
  // 240..248 does, 200..247 does not.
  for (const WriteChunk& c : plan_.chunks)
    ringWritten = ringWritten || (c.start < 256 && c.end > 247);
  // Returning without opening leaves the state at kLoaded, so the next turn of Poll goes directly
  // to the save.
  if (keys_.state() == AccessKeys::State::kLoaded && keys_.address() == plan_.target.address &&
      !ringWritten)
    return;
  if (!keys_.Open(plan_.target.address, nullptr)) Fail("очередь заданий переполнена");
}

void SiteWriter::Poll() {
  while (!done_) {
    const uint8_t address = plan_.target.address;
    if (engine_.transferFailures() > failuresAtStart_) {
      Fail(TransferFailureMessage(engine_.lastTransferFailure()));
      return;
    }
    if (!Present(engine_, address)) {
      Fail("устройство не отвечает");
      return;
    }
    switch (stage_) {
      case Stage::kChunks: {
        bool pending = false;
        int64_t bytes = 0;
        // Goes on past a pending chunk so that later ones already done are confirmed too. `bytes`
        // is summed afresh in each call, so repeated polls do not count a chunk twice.
        for (Tracked& t : writes_) {
          const JobState state = StateOf(engine_, t.id);
          if (state == JobState::kPending) {
            pending = true;
            continue;
          }
          if (state != JobState::kDone) {
            Fail("запись не подтверждена: " + StateText(state));
            return;
          }
          t.confirmed = true;
          bytes += t.chunk.end - t.chunk.start;
        }
        if (pending) return;
        if (progress_) progress_({1, 1, address, plan_.target.type, bytes});
        // Keys come last, since their save relies on memory that the chunks may just have changed.
        if (plan_.keys) {
          StartKeys();
          continue;
        }
        done_ = true;
        return;
      }
      case Stage::kKeysLoading: {
        std::string why;
        const KeyTableRead read = PollKeyTableRead(engine_, keys_, failuresAtStart_, why);
        if (read == KeyTableRead::kFailed) Fail(why);
        if (read != KeyTableRead::kLoaded) return;
        engine_.session().linkFlags.Clear(LF_KEY_CAPTURE);
        // Save answers at once: kNone is taken as a table too large, and anything but kInProgress
        // as a controller that does not answer. In both cases `keysPartial_` is still false, since
        // no save got under way.
        const KeySaveOutcome started = keys_.Save(plan_.target.keys);
        if (started == KeySaveOutcome::kNone) {
          Fail(std::string(kKeyTableTooLarge));
          return;
        }
        if (started != KeySaveOutcome::kInProgress) {
          Fail("контроллер не отвечает: ключи не записаны");
          return;
        }
        // Set as soon as the save is under way and cleared only when it ends as kWritten, so any
        // failure or cancel in between leaves it true.
        keysPartial_ = true;
        stage_ = Stage::kKeysSaving;
        continue;
      }
      case Stage::kKeysSaving: {
        keys_.Poll();
        if (keys_.state() == AccessKeys::State::kSaving ||
            keys_.state() == AccessKeys::State::kEnding)
          return;
        // The state alone does not tell how the save ended; the outcome does, and anything but
        // kWritten is reported with the number of records that got through.
        if (keys_.lastOutcome() != KeySaveOutcome::kWritten) {
          const KeySaveProgress& p = keys_.progress();
          Fail("таблица ключей записана не полностью: записано записей " +
               std::to_string(p.written) + " из " + std::to_string(p.total));
          return;
        }
        keysPartial_ = false;
        done_ = true;
        return;
      }
    }
  }
}

}  // namespace tvm::site
