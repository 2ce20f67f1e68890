/*
 * Provides the sample type and a repeatable pseudo-random signal for the filter tests.
 */
#ifndef RUVO_TESTS_SIGNALS_H
#define RUVO_TESTS_SIGNALS_H

#include <cstdint>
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
}

#endif
