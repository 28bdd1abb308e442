#include "engine/event_log.h"

#include <algorithm>
#include <utility>

#include "engine/item_prefix.h"
#include "engine/memory_map.h"

namespace tvm {

namespace {

constexpr EventTextEntry kEventTexts[] = {
#include "event_texts.inc"
};

// The string table holds at most this many characters of a text.
constexpr size_t kMaxTextChars = 127;

// An ordinary event of a reader sensor (types 1, 2 and 3, and type 17 except for its code 97):
// its number is the index of the presented key in the key table.
bool IsReaderEvent(const EventRecord& record, const std::array<uint8_t, kParamImageSize>& image) {
  if (record.source() >= z90::kSensorCount) return false;
  const uint8_t type = image[z90::kSensorTypes.first + record.source()];
  return type == 1 || type == 2 || type == 3 || (type == 17 && record.code() != 97);
}

uint32_t Pointer24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16;
}

void StorePointer24(uint32_t value, uint8_t* p) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
}

// A two-digit field: (value modulo 100) divided by 10, and value modulo 10.
void AppendTwoDigits(std::string& line, int value) {
  value %= 100;
  line += static_cast<char>('0' + value / 10);
  line += static_cast<char>('0' + value % 10);
}

// At most `chars` characters of a UTF-8 text.
std::string_view FirstChars(std::string_view text, size_t chars) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (count == chars) return text.substr(0, i);
    ++count;
  }
  return text;
}

}  // namespace

bool IsKeyEventCode(uint8_t code) { return code == 1 || code == 98 || code == 111 || code == 200; }

EventRecord EventRecord::FromBytes(const uint8_t* data) {
  EventRecord record;
  std::copy(data, data + kSize, record.bytes.begin());
  return record;
}

std::span<const EventTextEntry> EventTexts() { return kEventTexts; }

std::string_view EventText(uint8_t code) {
  for (const EventTextEntry& entry : kEventTexts)
    if (entry.code == code) return entry.text;
  return {};
}

std::optional<std::string> FormatEventLine(const EventRecord& record, const LocalTime& today) {
  const std::string_view text = EventText(record.code());
  if (text.empty()) return std::nullopt;
  std::string line;
  line.reserve(64 + text.size());
  AppendTwoDigits(line, record.day());
  line += '.';
  AppendTwoDigits(line, record.month());
  line += '.';
  AppendTwoDigits(line, record.yearDigit() + 10 * (today.year / 10 % 10));
  line += ' ';
  AppendTwoDigits(line, record.hour());
  line += ':';
  AppendTwoDigits(line, record.minute());
  if (record.IsKeyEvent()) {
    line += ":00 ";  // byte 6 is part of the key code here
  } else {
    line += ':';
    AppendTwoDigits(line, record.bytes[6]);  // the seconds of an ordinary event
    line += ' ';
  }
  line += FirstChars(text, kMaxTextChars);
  line += ' ';
  line += ItemPrefix(record.source());
  return line;
}

EventRingBounds EventRingFromImage(const std::array<uint8_t, kParamImageSize>& paramImage) {
  EventRingBounds ring;
  ring.start = Pointer24(paramImage.data() + z90::kEventRingStart.first) & kDevicePointerMask;
  ring.end = static_cast<uint32_t>(paramImage[z90::kMemorySizeCode.first] & z90::kMemorySizeMask) *
             static_cast<uint32_t>(z90::kMemorySizeUnit);
  return ring;
}

EventReadPlan PlanEventRead(uint32_t readPointer, uint32_t writePointer, bool isZ90,
                            EventRingBounds ring) {
  uint32_t r = readPointer & kDevicePointerMask;
  const uint32_t w = writePointer & kDevicePointerMask;
  EventReadPlan plan;
  if (r == w) return plan;
  plan.action = EventReadAction::kSkip;
  if (!isZ90 || !ring.Valid()) return plan;
  // A write pointer outside the ring (the end itself counts as inside: the last record was
  // written there) says nothing about where the records are: they are given up.
  if (w < ring.start || w > ring.end) return plan;
  // A read pointer at which no whole record lies inside the ring is read as the ring start,
  // as the controller's own wrap does, so the records from there to the write pointer are
  // still read and nothing outside the ring is taken for a record.
  if (r < ring.start || r + EventRecord::kSize > ring.end) r = ring.start;
  if (r == w) return plan;  // nothing from the start on: the read pointer just goes to w
  if (r > w) return plan;   // the ring wrapped since the last read
  plan.action = EventReadAction::kReadRecord;
  plan.record = r;
  uint32_t next = r + EventRecord::kSize;
  // After the ring's last record the read pointer would go back to the ring start; the write
  // pointer lies between this record and the ring end then, so the read pointer stops at the
  // write pointer instead, or the records of the ring would be read again and again.
  if (next + EventRecord::kSize > ring.end) next = w;
  plan.nextRead = next;
  return plan;
}

void EventLineList::Add(std::string line) {
  const int before = static_cast<int>(lines_.size());
  if (before > kMaxLines - 1) lines_.pop_front();
  lines_.push_back(std::move(line));
  // The new line is the last of the visible rows once there are more lines than rows.
  const int count = static_cast<int>(lines_.size());
  if (before >= kVisibleRows) top_ = std::max(0, count - kVisibleRows);
}

