// The key table of a Z90 on the bus: reading it when the key dialog opens (engine steps
// kKeyTableEndRead and kKeyTableRead), passing presented keys to the dialog while it waits for
// them, and the save sequence of "OK" (`SaveKeysToDevice`, steps kKeyTableEndWritten,
// kKeyRecordWritten and kKeyRunWritten), which writes only the records that changed, in runs,
// creates the key group records the keys need, sets the new `KeyTableEnd` and moves the event ring
// up when the table grows into it.
//
// One object per connection, as long-lived as the engine: the jobs of the key table point into
// its buffers, never into a dialog. The dialog is reached through a listener that is cleared
// when it closes, so a late answer updates only this object.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/job_queue.h"
#include "engine/memory_images.h"
#include "keys/key_record.h"

namespace tvm {

// The key table's steps (the block from 80).
enum class KeyStep : uint8_t {
  kKeyTableEndRead = 80,  // the KeyTableEnd read
  kKeyTableRead,          // the key table read
  kKeyRunWritten,         // the last run of a save written
  kKeyTableEndWritten,    // the new KeyTableEnd written; compare and write runs
  kKeyRecordWritten,      // a record beyond the old table written
};
template <>
inline constexpr bool kIsStepEnum<KeyStep> = true;

class EventLog;

// Shown when the controller's `KeyTableEnd` cannot be the end of a key table.
inline constexpr std::string_view kKeyTableDamaged = "Таблица ключей контроллера повреждена";
// Shown when a read of the key table did not pass verification.
inline constexpr std::string_view kKeyTableNotVerified =
    "Таблица ключей не подтвердилась проверкой: ключи не прочитаны";
// Shown when the controller stopped answering while the key table was being written.
inline constexpr std::string_view kKeySavePartial =
    "Контроллер не отвечает: таблица ключей могла быть записана не полностью";
// Shown when the rows would not fit in the controller's memory; nothing is written.
inline constexpr std::string_view kKeyTableTooLarge =
    "Ключи не помещаются в память контроллера";

enum class KeySaveOutcome {
  kNone,
  kInProgress,
  kWritten,     // every write was acknowledged (or nothing needed writing)
  kNotPresent,  // "OK" while the controller was absent: nothing written
  kPartial,     // the controller stopped answering (or the queue refused a job) during the save
  kGivenUp,     // GiveUp stopped the save part-way (see KeySaveProgress for how far it came)
};

// How far the last save came. Key records are counted in the controller's table: `total` are
// those the save writes (the changed records of the old table and every record beyond it),
// known once the new end is written; `written` are those the controller acknowledged.
struct KeySaveProgress {
  size_t written = 0;
  size_t total = 0;
  size_t acknowledged = 0;   // jobs of the save acknowledged, records or not
  size_t oldRecords = 0;     // the table's records before the save
  size_t newRecords = 0;     // the records the save was to leave
  // The records from the table's start that hold what they are to hold or a record of before
  // (past them, in a table that grows, a record may not be written yet).
  size_t safeRecords = 0;
  // A save given up with its table grown: the records its new end holds after the end was
  // written back to the records acknowledged (none: the end could not be written back).
  std::optional<size_t> trimmedTo;
};

// What the open key dialog is told by the steps.
class KeyTableListener {
 public:
  virtual ~KeyTableListener() = default;
  // Step kKeyTableRead: the controller's keys, in table order; key capture is on from now.
  virtual void TableLoaded(const std::vector<KeyRow>& rows, bool empty) = 0;
  // The `KeyTableEnd` read makes no sense: the dialog shows an empty, read-only list.
  virtual void TableDamaged() = 0;
  // A read of the table did not pass verification: nothing read can be trusted, and the dialog
  // shows an empty, read-only list as for a damaged table.
  virtual void TableNotVerified() = 0;
  // A key presented at a reader (its sort value), while key capture is on.
  virtual void KeyPresented(uint32_t sortValue) = 0;
  // The save ended: the hidden dialog closes.
  virtual void SaveEnded(KeySaveOutcome outcome) = 0;
};

// A write (or read) the save queued, in order.
struct KeySaveJob {
  Cmd cmd = Cmd::kNone;
  Step step = Step::kNone;
  int32_t start = 0;
  int32_t end = 0;
  bool operator==(const KeySaveJob&) const = default;
};

class AccessKeys {
 public:
  // Registers steps kKeyTableEndRead to kKeyRecordWritten on `engine` and the key capture hook on
  // `events`.
  AccessKeys(Engine& engine, EventLog& events);
  ~AccessKeys();
  AccessKeys(const AccessKeys&) = delete;
  AccessKeys& operator=(const AccessKeys&) = delete;

  enum class State { kIdle, kLoading, kLoaded, kDamaged, kSaving, kEnding };

  // The dialog opens for the Z90 at `address`: queues the reads of the controller's event ring
  // place and memory size, then of its `KeyTableEnd` (step kKeyTableEndRead). False when the queue
  // refused them.
  bool Open(uint8_t address, KeyTableListener* listener);
  // The dialog closed or forgot its listener; a save already running goes on.
  void Detach(const KeyTableListener* listener);

  // "OK": the first part of `SaveKeysToDevice` for `rows` (sorted here). kNotPresent when the
  // controller is absent; kInProgress when the save runs (the write indicator is shown); kNone
  // when nothing could start (the table was not loaded, or the rows do not fit).
  KeySaveOutcome Save(std::vector<KeyRow> rows);

