// The sensor parameters dialog (1002 "Параметры датчика") without its window: the dialog's own
// copy of the values it edits, which controls its sensor type shows, the reads it queues when it
// opens or the type changes, the engine steps kSensorConfig..kHumidityRecord that fill it,
// "Default" and the writes of OK. The window mirrors this model: it shows the controls `IsShown`
// names, displays the values and passes every user action to the matching method.
//
// The model is as long-lived as the engine: the buffers its jobs read into and write from are
// its members, and it registers steps kSensorConfig..kHumidityRecord, which keep updating its
// values after the window has closed (the window is reached only through the view pointer it sets
// and clears).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/check_boxes.h"
#include "config/time_codes.h"
#include "config/up_downs.h"
#include "engine/job_queue.h"
#include "engine/steps.h"
#include "tree/device_tree.h"

namespace tvm {

// The sensor parameters' steps (the block from 48).
enum class SensorStep : uint8_t {
  kSensorConfig = 48,   // the sensor's configuration record read
  kVoltageResetTime,    // smoke sensor voltage reset time read
  kTestIndicationTime,  // smoke sensor test indication time read
  kRetriggerWaitTime,   // smoke sensor retrigger wait time read
  kTemperatureRecord,   // temperature record read
  kHumidityRecord,      // humidity record read
};
template <>
inline constexpr bool kIsStepEnum<SensorStep> = true;

class Engine;

// ---- Control numbers of the sensor dialog ---------------------------------------------------

namespace sensor_ui {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kTypeList = 4008;
inline constexpr int kForcedArmCheck = 4014;
inline constexpr int kForcedDisarmCheck = 4015;
inline constexpr int kNormallyOpenCheck = 4016;
inline constexpr int kForcedArmPicker = 4017;
inline constexpr int kForcedDisarmPicker = 4018;
inline constexpr int kForcedArmLabel = 4019;
inline constexpr int kForcedDisarmLabel = 4020;
inline constexpr int kAlarmDelayCheck = 4022;
inline constexpr int kDefault = 4060;
inline constexpr int kDependentRadio = 4143;
inline constexpr int kIndependentRadio = 4152;
inline constexpr int kByCommandsRadio = 4155;
// Up-downs (each attached to the edit whose number is one below it).
inline constexpr int kTemperatureMax = 4024;
inline constexpr int kTemperatureUpperA = 4031;
inline constexpr int kTemperatureUpperB = 4042;
inline constexpr int kTemperatureLowerA = 4034;
inline constexpr int kTemperatureLowerB = 4040;
inline constexpr int kTemperatureMin = 4037;
inline constexpr int kHumidityMax = 4045;
inline constexpr int kHumidityUpper = 4052;
inline constexpr int kHumidityLower = 4055;
inline constexpr int kHumidityMin = 4058;
inline constexpr int kVoltageResetTime = 4062;
inline constexpr int kTestIndicationTime = 4065;
inline constexpr int kRetriggerWaitTime = 4068;

// Controls shown or hidden together.
inline constexpr int kScheduleControls[] = {kForcedArmPicker,    kForcedArmLabel,
                                            kForcedDisarmPicker, kForcedDisarmLabel,
                                            kForcedArmCheck,     kForcedDisarmCheck};
inline constexpr int kControlModeRadios[] = {kDependentRadio, kIndependentRadio, kByCommandsRadio};
inline constexpr int kTemperatureControls[] = {4023, 4024, 4025, 4027, 4030, 4031, 4041,
                                               4042, 4026, 4032, 4033, 4034, 4039, 4040,
                                               4028, 4035, 4036, 4037, 4029, 4038};
inline constexpr int kHumidityControls[] = {4044, 4045, 4046, 4048, 4051, 4052, 4047, 4053,
                                            4054, 4055, 4049, 4056, 4057, 4058, 4050, 4059};
// The three smoke detector times: edit, up-down, label each.
inline constexpr int kSmokeTimeControls[3][3] = {
    {4061, 4062, 4063}, {4064, 4065, 4066}, {4067, 4068, 4069}};
// Shown whenever the dialog is open.
inline constexpr int kAlwaysShown[] = {kTypeList, kOk, kCancel, kDefault};
}  // namespace sensor_ui

// ---- Sensor types and their parameters ------------------------------------------------------

inline constexpr uint8_t kSensorTypeSmoke = 6;
inline constexpr uint8_t kSensorTypeThermo = 11;
inline constexpr uint8_t kSensorTypeHumidity = 15;
inline constexpr uint8_t kSensorTypeMks3 = 21;
inline constexpr uint8_t kLastSensorType = 21;

// Types 4, 8, 14: forced arming and disarming schedules.
bool HasForcedSchedule(uint8_t typeCode);
// Types 4 and 8: the alarm delay bit.
bool HasAlarmDelay(uint8_t typeCode);
// Types 4..9, 12..14, 18..21: the `SensorConfig` byte.
bool HasSensorConfig(uint8_t typeCode);

// `SensorConfig` bits.
inline constexpr uint8_t kConfigNormallyOpen = 0x01;
inline constexpr uint8_t kConfigIndependent = 0x02;
inline constexpr uint8_t kConfigByCommands = 0x04;

// The three radio buttons of type 21.
enum class ControlMode { kDependent, kIndependent, kByCommands };

// One smoke detector time: its one-byte read and write commands, its step and default.
struct SmokeTime {
  int upDown;
  Cmd readCommand;
  Cmd writeCommand;
  Step step;
  uint8_t defaultSeconds;
};
inline constexpr SmokeTime kSmokeTimes[3] = {
    {sensor_ui::kVoltageResetTime, Cmd::kVoltageResetTimeRead, Cmd::kVoltageResetTimeWrite,
     SensorStep::kVoltageResetTime, 3},
    {sensor_ui::kTestIndicationTime, Cmd::kTestIndicationTimeRead, Cmd::kTestIndicationTimeWrite,
     SensorStep::kTestIndicationTime, 16},
    {sensor_ui::kRetriggerWaitTime, Cmd::kRetriggerWaitTimeRead, Cmd::kRetriggerWaitTimeWrite,
     SensorStep::kRetriggerWaitTime, 10},
};

// Signed degrees in a `TemperatureRecord` byte and back (two's complement).
int SignedByte(uint8_t b);
uint8_t LowByte(int value);

// ---- Forced arming schedules ----------------------------------------------------------------

struct SchedulePair {
  uint8_t arm = kNoDayTime;
  uint8_t disarm = kNoDayTime;
  bool IsSet() const { return arm != kNoDayTime || disarm != kNoDayTime; }
  friend bool operator==(const SchedulePair&, const SchedulePair&) = default;
};
// One pair per sensor.
using SchedulePairs = std::array<SchedulePair, 32>;

struct ScheduleSlot {
  uint8_t arm = kNoDayTime;
  uint8_t disarm = kNoDayTime;
  uint32_t mask = 0;  // bit n: sensor n uses this slot
  friend bool operator==(const ScheduleSlot&, const ScheduleSlot&) = default;
};
inline constexpr int kScheduleSlotCount = 8;
inline constexpr int kScheduleSlotSize = 6;
using ScheduleSlots = std::array<ScheduleSlot, kScheduleSlotCount>;

inline constexpr std::string_view kTooManySchedulesWarning =
    "Число расписаний зон доступа\r\nпревышает максимальное ( 8 )";

// `AccessZoneSchedules` (48 bytes) as slots and back.
ScheduleSlots DecodeScheduleSlots(std::span<const uint8_t, 48> bytes);
void EncodeScheduleSlots(const ScheduleSlots& slots, std::span<uint8_t, 48> bytes);
// The pair of every sensor from the slots, later slots overriding earlier ones.
SchedulePairs BuildSchedulePairs(const ScheduleSlots& slots);
// Distinct pairs other than (255, 255).
int CountDistinctSchedules(const SchedulePairs& pairs);
// Sensors with the same pair share one slot, in order of their first sensor; the remaining slots
// are free. Nothing when more than 8 distinct schedules are needed.
std::optional<ScheduleSlots> BuildScheduleSlots(const SchedulePairs& pairs);

// ---- The dialog's model ---------------------------------------------------------------------

// What the window is told when a step has filled the model.
class SensorParamsView {
 public:
  virtual ~SensorParamsView() = default;
  virtual void OnSensorStepFilled(Step step) = 0;
};

// The selected sensor item's new text and parameter word after a type change, for the device
// tree and the main window's selection.
struct SensorTreeUpdate {
  TreeItemId item = kTreeRoot;
  std::string text;
  uint32_t itemData = 0;
  uint8_t typeCode = 0;  // the selection's new type code
};

struct SensorOkResult {
  bool written = false;  // the device was present and the writes were queued
  std::optional<SensorTreeUpdate> treeUpdate;
  // kTooManySchedulesWarning when the sensor's schedule was refused (warning icon, no owner,
  // default caption); the other parameters were still written.
  std::string_view warning;
};

// Applies a type change to the tree model.
void ApplySensorTreeUpdate(DeviceTreeModel& tree, const SensorTreeUpdate& update);

class SensorParams {
 public:
  explicit SensorParams(Engine& engine);  // registers steps kSensorConfig..kHumidityRecord
  ~SensorParams();                        // removes them; must happen before the engine goes
  SensorParams(const SensorParams&) = delete;
  SensorParams& operator=(const SensorParams&) = delete;

