// What the engine reads from each device it finds (its first reading), and the completion
// steps that turn the answers into tree items and state icons.
#include "engine/engine.h"

namespace tvm {

namespace {

enum DiscoveryStep : uint8_t {
  kStepTypeKnown = 2,
  kStepSensorTypes = 3,
  kStepReadParams = 4,
  kStepZ90LiveState = 5,
  kStepZ90Sensors = 6,
  kStepConnectionParams = 7,
  kStepGsmInterval = 15,
  kStepZ7100Tree = 17,
  kStepZ7100Status = 18,
  kStepZ7100Groups = 19,
  kStepZ7100Sensors = 20,
  kStepZ7200Tree = 21,
  kStepZ7200Status = 22,
  kStepZ7200Groups = 23,
  kStepZ7200Sensors = 24,
};

constexpr uint8_t kNoSensor = 255;
constexpr uint8_t kTaskBindingVersion = 49;

// The ParamMemory and StateMemory ranges of a zone controller's first reading.
struct ZoneLayout {
  int groupTypes, sensorGroups, sensorTypes;                 // ParamMemory starts
  int zoneStatus, zoneStatusEnd, groupStates, sensorStates;  // StateMemory
  uint8_t treeStep, statusStep, groupStep, sensorStep;
};
constexpr ZoneLayout kZ7100{144,
                            80,
                            16,
                            125,
                            126,
                            384,
                            256,
                            kStepZ7100Tree,
                            kStepZ7100Status,
                            kStepZ7100Groups,
                            kStepZ7100Sensors};
constexpr ZoneLayout kZ7200{176,
                            112,
                            48,
                            121,
                            123,
                            320,
                            256,
                            kStepZ7200Tree,
                            kStepZ7200Status,
                            kStepZ7200Groups,
                            kStepZ7200Sensors};

// Bit 1 of a zone controller's root: the low byte of its poll status has bit 6 or 7 set.
uint32_t PollAlarmBit(uint32_t status) { return (status & 0xC0) ? 0x2 : 0; }

}  // namespace

uint32_t Z7100StateBits(uint8_t zoneStatus, uint32_t pollStatus) {
  return static_cast<uint32_t>((zoneStatus & 6) << 3) | ((zoneStatus & 0x30) ? 0x4 : 0) |
         PollAlarmBit(pollStatus);
}

uint32_t Z7200StateBits(uint8_t zoneStatus0, uint8_t zoneStatus1, uint32_t pollStatus) {
  return static_cast<uint32_t>((zoneStatus1 & 6) << 3) | ((zoneStatus0 & 0xF0) ? 0x4 : 0) |
         PollAlarmBit(pollStatus);
}

void Engine::QueueZoneFirstReading(uint8_t v, bool z7200) {
  const ZoneLayout& z = z7200 ? kZ7200 : kZ7100;
  MemoryImages& m = s_.images;
  EnqueueTransfer(4, kStepNone, v, z.groupTypes, z.groupTypes + 32, m.zoneGroupTypes.data());
  EnqueueTransfer(4, kStepNone, v, z.sensorGroups, z.sensorGroups + 64, m.zoneSensorGroups.data());
  EnqueueTransfer(4, z.treeStep, v, z.sensorTypes, z.sensorTypes + 64, m.zoneSensorTypes.data());
  s_.pendingDeviceLoads += 1;
}

void Engine::QueueZoneStateReads(uint8_t v, bool z7200) {
  const ZoneLayout& z = z7200 ? kZ7200 : kZ7100;
  MemoryImages& m = s_.images;
  EnqueueTransfer(2, z.statusStep, v, z.zoneStatus, z.zoneStatusEnd, m.zoneStatus.data());
  EnqueueTransfer(2, z.groupStep, v, z.groupStates, z.groupStates + 32, m.groupStates.data());
  EnqueueTransfer(2, z.sensorStep, v, z.sensorStates, z.sensorStates + 64, m.sensorStates.data());
}

void Engine::AddFoundDevice(uint8_t v) {
  const uint8_t type = s_.devices[v].type;
  MemoryImages& m = s_.images;
  switch (type) {
    case kTypePu70:
      tree_.InsertDeviceRoot(v, type);
      s_.pendingDeviceLoads += 1;
      SetDeviceClock(v);
      break;
    case kTypeZ90:
      tree_.InsertDeviceRoot(v, type);
      if (s_.mainControllerAddress == 0) s_.mainControllerAddress = v;
      s_.pendingDeviceLoads += 1;
      if (s_.z90Reading == 0)
        StartZ90FirstReading(v);
      else if (s_.z90WaitingCount < static_cast<int>(s_.z90Waiting.size()))
        s_.z90Waiting[s_.z90WaitingCount++] = v;
      break;
    case kTypeGsm:
      tree_.InsertDeviceRoot(v, type);
      if (s_.gsmModuleAddress == 0) {
        s_.gsmModuleAddress = v;
        EnqueueTransfer(4, kStepGsmInterval, v, 249, 250, &m.gsmStatusCheckInterval);
      }
      break;
    case kTypeZ7100:
    case kTypeZ7200:
      tree_.InsertDeviceRoot(v, type);
      QueueZoneFirstReading(v, type == kTypeZ7200);
      break;
    default:
      break;
  }
}

void Engine::StartZ90FirstReading(uint8_t v) {
  s_.z90Reading = v;
  MemoryImages& m = s_.images;
  // SensorPresence is held for the moment in bytes 32..63 of the image.
  EnqueueTransfer(2, kStepNone, v, 192, 224, m.paramImage.data() + 32);
  EnqueueTransfer(4, kStepSensorTypes, v, 0, 32, m.paramImage.data());
}

void Engine::NextZ90FirstReading() {
  s_.z90Reading = 0;
  while (s_.z90WaitingCount > 0) {
    const uint8_t next = s_.z90Waiting[0];
    std::copy(s_.z90Waiting.begin() + 1, s_.z90Waiting.begin() + s_.z90WaitingCount,
              s_.z90Waiting.begin());
    s_.z90WaitingCount -= 1;
    if (s_.devices[next].presence != 0 && s_.devices[next].type == kTypeZ90) {
      StartZ90FirstReading(next);
      return;
    }
  }
}

void Engine::DeviceWentAbsent(uint8_t address) {
  tree_.SetDeviceStateBits(address, 0, 0);
  // A Z90 whose first reading stops part-way no longer holds up the others. Its jobs are
  // dropped, so that it cannot take up its reading again in the middle of the next one.
  if (address != s_.z90Reading) return;
  for (int i = s_.jobs.head; i != s_.jobs.tail; i = (i + 1) % kJobQueueSize) {
    Job& job = s_.jobs.ring[i];
    const bool inFlight = i == s_.jobs.head && s_.linkFlags.Test(LF_JOB_ACTIVE);
    if (job.address == address && !inFlight) job.address = 0;
  }
  NextZ90FirstReading();
}

void Engine::CompleteSensorTypes(uint8_t v) {
  auto& image = s_.images.paramImage;
  bool completed = false;
  for (int i = 0; i < 32; ++i) {
    if (image[i] == 0 && image[32 + i] != kNoSensor) {
      image[i] = 1;
      completed = true;
    }
  }
  if (completed)
    EnqueueTransfer(5, kStepReadParams, v, 0, 32, image.data());
  else
    EnqueueTransfer(4, kStepConnectionParams, v, 0, 67, image.data());
}

void Engine::TakeConnectionParams(uint8_t v) {
  auto& image = s_.images.paramImage;
  if (v == s_.mainControllerAddress) {
    auto setBit = [this](uint8_t bit, bool on) {
      s_.gsmRestoreFlags = on ? (s_.gsmRestoreFlags | bit) : (s_.gsmRestoreFlags & ~bit);
    };
    setBit(0x4, image[59] == 1);  // GsmPollEnable
    setBit(0x2, image[60] == 1);  // SmsSendEnable
  }
  image[59] = 255;
  image[60] = 255;
  EnqueueTransfer(5, kStepNone, v, 59, 61, image.data() + 59);
  EnqueueTransfer(4, kStepNone, v, 195, 256, image.data() + 195);
  EnqueueTransfer(4, kStepZ90LiveState, v, 448, 541, image.data() + 448);
}

void Engine::RegisterDiscoverySteps() {
  auto step = [this](uint8_t n, void (*body)(Engine&, uint8_t)) {
    RegisterStep(n, [body](Engine& e, const Job&, uint8_t v) {
      body(e, v);
      return StepResult::kContinue;
    });
  };
  step(kStepTypeKnown, [](Engine& e, uint8_t v) { e.AddFoundDevice(v); });
  step(kStepSensorTypes, [](Engine& e, uint8_t v) { e.CompleteSensorTypes(v); });
  step(kStepReadParams, [](Engine& e, uint8_t v) {
    e.EnqueueTransfer(4, kStepConnectionParams, v, 0, 67, e.s_.images.paramImage.data());
  });
  step(kStepConnectionParams, [](Engine& e, uint8_t v) { e.TakeConnectionParams(v); });
  step(kStepZ90LiveState, [](Engine& e, uint8_t v) {
    e.EnqueueTransfer(2, kStepZ90Sensors, v, 128, 160, e.s_.images.liveState.data());
  });
  step(kStepZ90Sensors, [](Engine& e, uint8_t v) {
    e.tree_.BuildZ90SensorItems(v, e.s_.images.paramImage.data());
    if (e.s_.images.paramImage[252] > kTaskBindingVersion) e.s_.taskBindingSupported = true;
    e.SetDeviceClock(v);
    if (v == e.s_.z90Reading) e.NextZ90FirstReading();
  });
  step(kStepGsmInterval, [](Engine& e, uint8_t) {
    e.s_.gsmRestoreFlags = static_cast<uint8_t>((e.s_.gsmRestoreFlags & ~0x1) |
                                                (e.s_.images.gsmStatusCheckInterval != 0 ? 1 : 0));
  });
  auto zoneTree = [](Engine& e, uint8_t v, bool z7200) {
    MemoryImages& m = e.s_.images;
    e.tree_.BuildZoneSubtree(v, z7200 ? kTypeZ7200 : kTypeZ7100, m.zoneGroupTypes.data(),
                             m.zoneSensorGroups.data(), m.zoneSensorTypes.data());
    e.SetDeviceClock(v);
    e.QueueZoneStateReads(v, z7200);
  };
  RegisterStep(kStepZ7100Tree, [zoneTree](Engine& e, const Job&, uint8_t v) {
    zoneTree(e, v, false);
    return StepResult::kContinue;
  });
  RegisterStep(kStepZ7200Tree, [zoneTree](Engine& e, const Job&, uint8_t v) {
    zoneTree(e, v, true);
    return StepResult::kContinue;
  });
  step(kStepZ7100Status, [](Engine& e, uint8_t v) {
    const uint32_t bits = Z7100StateBits(e.s_.images.zoneStatus[0], e.s_.devices[v].status);
    e.tree_.SetDeviceStateBits(v, bits, 0x3E);
  });
  step(kStepZ7200Status, [](Engine& e, uint8_t v) {
    const auto& z = e.s_.images.zoneStatus;
    e.tree_.SetDeviceStateBits(v, Z7200StateBits(z[0], z[1], e.s_.devices[v].status), 0x3E);
  });
  for (uint8_t n : {kStepZ7100Groups, kStepZ7200Groups})
    step(n, [](Engine& e, uint8_t v) { e.tree_.RefreshGroupIcons(v); });
  for (uint8_t n : {kStepZ7100Sensors, kStepZ7200Sensors})
    step(n, [](Engine& e, uint8_t v) { e.tree_.RefreshSensorIcons(v); });
}

}  // namespace tvm
