// The controller parameters dialog (1003 "Параметры контроллера Z90") without its window: the
// dialog's own copy of the controller's times, lock, looping and address values, the GSM
// permission rules applied when it opens (with the correction of the controller's `GsmAddress`),
// the reactions to the user's edits, "Default" and the writes of OK. The window mirrors it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/check_boxes.h"
#include "config/sensor_params.h"
#include "config/time_codes.h"
#include "config/up_downs.h"

namespace tvm {

class Engine;

namespace controller_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAddressWarningIcon = 4006;
inline constexpr int kForcedArmCheck = 4014;
inline constexpr int kForcedDisarmCheck = 4015;
inline constexpr int kLoopCheck = 4016;
inline constexpr int kForcedArmPicker = 4017;
inline constexpr int kForcedDisarmPicker = 4018;
inline constexpr int kNormallyOffLockCheck = 4022;
inline constexpr int kDefault = 4060;
inline constexpr int kArmDelay = 4071;          // up-down with its edit (4070)
inline constexpr int kSensorAlarmDelay = 4074;  // up-down with its edit (4073)
inline constexpr int kAlarmDuration = 4077;     // up-down with its edit (4076)
inline constexpr int kPassTime = 4080;          // up-down with its edit (4079)
inline constexpr int kDoorOpenLimitEdit = 4082;
inline constexpr int kDoorOpenLimit = 4083;
inline constexpr int kLockType = 4086;  // up-down with its edit (4085)
inline constexpr int kLockTimeEdit = 4088;
inline constexpr int kGsmPollCheck = 4091;
inline constexpr int kReactionsButton = 4092;
inline constexpr int kTimersButton = 4093;
inline constexpr int kIntervalTimersButton = 4094;
inline constexpr int kSmsSendCheck = 4095;
inline constexpr int kAddressEdit = 4142;
inline constexpr int kAddress = 4149;
inline constexpr int kTaskBindingButton = 4150;
inline constexpr int kLoadMemoryButton = 4153;
inline constexpr int kSaveMemoryButton = 4154;
}  // namespace controller_ui

// `LoopMode` values.
inline constexpr uint8_t kLoopAllowed = 2;
inline constexpr uint8_t kLoopNotAllowed = 0;

// `GsmRestoreFlags` bits.
inline constexpr uint8_t kGsmChecksConnection = 0x01;
inline constexpr uint8_t kRestoreSmsSend = 0x02;
inline constexpr uint8_t kRestoreGsmPoll = 0x04;

// `DoorOpenLimit` is one byte; its up-down moves in steps of 10 and stops at the largest multiple
// of 10 the byte holds, so that the value shown is always the value stored.
inline constexpr int kDoorOpenLimitStep = 10;
inline constexpr int kDoorOpenLimitMax = 250;
// A typed value rounded to the nearest multiple of 10 ((v + 5) / 10 * 10), within 0..250.
int RoundDoorOpenLimit(int value);

// What the typed controller address means.
enum class AddressCheck {
  kUnchanged,   // the controller's own address
  kFree,        // no device known there: OK moves the controller to it
  kInUse,       // another device has it: icon kAddressWarningIcon, OK keeps the address
  kOutOfRange,  // not 1..255 (or not a number): icon kAddressWarningIcon, OK keeps the address
};
// Shown by the window beside icon kAddressWarningIcon when the typed address is not a bus address.
inline constexpr std::string_view kAddressOutOfRangeText = "Адрес должен быть от 1 до 255";

struct ControllerOkResult {
  bool written = false;  // the device was present and the writes were queued
  // The main window's tamper buttons kButtonTamperArm and kButtonTamperDisarm: enabled exactly when
  // LD looping is off.
  bool tamperButtonsEnabled = true;
  // The address write (step kReaddress) was queued to move the controller to newAddress.
  bool addressWritten = false;
  uint8_t newAddress = 0;
  AddressCheck address = AddressCheck::kUnchanged;  // the check of the typed address at OK
};

class ControllerParams {
 public:
  explicit ControllerParams(Engine& engine);

  // Opening for the Z90 at `address`: the values from the `ParamImage`, the GSM permissions
  // (queueing the `GsmAddress` correction at once where it applies) and the SMS button.
  void Open(uint8_t address);
  // The values from the `ParamImage` (part of opening; again after a HEX file was loaded).
  void LoadFromImage();
  // "Default": sets values only; the address is kept.
  void Default();
  // OK: writes the three blocks and, for a free typed address, the new address.
  ControllerOkResult Ok();

  // User edits.
  void SetPosition(int upDown,
                   int value);  // clamped; kDoorOpenLimit is rounded to a multiple of 10
  void StepPosition(int upDown, int steps);  // kDoorOpenLimit moves 10 per step
  // A change of the text of kDoorOpenLimitEdit: kDoorOpenLimit takes the rounded value; the edit
  // shows the position.
  void SetDoorOpenLimitText(std::string_view text);
  // A change of the text of kLockTimeEdit. Returns true when the window must replace the text by
  // lockTimeText() at once.
  bool SetLockTimeText(std::string_view text);
  // A change of the text of kAddressEdit (the window passes only the user's own edits, not its
  // fills).
  void SetAddressText(std::string_view text);
  void SetChecked(int control,
                  bool checked);             // kForcedArmCheck, kForcedDisarmCheck, kLoopCheck,
                                             // kNormallyOffLockCheck, kGsmPollCheck, kSmsSendCheck
  void SetTime(int picker, TimeOfDay time);  // kForcedArmPicker, kForcedDisarmPicker

  // What the window mirrors.
  uint8_t address() const { return address_; }
  int Position(int upDown) const;
  UpDownRange Range(int upDown) const;
  const std::string& lockTimeText() const { return lockTimeText_; }
  int typedAddress() const { return typedAddress_; }
  AddressCheck addressCheck() const;
  bool IsChecked(int control) const;
  TimeOfDay Time(int picker) const;
  // kGsmPollCheck, kSmsSendCheck and kTaskBindingButton may be disabled; kTaskBindingButton and
  // kAddressWarningIcon may be hidden. Every other control is enabled and shown.
  bool IsEnabled(int control) const;
  bool IsShown(int control) const;
  // The `GsmAddress` write queued at opening, if there was one.
  bool gsmAddressCorrected() const { return gsmAddressCorrected_; }

 private:
  static const CheckBox<ControllerParams> kCheckBoxes[];
  void ApplyGsmPermissions();

  Engine& engine_;
  uint8_t address_ = 0;
  UpDowns<6> upDowns_;
  std::string lockTimeText_;
  int typedAddress_ = 0;
  bool forcedArm_ = false;
  bool forcedDisarm_ = false;
  TimeOfDay armTime_;
  TimeOfDay disarmTime_;
  bool normallyOffLock_ = false;
  bool loop_ = false;
  bool gsmPoll_ = false;
  bool smsSend_ = false;
  bool gsmChecksEnabled_ = false;  // kGsmPollCheck and kSmsSendCheck
  bool taskBindingEnabled_ = true;
  bool taskBindingShown_ = false;
  bool gsmAddressCorrected_ = false;
};

}  // namespace tvm