  // The window that steps kSensorConfig..kHumidityRecord notify; set when it opens, nullptr when it
  // closes.
  void SetView(SensorParamsView* view) { view_ = view; }

  // Opening for the selected sensor item (re-read from the tree). For a sensor of a Z90 the type
  // list shows the item's type and the controls of that type are set up, queueing their reads.
  void Open(const SelectionRecord& selection);
  // The user picked item `index` of the type list (type code index + 1).
  void PickType(int index);
  // "Default": sets the values of the current type; nothing is written before OK.
  void Default();
  // OK: queues the writes of the current type when the device is present.
  SensorOkResult Ok();

  // User edits.
  void SetChecked(
      int control,
      bool checked);  // kForcedArmCheck, kForcedDisarmCheck, kNormallyOpenCheck, kAlarmDelayCheck,
                      // kDependentRadio, kIndependentRadio, kByCommandsRadio
  void SetTime(int picker, TimeOfDay time);    // kForcedArmPicker, kForcedDisarmPicker
  void SetPosition(int upDown, int value);     // clamped to the up-down's range
  void StepPosition(int upDown, int steps);

  // What the window mirrors.
  bool isZ90() const { return z90_; }
  uint8_t address() const { return address_; }
  uint8_t number() const { return number_; }
  uint8_t typeCode() const { return type_; }
  // The selected item of the type list; -1 for none (type code 0, or a code the list lacks).
  int typeIndex() const { return type_ <= kLastSensorType ? static_cast<int>(type_) - 1 : -1; }
  // The entries of the type list: `SensorTypeNames` 1..21 for a Z90, none otherwise.
  std::vector<std::string_view> TypeListItems() const;
  bool IsShown(int control) const { return shown_.contains(control); }
  std::vector<int> ShownControls() const { return {shown_.begin(), shown_.end()}; }
  bool IsChecked(int control) const;
  TimeOfDay Time(int picker) const;
  int Position(int upDown) const;
  UpDownRange Range(int upDown) const;
  ControlMode controlMode() const { return mode_; }
  const SchedulePairs& schedulePairs() const { return pairs_; }

