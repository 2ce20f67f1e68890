#pragma once
// What the effect benchmarks play: an opened instance and drum-like music.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "effect/RuvoTransientShaper.h"

inline constexpr double kRate = 44100.0;

// Set up with every parameter applied and the gain table settled.
inline std::unique_ptr<RuvoTransientShaper> OpenedShaper(RuvoPlugAdapter* plug, int max_block) {
  std::unique_ptr<RuvoTransientShaper> s(static_cast<RuvoTransientShaper*>(plug));
  s->Setup(kRate, max_block);
  s->ApplyAllParameters();
  s->WaitForBackgroundWork();
  return s;
}

// Drum-like material: decaying noise hits every 250 ms over a quiet bed;
// another seed gives another channel of it.
inline std::vector<double> Music(size_t frames, uint32_t seed = 7u) {
  std::vector<double> x(frames);
  for (size_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    const double t = static_cast<double>(i % 11025) / kRate;
    x[i] = noise * (0.6 * std::exp(-t / 0.04) + 0.02);
  }
  return x;
}
