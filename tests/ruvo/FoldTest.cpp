// The difference and the gain applier each do in one filter what several
// did before: an inverter and a sum; the gain, a volume and a dry/wet
// filter. They must give those chains' bits, through uneven blocks and
// glides.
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
#include "ruvo/DryWetFilter.h"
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

    /// Input port i of f from source i, for every source.
    void feed(Ruvo::BaseFilter& f)
    {
      for(std::size_t i = 0; i < sources.size(); ++i)
      {
        f.set_input_port(static_cast<int>(i), sources[i].get(), 0);
      }
    }

    /// Sink port j from output port j of f, for every output port of f.
    void collect(Ruvo::BaseFilter& f)
    {
      for(int j = 0; j < f.get_output_port_count(); ++j)
      {
        sink.set_input_port(j, &f, j);
      }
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
  folded.feed(difference);
  folded.collect(difference);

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

TEST(FoldedFilters, TheGainApplierGivesTheVolumeAndDryWetAfterTheGainBitForBit)
{
  // Two channels, the signals with special values. The make-up jumps, then
  // glides; a mixing applier's weight moves in other blocks too, so each
  // factor glides alone and both at once.
  const std::vector<Signal> inputs = {noise(length, 9), with_specials(10, false), noise(length, 11),
                                      with_specials(12, true)};
  const double db[] = {-6, -6, 12, 12, 0, 3};
  const double wet[] = {0.8, 0.8, 0.2, 0.2, 0.5, 1};
  for(const bool mixes : {false, true})
  {
    SCOPED_TRACE(mixes ? "mixing" : "make-up only");
    Chain folded(inputs, 2);
    Ruvo::ApplyGainFilter<double> stage(2, mixes);
    Chain::rate(stage);
    folded.feed(stage);
    folded.collect(stage);

    Chain chain(inputs, 2);
    Ruvo::ApplyGainFilter<double> applier(2);
    Ruvo::VolumeFilter<double> makeup(2);
    Ruvo::DryWetFilter<double> mixer(2);
    for(Ruvo::BaseFilter* f : {static_cast<Ruvo::BaseFilter*>(&applier), static_cast<Ruvo::BaseFilter*>(&makeup),
                               static_cast<Ruvo::BaseFilter*>(&mixer)})
    {
      Chain::rate(*f);
    }
    chain.feed(applier);
    for(int c = 0; c < 2; ++c)
    {
      makeup.set_input_port(c, &applier, c);
      mixer.set_input_port(2 * c, &makeup, c);
      mixer.set_input_port(2 * c + 1, chain.sources[static_cast<std::size_t>(2 * c + 1)].get(), 0);
    }
    if(mixes)
    {
      chain.collect(mixer);
    }
    else
    {
      chain.collect(makeup);
    }

    const auto move = [&](auto& volume, auto& weight, std::size_t block)
    {
      if(block == 1)
      {
        volume.set_glide(0.99);
        weight.set_glide(0.99);
      }
      volume.set_volume_db(db[block]);
      if(mixes)
      {
        weight.set_dry_wet(wet[block]);
      }
    };
    const Signal got = folded.run([&](std::size_t b) { move(stage, stage, b); });
    const Signal want = chain.run([&](std::size_t b) { move(makeup, mixer, b); });
    EXPECT_TRUE(same_bits(got, want));
    // The last block starts gliding to 3 dB: the comparison saw a glide.
    const std::size_t last_block = 1000;
    EXPECT_NE(got[last_block], stage.get_volume() * (inputs[0][last_block] * inputs[1][last_block]));
  }
}
