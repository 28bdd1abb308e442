// The completion steps of jobs: the step a job carries is run once, after its last frame was
// answered. Every step has one owner that registers its handler with `Engine::RegisterStep`;
// steps without a handler do nothing.
//
// The engine declares here only its own steps. Every other subsystem declares its steps in its
// own header, as an enum of its own marked with `kIsStepEnum`, in a block of 16 numbers of its
// own (first readings 16.., event log 32.., sensor parameters 48.., automation 64.., keys 80..,
// gsm 96.., console 112.., memory images 128..); 144..255 are free, and tests use 192..255. The
// numbers are internal: they never go on the wire.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tvm {

// Set to true by a subsystem for the enum of its steps.
template <typename E>
inline constexpr bool kIsStepEnum = false;

template <typename E>
concept StepEnum = std::is_enum_v<E> && kIsStepEnum<E>;

class Step {
 public:
  constexpr Step() = default;
  // A subsystem's step.
  template <StepEnum E>
  constexpr Step(E step) : number_(static_cast<uint8_t>(step)) {}  // NOLINT: implicit by design
  // A step by its bare number (tests, and the engine's own below).
  static constexpr Step Number(uint8_t number) {
    Step step;
    step.number_ = number;
    return step;
  }
  constexpr uint8_t number() const { return number_; }
  friend constexpr bool operator==(const Step&, const Step&) = default;

  static const Step kNone;            // nothing
  static const Step kWriteDone;       // last write of a sequence; closes the write indicator
  static const Step kProgramClose;    // the restore write of a program close was acknowledged
  static const Step kRefreshSensors;  // refresh the sensor icons of the answering device
  static const Step kReaddress;       // a device accepted a new bus address
  static const Step kPortClose;       // the restore write of the COM button was acknowledged
  // The modem status read that the polls of a watched GSM module queue; its handler belongs
  // to whoever watches the modem.
  static const Step kModemStatusRead;

 private:
  uint8_t number_ = 0;
};

inline constexpr Step Step::kNone = Step::Number(0);
inline constexpr Step Step::kWriteDone = Step::Number(1);
inline constexpr Step Step::kProgramClose = Step::Number(2);
inline constexpr Step Step::kRefreshSensors = Step::Number(3);
inline constexpr Step Step::kReaddress = Step::Number(4);
inline constexpr Step Step::kPortClose = Step::Number(5);
inline constexpr Step Step::kModemStatusRead = Step::Number(6);

inline constexpr int kStepCount = 256;

constexpr uint8_t StepNumber(Step step) { return step.number(); }

}  // namespace tvm