 private:
  static const CheckBox<SensorParams> kCheckBoxes[];
  // Which values of the controller the dialog has: read by a step of this opening or set by
  // "Default". OK writes only these, so that nothing the user never saw is sent.
  struct Known {
    bool config = false;
    std::array<bool, 3> smoke{};
    bool temperature = false;
    bool humidity = false;
  };

  void SetUpControls();
  void Show(std::span<const int> ids);
  void Hide(std::span<const int> ids);
  bool Current(uint8_t address, int sensor) const;
  void Notify(Step step);
  void RegisterSteps();

  void OnSensorConfig(uint8_t address, const Job& job);
  void OnSmokeTime(int which, uint8_t address, const Job& job);
  void OnTemperatureRecord(uint8_t address, const Job& job);
  void OnHumidityRecord(uint8_t address, const Job& job);

  void WriteSchedules(SensorOkResult& result);
  void WriteSensorRecord(int32_t start, std::span<const int> upDowns, uint8_t* out);

  Engine& engine_;
  SensorParamsView* view_ = nullptr;

  // The selection the dialog was opened for.
  bool z90_ = false;
  uint8_t address_ = 0;
  uint8_t number_ = 0;
  TreeItemId item_ = kTreeRoot;

  // Working values.
  uint8_t type_ = 0;
  SchedulePairs pairs_{};
  bool forcedArm_ = false;
  bool forcedDisarm_ = false;
  TimeOfDay armTime_;
  TimeOfDay disarmTime_;
  bool alarmDelay_ = false;
  bool normallyOpen_ = false;
  ControlMode mode_ = ControlMode::kDependent;
  UpDowns<13> upDowns_;
  std::set<int> shown_;
  Known known_;

  // Job buffers, one per sensor so that a write still queued for one sensor is never changed by
  // the dialog of another, and separate for reads and writes so that a read answered after OK
  // (queued when the type was set up, before the write) cannot change what the write sends.
  std::array<uint8_t, 32> configIn_{};
  std::array<uint8_t, 32> configOut_{};
  std::array<std::array<uint8_t, 32>, 3> smokeIn_{};
  std::array<std::array<uint8_t, 32>, 3> smokeOut_{};
  std::array<std::array<uint8_t, 6>, 32> temperatureOut_{};
  std::array<std::array<uint8_t, 4>, 32> humidityOut_{};
};

}  // namespace tvm
