// The bus search and the polling of known devices between jobs.
#include <optional>
#include <utility>

#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/steps.h"

namespace tvm {

namespace {
// The status request of a Z90: three bytes of StateMemory from 120, its StatusWord.
constexpr uint8_t kStatusRequestCount = 3;
constexpr uint8_t kStatusWordAddress = 120;
constexpr int32_t kTypeByteAddress = 254;  // ParamMemory: every device's TypeByte
}  // namespace

uint8_t Engine::NextSearchAddress(uint8_t address) const {
  for (int a = address + 1; a <= 255; ++a)
    if (search_.only.none() || search_.only.test(static_cast<size_t>(a)))
      return static_cast<uint8_t>(a);
  return 0;
}

void Engine::StartSearch() {
  // A search limited to some addresses starts at the first of them; the progress bar moves
  // over the addresses passed by as if they had been polled.
  s_.searchCursor = NextSearchAddress(0);
  s_.devices.Reset();
  s_.mainControllerAddress = 0;
  s_.gsmModuleAddress = 0;
  firstReadings_->Reset();
  repeatSearchPoll_ = false;
  searchRepeats_ = 0;
  searchWait_.Reset();
  ui_.OpenSearchDialog();
  s_.treeEnabled = false;
  ui_.OnSearchStarted();
  tree_.DeleteAllItems();
  s_.txRing.read = s_.txRing.commit = 0;
  statusRequestAt_ = -1;
  if (s_.searchCursor == 0) {  // no address to search
    s_.linkFlags.Clear(LF_SEARCH);
    return;
  }
  for (searchProgress_ = 0; searchProgress_ < s_.searchCursor - 1; ++searchProgress_)
    ui_.StepSearchProgress();
  PushPoll(s_.txRing, s_.searchCursor, [this](std::string_view text) { ShowError(text); });
}

void Engine::AdvanceSearch() {
  // Something arrived late for search polls given up early: the search polls each of them
  // again with the whole reply timeout, then goes on from where it was.
  if (const std::optional<uint8_t> again = searchWait_.NextRepoll()) {
    s_.searchCursor = *again;
    repeatSearchPoll_ = false;
    searchRepeats_ = 0;
    s_.linkFlags.Set(LF_SEARCH);
    PushPoll(s_.txRing, s_.searchCursor, [this](std::string_view text) { ShowError(text); });
    return;
  }
  if (const std::optional<uint8_t> resume = searchWait_.TakeResume()) {
    s_.searchCursor = *resume;
    if (s_.searchCursor == 0) {  // the search had ended before
      s_.linkFlags.Clear(LF_SEARCH);
      return;
    }
  }
  if (!s_.linkFlags.Test(LF_SEARCH)) return;
  if (std::exchange(repeatSearchPoll_, false)) {
    searchRepeats_ += 1;
    health_.RepeatQueued(s_.searchCursor);
    PushPoll(s_.txRing, s_.searchCursor, [this](std::string_view text) { ShowError(text); });
    return;
  }
  searchRepeats_ = 0;
  const uint8_t next = NextSearchAddress(s_.searchCursor);
  for (const int passed = next == 0 ? 255 : next - 1; searchProgress_ < passed; ++searchProgress_)
    ui_.StepSearchProgress();
  s_.searchCursor = next;
  ui_.ShowReadingLabel(s_.pendingDeviceLoads != 0);
  if (s_.searchCursor == 0) {
    s_.linkFlags.Clear(LF_SEARCH);
    return;
  }
  PushPoll(s_.txRing, s_.searchCursor, [this](std::string_view text) { ShowError(text); });
}

void Engine::PollNextDevice() {
  do {
    s_.pollCursor = static_cast<uint8_t>(s_.pollCursor + 1);
  } while (s_.pollCursor != 0 && s_.devices[s_.pollCursor].type == kTypeNone);
  const uint8_t address = s_.pollCursor;
  if (address == 0 || firstReadings_->Waiting(address) || !CheckPendingJobs(address)) return;
  DeviceEntry& device = s_.devices[address];
  if (device.type == kTypeZ90) {
    statusRequestAt_ = s_.txRing.commit;
    PushByte(address);
    PushByte(LengthByteOf(Cmd::kReadState, device.type, kStatusRequestCount));
    PushByte(CommandCode(Cmd::kReadState));
    PushByte(kStatusRequestCount);
    PushByte(kStatusWordAddress);
    PushByte(0);
  } else {
    PushPoll(s_.txRing, address, [this](std::string_view text) { ShowError(text); });
    // The call test watches the modem: one status read per poll of its module, and never a
    // second while one is still queued.
    if (device.type == kTypeGsm && s_.modemStatusWatch == address &&
        !QueueHasStep(Step::kModemStatusRead, address))
      EnqueueTransfer(Cmd::kReadState, Step::kModemStatusRead, address, 0, 2,
                      s_.images.modemStatus.data(), Verification::kNever);
  }
  if (device.presence != 0) {
    device.presence -= 1;
    if (device.presence == 0) DeviceWentAbsent(address);
  }
}

void Engine::EvaluatePollAnswer(uint8_t address) {
  DeviceEntry& device = s_.devices[address];
  if (s_.linkFlags.Test(LF_SEARCH)) {
    // During the search only the answer from the address being searched counts; the TypeByte
    // is read straight into the device table.
    if (address == s_.searchCursor && device.type == kTypeNone)
      EnqueueTransfer(Cmd::kReadParam, FirstReadingStep::kTypeKnown, address, kTypeByteAddress,
                      kTypeByteAddress + 1, &device.type);
    return;
  }
  const uint8_t status = s_.rxRing.Last(2);
  if (s_.pendingDeviceLoads != 0 || status == (device.status & 0xFF)) return;
  MemoryImages& m = s_.images;
  if (device.type == kTypeZ7100) {
    device.status = status;
    if (status & 0x1) {
      EnqueueTransfer(Cmd::kReadReg, EventStep::kEventPointersRead, address, 11, 17,
                      m.eventPointers.data());
      EnqueueTransfer(Cmd::kReadState, FirstReadingStep::kZ7100Status, address, 125, 126,
                      m.zoneStatus.data(), Verification::kWhenOnAnySpace);
      EnqueueTransfer(Cmd::kReadState, FirstReadingStep::kZ7100Groups, address, 384, 416,
                      m.groupStates.data(), Verification::kWhenOnAnySpace);
      EnqueueTransfer(Cmd::kReadState, FirstReadingStep::kZ7100Sensors, address, 256, 320,
                      m.sensorStates.data(), Verification::kWhenOnAnySpace);
    }
  } else if (device.type == kTypeZ7200) {
    device.status = status;
    if (status & 0x2)
      EnqueueTransfer(Cmd::kReadState, FirstReadingStep::kZ7200Status, address, 121, 123,
                      m.zoneStatus.data(), Verification::kWhenOnAnySpace);
    if (status & 0x8)
      EnqueueTransfer(Cmd::kReadState, FirstReadingStep::kZ7200Groups, address, 320, 352,
                      m.groupStates.data(), Verification::kWhenOnAnySpace);
    if (status & 0x4)
      EnqueueTransfer(Cmd::kReadState, FirstReadingStep::kZ7200Sensors, address, 256, 320,
                      m.sensorStates.data(), Verification::kWhenOnAnySpace);
  }
}

}  // namespace tvm
