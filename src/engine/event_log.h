// The controllers' event stream: the 8-byte event record, the event texts, the line each record
// is shown as, and the reading of a controller's event ring (the `EventStep`s), which
// hands every record to the event viewer and, while the key dialog waits for a key, to the key
// capture.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "engine/engine.h"
#include "engine/memory_images.h"

namespace tvm {

// The event log's steps (the block from 32).
enum class EventStep : uint8_t {
  kEventPointersRead = 32,   // the event ring pointers read
  kEventRecordRead,          // an event record read
  kEventKeyCodeRead,         // the key code of an event read
  kEventReadPointerWritten,  // the new read pointer written
};
template <>
inline constexpr bool kIsStepEnum<EventStep> = true;

// Event codes of a key the controller does not know, presented at a reader: the record
// carries the key code itself.
bool IsKeyEventCode(uint8_t code);

// One record of a controller's event ring, as stored in its ExtMemory.
struct EventRecord {
  static constexpr int kSize = 8;
  std::array<uint8_t, kSize> bytes{};

  static EventRecord FromBytes(const uint8_t* data);

  uint8_t code() const { return bytes[7]; }
  // Ordinary events: the sensor the event comes from.
  uint8_t source() const { return bytes[2]; }
  // Ordinary events: the 16-bit number (the key number of an event from a reader).
  uint16_t number() const { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
  int month() const { return bytes[3] & 0x0F; }
  int yearDigit() const { return bytes[3] >> 4; }
  int day() const { return bytes[4] >> 3; }
  int hour() const { return (bytes[4] & 7) * 4 + (bytes[5] >> 6); }
  int minute() const { return bytes[5] & 0x3F; }
  bool IsKeyEvent() const { return IsKeyEventCode(code()); }
  // Key events: the key code as its sort value (bytes 0, 1, 2 and 6, most significant first).
  uint32_t KeyCode() const {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[6];
  }
};

// EventTexts: the text of each event code (string 10000 + code). The reaction editor and the
// GSM task binding list event names from the same table.
struct EventTextEntry {
  uint8_t code;
  std::string_view text;
};
std::span<const EventTextEntry> EventTexts();
// The text of `code`; empty when the code has none.
std::string_view EventText(uint8_t code);

// The line an event is shown as, given today's local date (the record holds only the last
// digit of its year; the tens digit comes from today). Empty when the code has no text: such a
// record is shown as no line at all.
std::optional<std::string> FormatEventLine(const EventRecord& record, const LocalTime& today);

// Where a Z90 keeps its event ring in ExtMemory, from its ParamMemory copy:
// start = EventRingStart AND 0x3FFFF, end = (MemorySizeCode AND 0xF8) x 4096.
struct EventRingBounds {
  uint32_t start = 0;
  uint32_t end = 0;
  // Room for at least one record.
  bool Valid() const { return start < end && end - start >= EventRecord::kSize; }
};
EventRingBounds EventRingFromImage(const std::array<uint8_t, kParamImageSize>& paramImage);

// What kEventPointersRead does with a pointer pair just read.
enum class EventReadAction {
  kNone,        // pointers equal: no new events
  kSkip,        // set the read pointer to the write pointer: the waiting events are given up
  kReadRecord,  // read the record at `record`, then move the read pointer to `nextRead`
};
struct EventReadPlan {
  EventReadAction action = EventReadAction::kNone;
  uint32_t record = 0;
  uint32_t nextRead = 0;
};
// `readPointer` and `writePointer` as read (only their low 18 bits count). A read pointer
// outside the ring is taken as the ring start, so the records from there to the write pointer
// are read. Besides a ring that wrapped (write pointer behind the read pointer) and a
// controller that keeps no ring of its own here (not a Z90), bounds that make no sense and a
// write pointer outside the ring are skipped, so that a device with bad data never has records
// read from outside its ring and never keeps the reading going round forever.
EventReadPlan PlanEventRead(uint32_t readPointer, uint32_t writePointer, bool isZ90,
                            EventRingBounds ring);

// Receives the event lines while the event viewer is open (headless: printed).
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void AddEventLine(std::string_view line) = 0;
  // Every record read, before its line (`line` is empty for a code without a text, which
  // adds no line): for sinks that keep the record itself and the controller it came from.
  virtual void AddEventRecord(uint8_t /*address*/, const EventRecord& /*record*/,
                              const std::optional<std::string>& /*line*/) {}
};

// The viewer's list of lines: at most 501, the oldest going first, the newest kept on the last
// of 16 visible rows.
class EventLineList {
 public:
  static constexpr int kMaxLines = 501;
  static constexpr int kVisibleRows = 16;

  void Add(std::string line);
  void Clear();
  const std::deque<std::string>& lines() const { return lines_; }
  int topLine() const { return top_; }

 private:
  std::deque<std::string> lines_;
  int top_ = 0;
};

// A key presented while the key dialog waits for one, as its sort value.
using KeyPresentedHook = std::function<void(uint32_t sortValue)>;

// The event reading. Long-lived, owned beside the engine: the event jobs point into its
// buffers.
class EventLog {
 public:
  // The viewer opened (a sink) or closed (null). Records read while no sink is set are not
  // shown.
  void SetSink(EventSink* sink) { sink_ = sink; }
  EventSink* sink() const { return sink_; }
  // The key capture of the key dialog, open for the controller at `address`: while
  // LF_KEY_CAPTURE is set, the keys presented at that controller go to `hook`. The events of
  // every other controller are only shown, and no key code is read for them. Address 0 (no
  // controller) ends the capture.
  void SetKeyCapture(uint8_t address, KeyPresentedHook hook) {
    keyCaptureAddress_ = address;
    keyPresented_ = std::move(hook);
  }

  // The steps, one for each `EventStep`.
  StepResult PointersRead(Engine& engine, const Job& job, uint8_t address);
  StepResult RecordRead(Engine& engine, const Job& job, uint8_t address);
  StepResult KeyCodeRead(Engine& engine, const Job& job, uint8_t address);
  StepResult ReadPointerWritten(Engine& engine, const Job& job, uint8_t address);

 private:
  void QueueReadPointerWrite(Engine& engine, uint8_t address);
  bool CapturesKeysOf(const Session& session, uint8_t address) const;
  void PresentKey(uint8_t address, uint32_t sortValue);
  void ShowRecord(Engine& engine, uint8_t address, const EventRecord& record);

  EventSink* sink_ = nullptr;
  KeyPresentedHook keyPresented_;
  uint8_t keyCaptureAddress_ = 0;
  std::array<uint8_t, EventRecord::kSize> record_{};  // the record being read
  std::array<uint8_t, 4> keyCode_{};                  // the first 4 bytes of a KeyRecord
  // The read pointer to write back, per bus address: the write goes out at a later tick, and
  // another controller's pointer read may fill the shared pointer pair in between.
  std::array<std::array<uint8_t, 3>, 256> readPointerOut_{};
};

// Registers the `EventStep`s on the engine; `log` must outlive the engine's jobs.
void RegisterEventSteps(Engine& engine, EventLog& log);

}  // namespace tvm
