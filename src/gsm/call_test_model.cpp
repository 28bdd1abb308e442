/*
 * Counts the open test windows and passes modem status to the newest one. The session's watch
 * address is set on opening and returns to 0 with the last window; dialling stays disabled from a
 * queued dial until an idle status arrives.
 */
#include "gsm/call_test_model.h"

#include "engine/engine.h"
#include "gsm/device_text.h"

namespace tvm::gsm {

void CallTest::Open(uint8_t address, CallTestListener* listener) {
  ++windows_;
  listener_ = listener;
  address_ = address;
  dialEnabled_ = true;
  statusKnown_ = false;
  engine_.session().modemStatusWatch = address;
}

void CallTest::Close(CallTestListener* listener) {
  if (windows_ > 0) --windows_;
  if (listener_ == listener) listener_ = nullptr;
  if (windows_ == 0) engine_.session().modemStatusWatch = 0;
}

void CallTest::StatusRead(uint8_t from) {
  // A read queued earlier can complete after the last window closed or for another module.
  if (windows_ == 0 || from != address_) return;
  const auto& m = engine_.session().images.modemStatus;
  status_ = ModemStatus{m[0], m[1]};
  statusKnown_ = true;
  dialEnabled_ = status_.Idle();
  if (listener_) listener_->StatusChanged();
}

bool CallTest::Dial(std::string_view number) {
  // Kept in a member because the dial request receives a pointer into it.
  field_ = DialNumberField(DeviceFromUtf8(number).bytes);
  if (!engine_.EnqueueDial(address_, field_.data())) return false;
  dialEnabled_ = false;
  return true;
}

}  // namespace tvm::gsm
