/*
 * Simulates a GSM module whose ParamMemory mirrors the start of ExtMemory and whose calls advance
 * as the modem status is read. ExtMemory holds the true contents: loads and ParamMemory writes are
 * carried into it, and BeforeRead refreshes the mirror. A dial command queues phases with read
 * counts, and AdvanceCall steps through them.
 */
#include "sim/models/gsm_model.h"

#include <algorithm>

namespace tvm::sim {

namespace {
// Half-open ranges: a write of 250..254 overlaps the block 253..254, and n = 0 overlaps nothing.
bool Overlaps(uint32_t first, int n, uint32_t blockFirst, int blockSize) {
  return n > 0 && first < blockFirst + static_cast<uint32_t>(blockSize) &&
         blockFirst < first + static_cast<uint32_t>(n);
}
}  // namespace

GsmModel::GsmModel(uint8_t address) : SimModel(5, address) {
  // Erased memory; an empty SMS centre number, no connection check, no white list filter.
  Fill(Space::kExt, 0, static_cast<int>(memory(Space::kExt).size()), 0xFF);
  Fill(Space::kExt, 0, 14, 0);    // SmsCenterNumber
  Put(Space::kExt, 249, {0, 0});  // StatusCheckInterval, WhiteListEnable
  Put(Space::kExt, kAddressByte, {address, 5});
  Fill(Space::kExt, 5467, 16, 0);   // GsmTaskLabels
  Fill(Space::kExt, 5593, 140, 0);  // WhiteList: free entries
  // Runs last, so that the mirror takes in the values set above.
  CopyExtToParam(0, kParamSize);
}

uint32_t GsmModel::SpaceSize(Space space) const {
  return space == Space::kParam ? kParamSize : SimModel::SpaceSize(space);
}

void GsmModel::CopyExtToParam(uint32_t first, int n) {
  for (int i = 0; i < n; ++i) {
    // The reduced address serves both sides, so a range beyond the mirror only refreshes bytes
    // with their own ExtMemory values.
    const uint32_t a = (first + i) % memory(Space::kParam).size();
    memory(Space::kParam)[a] = memory(Space::kExt)[a % memory(Space::kExt).size()];
  }
}

void GsmModel::CopyParamToExt(uint32_t first, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t a = (first + i) % memory(Space::kParam).size();
    memory(Space::kExt)[a % memory(Space::kExt).size()] = memory(Space::kParam)[a];
  }
}

void GsmModel::Load(Space space, uint32_t first, std::span<const uint8_t> bytes) {
  const int n = static_cast<int>(bytes.size());
  SimModel::Load(space == Space::kParam ? Space::kExt : space, first, bytes);
  if (space == Space::kParam || space == Space::kExt) CopyExtToParam(first, n);
}

void GsmModel::OnWrite(Space space, uint32_t first, int n) {
  // ParamMemory is a window on the start of the one linear memory, which ExtMemory holds.
  if (space == Space::kParam) {
    CopyParamToExt(first, n);
  } else if (space == Space::kExt && Overlaps(first, n, kAddressByte, 2)) {
    CopyExtToParam(kAddressByte, 2);
    first = kAddressByte;
    n = 2;
  } else {
    // Other ExtMemory writes need no copy here, as BeforeRead brings the mirror up to date.
    return;
  }
  SimModel::OnWrite(Space::kParam, first, n);
  // Copied back because the base may have corrected the address or type just written.
  CopyParamToExt(kAddressByte, 2);
}

uint8_t GsmModel::ModemState() const { return memory(Space::kState)[kModemStatusAt + 1] & 0x0F; }

uint8_t GsmModel::DialResult() const { return memory(Space::kState)[kModemStatusAt] & 0x07; }

void GsmModel::SetModem(uint8_t state, uint8_t result) {
  auto& m = memory(Space::kState);
  // The masks keep the upper bits of both status bytes.
  m[kModemStatusAt] = static_cast<uint8_t>((m[kModemStatusAt] & ~0x07) | (result & 0x07));
  m[kModemStatusAt + 1] = static_cast<uint8_t>((m[kModemStatusAt + 1] & ~0x0F) | (state & 0x0F));
}

bool GsmModel::OnCommand(Cmd kind, uint8_t /*arg*/, const uint8_t* data, int n) {
  if (kind != Cmd::kDial) return true;
  std::string number;
  for (int i = 0; i < std::min(n, kNumberField) && data[i] != 0; ++i)
    number += static_cast<char>(data[i]);
  if (number.empty()) {
    // Nothing to dial: the modem stays idle and reports an error.
    inCall_ = false;
    phases_.clear();
    SetModem(kModemIdle, kResultError);
    return true;
  }
  dialled_.push_back(number);
  inCall_ = true;
  // The last digit chooses how the call ends: 0 busy, 9 no answer, any other a voice call.
  switch (number.back()) {
    case '0':
      phases_ = {{kModemDialling, 2}};
      finalResult_ = kResultBusy;
      break;
    case '9':
      phases_ = {{kModemDialling, 3}};
      finalResult_ = kResultNoAnswer;
      break;
    default:
      phases_ = {{kModemDialling, 2}, {kModemVoiceCall, 2}, {kModemClosing, 1}};
      finalResult_ = kResultSuccess;
      break;
  }
  // The previous call's result stays in place until this call ends.
  SetModem(kModemDialling, DialResult());
  return true;
}

void GsmModel::AdvanceCall() {
  if (!inCall_) return;
  // The read after the last phase ends the call: a busy number shows dialling for two reads, then
  // idle with the result.
  if (phases_.empty()) {
    inCall_ = false;
    SetModem(kModemIdle, finalResult_);
    return;
  }
  Phase& p = phases_.front();
  SetModem(p.modemState, DialResult());
  if (--p.reads <= 0) phases_.erase(phases_.begin());
}

void GsmModel::BeforeRead(Space space, uint32_t first, int n) {
  if (space == Space::kParam) CopyExtToParam(first, n);
  // A status read steps the call before its bytes are returned; reads that miss bytes 0..1 leave
  // it alone.
  if (space == Space::kState && Overlaps(first, n, kModemStatusAt, 2)) AdvanceCall();
}

}  // namespace tvm::sim
