#pragma once
// Host-like entry points on IPlugBase, each under state_lock.

#include <cstdint>
#include <vector>

#include "kit/IPlugBase.h"

struct PlugInstanceInfo;

class IPlugOffline : public IPlugBase {
 public:
  IPlugOffline(const PlugInstanceInfo& info, const PlugIdentity& identity);

  // SetSampleRate, SetMaxBlockSize, Reset.
  void Setup(double sample_rate, int max_block_size);
  // One pointer per input and output channel (NInChannels, NOutChannels);
  // every channel is connected. Bypassed instances pass the input through.
  // A block the effect fails is silence and throws std::runtime_error.
  // Sample is float or double.
  template <class Sample>
  void Process(Sample** inputs, Sample** outputs, int frames);

  // Plain value (clamped; NaN ignored) followed by ParameterChanged.
  bool SetParameterValue(int index, double plain);
  bool SetParameterNormalized(int index, double normalized);

  // The parameter-state layout.
  std::vector<uint8_t> SaveStateBytes();
  // Answers false when the bytes did not cover every parameter.
  bool LoadStateBytes(const uint8_t* data, int size);
};
