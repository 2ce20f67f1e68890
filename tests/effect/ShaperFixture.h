#pragma once
// Helpers shared by the effect tests: an instance driven as a host drives it.

#include "effect/RuvoTransientShaper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

inline std::unique_ptr<RuvoTransientShaper> MakeShaper() {
  return std::unique_ptr<RuvoTransientShaper>(static_cast<RuvoTransientShaper*>(MakePlug(PlugInstanceInfo{})));
}

// Set up and with every parameter applied and the gain table settled, as a
// host leaves the effect before its first block.
inline std::unique_ptr<RuvoTransientShaper> MakeOpenedShaper(double rate = 44100.0, int max_block = 4096) {
  auto shaper = MakeShaper();
  shaper->Setup(rate, max_block);
  shaper->ApplyAllParameters();
  shaper->WaitForBackgroundWork();
  return shaper;
}

// Processes `input` through the 64-bit path in blocks whose sizes cycle
// through `blocks`.
inline std::vector<double> Render64(RuvoTransientShaper& shaper, const std::vector<double>& input,
                                    const std::vector<int>& blocks) {
  std::vector<double> out(input.size(), -12345.0);
  size_t done = 0;
  for (size_t k = 0; done < input.size(); ++k) {
    const int n = static_cast<int>(std::min<size_t>(blocks[k % blocks.size()], input.size() - done));
    double* ins[] = {const_cast<double*>(input.data() + done)};
    double* outs[] = {out.data() + done};
    shaper.Process(ins, outs, n);
    done += n;
  }
  return out;
}

inline std::vector<float> Render32(RuvoTransientShaper& shaper, const std::vector<float>& input, int block) {
  std::vector<float> out(input.size(), -12345.0f);
  for (size_t done = 0; done < input.size();) {
    const int n = static_cast<int>(std::min<size_t>(block, input.size() - done));
    float* ins[] = {const_cast<float*>(input.data() + done)};
    float* outs[] = {out.data() + done};
    shaper.Process(ins, outs, n);
    done += n;
  }
  return out;
}

// A fixed test signal: silence, a decaying tone burst, a loud noise burst,
// quiet noise and a step, from a fixed-seed generator.
inline std::vector<double> DrumLikeSignal(size_t length = 8820) {
  std::vector<double> x(length, 0.0);
  uint32_t seed = 12345u;
  auto noise = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
  };
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i);
    if (i >= 100 && i < 2300) x[i] = 0.5 * std::sin(t * 0.142) * std::exp(-(t - 100) / 600.0);
    if (i >= 2600 && i < 4200) x[i] = 0.8 * noise() * std::exp(-(t - 2600) / 300.0);
    if (i >= 4200 && i < 6500) x[i] = 0.01 * noise();
    if (i >= 6500 && i < 7500) x[i] = 0.3;
    if (i >= 7500) x[i] = 0.05 * std::sin(t * 0.05);
  }
  return x;
}
