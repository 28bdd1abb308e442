// The memory of the GSM module (device type 5): one linear byte space, whose addresses 0..255
// are also reached through ParamMemory (kinds 4 and 5, one-byte address on the wire) and every
// address through ExtMemory (kinds 6 and 7). ModemStatus is separate, in StateMemory 0..1.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "link/bus_vocabulary.h"

namespace tvm::gsm {

// One named block: where it is, how big it is, through which space the program reaches it.
struct MemoryBlock {
  std::string_view name;
  int32_t start = 0;
  int32_t size = 0;
  MemorySpace space = MemorySpace::kNone;
  constexpr int32_t end() const { return start + size; }
};

inline constexpr int kNumberFieldSize = 14;  // a phone number field: 13 characters and a NUL
inline constexpr int kNumberMaxLength = 13;
inline constexpr int kPhoneCount = 15;
inline constexpr int kTextCount = 16;
inline constexpr int kTextRecordSize = 164;
inline constexpr int kTaskCount = 16;
inline constexpr int kTaskSize = 18;
inline constexpr int kPairCount = 8;
inline constexpr int kWhiteListCount = 10;

inline constexpr MemoryBlock kSmsCenterNumber{"SmsCenterNumber", 0, 14, MemorySpace::kParam};
inline constexpr MemoryBlock kPhoneBook{"PhoneBook", 14, kPhoneCount * kNumberFieldSize,
                                        MemorySpace::kParam};
inline constexpr MemoryBlock kStatusCheckInterval{"StatusCheckInterval", 249, 1,
                                                  MemorySpace::kParam};
inline constexpr MemoryBlock kWhiteListEnable{"WhiteListEnable", 250, 1, MemorySpace::kParam};
inline constexpr MemoryBlock kAddressByte{"AddressByte", 253, 1, MemorySpace::kParam};
inline constexpr MemoryBlock kTypeByte{"TypeByte", 254, 1, MemorySpace::kParam};
inline constexpr MemoryBlock kSmsTexts{"SmsTexts", 256, kTextCount * kTextRecordSize,
                                       MemorySpace::kExt};
inline constexpr MemoryBlock kGsmTasks{"GsmTasks", 3670, kTaskCount * kTaskSize,
                                       MemorySpace::kExt};
inline constexpr MemoryBlock kGsmTaskLabels{"GsmTaskLabels", 5467, kTaskCount, MemorySpace::kExt};
inline constexpr MemoryBlock kWhiteList{"WhiteList", 5593, kWhiteListCount * kNumberFieldSize,
                                        MemorySpace::kExt};
inline constexpr MemoryBlock kModemStatus{"ModemStatus", 0, 2, MemorySpace::kState};

// Every block the program reads or writes, in address order (ModemStatus last).
inline constexpr std::array<MemoryBlock, 11> kMemoryLayout = {
    kSmsCenterNumber, kPhoneBook,  kStatusCheckInterval, kWhiteListEnable,
    kAddressByte,     kTypeByte,   kSmsTexts,            kGsmTasks,
    kGsmTaskLabels,   kWhiteList,  kModemStatus};

// The ParamMemory window: addresses 0..255, the local copy `GsmImage`.
inline constexpr int32_t kParamWindowSize = 256;

constexpr int32_t PhoneAt(int i) { return kPhoneBook.start + kNumberFieldSize * i; }
constexpr int32_t TextAt(int i) { return kSmsTexts.start + kTextRecordSize * i; }
constexpr int32_t TaskAt(int i) { return kGsmTasks.start + kTaskSize * i; }
constexpr int32_t LabelAt(int i) { return kGsmTaskLabels.start + i; }
constexpr int32_t WhiteListAt(int i) { return kWhiteList.start + kNumberFieldSize * i; }

}  // namespace tvm::gsm
