/*
 * Pins the ids the tests pass to the controller and the table that ParameterTest walks row by row,
 * comparing each entry with the ParameterInfo the module reports.
 */
#pragma once
// The parameters a host sees, in registration order: what every VST3 test
// host (Linux and Windows) expects of the module.

#include <cmath>

#include "platform/vst3/Processor.h"

namespace testhost {

inline constexpr vst3::ParamID kPreset = 0x70727374;
inline constexpr vst3::ParamID kBypass = 0x62706173;
inline constexpr vst3::ParamID kThreshold = 5;
inline constexpr vst3::ParamID kDryWet = 11;

struct HostParameter {
  // Position passed to getParameterInfo, not the id: from row 2 on the id is index - 2, so
  // Threshold sits at index 7 with id 5.
  int index;
  vst3::ParamID id;
  const char* title;
  const char* units;
  vst3::int32 steps;
  double default_normalized;
  vst3::int32 flags;
};

// Defaults are written as formulas: Power's 10 ms on a squared scale of 0 to 100 gives sqrt(10 /
// 100).
inline const HostParameter kHostParameters[] = {
    {0, kPreset, "Preset", "", 2, 0.0, 0x8000},
    {1, kBypass, "Bypass", "", 1, 0.0, 0x10009},
    {2, 0, "Power", "ms", 0, std::sqrt(0.1), 1},
    {3, 1, "Attack", "ms", 0, std::sqrt(9.0 / 99.0), 1},
    {4, 2, "Attack Ratio", "%", 0, (10 - 0.1) / 99.9, 1},
    {5, 3, "Release", "ms", 0, std::sqrt(9.0 / 99.0), 1},
    {6, 4, "Release Ratio", "%", 0, 1.0, 1},
    {7, 5, "Threshold", "dB", 0, 0.75, 1},
    {8, 6, "Slope", "-", 0, std::sqrt(1.9 / 9.9), 1},
    {9, 7, "Softness", "-", 0, std::sqrt(0.5), 1},
    {10, 8, "Color", "-", 0, 0.5, 1},
    {11, 9, "Quality", "-", 0, 0.09 / 0.19, 1},
    {12, 10, "Makeup Gain", "dB", 0, 0.0, 1},
    {13, 11, "Dry/Wet", "-", 0, 1.0, 1},
};

}  // namespace testhost
