/*
 * Runs the linked power filter over whole signals through the harness and compares its single
 * output, bit for bit, with a reference. The reference is the mono filter, a recursion written out
 * in the test, literal values, or a second linked run on a fresh filter. Exact comparison means
 * that the order of the floating-point operations is part of what is checked.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo/LinkedPowerFilter.h"
#include "ruvo/PowerFilter.h"
#include "tests/ruvo/Harness.h"

using RuvoTest::Harness;
using RuvoTest::kinds_of_input;
using RuvoTest::noise;
using RuvoTest::run_blocks;
using RuvoTest::Signal;

namespace
{
  /// The linked power of the channels, run in the given blocks.
  Signal run_linked(double memory, const std::vector<Signal>& channels, const std::vector<std::int64_t>& blocks)
  {
    // Channel 0 sets the length of the run, so the list must not be empty and the block sizes
    // should add up to that channel's length.
    Ruvo::LinkedPowerFilter<double> filter(static_cast<int>(channels.size()));
    filter.set_memory(memory);
    Harness harness(filter, channels, static_cast<std::int64_t>(channels[0].size()));
    harness.run(blocks);
    return harness.output(0);
  }

  Signal power_of_one(double memory, const Signal& input)
  {
    Ruvo::PowerFilter<double> filter(1);
    filter.set_memory(memory);
    return run_blocks(filter, input, {static_cast<std::int64_t>(input.size())});
  }
}

// One channel, or two equal ones, must give the mono detector's bits: the
// linked shaper on a dual-mono signal equals the mono shaper.
TEST(LinkedPowerFilter, OneChannelOrTwoEqualOnesGiveThePowerFilterBitForBit)
{
  for(const auto& [name, input] : kinds_of_input())
  {
    for(double memory : {0.0, 0.5, 0.999, 0.99999})
    {
      SCOPED_TRACE(testing::Message() << name << ", memory " << memory);
      const Signal expected = power_of_one(memory, input);
      EXPECT_EQ(run_linked(memory, {input}, {600}), expected);
      // The blocks 7 + 1 + 592 cover the 600 samples, so the history must carry across two block
      // borders, one of them after a single sample.
      EXPECT_EQ(run_linked(memory, {input, input}, {7, 1, 592}), expected);
    }
  }
}

TEST(LinkedPowerFilter, FollowsTheMeanOfTheChannelsSquares)
{
  const double m = 0.99;
  for(int count : {2, 3, 5})
  {
    SCOPED_TRACE(count);
    std::vector<Signal> channels;
    for(int c = 0; c < count; ++c)
    {
      channels.push_back(noise(300, 20 + c));
    }
    Signal expected(300);
    double previous = 0.0;
    for(std::size_t i = 0; i < 300; ++i)
    {
      // Keep this grouping: (1 - m) times the sample, then times the sample again. Squaring first
      // can round differently and break the exact comparison below.
      double sum = ((1 - m) * channels[0][i]) * channels[0][i];
      for(int c = 1; c < count; ++c)
      {
        sum += ((1 - m) * channels[c][i]) * channels[c][i];
      }
      // The sum is divided by the channel count after the weighting, again because the rounding
      // has to match.
      previous = m * previous + sum / count;
      expected[i] = previous;
    }
    EXPECT_EQ(run_linked(m, channels, {100, 200}), expected);
  }
}

TEST(LinkedPowerFilter, ZeroMemoryGivesTheMeanSquareOnOneOutput)
{
  Ruvo::LinkedPowerFilter<double> filter(2);
  EXPECT_EQ(filter.get_input_port_count(), 2);
  EXPECT_EQ(filter.get_output_port_count(), 1);
  Harness harness(filter, {{1.0, 0.0, 3.0}, {0.0, -2.0, 1.0}}, 3);
  harness.run({3});
  // Without history each output is a plain mean of squares: (1 + 0) / 2 = 0.5, (0 + 4) / 2 = 2 and
  // (9 + 1) / 2 = 5.
  EXPECT_EQ(harness.output(0), (Signal{0.5, 2.0, 5.0}));
}

// A glitch on one channel poisons the shared history; the next block starts
// afresh, as the mono detector does.
TEST(LinkedPowerFilter, NonFiniteSampleOnOneChannelRestartsTheSharedHistoryNextBlock)
{
  const double m = 0.99;
  Signal left = noise(200, 3);
  const Signal right = noise(200, 4);
  // Sample 40 lies in the first block of 64, and the recursion carries the NaN on to that block's
  // last output, sample 63.
  left[40] = std::numeric_limits<double>::quiet_NaN();
  const Signal output = run_linked(m, {left, right}, {64, 136});
  EXPECT_TRUE(std::isnan(output[63]));
  const Signal fresh =
      run_linked(m, {Signal(left.begin() + 64, left.end()), Signal(right.begin() + 64, right.end())}, {136});
  // Equality with a new filter fed from sample 64 on shows that nothing of the first block is left
  // in the history.
  EXPECT_EQ(Signal(output.begin() + 64, output.end()), fresh);
}
