#ifndef RUVO_TESTS_SIGNALS_H
#define RUVO_TESTS_SIGNALS_H

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace RuvoTest
{
  using Signal = std::vector<double>;

  /// Deterministic test signal in [-1, 1) with a few exact repeats.
  inline Signal noise(std::int64_t length, std::uint32_t seed)
  {
    Signal signal(static_cast<std::size_t>(length));
    std::uint32_t state = seed;
    for(auto& sample : signal)
    {
      state = state * 1664525u + 1013904223u;
      // The top 24 bits, divided by 2^23, give 0 up to just under 2 before the shift by -1.
      sample = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
    for(std::size_t i = 7; i < signal.size(); i += 13)
    {
      signal[i] = signal[i - 1];
    }
    return signal;
  }

  /// 600 samples each of what the envelopes must follow unchanged: the
  /// choice between the factors flips on nearly every sample of noise and
  /// of the square, never on silence.
  inline std::vector<std::pair<const char*, Signal>> kinds_of_input()
  {
    Signal drums(600), denormals(600), square(600);
    const Signal hiss = noise(600, 5);
    for(std::size_t i = 0; i < 600; ++i)
    {
      drums[i] = hiss[i] * (0.8 * std::exp(-static_cast<double>(i % 150) / 20.0) + 0.01);
      denormals[i] = hiss[i] * 4e-308 * std::exp(-static_cast<double>(i) / 60.0);
      square[i] = (i / 3) % 2 == 0 ? 1.0 : -1.0;
    }
    return {{"noise", hiss},
            {"drums", drums},
            {"silence", Signal(600, 0.0)},
            {"denormals", denormals},
            {"full-scale square", square}};
  }
}

#endif