void EventLineList::Clear() {
  lines_.clear();
  top_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Steps kEventPointersRead to kEventReadPointerWritten

StepResult EventLog::PointersRead(Engine& engine, const Job& job, uint8_t address) {
  Session& s = engine.session();
  if (job.buffer == nullptr || job.end - job.start < z90::kEventPointers.size()) {
    s.linkFlags.Clear(LF_EVENTS_BUSY);
    return StepResult::kContinue;
  }
  const uint8_t* pointers = job.buffer;
  const bool isZ90 = s.devices[address].type == kTypeZ90;
  const EventReadPlan plan = PlanEventRead(Pointer24(pointers), Pointer24(pointers + 3), isZ90,
                                           EventRingFromImage(s.images.paramImage));
  std::array<uint8_t, 3>& out = readPointerOut_[address];
  switch (plan.action) {
    case EventReadAction::kNone:
      s.linkFlags.Clear(LF_EVENTS_BUSY);
      break;
    case EventReadAction::kSkip:
      std::copy(pointers + 3, pointers + 6, out.begin());
      QueueReadPointerWrite(engine, address);
      break;
    case EventReadAction::kReadRecord: {
      const int32_t at = static_cast<int32_t>(plan.record);
      if (!engine.EnqueueTransfer(Cmd::kReadExt, EventStep::kEventRecordRead, address, at,
                                  at + EventRecord::kSize, record_.data(),
                                  Verification::kNever)) {
        s.linkFlags.Clear(LF_EVENTS_BUSY);
        break;
      }
      StorePointer24(plan.nextRead, out.data());
      StorePointer24(plan.nextRead, s.images.eventPointers.data());  // the local read pointer
      break;
    }
  }
  return StepResult::kContinue;
}

namespace {
// Where key record n begins in a Z90's ExtMemory.
int32_t KeyRecordAt(uint16_t n) { return z90::kKeyTableStart + z90::kKeyRecordSize * int32_t{n}; }
}  // namespace

StepResult EventLog::RecordRead(Engine& engine, const Job& job, uint8_t address) {
  Session& s = engine.session();
  if (job.buffer == nullptr || job.end - job.start < EventRecord::kSize) {
    QueueReadPointerWrite(engine, address);
    return StepResult::kContinue;
  }
  const EventRecord record = EventRecord::FromBytes(job.buffer);
  ShowRecord(engine, address, record);
  if (CapturesKeysOf(s, address)) {
    if (record.IsKeyEvent()) {
      PresentKey(address, record.KeyCode());
    } else if (IsReaderEvent(record, s.images.paramImage) &&
               KeyRecordAt(record.number()) + 4 <= int32_t{kDevicePointerMask} + 1) {
      // (A key number whose record would lie past the 18-bit memory is an ordinary event.)
      const int32_t at = KeyRecordAt(record.number());
      if (!engine.EnqueueTransfer(Cmd::kReadExt, EventStep::kEventKeyCodeRead, address, at,
                                  at + static_cast<int32_t>(keyCode_.size()), keyCode_.data(),
                                  Verification::kNever))
        s.linkFlags.Clear(LF_EVENTS_BUSY);
      return StepResult::kContinue;
    }
  }
  QueueReadPointerWrite(engine, address);
  return StepResult::kContinue;
}

StepResult EventLog::KeyCodeRead(Engine& engine, const Job& job, uint8_t address) {
  if (job.buffer != nullptr && job.end - job.start >= 4) {
    const uint8_t* k = job.buffer;
    PresentKey(address, static_cast<uint32_t>(k[0]) << 24 | static_cast<uint32_t>(k[1]) << 16 |
               static_cast<uint32_t>(k[2]) << 8 | k[3]);
  }
  QueueReadPointerWrite(engine, address);
  return StepResult::kContinue;
}

StepResult EventLog::ReadPointerWritten(Engine& engine, const Job& /*job*/, uint8_t /*address*/) {
  engine.session().linkFlags.Clear(LF_EVENTS_BUSY);
  return StepResult::kContinue;
}

void EventLog::QueueReadPointerWrite(Engine& engine, uint8_t address) {
  std::array<uint8_t, 3>& out = readPointerOut_[address];
  if (!engine.EnqueueTransfer(Cmd::kWriteReg, EventStep::kEventReadPointerWritten, address,
                              z90::kEventReadPointer.start(), z90::kEventReadPointer.end(),
                              out.data()))
    engine.session().linkFlags.Clear(LF_EVENTS_BUSY);
}

bool EventLog::CapturesKeysOf(const Session& session, uint8_t address) const {
  return session.linkFlags.Test(LF_KEY_CAPTURE) && address == keyCaptureAddress_;
}

void EventLog::PresentKey(uint8_t address, uint32_t sortValue) {
  // A key code read queued for the capturing controller can be answered after the capture
  // ended or moved to another controller.
  if (address == keyCaptureAddress_ && keyPresented_) keyPresented_(sortValue);
}

void EventLog::ShowRecord(Engine& engine, uint8_t address, const EventRecord& record) {
  if (sink_ == nullptr) return;
  const auto line = FormatEventLine(record, engine.clock().LocalNow());
  sink_->AddEventRecord(address, record, line);
  if (line) sink_->AddEventLine(*line);
}

void RegisterEventSteps(Engine& engine, EventLog& log) {
  engine.RegisterStep(EventStep::kEventPointersRead, [&log](Engine& e, const Job& job, uint8_t v) {
    return log.PointersRead(e, job, v);
  });
  engine.RegisterStep(EventStep::kEventRecordRead, [&log](Engine& e, const Job& job, uint8_t v) {
    return log.RecordRead(e, job, v);
  });
  engine.RegisterStep(EventStep::kEventKeyCodeRead, [&log](Engine& e, const Job& job, uint8_t v) {
    return log.KeyCodeRead(e, job, v);
  });
  engine.RegisterStep(
      EventStep::kEventReadPointerWritten,
      [&log](Engine& e, const Job& job, uint8_t v) { return log.ReadPointerWritten(e, job, v); });
}

}  // namespace tvm