  // Watches a running save: call after every tick. A save whose jobs were dropped (the
  // controller went absent) ends with kPartial; one whose writes were all acknowledged ends
  // with kWritten.
  void Poll();

  // Stops a running save part-way (the command that runs it gives up): nothing more is queued,
  // its jobs not yet sent are dropped, and a table that grows gets its end written back to the
  // records the controller acknowledged, so that the table never ends in records that were not
  // written. The save ends with kGivenUp once that write is answered or dropped (Poll).
  void GiveUp();
  // After a save that ended part-way (kPartial: the controller stopped answering) with the
  // controller answering again: writes the table end back the same way; the save ends with
  // kGivenUp once that write is answered or dropped. False when nothing needs writing back.
  bool EndAtWrittenRecords();
  const KeySaveProgress& progress() const { return progress_; }

  Engine& engine() { return engine_; }
  State state() const { return state_; }
  uint8_t address() const { return address_; }
  KeySaveOutcome lastOutcome() const { return lastOutcome_; }
  // The table as read at opening: its end, the group records and the key records.
  uint32_t tableEnd() const { return oldEnd_; }
  const KeyGroups& groups() const { return groups_; }
  std::vector<KeyRecord> Records() const;
  // The rows shown for the table read (as step kKeyTableRead passed them).
  const std::vector<KeyRow>& loadedRows() const { return loadedRows_; }
  // The jobs of the last save, in the order they were queued.
  const std::vector<KeySaveJob>& saveLog() const { return saveLog_; }
  // The highest table end the controller's memory holds.
  uint32_t MemoryLimit() const;

 private:
  StepResult TableEndRead(Engine& engine, const Job& job,
                          uint8_t address);                                // step kKeyTableEndRead
  StepResult TableRead(Engine& engine, const Job& job, uint8_t address);   // step kKeyTableRead
  StepResult RunWritten(Engine& engine, const Job& job, uint8_t address);  // step kKeyRunWritten
  StepResult NewEndWritten(Engine& engine, const Job& job,
                           uint8_t address);  // step kKeyTableEndWritten
  StepResult RecordWritten(Engine& engine, const Job& job,
                           uint8_t address);  // step kKeyRecordWritten

  bool IsOurs(const Job& job, uint8_t address, State state) const;
  bool Queue(Cmd cmd, Step step, int32_t start, int32_t end, uint8_t* buffer);
  // Encodes row (p - 3070) / 12 into the encoding buffer, writing a group record it creates.
  KeyRecord EncodeAt(uint32_t p);
  void QueueRun(uint32_t end, Step step);
  void MoveEventRingIfReached();
  void ChainDone();
  void Finish(KeySaveOutcome outcome);
  void CancelPending();
  void QueueWrittenEnd();

  Engine& engine_;
  EventLog& events_;
  KeyTableListener* listener_ = nullptr;
  State state_ = State::kIdle;
  uint8_t address_ = 0;

  // Buffers the jobs point into.
  std::array<uint8_t, 3> endBuffer_{};    // KeyTableEnd
  std::array<uint8_t, 9> ringPlace_{};    // ParamMemory 247..255: EventRingStart .. MemorySizeCode
  std::array<uint8_t, 6> ringPointers_{}; // RegMemory 11..16, when the ring moves
  KeyGroups groups_;
  std::unique_ptr<std::array<uint8_t, kImageBufferSize>> oldTable_;  // byte 0 = address 3070
  KeyRecordBytes encoded_{};

  uint32_t oldEnd_ = 0;
  std::vector<KeyRow> loadedRows_;

  // The save.
  std::vector<KeyRow> rows_;
  uint32_t newEnd_ = 0;
  uint32_t position_ = 0;
  int64_t runStart_ = -1;  // -1: no run open
  uint32_t runEnd_ = 0;
  bool chainDone_ = false;
  // The save's jobs not yet seen done, and the job whose step the sequence waits for.
  struct SaveJob {
    JobId id;
    uint32_t records = 0;  // key records it writes
    uint32_t end = 0;      // where the last of them ends
  };
  std::vector<SaveJob> saveJobs_;
  std::optional<JobId> expected_;
  // Every read of the opening, watched by Poll for one that failed its verification.
  std::vector<JobId> loadJobs_;
  std::vector<KeySaveJob> saveLog_;
  KeySaveOutcome lastOutcome_ = KeySaveOutcome::kNone;
  KeySaveProgress progress_;
  bool givingUp_ = false;
  // The end of the records acknowledged beyond the old table (they are written one by one, in
  // order), and the write of the end back to it.
  uint32_t writtenEnd_ = 0;
  std::array<uint8_t, 3> writtenEndBuffer_{};
  std::optional<JobId> endJob_;
};

// The `KeyTableEnd` of a key table of `count` records.
inline constexpr uint32_t KeyTableEndFor(size_t count) {
  return 3070 + 12 * static_cast<uint32_t>(count);
}
// Where the event ring starts again when the key table grows past its start to `newEnd`: the
// new end plus 15, with the low three bits cleared.
inline constexpr uint32_t MovedEventRingStart(uint32_t newEnd) { return (newEnd + 15) & ~uint32_t{7}; }
// Whether `end` can end a key table in a memory whose table may reach `limit`.
bool KeyTableEndValid(uint32_t end, uint32_t limit);

}  // namespace tvm
