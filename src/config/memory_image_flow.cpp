#include "config/memory_image_flow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/file_io.h"
#include "base/messages.h"
#include "engine/engine.h"

namespace tvm {

namespace {

constexpr std::string_view kReplaceAll = "Будут заменены все настройки. Заменять?";
constexpr std::string_view kCaptionAttention = "Внимание";
constexpr std::string_view kBadHex = "Неверный НЕХ";
constexpr std::string_view kNoFile = "Нет файла";
constexpr std::string_view kFileExists = "Такой файл уже имеется. Перезаписать ?";
constexpr std::string_view kCannotWrite = "Не могу записать файл";
constexpr std::string_view kCannotRead = "Не могу прочитать файл";
constexpr std::string_view kPortClosedOnLoad =
    "Порт закрыт до конца записи: память могла быть записана частично";

constexpr int kTypeByte = 254;
constexpr int kGsmAddressByte = 61;
constexpr int kReactionLengthByte = 574;
constexpr int32_t kReactionProgramStart = 768;
// The end of a Z90's reaction program: 768 + byte 574 of the image.
constexpr int32_t kReactionProgramEnd = -1;

struct Transfer {
  Cmd kind = Cmd::kNone;
  int32_t start = 0;
  int32_t end = 0;  // kReactionProgramEnd: taken from the image
};

// Everything that differs between a Z90's and a GSM module's memory image.
struct DeviceProfile {
  uint8_t type;
  Step saveStep;
  std::string_view wrongType;
  std::string_view silentOnSave;
  std::string_view silentOnLoad;
  std::string_view silentOnRead;
  std::array<Transfer, 4> reads;  // the last one carries the save step
  int readCount;
  std::array<Transfer, 5> writes;  // the last one carries step kWriteDone
  int writeCount;
  std::array<Transfer, 4> fileRanges;
  int fileRangeCount;
};

constexpr DeviceProfile kZ90Profile{
    kTypeZ90,
    ImageStep::kZ90ImageSaved,
    "НЕХ файл не для Z90",
    kZ90SilentOnSave,
    kZ90SilentOnLoad,
    kZ90SilentOnRead,
    // The second read takes `ReactionIndex` and the whole `ReactionProgram` area in one
    // transfer, so that the length byte 574 and the program bytes it counts are read together.
    {{{Cmd::kReadParam, 0, 541}, {Cmd::kReadParam, 574, 1024}}},
    2,
    // Bytes 251..255 (bus address and type byte among them) and 541..573 are not written.
    {{{Cmd::kWriteParam, 0, 251},
      {Cmd::kWriteParam, 256, 541},
      {Cmd::kWriteParam, 574, kReactionProgramEnd}}},
    3,
    {{{Cmd::kNone, 0, 541},
      {Cmd::kNone, 574, 768},
      {Cmd::kNone, kReactionProgramStart, kReactionProgramEnd}}},
    3,
};

constexpr DeviceProfile kGsmProfile{
    kTypeGsm,
    ImageStep::kGsmImageSaved,
    "НЕХ файл не для GSM модуля",
    kGsmSilentOnSave,
    kGsmSilentOnLoad,
    kGsmSilentOnRead,
    {{{Cmd::kReadExt, 0, 2880},
      {Cmd::kReadExt, 3670, 3958},
      {Cmd::kReadExt, 5467, 5483},
      {Cmd::kReadExt, 5593, 5733}}},
    4,
    // `ParamMemory` 0..250 first, so that the bus address and type byte are not written.
    {{{Cmd::kWriteParam, 0, 251},
      {Cmd::kWriteExt, 256, 2880},
      {Cmd::kWriteExt, 3670, 3958},
      {Cmd::kWriteExt, 5467, 5483},
      {Cmd::kWriteExt, 5593, 5733}}},
    5,
    {{{Cmd::kNone, 0, 2880},
      {Cmd::kNone, 3670, 3958},
      {Cmd::kNone, 5467, 5483},
      {Cmd::kNone, 5593, 5733}}},
    4,
};

const DeviceProfile& ProfileOf(ImageDevice device) {
  return device == ImageDevice::kZ90 ? kZ90Profile : kGsmProfile;
}

int32_t EndOf(const Transfer& t, ConstImageSpan image) {
  return t.end == kReactionProgramEnd ? kReactionProgramStart + image[kReactionLengthByte] : t.end;
}

// "Не могу записать файл «NAME»: cause" (or "прочитать").
std::string FileMessage(std::string_view what, const std::string& name, int error) {
  return std::string(what) + " " + QuoteName(name) + ": " + FileErrorText(error);
}

void RemoveFile(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(name, ec);
}

}  // namespace

std::vector<ImageRange> HexFileRanges(ImageDevice device, ConstImageSpan image) {
  const DeviceProfile& p = ProfileOf(device);
  std::vector<ImageRange> ranges;
  for (int i = 0; i < p.fileRangeCount; ++i)
    ranges.push_back({p.fileRanges[i].start, EndOf(p.fileRanges[i], image)});
  return ranges;
}

std::vector<ImageTransfer> ImageReads(ImageDevice device) {
  const DeviceProfile& p = ProfileOf(device);
  std::vector<ImageTransfer> reads;
  for (int i = 0; i < p.readCount; ++i) reads.push_back({p.reads[i].kind, p.reads[i].start, p.reads[i].end});
  return reads;
}

std::vector<ImageTransfer> ImageWrites(ImageDevice device, ConstImageSpan image) {
  const DeviceProfile& p = ProfileOf(device);
  std::vector<ImageTransfer> writes;
  for (int i = 0; i < p.writeCount; ++i)
    writes.push_back({p.writes[i].kind, p.writes[i].start, EndOf(p.writes[i], image)});
  return writes;
}

std::string BuildHexFile(ImageDevice device, ConstImageSpan image) {
  std::string text;
  for (const ImageRange& r : HexFileRanges(device, image))
    WriteHexRecords(text, image, r.start, r.end);
  return text;
}

std::vector<ImageDifference> CompareWithFile(ImageDevice device, ConstImageSpan file,
                                             const std::vector<bool>& inFile,
                                             ConstImageSpan deviceImage) {
  const DeviceProfile& p = ProfileOf(device);
  // Bytes a load writes but that do not keep the file's value while the program is connected.
  auto kept = [device](int32_t at) {
    return device != ImageDevice::kZ90 || at < 59 || at > kGsmAddressByte;
  };
  std::vector<ImageDifference> differences;
  for (int i = 0; i < p.writeCount; ++i) {
    const Transfer& t = p.writes[i];
    const MemorySpace space = InfoOf(t.kind).space;
    const int32_t end = std::min<int32_t>(EndOf(t, file), kImageBufferSize);
    bool open = false;  // the last difference runs up to the address before `at`
    for (int32_t at = t.start; at < end; ++at) {
      const size_t a = static_cast<size_t>(at);
      const bool differs =
          a < inFile.size() && inFile[a] && kept(at) && file[a] != deviceImage[a];
      if (differs && !open) differences.push_back({space, at, {}, {}});
      if (differs) {
        differences.back().file.push_back(file[a]);
        differences.back().device.push_back(deviceImage[a]);
      }
      open = differs;
    }
  }
  return differences;
}

MemoryImageFlow::MemoryImageFlow(Engine& engine, ImageDevice device)
    : engine_(engine), device_(device), step_(ProfileOf(device).saveStep) {
  engine_.RegisterStep(step_, [this](Engine&, const Job&, uint8_t address) {
    OnSaveStep(address);
    return StepResult::kContinue;
  });
}

MemoryImageFlow::~MemoryImageFlow() {
  engine_.RegisterStep(step_, nullptr);
  if (save_) {
    CancelPending(save_->reads);
    if (save_->tempFd >= 0) ::close(save_->tempFd);
    RemoveFile(save_->tempName);
  }
  if (engine_.session().imageBufferUser == this) engine_.session().imageBufferUser = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Jobs the flow queued

bool MemoryImageFlow::Enqueue(std::vector<TrackedJob>& jobs, Cmd kind, Step step, uint8_t address,
                              int32_t start, int32_t end, uint8_t* buffer) {
  const std::optional<JobId> id = engine_.EnqueueTransfer(kind, step, address, start, end, buffer);
  if (!id) return false;
  jobs.push_back({*id});
  return true;
}

// A job still in the queue is pending unless it was marked for dropping (address 0); one that
// has left it was done, failed its verification, or was dropped (its device went absent, or the
// port closed). A job too old to be known any more cannot have completed for this flow, which
// watches its jobs every tick.
JobState MemoryImageFlow::StateOf(const TrackedJob& tracked) const {
  JobQueue& queue = engine_.session().jobs;
  const JobState state = queue.StateOf(tracked.id);
  if (state == JobState::kPending) {
    const Job* job = queue.Find(tracked.id);
    return job != nullptr && job->address != 0 ? JobState::kPending : JobState::kDropped;
  }
  if (state == JobState::kDone || state == JobState::kFailed) return state;
  return JobState::kDropped;
}

// Marks the flow's jobs still waiting in the queue for dropping, as the engine does for an
// absent device's jobs. A frame in flight is left to the engine.
void MemoryImageFlow::CancelPending(const std::vector<TrackedJob>& jobs) {
  Session& s = engine_.session();
  for (const TrackedJob& t : jobs) {
    if (StateOf(t) != JobState::kPending) continue;
    if (t.id == s.jobs.HeadId() && s.linkFlags.Test(LF_JOB_ACTIVE)) continue;
    s.jobs.Find(t.id)->address = 0;
  }
}

void MemoryImageFlow::ShowError(FlowUi* ui, std::string_view text) {
  if (ui != nullptr) {
    ui->ShowError(text);
  } else {
    engine_.ui().ShowError(text);
  }
}

// ---------------------------------------------------------------------------------------------
// "Загрузить в память"

FlowStart MemoryImageFlow::Load(FlowUi& ui, uint8_t address) {
  // The running save's reads, or the running load's writes, own the image buffer.
  if (save_ || load_ || !ImageBufferFree()) return FlowStart::kDeclined;
  const DeviceProfile& p = ProfileOf(device_);
  if (!ui.AskYesNo(kReplaceAll, kCaptionAttention, MessageIcon::kWarning))
    return FlowStart::kDeclined;

  Session& s = engine_.session();
  ImageSpan image(*s.images.imageBuffer);
  const std::optional<std::string> name = ui.AskFileName(false);
  int error = 0;
  const HexReadResult read = name ? ReadHexFile(*name, image, &error) : HexReadResult::kFailed;
  if (read == HexReadResult::kNoFile) {
    ui.ShowError(kNoFile);
    return FlowStart::kFailed;
  }
  if (read == HexReadResult::kNotAFile || read == HexReadResult::kUnreadable) {
    ui.ShowError(FileMessage(kCannotRead, *name, error == EINVAL ? kNotRegularFile : error));
    return FlowStart::kFailed;
  }
  if (read == HexReadResult::kFailed) {
    ui.ShowError(kBadHex);
    return FlowStart::kFailed;
  }
  if (image[kTypeByte] != p.type) {
    ui.ShowError(p.wrongType);
    return FlowStart::kFailed;
  }
  if (device_ == ImageDevice::kZ90) {
    // The file's `GsmAddress` gives way to the GSM module of this bus (0 when there is none).
    s.images.paramImage[kGsmAddressByte] = s.gsmModuleAddress;
    image[kGsmAddressByte] = s.gsmModuleAddress;
  }
  if (!QueueWrites(ui, address, image.data())) return FlowStart::kFailed;
  CopyIntoImages();
  ui.Refill();
  return FlowStart::kStarted;
}

bool MemoryImageFlow::QueueWrites(FlowUi& ui, uint8_t address, uint8_t* image) {
  const DeviceProfile& p = ProfileOf(device_);
  LoadRun run{&ui, address, {}};
  for (int i = 0; i < p.writeCount; ++i) {
    const Transfer& t = p.writes[i];
    const Step step = i + 1 == p.writeCount ? Step::kWriteDone : Step::kNone;
    const int32_t end = EndOf(t, ConstImageSpan(image, kImageBufferSize));
    if (!Enqueue(run.writes, t.kind, step, address, t.start, end, image + t.start)) {
      CancelPending(run.writes);  // the engine has shown the queue overflow
      return false;
    }
  }
  load_ = std::move(run);
  engine_.session().imageBufferUser = this;
  loadOutcome_ = LoadOutcome::kInProgress;
  return true;
}

void MemoryImageFlow::CopyIntoImages() {
  MemoryImages& m = engine_.session().images;
  const auto& image = *m.imageBuffer;
  if (device_ == ImageDevice::kZ90) {
    std::copy(image.begin(), image.begin() + 251, m.paramImage.begin());
    std::copy(image.begin() + 256, image.begin() + 541, m.paramImage.begin() + 256);
  } else {
    std::copy(image.begin(), image.begin() + 251, m.gsmImage.begin());
  }
}

// ---------------------------------------------------------------------------------------------
// "Сохранить память"

FlowStart MemoryImageFlow::Save(FlowUi& ui, uint8_t address) {
  if (save_ || !ImageBufferFree()) return FlowStart::kDeclined;
  const std::optional<std::string> name = ui.AskFileName(true);
  if (!name || name->empty()) return FlowStart::kDeclined;
  const FileTarget target = ResolveTarget(*name);
  if (target.error != 0) {
    // A folder, a device or a pipe is never replaced by a file.
    ui.ShowError(FileMessage(kCannotWrite, *name, target.error));
    return FlowStart::kFailed;
  }
  if (target.exists && !ui.AskYesNo(kFileExists, "", MessageIcon::kQuestion))
    return FlowStart::kDeclined;

  // The records go into a new file beside the target, which replaces it only once every read is
  // answered. An existing file that cannot be written is refused as before.
  if (target.exists) {
    if (const int error = ProbeWritable(target.path); error != 0) {
      ui.ShowError(FileMessage(kCannotWrite, *name, error));
      return FlowStart::kFailed;
    }
  }
  int tempFd = -1;
  int error = 0;
  const std::string tempName = CreateFileBeside(target.path, 0666, tempFd, error);
  if (tempName.empty()) {
    ui.ShowError(FileMessage(kCannotWrite, *name, error));
    return FlowStart::kFailed;
  }

  return QueueReads(SaveRun{&ui, address, *name, target.path, tempName, tempFd, true, {}});
}

FlowStart MemoryImageFlow::Read(FlowUi& ui, uint8_t address) {
  if (save_ || !ImageBufferFree()) return FlowStart::kDeclined;
  readImage_.clear();
  return QueueReads(SaveRun{&ui, address, {}, {}, {}, -1, false, {}});
}

// The reads of a save (or a Read), the last one carrying the save step.
FlowStart MemoryImageFlow::QueueReads(SaveRun run) {
  const DeviceProfile& p = ProfileOf(device_);
  uint8_t* image = engine_.session().images.imageBuffer->data();
  for (int i = 0; i < p.readCount; ++i) {
    const Transfer& t = p.reads[i];
    const Step step = i + 1 == p.readCount ? step_ : Step::kNone;
    if (!Enqueue(run.reads, t.kind, step, run.address, t.start, t.end, image + t.start)) {
      CancelPending(run.reads);
      if (run.tempFd >= 0) ::close(run.tempFd);
      if (run.toFile) RemoveFile(run.tempName);
      return FlowStart::kFailed;  // the engine has shown the queue overflow
    }
  }
  FlowUi& ui = *run.ui;
  save_ = std::move(run);
  engine_.session().imageBufferUser = this;
  saveOutcome_ = SaveOutcome::kInProgress;
  ui.SetButtonsEnabled(false);
  return FlowStart::kStarted;
}

std::string_view MemoryImageFlow::NotVerifiedMessage() const {
  return save_ && !save_->toFile ? kNotVerifiedOnRead : kNotVerifiedOnSave;
}

std::string_view MemoryImageFlow::SilentMessage() const {
  const DeviceProfile& p = ProfileOf(device_);
  return save_ && !save_->toFile ? p.silentOnRead : p.silentOnSave;
}

// Step kZ90ImageSaved (Z90) or kGsmImageSaved (GSM module): the last read of the save has been
// answered.
void MemoryImageFlow::OnSaveStep(uint8_t address) {
  if (!save_) return;
  const TrackedJob& last = save_->reads.back();
  if (address != save_->address || engine_.session().jobs.HeadId() != last.id) return;
  for (const TrackedJob& t : save_->reads) {
    if (&t != &last && StateOf(t) == JobState::kFailed) {
      FinishSave(SaveOutcome::kNotVerified, NotVerifiedMessage());
      return;
    }
    if (&t != &last && StateOf(t) != JobState::kDone) {
      // An earlier read was dropped: the image does not hold the device's memory.
      FinishSave(SaveOutcome::kDeviceSilent, SilentMessage());
      return;
    }
  }
  if (!save_->toFile) {
    const auto& image = *engine_.session().images.imageBuffer;
    readImage_.assign(image.begin(), image.end());
    FinishSave(SaveOutcome::kRead, {});
    return;
  }
  const std::string text =
      BuildHexFile(device_, ConstImageSpan(*engine_.session().images.imageBuffer));
  // A file that was there keeps its permissions.
  struct stat was {};
  if (::stat(save_->target.c_str(), &was) == 0 && S_ISREG(was.st_mode))
    ::fchmod(save_->tempFd, was.st_mode & 07777);
  const int error = WriteTempFile(text);
  if (error != 0) {
    FinishSave(SaveOutcome::kWriteFailed, FileMessage(kCannotWrite, save_->fileName, error));
    return;
  }
  if (::rename(save_->tempName.c_str(), save_->target.c_str()) != 0) {
    FinishSave(SaveOutcome::kWriteFailed, FileMessage(kCannotWrite, save_->fileName, errno));
    return;
  }
  SyncFolderOf(save_->target);
  FinishSave(SaveOutcome::kSaved, {});
}

// Writes the whole text into the temporary file, onto the disk, and closes it.
int MemoryImageFlow::WriteTempFile(const std::string& text) {
  return WriteAndClose(std::exchange(save_->tempFd, -1), text);
}

void MemoryImageFlow::FinishSave(SaveOutcome outcome, std::string_view message) {
  SaveRun run = std::move(*save_);
  save_.reset();
  ReleaseImageBufferIfDone();
  saveOutcome_ = outcome;
  if (run.tempFd >= 0) ::close(run.tempFd);
  if (outcome != SaveOutcome::kSaved && run.toFile) RemoveFile(run.tempName);
  if (!message.empty()) ShowError(run.ui, message);
  if (run.ui != nullptr) run.ui->SetButtonsEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Watching

void MemoryImageFlow::Poll() {
  if (save_) PollSave();
  if (load_) PollLoad();
  ReleaseImageBufferIfDone();
}

bool MemoryImageFlow::ImageBufferFree() const {
  const void* user = engine_.session().imageBufferUser;
  return user == nullptr || user == this;
}

void MemoryImageFlow::ReleaseImageBufferIfDone() {
  Session& s = engine_.session();
  if (!save_ && !load_ && s.imageBufferUser == this) s.imageBufferUser = nullptr;
}

void MemoryImageFlow::PollSave() {
  const bool absent = engine_.session().devices[save_->address].presence == 0;
  bool lost = absent;
  bool failed = false;
  for (const TrackedJob& t : save_->reads) {
    if (StateOf(t) == JobState::kDropped) lost = true;
    if (StateOf(t) == JobState::kFailed) failed = true;
  }
  // The last read leaves the queue only through the save step, which ends the save.
  if (StateOf(save_->reads.back()) != JobState::kPending) lost = true;
  if (!lost && !failed) return;
  // A read that failed its verification ends the save at once: the file cannot be right.
  CancelPending(save_->reads);
  if (failed)
    FinishSave(SaveOutcome::kNotVerified, NotVerifiedMessage());
  else
    FinishSave(SaveOutcome::kDeviceSilent, SilentMessage());
}

void MemoryImageFlow::PollLoad() {
  bool lost = engine_.session().devices[load_->address].presence == 0;
  bool pending = false;
  bool failed = false;
  for (const TrackedJob& t : load_->writes) {
    const JobState state = StateOf(t);
    if (state == JobState::kDropped) lost = true;
    if (state == JobState::kPending) pending = true;
    if (state == JobState::kFailed) failed = true;
  }
  if (lost) {
    CancelPending(load_->writes);
    FlowUi* ui = load_->ui;
    load_.reset();
    loadOutcome_ = LoadOutcome::kDeviceSilent;
    const bool portOpen = engine_.session().linkFlags.Test(LF_PORT_OPEN);
    ShowError(ui, portOpen ? ProfileOf(device_).silentOnLoad : kPortClosedOnLoad);
  } else if (!pending) {
    // The writes after one that failed its verification still go out: the device ends as
    // near to the file as it can, and the load is reported as not done.
    FlowUi* ui = load_->ui;
    load_.reset();
    loadOutcome_ = failed ? LoadOutcome::kNotVerified : LoadOutcome::kWritten;
    if (failed) ShowError(ui, kNotVerifiedOnLoad);
  }
  ReleaseImageBufferIfDone();
}

void MemoryImageFlow::Detach(const FlowUi& ui) {
  if (save_ && save_->ui == &ui) save_->ui = nullptr;
  if (load_ && load_->ui == &ui) load_->ui = nullptr;
}

void MemoryImageFlow::Cancel() {
  if (save_) {
    EndActiveJob(save_->reads);
    CancelPending(save_->reads);
    FinishSave(SaveOutcome::kCancelled, {});
  }
  if (load_) {
    EndActiveJob(load_->writes);
    CancelPending(load_->writes);
    load_.reset();
    loadOutcome_ = LoadOutcome::kCancelled;
  }
  ReleaseImageBufferIfDone();
}

// A job of ours whose frame is on the wire ends with that frame: its reply is taken (a read's
// data is no longer copied) and the rest of its range never goes out.
void MemoryImageFlow::EndActiveJob(const std::vector<TrackedJob>& jobs) {
  Session& s = engine_.session();
  if (!s.linkFlags.Test(LF_JOB_ACTIVE) || s.jobs.Empty()) return;
  for (const TrackedJob& t : jobs) {
    if (t.id != s.jobs.HeadId() || StateOf(t) != JobState::kPending) continue;
    Job& job = s.jobs.Head();
    job.end = job.current;
  }
}

}  // namespace tvm
