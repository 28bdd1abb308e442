// Saving a whole Z90 controller or GSM module memory to an Intel HEX file and loading such a
// file into a device ("Сохранить память" kSaveMemoryButton and "Загрузить в память"
// kLoadMemoryButton of the controller dialog and the GSM task dialog). The flow asks its questions,
// shows its messages and chooses files through FlowUi, so the dialogs and the headless commands
// drive the same code.
//
// A save writes into a temporary file beside the chosen one and puts it in place only when every
// read of the device memory has been answered; a device that falls silent during the save leaves
// an existing file as it was. A chosen name that is a symbolic link is followed: the file it
// points to is replaced, in its own folder, and the link stays. A name that is a folder or a
// device is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/hex_file.h"
#include "engine/job_queue.h"
#include "engine/steps.h"

namespace tvm {

// The memory images' steps (the block from 128).
enum class ImageStep : uint8_t {
  kZ90ImageSaved = 128,  // the last read of a Z90 save; write the file
  kGsmImageSaved,        // the last read of a GSM save; write the file
};
template <>
inline constexpr bool kIsStepEnum<ImageStep> = true;

class Engine;

enum class MessageIcon { kWarning, kQuestion, kError };

// What a flow needs from the dialog (or the headless command) that runs it.
class FlowUi {
 public:
  virtual ~FlowUi() = default;
  // A box with Yes and No and no owner; true only for Yes. An empty caption means the system's
  // default caption.
  virtual bool AskYesNo(std::string_view text, std::string_view caption, MessageIcon icon) = 0;
  // An error box: error icon, the system's default caption, no owner.
  virtual void ShowError(std::string_view text) = 0;
  // The file dialog for HEX files in its save or open form; nothing when it was cancelled.
  virtual std::optional<std::string> AskFileName(bool save) = 0;
  // kLoadMemoryButton, kSaveMemoryButton, OK and "Отмена" of the dialog: disabled while a save
  // runs.
  virtual void SetButtonsEnabled(bool enabled) = 0;
  // After a load: refill the dialog's controls from the images just loaded.
  virtual void Refill() = 0;
};

enum class ImageDevice { kZ90, kGsm };

struct ImageRange {
  int32_t start = 0;
  int32_t end = 0;  // one past the last address
};

// How a press of a flow's button ended at once.
enum class FlowStart {
  kStarted,   // jobs are queued
  kDeclined,  // a question was answered No, the save dialog was cancelled, or the flow is busy
  kFailed,    // an error message was shown (or the job queue was full); nothing queued
};

enum class SaveOutcome {
  kNone,          // no save has run
  kInProgress,    // reads queued, the file not yet written
  kSaved,         // the file is in place
  kDeviceSilent,  // the device stopped answering; the file was left as it was
  kWriteFailed,   // writing the records or putting the file in place failed
  kNotVerified,   // a read did not pass verification; the file was left as it was
  kCancelled,     // Cancel() ended it; the file was left as it was
  kRead,          // a Read() without a file: readImage() holds the device memory
};

enum class LoadOutcome {
  kNone,
  kInProgress,    // writes queued
  kWritten,       // every write was answered
  kDeviceSilent,  // the device stopped answering before the last write
  kNotVerified,   // every write was answered, but what a device holds differs from one of them
  kCancelled,     // Cancel() ended it before the last write
};

// Shown when the device stops answering before a save has its data.
inline constexpr std::string_view kZ90SilentOnSave = "Контроллер не отвечает: файл не сохранён";
inline constexpr std::string_view kGsmSilentOnSave = "GSM модуль не отвечает: файл не сохранён";
// Shown when the device stops answering before the last write of a load.
inline constexpr std::string_view kZ90SilentOnLoad =
    "Контроллер не отвечает: память могла быть записана частично";
inline constexpr std::string_view kGsmSilentOnLoad =
    "GSM модуль не отвечает: память могла быть записана частично";
// Shown when the device stops answering before a Read() has its data.
inline constexpr std::string_view kZ90SilentOnRead = "Контроллер не отвечает: память не прочитана";
inline constexpr std::string_view kGsmSilentOnRead = "GSM модуль не отвечает: память не прочитана";

// Shown when verification found a read that could not be trusted, or a write the device does
// not hold (after the engine's message naming the addresses).
inline constexpr std::string_view kNotVerifiedOnSave =
    "Прочитанное не подтвердилось проверкой: файл не сохранён";
inline constexpr std::string_view kNotVerifiedOnRead =
    "Прочитанное не подтвердилось проверкой: память не прочитана";
inline constexpr std::string_view kNotVerifiedOnLoad =
    "Записанное не подтвердилось проверкой: память устройства отличается от файла";

// One transfer of a whole-memory save or load: its command and device addresses.
struct ImageTransfer {
  Cmd kind = Cmd::kNone;
  int32_t start = 0;
  int32_t end = 0;
};
// The reads of a save, in order (a Z90's second one takes the whole reaction area).
std::vector<ImageTransfer> ImageReads(ImageDevice device);
// The writes of a load of `image`, in order: a Z90's bytes 251..255 and 541..573 and a GSM
// module's 251..255 are never written; a Z90's reaction program ends where byte 574 says.
std::vector<ImageTransfer> ImageWrites(ImageDevice device, ConstImageSpan image);

// The ranges of the device memory a HEX file holds, in file order. A Z90's last range is the
// reaction program, whose length is byte 574 of the image.
std::vector<ImageRange> HexFileRanges(ImageDevice device, ConstImageSpan image);
// The whole text of a device's HEX file from the image.
std::string BuildHexFile(ImageDevice device, ConstImageSpan image);

// Where a device's memory differs from a HEX file's image: contiguous addresses of one space.
struct ImageDifference {
  MemorySpace space = MemorySpace::kParam;  // the space a load writes them through
  int32_t first = 0;
  std::vector<uint8_t> file;    // the file's bytes from `first` on
  std::vector<uint8_t> device;  // the device's, as many
};
// Compares the device's memory `device` (read as a save reads it) with the file's image `file`
// over what a load of that file writes and leaves as the file has it: a Z90's ParamMemory 0..250,
// 256..540 and 574 to the end of the file's reaction program, less 59..61 (GSM polling and SMS
// sending, which the program switches off while it is connected, and GsmAddress, which a load
// replaces with the bus's GSM module); a GSM module's 0..250 (ParamMemory) and its ExtMemory
// blocks. Only addresses the file holds (`inFile`, by address) are compared. Empty: equal.
std::vector<ImageDifference> CompareWithFile(ImageDevice device, ConstImageSpan file,
                                             const std::vector<bool>& inFile,
                                             ConstImageSpan deviceImage);

// One per device kind, as long-lived as the engine (it registers the save step, 51 for a Z90 and
// 52 for a GSM module, and removes it when destroyed, which must happen before the engine goes).
class MemoryImageFlow {
 public:
  MemoryImageFlow(Engine& engine, ImageDevice device);
  ~MemoryImageFlow();
  MemoryImageFlow(const MemoryImageFlow&) = delete;
  MemoryImageFlow& operator=(const MemoryImageFlow&) = delete;

