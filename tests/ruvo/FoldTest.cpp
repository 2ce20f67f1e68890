// The difference and the gain applier's make-up each do in one filter what
// two did before: an inverter and a sum, a volume after the gain. They must
// give those pairs' bits, through uneven blocks and glides.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo/ApplyGainFilter.h"
#include "ruvo/DifferenceFilter.h"
#include "ruvo/InPointerFilter.h"
#include "ruvo/OutPointerFilter.h"
#include "ruvo/SumFilter.h"
#include "ruvo/VolumeFilter.h"
#include "tests/ruvo/Signals.h"

using RuvoTest::noise;
using RuvoTest::Signal;

namespace
{
  constexpr std::int64_t length = 3000;
  const std::vector<std::int64_t> blocks = {1, 100, 64, 135, 700, 2000};

  /// Sources for the inputs and a sink for the outputs of some filters,
  /// wired by the caller; changes apply before the block they are given for.
  struct Chain
  {
    explicit Chain(const std::vector<Signal>& inputs, int outputs)
      : inputs(inputs),
        collected(static_cast<std::size_t>(outputs * length)),
        sink(collected.data(), outputs, length, false)
    {
      for(const Signal& x : this->inputs)
      {
        sources.push_back(std::make_unique<Ruvo::InPointerFilter<double>>(x.data(), 1, length, false));
        rate(*sources.back());
      }
      rate(sink);
    }

    static void rate(Ruvo::BaseFilter& f)
    {
      f.set_input_sampling_rate(44100);
      f.set_output_sampling_rate(44100);
    }

    Signal run(const std::function<void(std::size_t block)>& before)
    {
      for(std::size_t b = 0; b < blocks.size(); ++b)
      {
        before(b);
        sink.process(blocks[b]);
      }
      return collected;
    }

    std::vector<Signal> inputs;
    std::vector<std::unique_ptr<Ruvo::InPointerFilter<double>>> sources;
    Signal collected;
    Ruvo::OutPointerFilter<double> sink;
  };

  bool same_bits(const Signal& a, const Signal& b)
  {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  }

  /// Noise with the values that round, overflow or keep a sign on their own
  /// paths: zeros of both signs, subnormals, infinities and the largest numbers.
  Signal with_specials(std::uint32_t seed, bool reversed)
  {
    Signal x = noise(length, seed);
    const double specials[] = {0.0,
                               -0.0,
                               4e-320,
                               -4e-320,
                               std::numeric_limits<double>::infinity(),
                               -1e308,
                               1e308,
                               0.1,
                               -std::numeric_limits<double>::infinity()};
    const std::size_t n = std::size(specials);
    for(std::size_t i = 0; i < 9 * n; ++i)
    {
      x[11 * i] = specials[reversed ? n - 1 - i % n : i % n];
    }
    return x;
  }
}

TEST(FoldedFilters, TheDifferenceGivesTheInvertedSumBitForBit)
{
  const std::vector<Signal> inputs = {with_specials(3, false), with_specials(4, true)};
  Chain folded(inputs, 1);
  Ruvo::DifferenceFilter<double> difference;
  Chain::rate(difference);
  difference.set_input_port(0, folded.sources[0].get(), 0);
  difference.set_input_port(1, folded.sources[1].get(), 0);
  folded.sink.set_input_port(0, &difference, 0);

  // The pair as the effect had it: sum port 0 the inverted input 1.
  Chain pair(inputs, 1);
  Ruvo::VolumeFilter<double> inverter(1);
  Ruvo::SumFilter<double> sum;
  Chain::rate(inverter);
  Chain::rate(sum);
  inverter.set_volume(-1);
  inverter.set_input_port(0, pair.sources[1].get(), 0);
  sum.set_input_port(0, &inverter, 0);
  sum.set_input_port(1, pair.sources[0].get(), 0);
  pair.sink.set_input_port(0, &sum, 0);

  const auto nothing = [](std::size_t) {};
  EXPECT_TRUE(same_bits(folded.run(nothing), pair.run(nothing)));
}

TEST(FoldedFilters, TheMakeUpGivesAVolumeAfterTheGainBitForBit)
{
  // Two channels; the make-up jumps, glides up and back within the blocks.
  const std::vector<Signal> inputs = {noise(length, 5), noise(length, 6), noise(length, 7), noise(length, 8)};
  const auto move = [](auto& filter, std::size_t block)
  {
    const double db[] = {-6, -6, 12, 12, 0, 3};
    if(block == 1)
    {
      filter.set_glide(0.99);
    }
    filter.set_volume_db(db[block]);
  };
  Chain folded(inputs, 2);
  Ruvo::ApplyGainFilter<double> makeup_applier(2);
  Chain::rate(makeup_applier);
  for(int i = 0; i < 4; ++i)
  {
    makeup_applier.set_input_port(i, folded.sources[static_cast<std::size_t>(i)].get(), 0);
  }
  for(int c = 0; c < 2; ++c)
  {
    folded.sink.set_input_port(c, &makeup_applier, c);
  }

  Chain pair(inputs, 2);
  Ruvo::ApplyGainFilter<double> applier(2);
  Ruvo::VolumeFilter<double> makeup(2);
  Chain::rate(applier);
  Chain::rate(makeup);
  for(int i = 0; i < 4; ++i)
  {
    applier.set_input_port(i, pair.sources[static_cast<std::size_t>(i)].get(), 0);
  }
  for(int c = 0; c < 2; ++c)
  {
    makeup.set_input_port(c, &applier, c);
    pair.sink.set_input_port(c, &makeup, c);
  }

  const Signal got = folded.run([&](std::size_t b) { move(makeup_applier, b); });
  const Signal want = pair.run([&](std::size_t b) { move(makeup, b); });
  EXPECT_TRUE(same_bits(got, want));
  // The last block starts gliding to 3 dB: the comparison saw a glide.
  const std::size_t last_block = 1000;
  EXPECT_NE(got[last_block], makeup_applier.get_volume() * (inputs[0][last_block] * inputs[1][last_block]));
}
