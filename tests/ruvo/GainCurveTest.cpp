/*
 * Checks the gain curve of a compressor in its two forms: a table of gains read by truncated
 * index, and the direct formula used while the table is being rebuilt. Setting ratio, softness,
 * quality or colour is followed by a wait for the rebuild before the table is read; the threshold
 * only scales the input and leaves the table alone. The probe opens the table and the rebuild flag
 * to the tests, which force direct mode by raising that flag. Expected gains come from a separate
 * reference, from known numbers or from the table itself, mostly compared bit for bit.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo/GainColoredCompressorFilter.h"
#include "tests/ruvo/Harness.h"
#include "tests/support/EffectLikeGraph.h"
#include "tests/support/GainCurveProbes.h"
#include "tests/support/GainReference.h"

using RuvoTest::CompressorProbe;
using RuvoTest::LevelCurve;
using RuvoTest::run_blocks;
using RuvoTest::Signal;

namespace
{
  // Entry i stands for the input i / 64, so the table spans inputs from 0 up to 4096 and its last
  // entry stands for 4095.984375.
  constexpr std::uint64_t effect_table_size = 262144;
  constexpr std::uint64_t effect_resolution = 64;

  // A quality of 0 means that the filter keeps its own, since set_quality refuses 0; the quality
  // to hand to the reference is then the one read back from the filter.
  struct Curve
  {
    double ratio;
    double softness;
    double quality;
    double color;
  };

  // Waits once, after the last setter, so that the table and the rebuild flag are settled when the
  // caller reads them. The threshold is not part of a Curve and has to be set separately.
  void apply(Ruvo::GainColoredCompressorFilter<double>& filter, const Curve& curve)
  {
    filter.set_ratio(curve.ratio);
    filter.set_softness(curve.softness);
    if(curve.quality > 0)
    {
      filter.set_quality(curve.quality);
    }
    filter.set_color(curve.color);
    filter.wait_for_rebuild();
  }

  /// The filter's outputs for the inputs in table mode, then in direct mode
  /// (forced, as while a rebuild runs).
  std::pair<Signal, Signal> table_and_direct(CompressorProbe& filter, const Signal& inputs)
  {
    const auto size = static_cast<std::int64_t>(inputs.size());
    // The input is laid out twice in one harness: the first run takes the first copy in table
    // mode, the second run takes the other copy in direct mode, and the output is cut at size.
    Signal twice = inputs;
    twice.insert(twice.end(), inputs.begin(), inputs.end());
    RuvoTest::Harness harness(filter, {twice}, 2 * size);
    harness.run({size});
    // Raising the flag by hand starts no rebuild, so the table stays as it was. It must be lowered
    // again, or later runs would still be in direct mode.
    filter.rebuilding.exchange(true);
    harness.run({size});
    filter.rebuilding.exchange(false);
    const Signal out = harness.output(0);
    return {Signal(out.begin(), out.begin() + size), Signal(out.begin() + size, out.end())};
  }

  /// The curve written out in its own order of operations.
  double reference_gain(const Curve& c, double x)
  {
    // The reference takes colour before quality, the reverse of their order in Curve.
    return testsupport::ReferenceCurveGain(x, c.ratio, c.softness, c.color, c.quality);
  }

  // NaN differs from itself under ==, so two NaN are made to count as equal here; zeros of either
  // sign do too.
  bool same(double a, double b)
  {
    return a == b || (std::isnan(a) && std::isnan(b));
  }
}

TEST(GainTable, LookupReadsTheEntryAtOrBelowTheNormalisedInput)
{
  const double last = 262143.0 / 64;
  struct Case
  {
    double threshold;
    double input;
    double entry_input;  // the input of the entry read
  };
  // The index is input / threshold * 64, cut toward zero: 100.51 gives 6432.64, hence entry 6432,
  // whose input is 100.5. With threshold 2, input 1 reads entry 32. A negative index, one past the
  // end and NaN all end at the last entry.
  const Case cases[] = {
      {1, 0.5, 0.5},        {1, 0.0156, 0.0},        {1, 0.0, 0.0},           {1, 100.5, 100.5}, {1, 100.51, 100.5},
      {1, -0.0156, 0.0},  // (−1/64, 0] truncates to entry 0
      {1, -1.0 / 64, last}, {1, -5.0, last},         {1, 4096.0, last},       {1, 1e300, last},  {1, INFINITY, last},
      {1, -INFINITY, last}, {1, std::nan(""), last}, {1, 3.0e9 / 64, last},  // beyond the 32-bit index range
      {2, 1.0, 0.5},        {2, -1.0 / 64, 0.0},     {0.5, -1.0 / 128, last},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << " input " << c.input);
    LevelCurve curve(effect_table_size, effect_resolution);
    curve.set_threshold(c.threshold);
    EXPECT_FALSE(curve.is_rebuilding());
    EXPECT_EQ(run_blocks(curve, {c.input}, {1})[0], c.entry_input);
  }
}

TEST(GainTable, ABlockReadsTheEntryEachInputReadsAlone)
{
  // The lookup runs several inputs at a time in long blocks: every input,
  // in any lane of every copy this processor runs, must read what it reads
  // in a block of its own, also with a table short enough for the clamp to
  // bite inside the 32-bit range.
  const Signal inputs = {0.5,  0.0156, 0.0,   100.5,    100.51,    -0.0156,      -1.0 / 64,
                         -5.0, 4096.0, 1e300, INFINITY, -INFINITY, std::nan(""), 3.0e9 / 64,
                         1.0,  1.5,    2.0,   -1e-300,  7.0 / 64,  1.6,          0.25};
  const auto n = static_cast<std::int64_t>(inputs.size());
  // Whole, split unevenly, and shifted by every lane of the widest copy.
  std::vector<std::vector<std::int64_t>> splits = {{n}, {3, 7, n - 10}};
  for(std::int64_t first = 1; first < 8; ++first)
  {
    splits.push_back({first, n - first});
  }
  for(const Ruvo::InstructionSet set :
      {Ruvo::InstructionSet::baseline, Ruvo::InstructionSet::avx2, Ruvo::InstructionSet::avx512})
  {
    // The sets are compared by their enum order; running one above the widest would execute
    // instructions this processor lacks.
    if(set > Ruvo::widest_instruction_set())
    {
      continue;
    }
    for(std::uint64_t size : {effect_table_size, std::uint64_t(100)})
    {
      LevelCurve alone(size, effect_resolution), together(size, effect_resolution);
      // 1 / 0.02 is 50, so an input of 1 lands at index 3200. The table of 100 entries then clamps
      // from about 0.03 on, the large one only from about 82, which puts clamped and unclamped
      // inputs side by side in one block.
      alone.set_threshold(0.02);
      together.set_threshold(0.02);
      together.read_table_with(set);
      Signal one_by_one;
      for(double x : inputs)
      {
        one_by_one.push_back(run_blocks(alone, {x}, {1})[0]);
      }
      for(const std::vector<std::int64_t>& blocks : splits)
      {
        SCOPED_TRACE(testing::Message() << "instruction set " << static_cast<int>(set) << ", table of " << size
                                        << ", first block " << blocks[0]);
        const Signal block = run_blocks(together, inputs, blocks);
        for(std::size_t i = 0; i < inputs.size(); ++i)
        {
          EXPECT_EQ(block[i], one_by_one[i]) << "input " << inputs[i];
        }
      }
    }
  }
}

TEST(GainTable, EntriesAreTheCurveAtTheirInputsAfterEveryRebuild)
{
  const Curve curves[] = {{4, 0.0001, 0.0, 0.0}, {2, 1, 1, 0.5}, {0.5, 30, 0.02, -0.4}};
  // One filter goes through all the curves, so an entry left over from the previous curve would be
  // caught.
  CompressorProbe filter(1, effect_table_size, effect_resolution);
  for(const Curve& c : curves)
  {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio);
    apply(filter, c);
    ASSERT_FALSE(filter.is_rebuilding());
    for(std::uint64_t i = 0; i < effect_table_size; ++i)
    {
      // The quality comes from the filter because the first curve leaves it unset. ASSERT stops at
      // the first wrong entry instead of reporting up to 262144 of them.
      ASSERT_TRUE(same(filter.gain_table[i], reference_gain({c.ratio, c.softness, filter.get_quality(), c.color},
                                                            static_cast<double>(i) / 64.0)))
          << i;
    }
  }
}

TEST(GainTable, FreshCompressorHasAUnitTable)
{
  CompressorProbe filter(1, effect_table_size, effect_resolution);
  EXPECT_FALSE(filter.is_rebuilding());
  ASSERT_EQ(filter.gain_table.size(), effect_table_size);
  for(double entry : filter.gain_table)
  {
    ASSERT_EQ(entry, 1.0);
  }
  // 77 lies inside the table, 1e6 beyond it and reads the last entry; a ratio of 1 without colour
  // must leave both at unit gain.
  EXPECT_EQ(run_blocks(filter, {0.0, 1e-9, 0.01, 1.0, 77.0, 1e6}, {6}), Signal(6, 1.0));
  EXPECT_EQ(filter.get_ratio(), 1.0);
  EXPECT_EQ(filter.get_threshold(), 1.0);
  EXPECT_EQ(filter.get_softness(), 0.0001);
  EXPECT_EQ(filter.get_color(), 0.0);
  // The quality starts at 0 although set_quality refuses that value.
  EXPECT_EQ(filter.get_quality(), 0.0);
}

TEST(GainTable, ThresholdOnlyScalesTheInput)
{
  CompressorProbe filter(1, effect_table_size, effect_resolution);
  apply(filter, {4, 0.0001, 0.0, 0.0});
  const std::vector<double> table = filter.gain_table;
  filter.set_threshold(2.0);
  EXPECT_FALSE(filter.is_rebuilding());
  EXPECT_EQ(filter.gain_table, table);
  // 1.0 / 2.0 * 64 = 32: the entry read moves with the threshold while the table stays the same.
  EXPECT_EQ(run_blocks(filter, {1.0}, {1})[0], table[32]);
}

TEST(GainTable, EmptyTableIsRefused)
{
  EXPECT_THROW(CompressorProbe(1, 0, 64), std::out_of_range);
  EXPECT_THROW(CompressorProbe(1, 16, 0), std::out_of_range);
}

TEST(GainCurveSetters, RefusedValuesChangeNothingAndStartNoRebuild)
{
  using Filter = Ruvo::GainColoredCompressorFilter<double>;
  struct Case
  {
    const char* name;
    std::function<void(Filter&)> set;
    const char* message;
  };
  const Case cases[] = {
      {"threshold 0", [](Filter& f) { f.set_threshold(0.0); }, "Threshold factor must be strictly positive value"},
      {"threshold -1", [](Filter& f) { f.set_threshold(-1.0); }, "Threshold factor must be strictly positive value"},
      {"ratio 0", [](Filter& f) { f.set_ratio(0.0); }, "Ratio factor must be higher than 0"},
      {"ratio -2", [](Filter& f) { f.set_ratio(-2.0); }, "Ratio factor must be higher than 0"},
      {"softness 0", [](Filter& f) { f.set_softness(0.0); }, "Softness factor must be strictly positive value"},
      {"softness -1", [](Filter& f) { f.set_softness(-1.0); }, "Softness factor must be strictly positive value"},
      {"quality 0", [](Filter& f) { f.set_quality(0.0); }, "Quality factor must be a strictly positive value"},
      {"quality -3", [](Filter& f) { f.set_quality(-3.0); }, "Quality factor must be a strictly positive value"},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    CompressorProbe filter(1, 4096, 64);
    // These values differ from a fresh filter's, so a refusal that reset the curve to its defaults
    // would show as well as one that stored the new value.
    apply(filter, {3, 2, 0.5, 0.1});
    filter.set_threshold(0.25);
    const std::vector<double> table = filter.gain_table;
    RuvoTest::expect_out_of_range([&] { c.set(filter); }, c.message);
    EXPECT_FALSE(filter.is_rebuilding());
    EXPECT_EQ(filter.gain_table, table);
    EXPECT_EQ(filter.get_threshold(), 0.25);
    EXPECT_EQ(filter.get_ratio(), 3.0);
    EXPECT_EQ(filter.get_softness(), 2.0);
    EXPECT_EQ(filter.get_quality(), 0.5);
    EXPECT_EQ(filter.get_color(), 0.1);
  }
}

TEST(GainCurveSetters, AnyFiniteColourIsAcceptedAndRebuildsTheTable)
{
  for(double color : {-2.5, -0.1, 0.0, 0.7, 1e6})
  {
    SCOPED_TRACE(color);
    CompressorProbe filter(1, 4096, 64);
    apply(filter, {2, 1, 1, color});
    EXPECT_EQ(filter.get_color(), color);
    EXPECT_EQ(filter.gain_table[64], reference_gain({2, 1, 1, color}, 1.0));
  }
}

TEST(CompressorCurve, KnownValuesToTwelveDigits)
{
  struct Case
  {
    Curve curve;
    double x;
    double expected;
  };
  // The inputs are powers and the gains amplitudes: 100 is 20 dB over the threshold, ratio 4
  // leaves 5 of them, and a gain of -15 dB is 10^(-15/20) = 0.1778. Colour adds to the gain: at
  // ratio 1 and colour 0.3 it is 1.3 for each input listed.
  const Case cases[] = {
      {{4, 0.0001, 0, 0}, 100, 0.17782792181027110585},
      {{4, 0.0001, 0, 0}, 10, 0.42169641239810709121},
      {{4, 0.0001, 0, 0}, 0.001, 0.99999992804422043152},
      {{4, 0.0001, 0, 0}, 1, 0.9995683584790805992},
      {{2, 1, 1, 0}, 1, 0.97162795157710617417},
      {{2, 1, 1, 0.5}, 1, 1.4716279515771061742},
      {{1, 0.0001, 0, 0.3}, 0.37, 1.3},
      {{1, 0.0001, 0, 0.3}, 1000, 1.3},
      {{1, 0.0001, 0, 0.3}, 1e-9, 1.3},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "ratio " << c.curve.ratio << " x " << c.x);
    CompressorProbe filter(1, 64, 64);
    apply(filter, c.curve);
    EXPECT_NEAR(filter.compute_gain(c.x), c.expected, 1e-12 * c.expected);
  }
  // About −15 dB at 20 dB over the threshold with ratio 4, −0.00375 dB at it.
  CompressorProbe filter(1, 64, 64);
  apply(filter, {4, 0.0001, 0, 0});
  EXPECT_NEAR(20 * std::log10(filter.compute_gain(100)), -15.0, 1e-5);
  EXPECT_NEAR(20 * std::log10(filter.compute_gain(1)), -0.00375, 1e-6);
}

TEST(CompressorCurve, ZeroInputGivesExactlyOne)
{
  // Colour moves the gain of other inputs away from 1, so zero is checked with colours of 0.3, -1
  // and 5 as well. Entry 0 also answers for normalised inputs strictly between -1/64 and 1/64.
  const Curve curves[] = {{1, 0.0001, 0, 0}, {4, 0.0001, 0, 0.3}, {0.5, 10, 2, -1}, {20, 1e-9, 1e3, 5}};
  for(const Curve& c : curves)
  {
    CompressorProbe filter(1, 64, 64);
    apply(filter, c);
    EXPECT_EQ(filter.compute_gain(0.0), 1.0) << "ratio " << c.ratio;
    EXPECT_EQ(filter.gain_table[0], 1.0);
  }
}

TEST(CompressorCurve, ArithmeticFollowsTheWrittenOrderBitForBit)
{
  const Curve curves[] = {{4, 0.0001, 0, 0}, {2, 1, 1, 0.5}, {0.5, 30, 0.02, -0.4}, {7.3, 0.3, 0.7, 0.05}};
  for(const Curve& c : curves)
  {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio);
    CompressorProbe filter(1, 64, 64);
    apply(filter, c);
    const Curve stored{c.ratio, c.softness, filter.get_quality(), c.color};
    // Steps of 1.37 cover twelve decades in under ninety points, far past the one unit that a
    // 64-entry table spans, so the match cannot come from the table.
    for(double x = 1e-7; x < 1e5; x *= 1.37)
    {
      ASSERT_EQ(filter.compute_gain(x), reference_gain(stored, x)) << x;
    }
  }
}

TEST(DirectMode, GivesTheCurveWithinTheTableAndTheTableElsewhere)
{
  const Curve curves[] = {{4, 0.0001, 0, 0}, {2, 1, 1, 0.5}, {3, 10, 0.2, -0.3}};
  for(const Curve& c : curves)
  {
    for(double threshold : {1.0, 0.5, 3.0})
    {
      SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " threshold " << threshold);
      CompressorProbe filter(1, effect_table_size, effect_resolution);
      apply(filter, c);
      filter.set_threshold(threshold);
      const std::vector<double> inputs = RuvoTest::awkward_inputs();
      const auto [table_out, direct_out] = table_and_direct(filter, inputs);
      for(std::size_t i = 0; i < inputs.size(); ++i)
      {
        const double table = table_out[i];
        const double direct = direct_out[i];
        // Multiplies by the rounded reciprocal instead of dividing: for a threshold of 3 the two
        // can differ in the last bit, and the gain at v is compared exactly.
        const double v = inputs[i] * (1 / threshold);
        SCOPED_TRACE(testing::Message() << "input " << inputs[i]);
        EXPECT_FALSE(std::isnan(direct));
        if(RuvoTest::within_table(v, effect_table_size, effect_resolution))
        {
          EXPECT_EQ(direct, filter.compute_gain(v));
        }
        else
        {
          // Outside the table direct mode does not follow the formula any further and must return
          // what the table lookup returns.
          EXPECT_EQ(direct, table);
        }
      }
    }
  }
}

// A slope below 1 expands: the curve grows without bound past the table,
// which stops at its last entry. Direct mode must stop there too.
TEST(DirectMode, AgreesWithTheTableUpToTenTimesItsRange)
{
  const double range = static_cast<double>(effect_table_size) / effect_resolution;
  for(double slope : {0.1, 0.5, 2.0})
  {
    SCOPED_TRACE(testing::Message() << "slope " << slope);
    CompressorProbe filter(1, effect_table_size, effect_resolution);
    apply(filter, {slope, 0.01, 0.1, 0.5});
    Signal inputs;
    for(double v = 1e-3; v < 10 * range; v *= 1.05)
    {
      inputs.push_back(v);
    }
    // Around the end: 4096 - 1/64 is exactly the last entry's input, 4096 - 1e-9 still reads that
    // entry in table mode but gets its own curve value in direct mode, and from 4096 on both give
    // the last entry.
    for(double v : {range - 1.0 / effect_resolution, range - 1e-9, range, range + 1e-9, 10 * range})
    {
      inputs.push_back(v);
    }
    const auto [table_out, direct_out] = table_and_direct(filter, inputs);
    const double last = filter.gain_table.back();
    for(std::size_t i = 0; i < inputs.size(); ++i)
    {
      SCOPED_TRACE(testing::Message() << "input " << inputs[i]);
      const double table = table_out[i];
      const double direct = direct_out[i];
      if(inputs[i] * effect_resolution >= static_cast<double>(effect_table_size))
      {
        EXPECT_EQ(table, last);
        EXPECT_EQ(direct, last);
      }
      else
      {
        // Within the table: the entry at or below, and the unquantised curve.
        const auto j = static_cast<std::size_t>(inputs[i] * effect_resolution);
        EXPECT_EQ(table, filter.gain_table[j]);
        EXPECT_EQ(direct, filter.compute_gain(inputs[i]));
      }
    }
  }
}

TEST(ShaperGraph, BlockSplitsDoNotChangeTheOutput)
{
  const Signal input = RuvoTest::noise(1001, 31);
  const std::vector<std::vector<std::int64_t>> splits = {{1, 1000}, {64, 128, 809}, {1001}};
  std::vector<Signal> outputs;
  for(const auto& split : splits)
  {
    // A new graph for each split, so no state from the previous run reaches the next.
    RuvoTest::EffectLikeGraph graph;
    Signal output(1001);
    std::int64_t at = 0;
    for(std::int64_t size : split)
    {
      graph.process(input.data() + at, output.data() + at, size);
      at += size;
    }
    outputs.push_back(output);
  }
  EXPECT_EQ(outputs[0], outputs[2]);
  EXPECT_EQ(outputs[1], outputs[2]);
}

// Below a slope of 1 the curve expands; its gain stops at +40 dB in the
// table, at its last entry and beyond it, and in direct mode.
TEST(GainCeiling, HoldsInTableAndDirectModeForEveryInput)
{
  const double range = static_cast<double>(effect_table_size) / effect_resolution;
  Signal inputs = RuvoTest::awkward_inputs();
  for(double v = 1e-3; v < 10 * range; v *= 1.1)
  {
    inputs.push_back(v);
  }
  for(double slope : {0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 2.0, 10.0})
  {
    for(double color : {0.0, 0.5})
    {
      CompressorProbe filter(1, effect_table_size, effect_resolution);
      apply(filter, {slope, 0.01, 0.1, color});
      // Low thresholds push ordinary inputs far out: at 1e-6 an input of 1 becomes 1e6, well
      // beyond the table's 4096.
      for(double threshold : {1e-6, 1e-3, 1e-2})
      {
        SCOPED_TRACE(testing::Message() << "slope " << slope << " color " << color << " threshold " << threshold);
        filter.set_threshold(threshold);
        // The limit of 100 is the +40 dB ceiling as an amplitude: 20 * log10(100) = 40.
        EXPECT_LE(*std::max_element(filter.gain_table.begin(), filter.gain_table.end()), 100.0);
        const auto [table_out, direct_out] = table_and_direct(filter, inputs);
        for(std::size_t i = 0; i < inputs.size(); ++i)
        {
          // A NaN output fails here too, since no ordered comparison with NaN holds.
          ASSERT_LE(table_out[i], 100.0) << "input " << inputs[i];
          ASSERT_LE(direct_out[i], 100.0) << "input " << inputs[i];
        }
      }
    }
  }
}
