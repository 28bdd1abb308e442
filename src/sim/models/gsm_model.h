// The GSM module (type 5): one linear memory, of which addresses 0..255 are reached through
// ParamMemory (one-byte addresses) and every address through ExtMemory; the modem status in
// StateMemory 0..1, and the dial command 232 whose call the modem status follows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/models/sim_model.h"

namespace tvm::sim {

class GsmModel : public SimModel {
 public:
  static constexpr int kNumberField = 14;
  static constexpr uint32_t kParamSize = 256;
  static constexpr uint32_t kModemStatusAt = 0;  // StateMemory, 2 bytes
  // Modem states (ModemStatus byte 1, bits 0..3) and dial results (byte 0, bits 0..2).
  static constexpr uint8_t kModemIdle = 0;
  static constexpr uint8_t kModemVoiceCall = 2;
  static constexpr uint8_t kModemClosing = 3;
  static constexpr uint8_t kModemDialling = 4;
  static constexpr uint8_t kResultSuccess = 1;
  static constexpr uint8_t kResultBusy = 2;
  static constexpr uint8_t kResultNoAnswer = 5;
  static constexpr uint8_t kResultError = 6;

  explicit GsmModel(uint8_t address);

  void Load(Space space, uint32_t first, std::span<const uint8_t> bytes) override;
  uint32_t SpaceSize(Space space) const override;

  uint8_t ModemState() const;
  uint8_t DialResult() const;
  // The numbers dialled so far, oldest first.
  const std::vector<std::string>& dialled() const { return dialled_; }

 protected:
  void OnWrite(Space space, uint32_t first, int n) override;
  bool OnCommand(Cmd kind, uint8_t arg, const uint8_t* data, int n) override;
  void BeforeRead(Space space, uint32_t first, int n) override;

 private:
  void SetModem(uint8_t state, uint8_t result);
  // A call runs through its phases one modem status read at a time.
  void AdvanceCall();

  void CopyExtToParam(uint32_t first, int n);
  void CopyParamToExt(uint32_t first, int n);

  struct Phase {
    uint8_t modemState;
    int reads;  // modem status reads that show this phase
  };
  std::vector<std::string> dialled_;
  // The call under way: dialling, talking, closing; then the modem is idle again.
  bool inCall_ = false;
  std::vector<Phase> phases_;
  uint8_t finalResult_ = kResultSuccess;  // what the call ends with
};

}  // namespace tvm::sim
