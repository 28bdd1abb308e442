// The call test of the GSM module without its window (the dialog "Тест GSM"): the modem status
// of the module, read while a test window is open (Step::kModemStatusRead), and "Пуск", which
// has the module dial a number.
#pragma once

#include <cstdint>
#include <string_view>

#include "gsm/gsm_state.h"
#include "gsm/modem_status.h"

namespace tvm::gsm {

// The controls of the call test dialog (its status check boxes are in kStatusFlags).
namespace call_test_ui {
inline constexpr int kCancel = 2;
inline constexpr int kNumberEdit = 4002;
inline constexpr int kResultText = 4102;
inline constexpr int kModemText = 4103;
inline constexpr int kDial = 4148;
}  // namespace call_test_ui

class CallTestListener {
 public:
  virtual ~CallTestListener() = default;
  virtual void StatusChanged() = 0;
};

class CallTest {
 public:
  CallTest(Engine& engine, GsmState& state) : engine_(engine), s_(state) {}

  // A test window opens for the module at `address`; the newest window gets the updates, and
  // the polling reads the modem status of that module while any window is open.
  void Open(uint8_t address, CallTestListener* listener);
  void Close(CallTestListener* listener);
  void StatusRead(uint8_t from);  // Step::kModemStatusRead

  // "Пуск": the number as typed (UTF-8; digits and '+' only reach here).
  bool Dial(std::string_view number);
  bool dialEnabled() const { return dialEnabled_; }
  const ModemStatus& status() const { return status_; }
  bool statusKnown() const { return statusKnown_; }
  int windows() const { return windows_; }
  uint8_t address() const { return address_; }
  const NumberField& numberField() const { return field_; }

 private:
  Engine& engine_;
  GsmState& s_;
  CallTestListener* listener_ = nullptr;
  int windows_ = 0;
  uint8_t address_ = 0;
  NumberField field_{};
  ModemStatus status_;
  bool statusKnown_ = false;
  bool dialEnabled_ = true;
};

}  // namespace tvm::gsm
