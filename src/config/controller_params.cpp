#include "config/controller_params.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/memory_map.h"
#include "tree/device_tree.h"

namespace tvm {

namespace {

using namespace controller_ui;

constexpr UpDownRange kSecondsRange{0, 255};
constexpr UpDownRange kAddressRange{1, 255};
constexpr uint8_t kLatchLockBit = 0x01;    // `LockOptions` bit 0: lock type
constexpr uint8_t kNormallyOffBit = 0x10;  // `LockOptions` bit 4
constexpr uint8_t kDefaultLockTime = 1;
constexpr uint8_t kGsmPollOff = 255;  // `ParamImage`[59] after OK

// The up-downs whose position is one byte of the `ParamImage` as is.
struct ByteUpDown {
  int upDown;
  int32_t address;
};
constexpr ByteUpDown kByteUpDowns[] = {
    {kArmDelay, z90::kArmDelay.first},           {kSensorAlarmDelay, z90::kSensorAlarmDelay.first},
    {kAlarmDuration, z90::kAlarmDuration.first}, {kPassTime, z90::kPassTime.first},
    {kDoorOpenLimit, z90::kDoorOpenLimit.first},
};

struct DefaultPosition {
  int upDown;
  int position;
};
constexpr DefaultPosition kDefaults[] = {{kArmDelay, 0},       {kSensorAlarmDelay, 0},
                                         {kAlarmDuration, 30}, {kPassTime, 3},
                                         {kDoorOpenLimit, 0},  {kLockType, 0}};

void SetBit(uint8_t& byte, uint8_t bit, bool on) {
  byte = on ? byte | bit : static_cast<uint8_t>(byte & ~bit);
}

}  // namespace

int RoundDoorOpenLimit(int value) {
  const int rounded =
      (std::max(value, 0) + kDoorOpenLimitStep / 2) / kDoorOpenLimitStep * kDoorOpenLimitStep;
  return std::min(rounded, kDoorOpenLimitMax);
}

ControllerParams::ControllerParams(Engine& engine)
    : engine_(engine),
      upDowns_{{{{kArmDelay, kSecondsRange, 0},
                 {kSensorAlarmDelay, kSecondsRange, 0},
                 {kAlarmDuration, kSecondsRange, 0},
                 {kPassTime, kSecondsRange, 0},
                 {kDoorOpenLimit, {0, kDoorOpenLimitMax}, 0},
                 {kLockType, {0, 1}, 0}}}} {}

void ControllerParams::Open(uint8_t address) {
  address_ = address;
  typedAddress_ = address;
  gsmAddressCorrected_ = false;
  LoadFromImage();
  ApplyGsmPermissions();
}

void ControllerParams::LoadFromImage() {
  const auto& image = engine_.session().images.paramImage;
  for (const ByteUpDown& b : kByteUpDowns) upDowns_.Set(b.upDown, image[b.address]);
  // A `DoorOpenLimit` that is not a multiple of 10 (written by another program) is shown as it
  // is; only the user's steps and typing round it.
  if (UpDown* door = upDowns_.Find(kDoorOpenLimit))
    door->position = image[z90::kDoorOpenLimit.first];
  const uint8_t lock = image[z90::kLockOptions.first];
  upDowns_.Set(kLockType, lock & kLatchLockBit);
  lockTimeText_ = FormatTimeCode(image[z90::kLockTime.first]);

  const uint8_t arm = image[z90::kForcedArmTime.first];
  forcedArm_ = arm != kNoDayTime;
  armTime_ = DayTimeOfCode(arm);
  const uint8_t disarm = image[z90::kForcedDisarmTime.first];
  forcedDisarm_ = disarm != kNoDayTime;
  disarmTime_ = DayTimeOfCode(disarm);

  normallyOffLock_ = (lock & kNormallyOffBit) != 0;
  loop_ = image[z90::kLoopMode.first] == kLoopAllowed;
}

void ControllerParams::ApplyGsmPermissions() {
  Session& s = engine_.session();
  uint8_t* image = s.images.paramImage.data();
  uint8_t& flags = s.gsmRestoreFlags;
  gsmPoll_ = smsSend_ = false;
  taskBindingEnabled_ = true;
  if (s.gsmModuleAddress != 0 && address_ == s.mainControllerAddress &&
      (flags & kGsmChecksConnection) == 0) {
    gsmChecksEnabled_ = true;
    uint8_t& gsmAddress = image[z90::kGsmAddress.first];
    if (gsmAddress != s.gsmModuleAddress) {
      gsmAddress = s.gsmModuleAddress;
      engine_.EnqueueTransfer(Cmd::kWriteParam, Step::kNone, address_, z90::kGsmAddress.start(),
                              z90::kGsmAddress.end(), &gsmAddress);
      gsmAddressCorrected_ = true;
    }
  } else {
    gsmChecksEnabled_ = false;
    if (s.gsmModuleAddress == 0) {
      flags &= static_cast<uint8_t>(~kGsmChecksConnection);
      taskBindingEnabled_ = false;
    }
  }
  if (flags & kGsmChecksConnection)
    flags = kGsmChecksConnection | kRestoreSmsSend | kRestoreGsmPoll;
  if (flags & kRestoreGsmPoll) {
    gsmPoll_ = true;
    flags |= kRestoreSmsSend;
  }
  if (flags & kRestoreSmsSend) smsSend_ = true;
  taskBindingShown_ = s.taskBindingSupported;
}

void ControllerParams::Default() {
  for (const DefaultPosition& d : kDefaults) upDowns_.Set(d.upDown, d.position);
  lockTimeText_ = FormatTimeCode(kDefaultLockTime);
  armTime_ = disarmTime_ = {};
  forcedArm_ = forcedDisarm_ = normallyOffLock_ = loop_ = gsmPoll_ = smsSend_ = false;
}

ControllerOkResult ControllerParams::Ok() {
  ControllerOkResult result;
  Session& s = engine_.session();
  result.tamperButtonsEnabled = s.images.paramImage[z90::kLoopMode.first] != kLoopAllowed;
  result.address = addressCheck();
  if (s.devices[address_].presence == 0) return result;
  result.written = true;
  uint8_t* image = s.images.paramImage.data();
  const uint8_t a = address_;

  // The times, the lock and forced arming.
  for (const ByteUpDown& b : kByteUpDowns) image[b.address] = LowByte(Position(b.upDown));
  uint8_t& lock = image[z90::kLockOptions.first];
  SetBit(lock, kLatchLockBit, Position(kLockType) != 0);
  image[z90::kLockTime.first] = ParseTimeCode(lockTimeText_).code;
  image[z90::kForcedArmTime.first] = forcedArm_ ? DayTimeCode(armTime_) : kNoDayTime;
  image[z90::kForcedDisarmTime.first] = forcedDisarm_ ? DayTimeCode(disarmTime_) : kNoDayTime;
  SetBit(lock, kNormallyOffBit, normallyOffLock_);

  // LD looping; the tamper buttons follow at once.
  image[z90::kLoopMode.first] = loop_ ? kLoopAllowed : kLoopNotAllowed;
  result.tamperButtonsEnabled = !loop_;

  // The GSM permissions reach the controller only when the program disconnects.
  SetBit(s.gsmRestoreFlags, kRestoreGsmPoll, gsmPoll_);
  image[z90::kGsmPollEnable.first] = kGsmPollOff;
  SetBit(s.gsmRestoreFlags, kRestoreSmsSend, smsSend_);

  // The three blocks; the last closes the write indicator.
  engine_.EnqueueTransfer(Cmd::kWriteParam, Step::kNone, a, z90::kLockOptions.start(),
                          z90::kLockOptions.end(), image + z90::kLockOptions.first);
  engine_.EnqueueTransfer(Cmd::kWriteParam, Step::kNone, a, z90::kLoopMode.start(),
                          z90::kForcedDisarmTime.end(), image + z90::kLoopMode.first);
  engine_.EnqueueTransfer(Cmd::kWriteParam, Step::kWriteDone, a, z90::kGsmAddress.start(),
                          z90::kDoorOpenLimit.end(), image + z90::kGsmAddress.first);

  // The new address, when it is free; the readdress step moves the device when the write is
  // answered.
  if (result.address == AddressCheck::kFree) {
    uint8_t& addressByte = image[z90::kAddressByte.first];
    addressByte = static_cast<uint8_t>(typedAddress_);
    engine_.EnqueueTransfer(Cmd::kWriteParam, Step::kReaddress, a, z90::kAddressByte.start(),
                            z90::kAddressByte.end(), &addressByte);
    result.addressWritten = true;
    result.newAddress = addressByte;
  }
  return result;
}

// ---- Edits ----------------------------------------------------------------------------------

void ControllerParams::SetPosition(int upDown, int value) {
  if (upDown == kAddress) {
    typedAddress_ = std::clamp(value, kAddressRange.min, kAddressRange.max);
  } else if (upDown == kDoorOpenLimit) {
    upDowns_.Set(upDown, RoundDoorOpenLimit(value));
  } else {
    upDowns_.Set(upDown, value);
  }
}

void ControllerParams::StepPosition(int upDown, int steps) {
  if (upDown == kAddress) {
    SetPosition(kAddress, typedAddress_ + steps);
    return;
  }
  UpDown* u = upDowns_.Find(upDown);
  if (u == nullptr) return;
  if (upDown != kDoorOpenLimit) {
    upDowns_.Set(upDown, u->position + steps);
    return;
  }
  // Each step moves 10; a value above the range (read from the controller) only moves down.
  const int next = u->position + steps * kDoorOpenLimitStep;
  if (next > kDoorOpenLimitMax) {
    u->position = std::max(u->position, kDoorOpenLimitMax);
  } else {
    u->position = std::max(next, 0);
  }
}

void ControllerParams::SetDoorOpenLimitText(std::string_view text) {
  upDowns_.Set(kDoorOpenLimit, RoundDoorOpenLimit(LeadingNumber(text)));
}

bool ControllerParams::SetLockTimeText(std::string_view text) {
  const ParsedTimeCode parsed = ParseTimeCode(text);
  if (parsed.redisplay) {
    lockTimeText_ = FormatTimeCode(parsed.code);
  } else {
    lockTimeText_ = std::string(text);
  }
  return parsed.redisplay;
}

void ControllerParams::SetAddressText(std::string_view text) {
  const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  typedAddress_ = digits ? LeadingNumber(text) : 0;
}

AddressCheck ControllerParams::addressCheck() const {
  if (typedAddress_ < kAddressRange.min || typedAddress_ > kAddressRange.max)
    return AddressCheck::kOutOfRange;
  if (typedAddress_ == address_) return AddressCheck::kUnchanged;
  if (engine_.session().devices[typedAddress_].type != kTypeNone) return AddressCheck::kInUse;
  return AddressCheck::kFree;
}

const CheckBox<ControllerParams> ControllerParams::kCheckBoxes[] = {
    {kForcedArmCheck, &ControllerParams::forcedArm_},
    {kForcedDisarmCheck, &ControllerParams::forcedDisarm_},
    {kLoopCheck, &ControllerParams::loop_},
    {kNormallyOffLockCheck, &ControllerParams::normallyOffLock_},
    {kGsmPollCheck, &ControllerParams::gsmPoll_},
    {kSmsSendCheck, &ControllerParams::smsSend_},
};

void ControllerParams::SetChecked(int control, bool checked) {
  switch (control) {
    case kForcedArmCheck:
    case kForcedDisarmCheck:
    case kLoopCheck:
    case kNormallyOffLockCheck:
      *FindCheckFlag<ControllerParams>(*this, kCheckBoxes, control) = checked;
      break;
    case kGsmPollCheck:
    case kSmsSendCheck:
      if (!gsmChecksEnabled_) return;
      (control == kGsmPollCheck ? gsmPoll_ : smsSend_) = checked;
      // SMS sending goes with GSM polling.
      if (gsmPoll_) smsSend_ = true;
      break;
    default:
      break;
  }
}

void ControllerParams::SetTime(int picker, TimeOfDay time) {
  if (picker == kForcedArmPicker) armTime_ = time;
  if (picker == kForcedDisarmPicker) disarmTime_ = time;
}

int ControllerParams::Position(int upDown) const {
  if (upDown == kAddress) return typedAddress_;
  const UpDown* u = upDowns_.Find(upDown);
  return u != nullptr ? u->position : 0;
}

UpDownRange ControllerParams::Range(int upDown) const {
  if (upDown == kAddress) return kAddressRange;
  const UpDown* u = upDowns_.Find(upDown);
  return u != nullptr ? u->range : UpDownRange{};
}

bool ControllerParams::IsChecked(int control) const {
  const bool* flag = FindCheckFlag<ControllerParams>(*this, kCheckBoxes, control);
  return flag != nullptr && *flag;
}

TimeOfDay ControllerParams::Time(int picker) const {
  return picker == kForcedDisarmPicker ? disarmTime_ : armTime_;
}

bool ControllerParams::IsEnabled(int control) const {
  if (control == kGsmPollCheck || control == kSmsSendCheck) return gsmChecksEnabled_;
  if (control == kTaskBindingButton) return taskBindingEnabled_;
  return true;
}

bool ControllerParams::IsShown(int control) const {
  if (control == kTaskBindingButton) return taskBindingShown_;
  if (control == kAddressWarningIcon) {
    const AddressCheck check = addressCheck();
    return check == AddressCheck::kInUse || check == AddressCheck::kOutOfRange;
  }
  return true;
}

}  // namespace tvm
