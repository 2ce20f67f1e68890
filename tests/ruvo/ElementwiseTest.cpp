/*
 * Checks filters that compute an output sample from the input samples at the same index, mostly by
 * exact comparison and not within a tolerance. Inputs come from noises(), run() sends them through
 * a Harness in uneven blocks, and the collected outputs are held against a formula written out per
 * case. Other tests cover parameter conversion, limits, defaults and port counts. The last one
 * leaves the filters aside and compares the vector versions of the sample loops with the baseline
 * version, byte by byte.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo/ApplyGainFilter.h"
#include "ruvo/DifferenceFilter.h"
#include "ruvo/DryWetFilter.h"
#include "ruvo/SampleLoops.h"
#include "ruvo/SumFilter.h"
#include "ruvo/VolumeFilter.h"
#include "tests/ruvo/Harness.h"

using RuvoTest::Harness;
using RuvoTest::noise;
using RuvoTest::Signal;

namespace
{
  // Must equal the sum of the block sizes in run(): 1 + 100 + 64 + 135 = 300.
  constexpr std::int64_t length = 300;

  /// Runs a filter on channel-count × 2 or × 1 noise inputs in uneven blocks
  /// and returns every output port.
  std::vector<Signal> run(Ruvo::BaseFilter& filter, const std::vector<Signal>& inputs)
  {
    Harness harness(filter, inputs, length);
    // Block borders fall after samples 1, 101 and 165, so an error at a border shows as a wrong
    // sample in the middle of the signal.
    harness.run({1, 100, 64, 135});
    std::vector<Signal> outputs;
    for(int j = 0; j < filter.get_output_port_count(); ++j)
    {
      outputs.push_back(harness.output(j));
    }
    return outputs;
  }

  std::vector<Signal> noises(int count)
  {
    std::vector<Signal> signals;
    for(int i = 0; i < count; ++i)
    {
      // Each input has its own seed, counting up from 17, so a filter that reads the wrong port
      // does not match the formula.
      signals.push_back(noise(length, 17u + static_cast<std::uint32_t>(i)));
    }
    return signals;
  }
}

TEST(ElementwiseFilters, OutputsFollowTheirFormulaBitForBit)
{
  struct Case
  {
    const char* name;
    // A factory and not a filter, as the cases build different types; the filter is made when its
    // case runs.
    std::function<std::unique_ptr<Ruvo::BaseFilter>()> make;
    // Number of input ports to feed. Filters that pair their inputs need two per channel.
    int inputs;
    // Expected sample i of output j from the inputs.
    std::function<double(const std::vector<Signal>&, int, std::size_t)> expected;
  };
  const Case cases[] = {
      {"volume 0.3 on two channels",
       []
       {
         auto f = std::make_unique<Ruvo::VolumeFilter<double>>(2);
         f->set_volume(0.3);
         return f;
       },
       2, [](const std::vector<Signal>& x, int j, std::size_t i) { return 0.3 * x[j][i]; }},
      {"volume -1 inverts",
       []
       {
         auto f = std::make_unique<Ruvo::VolumeFilter<double>>(1);
         f->set_volume(-1.0);
         return f;
       },
       1, [](const std::vector<Signal>& x, int, std::size_t i) { return -x[0][i]; }},
      {"sum", [] { return std::make_unique<Ruvo::SumFilter<double>>(); }, 2,
       [](const std::vector<Signal>& x, int, std::size_t i) { return x[0][i] + x[1][i]; }},
      {"difference", [] { return std::make_unique<Ruvo::DifferenceFilter<double>>(); }, 2,
       [](const std::vector<Signal>& x, int, std::size_t i) { return x[0][i] - x[1][i]; }},
      {"apply gain on two channels", [] { return std::make_unique<Ruvo::ApplyGainFilter<double>>(2); }, 4,
       [](const std::vector<Signal>& x, int j, std::size_t i) { return x[2 * j][i] * x[2 * j + 1][i]; }},
      {"apply gain with make-up 0.3 on two channels",
       []
       {
         // The expected value scales the finished product, 0.3 * (a * b). Grouping it as (0.3 * a)
         // * b may round differently and fail the exact comparison.
         auto f = std::make_unique<Ruvo::ApplyGainFilter<double>>(2);
         f->set_volume(0.3);
         return f;
       },
       4, [](const std::vector<Signal>& x, int j, std::size_t i) { return 0.3 * (x[2 * j][i] * x[2 * j + 1][i]); }},
      {"apply gain mixing, make-up 0.3 and dry/wet 0.6",
       []
       {
         // The second argument turns mixing on: the scaled product is the wet part and the second
         // input of the pair the dry part. Inputs 0.5 and 0.8 give 0.6 * (0.3 * 0.4) + 0.4 * 0.8 =
         // 0.392.
         auto f = std::make_unique<Ruvo::ApplyGainFilter<double>>(2, true);
         f->set_volume(0.3);
         f->set_dry_wet(0.6);
         return f;
       },
       4,
       [](const std::vector<Signal>& x, int j, std::size_t i)
       { return 0.6 * (0.3 * (x[2 * j][i] * x[2 * j + 1][i])) + (1 - 0.6) * x[2 * j + 1][i]; }},
      {"dry/wet 0.3 on two channels",
       []
       {
         // The first input of each pair is wet, the second dry, so output 1 mixes inputs 2 and 3.
         auto f = std::make_unique<Ruvo::DryWetFilter<double>>(2);
         f->set_dry_wet(0.3);
         return f;
       },
       4,
       [](const std::vector<Signal>& x, int j, std::size_t i)
       { return 0.3 * x[2 * j][i] + (1 - 0.3) * x[2 * j + 1][i]; }},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto filter = c.make();
    const std::vector<Signal> inputs = noises(c.inputs);
    const std::vector<Signal> outputs = run(*filter, inputs);
    for(int j = 0; j < static_cast<int>(outputs.size()); ++j)
    {
      for(std::size_t i = 0; i < static_cast<std::size_t>(length); ++i)
      {
        // ASSERT ends the test at the first differing sample instead of reporting up to 300 of
        // them per output.
        ASSERT_EQ(outputs[j][i], c.expected(inputs, j, i)) << "output " << j << " sample " << i;
      }
    }
  }
}

TEST(ElementwiseFilters, VolumeInDecibelsUsesTheStandardPower)
{
  struct Case
  {
    double db;
    double factor;
  };
  // The factor is 10 to the power of dB / 20: -20 dB gives the exponent -1 and 6 dB gives 0.3. The
  // comparison is exact, so the conversion has to round as std::pow does for these exponents.
  const Case cases[] = {{0.0, 1.0}, {-20.0, std::pow(10.0, -1.0)}, {6.0, std::pow(10.0, 0.3)}, {-120.0, 1e-6}};
  for(const Case& c : cases)
  {
    Ruvo::VolumeFilter<double> filter(1);
    filter.set_volume_db(c.db);
    EXPECT_EQ(filter.get_volume(), c.factor) << c.db << " dB";
    // The make-up gain has to follow the same conversion as the volume filter.
    Ruvo::ApplyGainFilter<double> makeup(1);
    makeup.set_volume_db(c.db);
    EXPECT_EQ(makeup.get_volume(), c.factor) << c.db << " dB of make-up";
  }
  Ruvo::VolumeFilter<double> filter(1);
  filter.set_volume_db(-20);
  EXPECT_DOUBLE_EQ(filter.get_volume(), 0.1);
  filter.set_volume_db(6);
  // 6 dB is a little less than a doubling.
  EXPECT_NEAR(filter.get_volume(), 1.99526, 1e-5);
}

TEST(ElementwiseFilters, DryWetAcceptsOnlyTheUnitRange)
{
  struct Case
  {
    double value;
    bool accepted;
  };
  // NaN counts as accepted. It compares false with both bounds, so a check for below 0 or above 1
  // does not catch it.
  const Case cases[] = {{1.5, false}, {-0.01, false}, {0.0, true}, {1.0, true}, {0.25, true}, {std::nan(""), true}};
  // The dry/wet filter and the gain applier that mixes take the same weights.
  const auto check = [](auto& filter, const Case& c)
  {
    // A known value first, to show that a rejected call leaves the old setting in place.
    filter.set_dry_wet(0.5);
    if(c.accepted)
    {
      filter.set_dry_wet(c.value);
      // NaN is not equal to itself, so that case needs isnan on both sides.
      EXPECT_TRUE(filter.get_dry_wet() == c.value || (std::isnan(c.value) && std::isnan(filter.get_dry_wet())));
    }
    else
    {
      RuvoTest::expect_out_of_range([&] { filter.set_dry_wet(c.value); }, "Dry/wet must be a value between 0 and 1");
      EXPECT_EQ(filter.get_dry_wet(), 0.5);
    }
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.value);
    Ruvo::DryWetFilter<double> dry_wet(1);
    check(dry_wet, c);
    Ruvo::ApplyGainFilter<double> mixing(1, true);
    check(mixing, c);
  }
}

TEST(ElementwiseFilters, DryWetWeighsWetAgainstDry)
{
  struct Case
  {
    double dry_wet;
    double wet;
    double dry;
    double out;
  };
  // These values come out without rounding error, which allows the exact comparison: at 1.0 the
  // dry part adds 0 * 0.2, and at 0.0 the wet part adds 0 * 0.7.
  const Case cases[] = {{0.25, 1.0, 0.0, 0.25}, {0.25, 0.0, 1.0, 0.75}, {1.0, 0.7, 0.2, 0.7}, {0.0, 0.7, 0.2, 0.2}};
  for(const Case& c : cases)
  {
    Ruvo::DryWetFilter<double> filter(1);
    filter.set_dry_wet(c.dry_wet);
    // The order of the inputs matters: port 0 is wet, port 1 is dry.
    Harness harness(filter, {Signal(4, c.wet), Signal(4, c.dry)}, 4);
    harness.run({4});
    EXPECT_EQ(harness.output(0), Signal(4, c.out)) << c.dry_wet;
  }
}

TEST(ElementwiseFilters, ParametersDefaultToPassingTheFirstInput)
{
  Ruvo::VolumeFilter<double> volume(1);
  Ruvo::DryWetFilter<double> dry_wet(1);
  Ruvo::ApplyGainFilter<double> makeup(1);
  EXPECT_EQ(volume.get_volume(), 1.0);
  EXPECT_EQ(dry_wet.get_dry_wet(), 1.0);
  EXPECT_EQ(makeup.get_volume(), 1.0);
  EXPECT_EQ(makeup.get_dry_wet(), 1.0);
}

// Filters that pair inputs read ports 2j and 2j + 1 for channel j. Three channels therefore need
// six inputs, with ports 4 and 5 for the last channel.
TEST(ElementwiseFilters, PortLayoutPairsInputsPerChannel)
{
  struct Case
  {
    const char* name;
    std::unique_ptr<Ruvo::BaseFilter> filter;
    int inputs;
    int outputs;
    int output_delay;
  };
  Case cases[] = {
      {"volume", std::make_unique<Ruvo::VolumeFilter<double>>(3), 3, 3, 0},
      {"sum", std::make_unique<Ruvo::SumFilter<double>>(), 2, 1, 0},
      {"difference", std::make_unique<Ruvo::DifferenceFilter<double>>(), 2, 1, 0},
      {"apply gain", std::make_unique<Ruvo::ApplyGainFilter<double>>(3), 6, 3, 1},
      {"dry/wet", std::make_unique<Ruvo::DryWetFilter<double>>(3), 6, 3, 0},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.filter->get_input_port_count(), c.inputs);
    EXPECT_EQ(c.filter->get_output_port_count(), c.outputs);
    EXPECT_EQ(c.filter->get_output_delay(), c.output_delay);
    EXPECT_EQ(c.filter->get_input_delay(), 0);
    EXPECT_EQ(c.filter->get_sample_type(), 4);
  }
}

TEST(ElementwiseFilters, TheProcessorsLoopsGiveTheBaselineBits)
{
  // Noise with the values that round or propagate on their own paths, at
  // every start offset and length up to past two vectors of the widest
  // copy, in every copy this processor runs.
  Signal a = noise(64, 3), b = noise(64, 4);
  const double specials[] = {0.0,    -0.0,         4e-320, -4e-320, std::numeric_limits<double>::infinity(),
                             -1e308, std::nan(""), 1e308,  0.1};
  for(std::size_t i = 0; i < std::size(specials); ++i)
  {
    // The special values sit at indices 0, 5, 10 ... of a and 2, 7, 12 ... of b, in reverse order
    // there. They never share an index, so each one meets a noise sample.
    a[5 * i] = specials[i];
    b[5 * i + 2] = specials[std::size(specials) - 1 - i];
  }
  // Comparing bytes tells -0.0 from 0.0 and lets identical NaNs match; == on doubles does neither.
  const auto same_bits = [](const Signal& x, const Signal& y)
  { return std::memcmp(x.data(), y.data(), x.size() * 8) == 0; };
  const Ruvo::SampleLoops base = Ruvo::SampleLoops::baseline();
  for(const Ruvo::InstructionSet set : {Ruvo::InstructionSet::avx2, Ruvo::InstructionSet::avx512})
  {
    // Relies on the enumerators being ordered from narrow to wide. Running a set the processor
    // lacks would end the program with an illegal instruction.
    if(set > Ruvo::widest_instruction_set())
    {
      continue;
    }
    const Ruvo::SampleLoops mine = Ruvo::SampleLoops::of(set);
    // Each step shifts the inputs by 8 bytes, so the loops also read from addresses that are not
    // aligned to a vector.
    for(std::int64_t start = 0; start < 4; ++start)
    {
      // Length 0 is included and must write nothing. The lengths up to 40 cover whole vectors as
      // well as every remainder, since a 512-bit vector holds 8 doubles.
      for(std::int64_t n = 0; n + start <= 40; ++n)
      {
        SCOPED_TRACE(testing::Message() << "instruction set " << static_cast<int>(set) << " start " << start
                                        << " length " << n);
        const double* x = a.data() + start;
        const double* y = b.data() + start;
        // Both buffers start with the same filler and are compared over all 64 samples, so a write
        // past n shows as a changed 7.0.
        Signal got(64, 7.0), want(64, 7.0);
        mine.copy(x, got.data(), n);
        base.copy(x, want.data(), n);
        EXPECT_TRUE(same_bits(got, want)) << "copy";
        mine.scale(x, -0.3, got.data(), n);
        base.scale(x, -0.3, want.data(), n);
        EXPECT_TRUE(same_bits(got, want)) << "scale";
        mine.add(x, y, got.data(), n);
        base.add(x, y, want.data(), n);
        EXPECT_TRUE(same_bits(got, want)) << "add";
        mine.subtract(x, y, got.data(), n);
        base.subtract(x, y, want.data(), n);
        EXPECT_TRUE(same_bits(got, want)) << "subtract";
        mine.multiply(x, y, got.data(), n);
        base.multiply(x, y, want.data(), n);
        EXPECT_TRUE(same_bits(got, want)) << "multiply";
        mine.scaled_product(x, y, -0.3, got.data(), n);
        base.scaled_product(x, y, -0.3, want.data(), n);
        EXPECT_TRUE(same_bits(got, want)) << "scaled product";
        mine.mix(x, y, 0.3, got.data(), n);
        base.mix(x, y, 0.3, want.data(), n);
        EXPECT_TRUE(same_bits(got, want)) << "mix";
        // Product and second input have separate weights here, which need not add up to 1.
        mine.mix_product(x, y, -0.3, 0.7, got.data(), n);
        base.mix_product(x, y, -0.3, 0.7, want.data(), n);
        EXPECT_TRUE(same_bits(got, want)) << "mix of a product";
      }
    }
  }
}
