// What the engine reads from each device it finds (its first reading), and the completion
// steps that turn the answers into tree items and state icons.
#include "engine/first_readings.h"

#include <algorithm>

#include "engine/engine.h"

namespace tvm {

namespace {

// Compared with the SensorPresence bytes held at image[32..63]; a slot holding 255 is left alone
// in CompleteSensorTypes.
constexpr uint8_t kNoSensor = 255;
// The test on paramImage[252] is strictly greater, so 49 itself does not set taskBindingSupported
// and 50 does.
constexpr uint8_t kTaskBindingVersion = 49;

// The ParamMemory and StateMemory ranges of a zone controller's first reading.
struct ZoneLayout {
  // Only starts are kept here because the lengths are the same for both models: 32 bytes of group
  // types, 64 of sensor groups, 64 of sensor types. The zone status has an end of its own since
  // its length differs.
  int groupTypes, sensorGroups, sensorTypes;                 // ParamMemory starts
  int zoneStatus, zoneStatusEnd, groupStates, sensorStates;  // StateMemory
  Step treeStep, statusStep, groupStep, sensorStep;
};
// The values are matched to the fields by position, so a field added or moved in ZoneLayout must
// be moved here and in kZ7200 too. Ends are exclusive: status 125 to 126 is one byte, while
// kZ7200's 121 to 123 is two.
constexpr ZoneLayout kZ7100{144,
                            80,
                            16,
                            125,
                            126,
                            384,
                            256,
                            FirstReadingStep::kZ7100Tree,
                            FirstReadingStep::kZ7100Status,
                            FirstReadingStep::kZ7100Groups,
                            FirstReadingStep::kZ7100Sensors};
constexpr ZoneLayout kZ7200{176,
                            112,
                            48,
                            121,
                            123,
                            320,
                            256,
                            FirstReadingStep::kZ7200Tree,
                            FirstReadingStep::kZ7200Status,
                            FirstReadingStep::kZ7200Groups,
                            FirstReadingStep::kZ7200Sensors};

// Bit 1 of a zone controller's root: the low byte of its poll status has bit 6 or 7 set.
uint32_t PollAlarmBit(uint32_t status) { return (status & 0xC0) ? 0x2 : 0; }

}  // namespace

// Bits 1 and 2 of the zone status move up to bits 4 and 5, and bit 4 or 5 of it sets bit 2. For
// example, zone status 0x12 with poll status 0x40 gives 0x10 | 0x4 | 0x2 = 0x16.
uint32_t Z7100StateBits(uint8_t zoneStatus, uint32_t pollStatus) {
  return static_cast<uint32_t>((zoneStatus & 6) << 3) | ((zoneStatus & 0x30) ? 0x4 : 0) |
         PollAlarmBit(pollStatus);
}

// Same result bits as Z7100StateBits, but taken from two bytes: the second gives bits 4 and 5, the
// high half of the first gives bit 2. For example, 0x80 and 0x04 with poll status 0 give 0x20 |
// 0x4 = 0x24.
uint32_t Z7200StateBits(uint8_t zoneStatus0, uint8_t zoneStatus1, uint32_t pollStatus) {
  return static_cast<uint32_t>((zoneStatus1 & 6) << 3) | ((zoneStatus0 & 0xF0) ? 0x4 : 0) |
         PollAlarmBit(pollStatus);
}

// RegisterSteps calls into the engine and keeps a reference to its session, so both must already
// be usable when this object is constructed.
FirstReadings::FirstReadings(Engine& engine) : engine_(engine) { RegisterSteps(); }

// Clears only this object's own bookkeeping: jobs already queued and the session's
// pendingDeviceLoads are left as they are. Old entries may stay in z90Waiting_, since a count of 0
// keeps them from being read.
void FirstReadings::Reset() {
  state_.fill(ReadingState::kNone);
  attempts_.fill(0);
  typeReads_.fill(0);
  subtreeBuilt_.fill(false);
  admission_.clear();
  z90Reading_ = 0;
  z90WaitingCount_ = 0;
}

// Address 0 is skipped, as it stands for "none" here. The counter is an int because a uint8_t
// would wrap to 0 and never reach 256. The result is in ascending order.
std::vector<uint8_t> FirstReadings::Incomplete() const {
  std::vector<uint8_t> out;
  for (int a = 1; a < 256; ++a)
    if (state_[a] == ReadingState::kLost || state_[a] == ReadingState::kFailed)
      out.push_back(static_cast<uint8_t>(a));
  return out;
}

// Free() is asked again on each round because StartReading may have queued several jobs. Each
// round takes one address off the list, so the loop ends even when a reading queues nothing, as
// with a Z90 that has to wait.
void FirstReadings::Admit() {
  const JobQueue& jobs = engine_.session().jobs;
  while (!admission_.empty() && jobs.Free() > kQueueReserve) {
    const uint8_t address = admission_.front();
    admission_.pop_front();
    StartReading(address);
  }
}

// Only a running reading can complete, so pendingDeviceLoads goes down once per reading: a late
// step of a reading that DeviceWentAbsent already counted off changes nothing.
void FirstReadings::Complete(uint8_t address) {
  if (state_[address] != ReadingState::kRunning) return;
  Session& s = engine_.session();
  state_[address] = ReadingState::kDone;
  s.pendingDeviceLoads -= 1;
  // The state answers that came before the items existed are shown now.
  const uint8_t type = s.devices[address].type;
  if (type == kTypeZ7100 || type == kTypeZ7200) engine_.tree().RefreshGroupIcons(address);
  engine_.tree().RefreshSensorIcons(address);
}

// Only the last of the three reads carries a step, so BuildZoneTree needs the two before it to
// have filled their images. Keep the sensor types last.
void FirstReadings::QueueZoneFirstReading(uint8_t address, bool z7200) {
  const ZoneLayout& z = z7200 ? kZ7200 : kZ7100;
  MemoryImages& m = engine_.session().images;
  engine_.EnqueueTransfer(Cmd::kReadParam, Step::kNone, address, z.groupTypes, z.groupTypes + 32,
                          m.zoneGroupTypes.data());
  engine_.EnqueueTransfer(Cmd::kReadParam, Step::kNone, address, z.sensorGroups,
                          z.sensorGroups + 64, m.zoneSensorGroups.data());
  engine_.EnqueueTransfer(Cmd::kReadParam, z.treeStep, address, z.sensorTypes, z.sensorTypes + 64,
                          m.zoneSensorTypes.data());
}

// Each answer has its own step and is shown by itself. The sensor states must stay last, because
// their step completes the reading.
void FirstReadings::QueueZoneStateReads(uint8_t address, bool z7200) {
  const ZoneLayout& z = z7200 ? kZ7200 : kZ7100;
  MemoryImages& m = engine_.session().images;
  engine_.EnqueueTransfer(Cmd::kReadState, z.statusStep, address, z.zoneStatus, z.zoneStatusEnd,
                          m.zoneStatus.data(), Verification::kWhenOnAnySpace);
  engine_.EnqueueTransfer(Cmd::kReadState, z.groupStep, address, z.groupStates, z.groupStates + 32,
                          m.groupStates.data(), Verification::kWhenOnAnySpace);
  engine_.EnqueueTransfer(Cmd::kReadState, z.sensorStep, address, z.sensorStates,
                          z.sensorStates + 64, m.sensorStates.data(), Verification::kWhenOnAnySpace);
}

// Runs once the type byte is in the device table. A type not listed here gets no tree item and no
// reading, and its state stays as it was.
void FirstReadings::AddFoundDevice(uint8_t address) {
  Session& s = engine_.session();
  const uint8_t type = s.devices[address].type;
  switch (type) {
    case kTypeZ90:
      // The first Z90 found becomes the main controller and later ones do not replace it.
      // TakeConnectionParams relies on this to choose whose settings go into gsmRestoreFlags.
      if (s.mainControllerAddress == 0) s.mainControllerAddress = address;
      [[fallthrough]];
    case kTypePu70:
    case kTypeZ7100:
    case kTypeZ7200:
      engine_.tree().InsertDeviceRoot(address, type);
      // The count, the attempt and the state must be set before Admit, which may start this
      // reading at once and, for a PU70, also complete it and count it off again.
      s.pendingDeviceLoads += 1;
      attempts_[address] = 1;
      state_[address] = ReadingState::kWaiting;
      admission_.push_back(address);
      Admit();
      break;
    case kTypeGsm:
      engine_.tree().InsertDeviceRoot(address, type);
      // The interval is read from the first GSM module only; a further one just gets its tree
      // item.
      if (s.gsmModuleAddress == 0) {
        s.gsmModuleAddress = address;
        engine_.EnqueueTransfer(Cmd::kReadParam, FirstReadingStep::kGsmInterval, address, 249, 250,
                                &s.images.gsmStatusCheckInterval);
      }
      // Done without waiting for the interval, and never counted in pendingDeviceLoads.
      // DeviceWentAbsent and DeviceAnswered therefore leave this address alone.
      state_[address] = ReadingState::kDone;
      break;
    default:
      break;
  }
}

// Expects an address just taken from admission_, in state kWaiting and already counted in
// pendingDeviceLoads.
void FirstReadings::StartReading(uint8_t address) {
  Session& s = engine_.session();
  if (s.devices[address].presence == 0) {
    // It stopped answering while it waited: it is read when it answers again.
    state_[address] = ReadingState::kLost;
    // Takes back the count made when the address was put on the list; DeviceAnswered counts it
    // again when it lists it anew.
    s.pendingDeviceLoads -= 1;
    return;
  }
  switch (s.devices[address].type) {
    case kTypePu70:
      // There is nothing to read from this type, only its clock to set. The state must be kRunning
      // first, or Complete would return without counting the reading off.
      state_[address] = ReadingState::kRunning;
      engine_.SetDeviceClock(address);
      Complete(address);
      break;
    case kTypeZ90:
      // Z90 readings share paramImage over several steps, so only one runs at a time. One that is
      // put in z90Waiting_ stays kWaiting and still counts as a pending load.
      if (z90Reading_ == 0)
        StartZ90FirstReading(address);
      else if (z90WaitingCount_ < static_cast<int>(z90Waiting_.size()))
        z90Waiting_[z90WaitingCount_++] = address;
      break;
    case kTypeZ7100:
    case kTypeZ7200:
      state_[address] = ReadingState::kRunning;
      // A reading lost after the items were built takes up the state reads only.
      if (subtreeBuilt_[address])
        QueueZoneStateReads(address, s.devices[address].type == kTypeZ7200);
      else
        QueueZoneFirstReading(address, s.devices[address].type == kTypeZ7200);
      break;
    default:
      break;
  }
}

// Takes up a lost reading again; in every other state it does nothing, so kFailed lasts until
// Reset.
void FirstReadings::DeviceAnswered(uint8_t address) {
  if (state_[address] != ReadingState::kLost) return;
  Session& s = engine_.session();
  // The first reading already counts as attempt 1. The limit is tested here as well because
  // StartReading sets kLost without looking at the attempts.
  if (attempts_[address] >= kMaxAttempts) {
    state_[address] = ReadingState::kFailed;
    return;
  }
  attempts_[address] += 1;
  s.pendingDeviceLoads += 1;
  state_[address] = ReadingState::kWaiting;
  admission_.push_back(address);
  Admit();
}

// From here until NextZ90FirstReading, z90Reading_ marks paramImage as taken by this address.
void FirstReadings::StartZ90FirstReading(uint8_t address) {
  z90Reading_ = address;
  state_[address] = ReadingState::kRunning;
  MemoryImages& m = engine_.session().images;
  // SensorPresence is held for the moment in bytes 32..63 of the image.
  engine_.EnqueueTransfer(Cmd::kReadState, Step::kNone, address, 192, 224,
                          m.paramImage.data() + 32, Verification::kWhenOnAnySpace);
  // The step on this second read compares both halves, types in bytes 0..31 and presence in
  // 32..63, so the presence must be read first. The later read of 0..67 overwrites the presence
  // bytes.
  engine_.EnqueueTransfer(Cmd::kReadParam, FirstReadingStep::kSensorTypes, address, 0, 32,
                          m.paramImage.data());
}

// Starts the longest waiting Z90 that can still be read. With none left, z90Reading_ stays 0 and
// the next one admitted starts directly.
void FirstReadings::NextZ90FirstReading() {
  const DeviceTable& devices = engine_.session().devices;
  z90Reading_ = 0;
  while (z90WaitingCount_ > 0) {
    const uint8_t next = z90Waiting_[0];
    std::copy(z90Waiting_.begin() + 1, z90Waiting_.begin() + z90WaitingCount_, z90Waiting_.begin());
    z90WaitingCount_ -= 1;
    // DeviceWentAbsent leaves its address in this list, and one that answers again may be listed
    // twice. Such entries are passed over by their state, without touching the count, as they were
    // counted off elsewhere.
    if (state_[next] != ReadingState::kWaiting) continue;
    if (devices[next].presence != 0 && devices[next].type == kTypeZ90) {
      StartZ90FirstReading(next);
      return;
    }
    state_[next] = ReadingState::kLost;
    engine_.session().pendingDeviceLoads -= 1;
  }
}

void FirstReadings::DeviceWentAbsent(uint8_t address) {
  const ReadingState state = state_[address];
  if (state != ReadingState::kRunning && state != ReadingState::kWaiting) return;
  Session& s = engine_.session();
  // Not on the list any more means StartReading has already had it. A kWaiting address that is
  // admitted is thus a Z90 in z90Waiting_.
  const bool admitted =
      std::find(admission_.begin(), admission_.end(), address) == admission_.end();
  if (state == ReadingState::kWaiting && !admitted) return;  // StartReading sees it absent
  // Its reading stops part-way: the jobs it still has are dropped, so that it cannot take up
  // the reading again in the middle of the next one, and it no longer holds up the others. It
  // is read anew from the start when it answers again.
  const JobId head = s.jobs.HeadId();
  // A head job that is already in flight keeps its address; one that is only next in line is
  // dropped with the rest.
  const bool headInFlight = s.linkFlags.Test(LF_JOB_ACTIVE);
  s.jobs.ForEachPending([&](JobId id, Job& job) {
    const bool inFlight = id == head && headInFlight;
    if (job.address == address && !inFlight) job.address = 0;
  });
  state_[address] =
      attempts_[address] >= kMaxAttempts ? ReadingState::kFailed : ReadingState::kLost;
  s.pendingDeviceLoads -= 1;
  // A Z90 lost part-way must give up paramImage here, or the Z90s behind it would wait for good.
  if (address == z90Reading_) NextZ90FirstReading();
}

// ParamMemory 254: every device's TypeByte, read when the search finds the device.
constexpr int32_t kTypeByteAt = 254;

// A failed type read is repeated by itself, since no reading has been started or counted yet. Any
// other failed job ends the device's running reading.
void FirstReadings::VerificationFailed(const Job& job) {
  const uint8_t address = job.address;
  if (job.step == FirstReadingStep::kTypeKnown) {
    // The type byte is read into the device table: what the reads left there is no type.
    DeviceEntry& device = engine_.session().devices[address];
    device.type = kTypeNone;
    // Counts failures, including that of the first read. If kMaxAttempts were 3, the first two
    // failures would queue another read and the third would set kFailed.
    if (++typeReads_[address] < kMaxAttempts)
      engine_.EnqueueTransfer(Cmd::kReadParam, FirstReadingStep::kTypeKnown, address,
                              kTypeByteAt, kTypeByteAt + 1, &device.type);
    else
      state_[address] = ReadingState::kFailed;
    return;
  }
  DeviceWentAbsent(address);
  // The device need not be absent, so its reading is listed again at once. If the attempts are
  // used up the state is kFailed, and for a reading already done nothing has changed.
  if (state_[address] == ReadingState::kLost) DeviceAnswered(address);
}

// A sensor that is present but has type 0 is given type 1. For example, image[5] == 0 with
// image[37] == 20 sets image[5] to 1.
void FirstReadings::CompleteSensorTypes(uint8_t address) {
  auto& image = engine_.session().images.paramImage;
  bool completed = false;
  for (int i = 0; i < 32; ++i) {
    if (image[i] == 0 && image[32 + i] != kNoSensor) {
      image[i] = 1;
      completed = true;
    }
  }
  // Both ways lead to kConnectionParams: after a write, the kReadParams step queues the same read
  // of 0..67 that is queued directly when nothing changed.
  if (completed)
    engine_.EnqueueTransfer(Cmd::kWriteParam, FirstReadingStep::kReadParams, address, 0, 32,
                            image.data());
  else
    engine_.EnqueueTransfer(Cmd::kReadParam, FirstReadingStep::kConnectionParams, address, 0, 67,
                            image.data());
}

void FirstReadings::TakeConnectionParams(uint8_t address) {
  Session& s = engine_.session();
  auto& image = s.images.paramImage;
  // The two settings must be taken before they are overwritten with 255 below. The overwriting is
  // done for every Z90, the saving for the main controller only.
  if (address == s.mainControllerAddress) {
    auto setBit = [&s](uint8_t bit, bool on) {
      s.gsmRestoreFlags = on ? (s.gsmRestoreFlags | bit) : (s.gsmRestoreFlags & ~bit);
    };
    setBit(0x4, image[59] == 1);  // GsmPollEnable
    setBit(0x2, image[60] == 1);  // SmsSendEnable
  }
  image[59] = 255;
  image[60] = 255;
  engine_.EnqueueTransfer(Cmd::kWriteParam, Step::kNone, address, 59, 61, image.data() + 59);
  engine_.EnqueueTransfer(Cmd::kReadParam, Step::kNone, address, 195, 256, image.data() + 195);
  // Carries the step because it is the last of the three jobs. The read before it brings in byte
  // 252, which the kZ90Sensors step tests.
  engine_.EnqueueTransfer(Cmd::kReadParam, FirstReadingStep::kZ90LiveState, address, 448, 541,
                          image.data() + 448);
}

void FirstReadings::BuildZoneTree(uint8_t address, bool z7200) {
  // subtreeBuilt_ outlives a lost reading, so the items are not inserted twice; StartReading then
  // goes straight to the state reads.
  if (subtreeBuilt_[address]) return;
  subtreeBuilt_[address] = true;
  MemoryImages& m = engine_.session().images;
  engine_.tree().BuildZoneSubtree(address, z7200 ? kTypeZ7200 : kTypeZ7100, m.zoneGroupTypes.data(),
                                  m.zoneSensorGroups.data(), m.zoneSensorTypes.data());
  engine_.SetDeviceClock(address);
  QueueZoneStateReads(address, z7200);
}

// The last of a zone controller's state reads: its first reading is complete.
void FirstReadings::ZoneSensorStatesRead(uint8_t address) {
  // Needed besides the refresh in Complete, which does nothing unless the reading is running.
  engine_.tree().RefreshSensorIcons(address);
  Complete(address);
}

void FirstReadings::RegisterSteps() {
  // Wraps a body that needs only the address into a full step that lets the engine continue. The
  // registered steps hold `this` and the session by reference, so both must stay in place while
  // the engine can run them.
  auto step = [this](Step n, auto body) {
    engine_.RegisterStep(n, [this, body](Engine&, const Job&, uint8_t address) {
      body(address);
      return StepResult::kContinue;
    });
  };
  Session& s = engine_.session();
  step(FirstReadingStep::kTypeKnown, [this](uint8_t a) { AddFoundDevice(a); });
  step(FirstReadingStep::kSensorTypes, [this](uint8_t a) { CompleteSensorTypes(a); });
  step(FirstReadingStep::kReadParams, [this, &s](uint8_t a) {
    engine_.EnqueueTransfer(Cmd::kReadParam, FirstReadingStep::kConnectionParams, a, 0, 67,
                            s.images.paramImage.data());
  });
  step(FirstReadingStep::kConnectionParams, [this](uint8_t a) { TakeConnectionParams(a); });
  step(FirstReadingStep::kZ90LiveState, [this, &s](uint8_t a) {
    engine_.EnqueueTransfer(Cmd::kReadState, FirstReadingStep::kZ90Sensors, a, 128, 160,
                            s.images.liveState.data(), Verification::kWhenOnAnySpace);
  });
  // The order matters: the items must exist before Complete refreshes their icons, and
  // NextZ90FirstReading comes last because the next reading overwrites paramImage.
  step(FirstReadingStep::kZ90Sensors, [this, &s](uint8_t a) {
    engine_.tree().BuildZ90SensorItems(a, s.images.paramImage.data());
    if (s.images.paramImage[252] > kTaskBindingVersion) s.taskBindingSupported = true;
    engine_.SetDeviceClock(a);
    Complete(a);
    if (a == z90Reading_) NextZ90FirstReading();
  });
  // Replaces bit 0 only, so the 0x2 and 0x4 set by TakeConnectionParams survive whichever answer
  // comes first.
  step(FirstReadingStep::kGsmInterval, [&s](uint8_t) {
    s.gsmRestoreFlags = static_cast<uint8_t>((s.gsmRestoreFlags & ~0x1) |
                                             (s.images.gsmStatusCheckInterval != 0 ? 1 : 0));
  });
  step(FirstReadingStep::kZ7100Tree, [this](uint8_t a) { BuildZoneTree(a, false); });
  step(FirstReadingStep::kZ7200Tree, [this](uint8_t a) { BuildZoneTree(a, true); });
  step(FirstReadingStep::kZ7100Status, [this, &s](uint8_t a) {
    const uint32_t bits = Z7100StateBits(s.images.zoneStatus[0], s.devices[a].status);
    engine_.tree().SetDeviceStateBits(a, bits, 0x3E);
  });
  step(FirstReadingStep::kZ7200Status, [this, &s](uint8_t a) {
    const auto& z = s.images.zoneStatus;
    engine_.tree().SetDeviceStateBits(a, Z7200StateBits(z[0], z[1], s.devices[a].status), 0x3E);
  });
  for (Step n : {FirstReadingStep::kZ7100Groups, FirstReadingStep::kZ7200Groups})
    step(n, [this](uint8_t a) { engine_.tree().RefreshGroupIcons(a); });
  // Both models end here, with the step that completes the reading.
  for (Step n : {FirstReadingStep::kZ7100Sensors, FirstReadingStep::kZ7200Sensors})
    step(n, [this](uint8_t a) { ZoneSensorStatesRead(a); });
}

}  // namespace tvm
