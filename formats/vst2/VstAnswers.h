#pragma once
// Fixed answers and text sizes of the VST2 adapter, shared by its files.

#include <climits>
#include <cstddef>
#include <cstdint>

#include "kit/IPlugStructs.h"
#include "platform/vst2/Vst2Interface.h"

inline constexpr int32_t kVstVersion = 2400;
inline constexpr intptr_t kIdentifyAnswer = 0x4E764566;  // 'NvEf'
inline constexpr intptr_t kHostExtensionCanDo = 0xBEEF0000;
// Host texts are read no further than this.
inline constexpr size_t kHostTextScan = 256;

// Texts the module writes into host buffers, terminator included. Parameter
// texts use the 32 bytes hosts give in practice rather than the nominal 8.
inline constexpr size_t kParamTextOut = kParamTextCapacity;
inline constexpr size_t kProgramNameOut = vst2::kVstMaxProgNameLen;
inline constexpr size_t kEffectNameOut = vst2::kVstMaxEffectNameLen;
inline constexpr size_t kVendorTextOut = vst2::kVstMaxVendorStrLen;

// A host's intptr argument as a parameter, program or channel index; values
// outside int range become -1, which every lookup refuses.
inline int AsIndex(intptr_t value) { return (value >= 0 && value <= INT_MAX) ? static_cast<int>(value) : -1; }
