#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo/ApplyGainFilter.h"
#include "ruvo/AttackReleaseFilter.h"
#include "ruvo/DryWetFilter.h"
#include "ruvo/ParameterSmoother.h"
#include "ruvo/PowerFilter.h"
#include "ruvo/VolumeFilter.h"
#include "tests/ruvo/Harness.h"
#include "tests/support/GainCurveProbes.h"

using Smoother = Ruvo::ParameterSmoother<double>;
using RuvoTest::Harness;
using RuvoTest::Signal;

namespace
{
  // 6 ms per stage at 48 kHz, as in the effect.
  const double glide_factor = std::exp(-1 / (0.006 * 48000));

  /// The values a smoother gives over its next n samples.
  Signal take(Smoother& smoother, int n)
  {
    Signal values;
    for(int k = 0; k < n; ++k)
    {
      values.push_back(smoother.next());
    }
    return values;
  }

  bool monotonic_between(const Signal& v, double from, double to)
  {
    for(std::size_t k = 0; k < v.size(); ++k)
    {
      const double previous = k == 0 ? from : v[k - 1];
      if((to - from) * (v[k] - previous) < 0 || (to - from) * (to - v[k]) < 0)
      {
        return false;
      }
    }
    return true;
  }
}

TEST(ParameterSmoother, GlidesWithoutAStepAndLandsExactlyOnTheTarget)
{
  const double moves[][2] = {{1.0, 100.0}, {0.7, 0.0}, {0.0, 1.0 / 3}, {-2.0, 5e-324}};
  for(const auto& [from, to] : moves)
  {
    SCOPED_TRACE(testing::Message() << from << " to " << to);
    Smoother smoother(from);
    smoother.set_factor(glide_factor);
    smoother.move_to(to);
    const Signal values = take(smoother, 9600);
    EXPECT_TRUE(monotonic_between(values, from, to));
    EXPECT_LT(std::fabs(values[0] - from), 1e-4 * std::fabs(to - from));
    EXPECT_TRUE(smoother.settled());
    EXPECT_EQ(values.back(), to);
    // Landed within 0.2 s; until then never on the target but at the landing.
    const auto landed = std::find(values.begin(), values.end(), to);
    EXPECT_LT(landed - values.begin(), 9600);
    EXPECT_TRUE(std::all_of(landed, values.end(), [&](double v) { return v == to; }));
  }
}

TEST(ParameterSmoother, DenseMovesAreFollowedAndTheLastOneIsReached)
{
  // A sweep from 0 to 1 over 0.1 s, one move every 16 samples, then held.
  Smoother smoother(0.0);
  smoother.set_factor(glide_factor);
  Signal values;
  for(int k = 1; k <= 300; ++k)
  {
    smoother.move_to(k / 300.0);
    const Signal piece = take(smoother, 16);
    values.insert(values.end(), piece.begin(), piece.end());
  }
  // Midway the value trails the sweep by about two stage times, not more.
  EXPECT_NEAR(values[2399], 0.5, 0.2);
  EXPECT_TRUE(monotonic_between(values, 0.0, 1.0));
  const Signal rest = take(smoother, 9600);
  EXPECT_EQ(rest.back(), 1.0);
}

TEST(ParameterSmoother, ADisplacementGlidesBackToTheTarget)
{
  Smoother smoother(0.0);
  smoother.set_factor(glide_factor);
  smoother.displace(0.25);
  EXPECT_EQ(smoother.target(), 0.0);
  const Signal values = take(smoother, 9600);
  EXPECT_TRUE(monotonic_between(values, 0.25, 0.0));
  EXPECT_EQ(values.back(), 0.0);
}

TEST(ParameterSmoother, WithoutAFactorMovesJumpAndBadFactorsAreRefused)
{
  Smoother smoother(3.0);
  smoother.move_to(5.0);
  EXPECT_TRUE(smoother.settled());
  EXPECT_EQ(smoother.next(), 5.0);
  smoother.set_factor(0.5);
  smoother.move_to(-1.0);
  smoother.next();
  smoother.set_factor(0);  // lands a glide under way
  EXPECT_TRUE(smoother.settled());
  EXPECT_EQ(smoother.next(), -1.0);
  for(double bad : {-0.1, 1.0, std::nan("")})
  {
    RuvoTest::expect_out_of_range([&] { smoother.set_factor(bad); }, "Glide factor must be in [0, 1)");
  }
}

