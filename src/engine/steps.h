// The completion steps of jobs: the number a job carries is run once, after its last frame was
// answered. Every step has one owner that registers its handler with `Engine::RegisterStep`;
// numbers without a handler do nothing. The numbers are fixed: they are what the subsystems
// queue and what the memory image flows rely on.
#pragma once

#include <cstdint>

namespace tvm {

enum class Step : uint8_t {
  kNone = 0,                      // nothing
  kWriteDone = 1,                 // engine: last write of a sequence; closes the write indicator
  kTypeKnown = 2,                 // first readings: the device type arrived; add the device
  kSensorTypes = 3,               // first readings: Z90 sensor types completed, then as kReadParams
  kReadParams = 4,                // first readings: read the Z90's ParamMemory 0..67
  kZ90LiveState = 5,              // first readings: read the Z90's LiveState
  kZ90Sensors = 6,                // first readings: build the Z90's sensor items, reading done
  kConnectionParams = 7,          // first readings: the Z90's connection parameters
  kProgramClose = 8,              // engine: the restore write of a program close was acknowledged
  kRefreshSensors = 9,            // engine: refresh the sensor icons of the answering device
  kGsmImageRead = 10,             // gsm: the task dialog's GsmImage read
  kGsmLabelsRead = 11,            // gsm: the task dialog's labels read
  kGsmFirstTextRead = 12,         // gsm: a first SMS text of the task list read
  kWhiteListRead = 13,            // gsm: the white list read
  kGsmPairTextRead = 14,          // gsm: a pair text of the task editor read
  kGsmInterval = 15,              // first readings: the first GSM module's SMS interval byte
  kGsmTextSlotRead = 16,          // gsm: a text slot of the text and phone dialog read
  kZ7100Tree = 17,                // first readings: build the Z7100 subtree, reading done
  kZ7100Status = 18,              // first readings: Z7100 state bits from its ZoneStatus
  kZ7100Groups = 19,              // first readings: refresh the Z7100's group icons
  kZ7100Sensors = 20,             // first readings: refresh the Z7100's sensor icons
  kZ7200Tree = 21,                // first readings: build the Z7200 subtree, reading done
  kZ7200Status = 22,              // first readings: Z7200 state bits from its ZoneStatus
  kZ7200Groups = 23,              // first readings: refresh the Z7200's group icons
  kZ7200Sensors = 24,             // first readings: refresh the Z7200's sensor icons
  kSensorConfig = 25,             // sensor parameters: the sensor's configuration record read
  kVoltageResetTime = 26,         // sensor parameters: smoke sensor voltage reset time read
  kTestIndicationTime = 27,       // sensor parameters: smoke sensor test indication time read
  kRetriggerWaitTime = 28,        // sensor parameters: smoke sensor retrigger wait time read
  kTemperatureRecord = 29,        // sensor parameters: temperature record read
  kHumidityRecord = 30,           // sensor parameters: humidity record read
  kReactionIndexRead = 31,        // automation: the ReactionIndex read
  kReactionProgramRead = 32,      // automation: the ReactionProgram read; decode the reactions
  kEventPointersRead = 33,        // event log: the event ring pointers read
  kEventRecordRead = 34,          // event log: an event record read
  kEventKeyCodeRead = 35,         // event log: the key code of an event read
  kEventReadPointerWritten = 36,  // event log: the new read pointer written
  kKeyTableEndRead = 37,          // keys: the KeyTableEnd read
  kKeyTableRead = 38,             // keys: the key table read
  kKeyRunWritten = 39,            // keys: the last run of a save written
  kKeyTableEndWritten = 40,       // keys: the new KeyTableEnd written; compare and write runs
  kKeyRecordWritten = 41,         // keys: a record beyond the old table written
  kConsoleSettingsRead = 43,      // console: the ConsoleSettings read
  kGroupNamesEndRead = 44,        // console: the GroupNamesEnd read
  kGroupNamesRead = 45,           // console: the group names read
  kReaddress = 46,                // engine: a device accepted a new bus address
  kBindingTasksRead = 47,         // gsm: the task image of the binding dialog read
  kBindingTextRead = 48,          // gsm: a first SMS text of the binding dialog read
  kModemStatusRead = 49,          // gsm: the modem status of the call test read
  kPortClose = 50,                // engine: the restore write of the COM button was acknowledged
  kZ90ImageSaved = 51,            // memory images: the last read of a Z90 save; write the file
  kGsmImageSaved = 52,            // memory images: the last read of a GSM save; write the file
};

inline constexpr int kStepCount = 256;

constexpr uint8_t StepNumber(Step step) { return static_cast<uint8_t>(step); }

}  // namespace tvm
