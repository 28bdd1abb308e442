// The program's local copies of device memory, owned by the session for as long as the
// connection lives, so that every job's buffer outlives the job.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace tvm {

inline constexpr int kParamImageSize = 1024;
inline constexpr int kGsmImageSize = 256;
inline constexpr int kImageBufferSize = 262144;

struct MemoryImages {
  std::array<uint8_t, kParamImageSize> paramImage{};  // ParamImage: one Z90's ParamMemory 0..1023
  std::array<uint8_t, kGsmImageSize> gsmImage{};      // GsmImage: the GSM module's ParamMemory
  // ImageBuffer: whole-memory transfers and HEX files; allocated once.
  std::unique_ptr<std::array<uint8_t, kImageBufferSize>> imageBuffer =
      std::make_unique<std::array<uint8_t, kImageBufferSize>>();

  std::array<uint8_t, 32> liveState{};         // Z90 StateMemory 128..159
  std::array<uint8_t, 64> liveState2{};        // Z90 StateMemory 256..319
  std::array<uint8_t, 7> clock{};              // RegMemory 0..6 as last written by SetDeviceClock
  std::array<uint8_t, 6> eventPointers{};      // RegMemory 11..16: event read and write pointers
  std::array<uint8_t, 2> zoneStatus{};         // Z7100 StateMemory 125, Z7200 121..122
  std::array<uint8_t, 32> groupStates{};       // Z7100 StateMemory 384..415, Z7200 320..351
  std::array<uint8_t, 64> sensorStates{};      // Z7100 and Z7200 StateMemory 256..319
  std::array<uint8_t, 32> zoneGroupTypes{};    // Z7100 ParamMemory 144..175, Z7200 176..207
  std::array<uint8_t, 64> zoneSensorGroups{};  // Z7100 ParamMemory 80..143, Z7200 112..175
  std::array<uint8_t, 64> zoneSensorTypes{};   // Z7100 ParamMemory 16..79, Z7200 48..111
  std::array<uint8_t, 2> modemStatus{};        // GSM StateMemory 0..1
  uint8_t gsmStatusCheckInterval = 0;          // GSM ParamMemory 249, the first module's
};

}  // namespace tvm