namespace
{
  /// A filter whose parameter glides: built at its old value, moved to the
  /// new one with or without a glide.
  struct GlidedFilter
  {
    const char* name;
    std::function<std::unique_ptr<Ruvo::BaseFilter>(int channels)> make;
    std::function<void(Ruvo::BaseFilter&, bool)> move;
    int inputs;
    bool recursive;  // the glide stays in its history
  };

  template<typename Filter>
  GlidedFilter glided(const char* name, int inputs, void (*start)(Filter&), void (*move)(Filter&),
                      bool recursive = false)
  {
    return {name,
            [start](int channels)
            {
              auto filter = std::make_unique<Filter>(channels);
              start(*filter);
              return std::unique_ptr<Ruvo::BaseFilter>(std::move(filter));
            },
            [move](Ruvo::BaseFilter& base, bool glide)
            {
              auto& filter = static_cast<Filter&>(base);
              filter.set_glide(glide ? glide_factor : 0.0);
              move(filter);
            },
            inputs, recursive};
  }

  /// The gain applier built to mix, as the effect's.
  struct MixingApplyGain : Ruvo::ApplyGainFilter<double>
  {
    explicit MixingApplyGain(int channels) : Ruvo::ApplyGainFilter<double>(channels, true) {}
  };

  std::vector<GlidedFilter> glided_filters()
  {
    using Volume = Ruvo::VolumeFilter<double>;
    using ApplyGain = Ruvo::ApplyGainFilter<double>;
    using DryWet = Ruvo::DryWetFilter<double>;
    using Power = Ruvo::PowerFilter<double>;
    using Envelope = Ruvo::AttackReleaseFilter<double>;
    return {
        glided<Volume>(
            "make-up", 1, [](Volume& f) { f.set_volume_db(0); }, [](Volume& f) { f.set_volume_db(40); }),
        glided<ApplyGain>(
            "apply gain's make-up", 2, [](ApplyGain& f) { f.set_volume_db(0); },
            [](ApplyGain& f) { f.set_volume_db(40); }),
        glided<MixingApplyGain>(
            "apply gain's dry/wet", 2, [](MixingApplyGain& f) { f.set_dry_wet(1); },
            [](MixingApplyGain& f) { f.set_dry_wet(0.3); }),
        glided<DryWet>(
            "dry/wet", 2, [](DryWet& f) { f.set_dry_wet(1); }, [](DryWet& f) { f.set_dry_wet(0.3); }),
        glided<Power>(
            "power", 1, [](Power& f) { f.set_memory(0.9998); }, [](Power& f) { f.set_memory(0); }, true),
        glided<Envelope>(
            "envelope", 1,
            [](Envelope& f)
            {
              f.set_attack(0.99);
              f.set_release(0.5);
            },
            [](Envelope& f)
            {
              f.set_attack(0.3);
              f.set_release(0.999);
            },
            true),
    };
  }

  /// Every output of a filter of the given channel count, each channel fed the same inputs.
  std::vector<Signal> render_channels(const GlidedFilter& c, bool glide, const std::vector<std::int64_t>& blocks,
                                      int channels)
  {
    std::unique_ptr<Ruvo::BaseFilter> filter = c.make(channels);
    c.move(*filter, glide);
    std::vector<Signal> inputs;
    for(int channel = 0; channel < channels; ++channel)
    {
      for(int i = 0; i < c.inputs; ++i)
      {
        inputs.push_back(RuvoTest::noise(12000, 7 + i));
      }
    }
    Harness harness(*filter, inputs, 12000);
    harness.run(blocks);
    std::vector<Signal> outputs;
    for(int j = 0; j < channels; ++j)
    {
      outputs.push_back(harness.output(j));
    }
    return outputs;
  }

  Signal render(const GlidedFilter& c, bool glide, const std::vector<std::int64_t>& blocks)
  {
    return render_channels(c, glide, blocks, 1)[0];
  }
}

TEST(GlidedFilters, BlockSplitsDoNotChangeTheOutput)
{
  for(const GlidedFilter& c : glided_filters())
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render(c, true, {12000}), render(c, true, {1, 63, 64, 100, 4000, 7772}));
  }
}

TEST(GlidedFilters, EveryChannelGlidesAsALoneChannelDoes)
{
  // Three channels: the envelopes run a pair and a lone last channel.
  for(const GlidedFilter& c : glided_filters())
  {
    SCOPED_TRACE(c.name);
    const Signal alone = render(c, true, {12000});
    const std::vector<Signal> outputs = render_channels(c, true, {1, 63, 64, 100, 4000, 7772}, 3);
    for(std::size_t j = 0; j < outputs.size(); ++j)
    {
      EXPECT_EQ(outputs[j], alone) << "channel " << j;
    }
  }
}