  // "Загрузить в память": asks, reads a file into the `ImageBuffer`, checks its type byte, queues
  // the writes to `address` and copies the file into the local image; then `ui.Refill()`.
  FlowStart Load(FlowUi& ui, uint8_t address);
  // "Сохранить память": chooses the file, creates the temporary file beside it, queues the reads
  // from `address` and disables the buttons until the save step or a failure.
  FlowStart Save(FlowUi& ui, uint8_t address);
  // Reads the device memory with the reads of a save, and no file: when every read has been
  // answered the save outcome is kRead and readImage() holds the memory (the ImageBuffer's
  // layout); a device that stops answering or a read that fails verification ends it as a save
  // ends (kDeviceSilent with kZ90SilentOnRead / kGsmSilentOnRead, kNotVerified with
  // kNotVerifiedOnRead).
  FlowStart Read(FlowUi& ui, uint8_t address);
  const std::vector<uint8_t>& readImage() const { return readImage_; }

  // Watches the running save or load; call it from the dialog's timer or between the engine's
  // ticks. When the device has gone absent or its jobs have left the queue unanswered, a save
  // removes its temporary file, tells the user and enables the buttons again.
  void Poll();
  // The dialog `ui` is closing: a running save or load goes on, but no longer talks to it.
  void Detach(const FlowUi& ui);
  // Ends a running save or load at once, showing nothing: its jobs still waiting are dropped, a
  // save's temporary file is removed and the chosen file stays as it was.
  void Cancel();

  bool saving() const { return save_.has_value(); }
  bool loading() const { return load_.has_value(); }
  SaveOutcome saveOutcome() const { return saveOutcome_; }
  LoadOutcome loadOutcome() const { return loadOutcome_; }
  ImageDevice device() const { return device_; }

 private:
  // The Z90 and the GSM flows share the one ImageBuffer: one transfer at a time uses it.
  bool ImageBufferFree() const;
  void ReleaseImageBufferIfDone();

  // A job the flow queued, known by its id in the queue.
  struct TrackedJob {
    JobId id = 0;
  };
  struct SaveRun {
    FlowUi* ui = nullptr;
    uint8_t address = 0;
    std::string fileName;  // as chosen, for the messages
    std::string target;    // the file replaced: the chosen one with its links followed
    std::string tempName;
    int tempFd = -1;                // the temporary file, open from its creation on
    bool toFile = true;             // false: a Read(), whose image is kept in readImage_
    std::vector<TrackedJob> reads;  // the last one carries the save step
  };
  struct LoadRun {
    FlowUi* ui = nullptr;
    uint8_t address = 0;
    std::vector<TrackedJob> writes;
  };

  bool Enqueue(std::vector<TrackedJob>& jobs, Cmd kind, Step step, uint8_t address, int32_t start,
               int32_t end, uint8_t* buffer);
  JobState StateOf(const TrackedJob& tracked) const;
  void CancelPending(const std::vector<TrackedJob>& jobs);
  void EndActiveJob(const std::vector<TrackedJob>& jobs);
  FlowStart QueueReads(SaveRun run);
  std::string_view SilentMessage() const;
  std::string_view NotVerifiedMessage() const;
  void OnSaveStep(uint8_t address);
  void FinishSave(SaveOutcome outcome, std::string_view message);
  int WriteTempFile(const std::string& text);  // 0, or the errno of the failure
  void PollSave();
  void PollLoad();
  void ShowError(FlowUi* ui, std::string_view text);
  bool QueueWrites(FlowUi& ui, uint8_t address, uint8_t* image);
  void CopyIntoImages();

  Engine& engine_;
  ImageDevice device_;
  Step step_;
  std::optional<SaveRun> save_;
  std::optional<LoadRun> load_;
  SaveOutcome saveOutcome_ = SaveOutcome::kNone;
  LoadOutcome loadOutcome_ = LoadOutcome::kNone;
  std::vector<uint8_t> readImage_;
};

}  // namespace tvm
