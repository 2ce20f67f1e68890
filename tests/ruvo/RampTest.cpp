/*
 * Checks parameter glides at three levels: the ramp object alone, filters that ramp a parameter,
 * and a compressor gliding into a rebuilt gain curve. The filter and compressor tests render the
 * same input twice and compare the results exactly, once glided against jumped and once with
 * different block splits. A glide of n samples lands on its target at its nth sample, so
 * comparisons with the jumped output start at index n - 1 after the move.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo/DryWetFilter.h"
#include "ruvo/ParameterRamp.h"
#include "ruvo/VolumeFilter.h"
#include "tests/ruvo/Harness.h"
#include "tests/support/GainCurveProbes.h"

using Ramp = Ruvo::ParameterRamp<double>;
using RuvoTest::Harness;
using RuvoTest::Signal;

namespace
{
  /// The values a ramp gives over its next n samples, as one block.
  std::vector<double> take(Ramp& ramp, std::int64_t n)
  {
    std::vector<double> values;
    for(std::int64_t k = 0; k < n; ++k)
    {
      values.push_back(ramp.ahead(k));
    }
    // Reading ahead leaves the ramp where it is; this one call moves it past the block. The value
    // at k = 0 already belongs to the first sample of the block, so a ramp of 960 shows its target
    // at k = 959.
    ramp.advance(n);
    return values;
  }

  // The product of the whole move and one step is negative only when the step goes the wrong way,
  // so one test serves rising and falling glides. From 1 to 0, a step from 0.4 to 0.5 gives -1 *
  // 0.1 and fails; a repeated value gives 0 and passes.
  bool monotonic_between(const std::vector<double>& v, double from, double to)
  {
    for(std::size_t k = 0; k < v.size(); ++k)
    {
      const double previous = k == 0 ? from : v[k - 1];
      if((to - from) * (v[k] - previous) < 0)
      {
        return false;
      }
    }
    return true;
  }
}

TEST(ParameterRamp, GlidesMonotonicallyAndEndsExactlyOnTheTarget)
{
  // The last two targets catch an end value that is computed instead of set: -2 + (5e-324 + 2)
  // rounds to 0, not to 5e-324.
  const double moves[][2] = {{1.0, 100.0}, {0.7, 0.0}, {0.0, 1.0 / 3}, {-2.0, 5e-324}};
  for(const auto& [from, to] : moves)
  {
    SCOPED_TRACE(testing::Message() << from << " to " << to);
    Ramp ramp(from);
    ramp.ramp_to(to, 960);
    EXPECT_EQ(ramp.remaining(), 960);
    const std::vector<double> values = take(ramp, 960);
    EXPECT_TRUE(monotonic_between(values, from, to));
    EXPECT_EQ(values.back(), to);
    EXPECT_EQ(ramp.remaining(), 0);
    EXPECT_EQ(ramp.target(), to);
  }
}

TEST(ParameterRamp, AMoveDuringARampStartsFromTheValueReached)
{
  Ramp ramp(0.0);
  ramp.ramp_to(1.0, 100);
  const double reached = take(ramp, 50).back();
  ramp.ramp_to(0.0, 100);
  const std::vector<double> back = take(ramp, 100);
  EXPECT_TRUE(monotonic_between(back, reached, 0.0));
  // Bounds the first step after the turn. An even glide from 0.5 to 0 in 100 samples would step by
  // 0.005.
  EXPECT_LT(reached - back.front(), 0.01);
  EXPECT_EQ(back.back(), 0.0);
}

TEST(ParameterRamp, ZeroSamplesAndFinishJumpToTheTarget)
{
  Ramp ramp(3.0);
  ramp.ramp_to(5.0, 0);
  EXPECT_EQ(ramp.remaining(), 0);
  EXPECT_EQ(ramp.target(), 5.0);
  ramp.ramp_to(-1.0, 10);
  ramp.advance(4);
  // Only 4 of the 10 samples have passed, so finish has to drop the other 6.
  ramp.finish();
  EXPECT_EQ(ramp.remaining(), 0);
  EXPECT_EQ(ramp.target(), -1.0);
}

namespace
{
  /// A filter with a ramped parameter: built at its old value, moved to the
  /// new one over a number of samples (0: the jump setter).
  struct RampedFilter
  {
    const char* name;
    std::function<std::unique_ptr<Ruvo::BaseFilter>()> make;
    std::function<void(Ruvo::BaseFilter&, std::int64_t)> move;
    int inputs;
  };

  // Hides the filter type behind BaseFilter so that one loop can test different filters. The
  // downcast in the move function holds because both functions of an entry are built from the same
  // Filter; do not pair the make of one entry with the move of another.
  template<typename Filter>
  RampedFilter ramped(const char* name, int inputs, void (*start)(Filter&), void (*move)(Filter&, std::int64_t))
  {
    return {name,
            [start]
            {
              auto filter = std::make_unique<Filter>(1);
              start(*filter);
              return std::unique_ptr<Ruvo::BaseFilter>(std::move(filter));
            },
            [move](Ruvo::BaseFilter& filter, std::int64_t samples) { move(static_cast<Filter&>(filter), samples); },
            inputs};
  }

  std::vector<RampedFilter> ramped_filters()
  {
    using Volume = Ruvo::VolumeFilter<double>;
    using DryWet = Ruvo::DryWetFilter<double>;
    return {
        ramped<Volume>(
            "make-up", 1, [](Volume& f) { f.set_volume_db(0); },
            [](Volume& f, std::int64_t n) { f.ramp_volume_db(40, n); }),
        ramped<DryWet>(
            "dry/wet", 2, [](DryWet& f) { f.set_dry_wet(1); },
            [](DryWet& f, std::int64_t n) { f.ramp_dry_wet(0.3, n); }),
    };
  }

  Signal render(const RampedFilter& c, std::int64_t ramp, const std::vector<std::int64_t>& blocks)
  {
    std::unique_ptr<Ruvo::BaseFilter> filter = c.make();
    c.move(*filter, ramp);
    std::vector<Signal> inputs;
    for(int i = 0; i < c.inputs; ++i)
    {
      // Fixed seeds give each render the same inputs, so two renders differ only in ramp length
      // and block split.
      inputs.push_back(RuvoTest::noise(1000, 7 + i));
    }
    Harness harness(*filter, inputs, 1000);
    harness.run(blocks);
    return harness.output(0);
  }
}

TEST(RampedFilters, BlockSplitsDoNotChangeTheOutput)
{
  for(const RampedFilter& c : ramped_filters())
  {
    SCOPED_TRACE(c.name);
    // The first four blocks end at sample 228, so the ramp of 300 crosses several borders and ends
    // inside the block of 772.
    EXPECT_EQ(render(c, 300, {1000}), render(c, 300, {1, 63, 64, 100, 772}));
  }
}

TEST(RampedFilters, AfterTheRampTheOutputIsTheJumpedOneBitForBit)
{
  for(const RampedFilter& c : ramped_filters())
  {
    SCOPED_TRACE(c.name);
    const Signal ramped = render(c, 300, {1000});
    const Signal jumped = render(c, 0, {1000});
    // Guards against a ramp that does nothing: the first sample must still differ from the jumped
    // one.
    EXPECT_NE(ramped[0], jumped[0]);
    EXPECT_EQ(Signal(ramped.begin() + 299, ramped.end()), Signal(jumped.begin() + 299, jumped.end()));
  }
}

namespace
{
  /// A compressor fed a loud then quiet input, its ratio moved from 4 to 0.5
  /// after `at` samples, with a glide of `glide` samples.
  Signal moved_gain(std::int64_t glide, const std::vector<std::int64_t>& blocks, std::int64_t at = 200)
  {
    RuvoTest::CompressorProbe filter(1, 262144, 64);
    filter.set_ratio(4);
    // The output must not depend on when the rebuild finishes, so the new table is awaited before
    // any sample is processed. The same holds for the second ratio, where the wait also comes
    // before the glide is requested.
    filter.wait_for_rebuild();
    Signal x(1000, 50.0);
    std::fill(x.begin() + 500, x.end(), 5.0);
    Harness harness(filter, {x}, 1000);
    harness.run({at});
    filter.set_ratio(0.5);
    filter.wait_for_rebuild();
    filter.glide_into_curve(glide);
    // These blocks cover what is left after the first `at` samples, so they must add up to 1000 -
    // at, which is 800 by default.
    harness.run(blocks);
    return harness.output(0);
  }
}

TEST(GainGlide, StartsAtTheLastGainAndEndsOnTheLiveOneBitForBit)
{
  const Signal jumped = moved_gain(0, {800});
  const Signal glided = moved_gain(300, {800});
  EXPECT_EQ(Signal(glided.begin(), glided.begin() + 200), Signal(jumped.begin(), jumped.begin() + 200));
  // No step at the change: the first glided gain stays next to the last old one.
  EXPECT_NEAR(glided[200], glided[199], 1e-4 * std::fabs(jumped[200] - jumped[199]));
  // The glide covers samples 200 to 499. The input drops from 50 to 5 at sample 500, after the
  // glide has ended, so the drop cannot disturb the monotonic check.
  EXPECT_TRUE(monotonic_between(Signal(glided.begin() + 200, glided.begin() + 499), glided[199], jumped[498]));
  EXPECT_EQ(Signal(glided.begin() + 499, glided.end()), Signal(jumped.begin() + 499, jumped.end()));
}

TEST(GainGlide, BlockSplitsDoNotChangeTheGlide)
{
  EXPECT_EQ(moved_gain(300, {800}), moved_gain(300, {1, 63, 64, 128, 544}));
}