TEST(GlidedFilters, OnceLandedTheOutputIsTheJumpedOneBitForBit)
{
  for(const GlidedFilter& c : glided_filters())
  {
    if(c.recursive)
    {
      continue;
    }
    SCOPED_TRACE(c.name);
    const Signal glided = render(c, true, {12000});
    const Signal jumped = render(c, false, {12000});
    EXPECT_NE(glided[0], jumped[0]);
    EXPECT_EQ(Signal(glided.begin() + 9600, glided.end()), Signal(jumped.begin() + 9600, jumped.end()));
  }
}

namespace
{
  /// A compressor fed a falling input (silence before silent_until), its
  /// ratio moved from 4 to 0.5 after 200 samples, with or without a glide.
  Signal moved_gain(bool glide, const std::vector<std::int64_t>& blocks, std::size_t silent_until = 0)
  {
    RuvoTest::CompressorProbe filter(1, 262144, 64);
    filter.set_ratio(4);
    filter.wait_for_rebuild();
    filter.set_glide(glide ? glide_factor : 0.0);
    Signal x(12000);
    for(std::size_t i = 0; i < x.size(); ++i)
    {
      x[i] = i < silent_until ? 0.0 : 50.0 * std::exp(-double(i) / 3000);
    }
    Harness harness(filter, {x}, 12000);
    harness.run({200});
    filter.set_ratio(0.5);
    filter.wait_for_rebuild();
    harness.run(blocks);
    return harness.output(0);
  }
}

TEST(GainGlide, ContinuesFromTheLastGainAndLandsOnTheCurveBitForBit)
{
  const Signal jumped = moved_gain(false, {11800});
  const Signal glided = moved_gain(true, {11800});
  EXPECT_EQ(Signal(glided.begin(), glided.begin() + 200), Signal(jumped.begin(), jumped.begin() + 200));
  EXPECT_NEAR(glided[200], glided[199], 1e-3 * std::fabs(jumped[200] - jumped[199]));
  // The curve's own motion passes: only the offset from it glides away.
  Signal offset;
  for(std::size_t i = 200; i < 9600; ++i)
  {
    offset.push_back(glided[i] - jumped[i]);
  }
  const double step = glided[199] - jumped[200];
  EXPECT_NEAR(offset.front(), step, 0.01 * std::fabs(step));
  EXPECT_TRUE(monotonic_between(offset, offset.front(), 0.0));
  EXPECT_EQ(Signal(glided.begin() + 9600, glided.end()), Signal(jumped.begin() + 9600, jumped.end()));
}

TEST(GainGlide, BlockSplitsDoNotChangeTheGlide)
{
  EXPECT_EQ(moved_gain(true, {11800}), moved_gain(true, {1, 63, 64, 128, 11544}));
}

// In silence every curve gives 1: a change there, the signal starting right
// after it, is no step to glide over.
TEST(GainGlide, AChangeThatLeavesTheLastGainAloneGlidesNothing)
{
  EXPECT_EQ(moved_gain(true, {11800}, 200), moved_gain(false, {11800}, 200));
}

TEST(TimeFactorSmoother, GlidesInTimeNotInFactorAndLandsExactly)
{
  // 100 ms to 0 at 48 kHz.
  const double slow = std::exp(-1000.0 / (100 * 48000));
  Ruvo::TimeFactorSmoother<double> factor(slow);
  factor.set_glide(glide_factor);
  factor.move_to(0.0);
  Signal values;
  for(int i = 0; i < 9600; ++i)
  {
    values.push_back(factor.next());
  }
  EXPECT_TRUE(monotonic_between(values, slow, 0.0));
  EXPECT_TRUE(factor.settled());
  EXPECT_EQ(values.back(), 0.0);
  EXPECT_GT(values[0], 0.999 * slow);  // the first step keeps nearly the whole memory
  EXPECT_GT(values[288], 0.99);        // one stage time in (a quarter of the way in k), still above 2 ms
  // A held envelope (factor 1) has no time to glide from: the move jumps.
  Ruvo::TimeFactorSmoother<double> held(1.0);
  held.set_glide(glide_factor);
  held.move_to(0.5);
  EXPECT_TRUE(held.settled());
  EXPECT_EQ(held.next(), 0.5);
}
