/*
 * Compares the power and attack/release filters with plain loops that write out the same
 * recursions from a zero history. A test sets the factors, sends a signal through with run_blocks
 * or a Harness, and compares the collected samples, mostly for exact equality, so the order of the
 * arithmetic matters too. The state at stake is the previous output of each channel: it must carry
 * over from block to block, stay apart between channels and restart from zero on reinitialize.
 * Setter tests cover the accepted ranges and that a refused value leaves the old one in place.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo/AttackReleaseFilter.h"
#include "ruvo/PowerFilter.h"
#include "tests/ruvo/Harness.h"

using RuvoTest::kinds_of_input;
using RuvoTest::noise;
using RuvoTest::run_blocks;
using RuvoTest::Signal;

namespace
{
  // Each output mixes the previous output, weighted m, with the squared input, weighted 1 - m.
  // With m = 0.5 and ones as input it gives 0.5, 0.75, 0.875.
  Signal reference_power(const Signal& x, double m)
  {
    Signal y(x.size());
    double previous = 0.0;
    for(std::size_t i = 0; i < x.size(); ++i)
    {
      // Multiplying (1 - m) by x and then by x again can round differently from (1 - m) * (x * x);
      // regrouping would break the exact comparisons.
      y[i] = m * previous + ((1 - m) * x[i]) * x[i];
      previous = y[i];
    }
    return y;
  }

  Signal reference_envelope(const Signal& x, double attack, double release)
  {
    Signal y(x.size());
    double p = 0.0;
    for(std::size_t i = 0; i < x.size(); ++i)
    {
      // Strictly greater: an input equal to the previous output takes the attack factor, as a test
      // below demands of the filter.
      const double k = p > x[i] ? release : attack;
      y[i] = (1 - k) * x[i] + k * p;
      p = y[i];
    }
    return y;
  }
}

TEST(PowerFilter, FollowsTheRecursionBitForBitOnEveryKindOfInput)
{
  for(const auto& [name, input] : kinds_of_input())
  {
    for(double memory : {0.0, 0.5, 0.999, 0.99999})
    {
      SCOPED_TRACE(testing::Message() << name << ", memory " << memory);
      Ruvo::PowerFilter<double> filter(1);
      filter.set_memory(memory);
      EXPECT_EQ(run_blocks(filter, input, {600}), reference_power(input, memory));
    }
  }
}

TEST(PowerFilter, ZeroMemoryGivesTheSquareAndHalfMemoryConverges)
{
  // No memory is set here, so the expected squares also pin the default memory to 0.
  Ruvo::PowerFilter<double> square(1);
  const Signal input = {0.5, -2.0, 3.0};
  EXPECT_EQ(run_blocks(square, input, {3}), (Signal{0.25, 4.0, 9.0}));

  Ruvo::PowerFilter<double> half(1);
  half.set_memory(0.5);
  EXPECT_EQ(run_blocks(half, Signal(4, 1.0), {4}), (Signal{0.5, 0.75, 0.875, 0.9375}));
}

TEST(PowerFilter, MemoryMustStayBelowOne)
{
  struct Case
  {
    double value;
    bool accepted;
  };
  const Case cases[] = {{1.0, false}, {-0.1, false}, {1.5, false}, {0.0, true}, {0.999999, true}};
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.value);
    Ruvo::PowerFilter<double> filter(1);
    // 0.25 is none of the case values, so the check after a refusal can tell the kept value from a
    // stored one.
    filter.set_memory(0.25);
    if(c.accepted)
    {
      filter.set_memory(c.value);
      EXPECT_EQ(filter.get_memory(), c.value);
    }
    else
    {
      RuvoTest::expect_out_of_range([&] { filter.set_memory(c.value); },
                                    "Memory factor must be a positive value less than 1 (so that it doesn't diverge)");
      EXPECT_EQ(filter.get_memory(), 0.25);
    }
  }
}

TEST(AttackReleaseFilter, FactorsAreCheckedLowerBoundFirst)
{
  struct Case
  {
    bool attack;
    double value;
    const char* message;  // null when accepted
  };
  // Both ends, 0 and 1, are accepted here, while the power filter's memory refuses 1: an envelope
  // with a factor of 1 merely holds its value.
  const Case cases[] = {
      {true, 1.0, nullptr},
      {true, 0.0, nullptr},
      {true, 1.0000001, "Attack factor must be less than 1"},
      {true, -0.1, "Attack factor must be positive value"},
      {false, 0.0, nullptr},
      {false, 1.0, nullptr},
      {false, -0.1, "Release factor must be positive value"},
      {false, 2.0, "Release factor must be less than 1"},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << (c.attack ? "attack " : "release ") << c.value);
    Ruvo::AttackReleaseFilter<double> filter(1);
    filter.set_attack(0.5);
    filter.set_release(0.6);
    auto set = [&] { c.attack ? filter.set_attack(c.value) : filter.set_release(c.value); };
    if(c.message == nullptr)
    {
      set();
      EXPECT_EQ(c.attack ? filter.get_attack() : filter.get_release(), c.value);
    }
    else
    {
      RuvoTest::expect_out_of_range(set, c.message);
      EXPECT_EQ(filter.get_attack(), 0.5);
      EXPECT_EQ(filter.get_release(), 0.6);
    }
  }
}

TEST(AttackReleaseFilter, RisesWithAttackAndFallsWithRelease)
{
  struct Case
  {
    double attack;
    double release;
    Signal input;
    Signal output;
  };
  // First case: the rises give 0.5 * 1 + 0.5 * 0 = 0.5 and 0.5 * 1 + 0.5 * 0.5 = 0.75, then the
  // fall to 0 keeps 0.9 * 0.75 = 0.675.
  const Case cases[] = {
      {0.5, 0.9, {1, 1, 0}, {0.5, 0.75, 0.675}},
      {1.0, 0.0, {1, 2, 3, 0.5}, {0, 0, 0, 0}},        // attack 1: never rises
      {0.0, 1.0, {1, 0.5, 0, 2}, {1, 1, 1, 2}},        // release 1: never falls
      {0.0, 0.0, {1, -3, 0.25, 7}, {1, -3, 0.25, 7}},  // both 0: the input
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.attack << "/" << c.release);
    Ruvo::AttackReleaseFilter<double> filter(1);
    filter.set_attack(c.attack);
    filter.set_release(c.release);
    const Signal output = run_blocks(filter, c.input, {static_cast<std::int64_t>(c.input.size())});
    for(std::size_t i = 0; i < output.size(); ++i)
    {
      // Decimal factors such as 0.9 have no exact binary form, so the hand-written results are
      // compared within a few units in the last place.
      EXPECT_DOUBLE_EQ(output[i], c.output[i]) << i;
    }
  }
}

TEST(AttackReleaseFilter, InputEqualToPreviousOutputTakesTheAttackFactor)
{
  // With attack 0 a rising sample is passed exactly, so the next equal
  // sample meets p == x; find a level where the release formula rounds away.
  const double release = 0.7;
  // 0 means no level was found; the ASSERT below then stops the test before it could pass without
  // testing anything.
  double level = 0.0;
  for(double candidate = 0.1; candidate < 1.0; candidate += 0.0137)
  {
    // In exact arithmetic both sides are equal; only rounding separates them. At such a level, a
    // filter that took the release factor on equality would change the second sample.
    if((1 - release) * candidate + release * candidate != candidate)
    {
      level = candidate;
      break;
    }
  }
  ASSERT_NE(level, 0.0);
  Ruvo::AttackReleaseFilter<double> filter(1);
  filter.set_attack(0.0);
  filter.set_release(release);
  EXPECT_EQ(run_blocks(filter, Signal(3, level), {3}), Signal(3, level));
}

TEST(AttackReleaseFilter, FollowsTheRecursionBitForBitOnEveryKindOfInput)
{
  struct Factors
  {
    double attack, release;
  };
  // With attack 0 and release 1 the output is the running maximum, with 1 and 0 the running
  // minimum, both counted from the initial 0: one branch holds while the other copies the input.
  const Factors settings[] = {{0.3, 0.95}, {0.0, 1.0}, {1.0, 0.0}, {0.0, 0.0}, {0.9999, 0.5}};
  for(const auto& [name, input] : kinds_of_input())
  {
    for(const Factors& f : settings)
    {
      SCOPED_TRACE(testing::Message() << name << ", attack " << f.attack << ", release " << f.release);
      Ruvo::AttackReleaseFilter<double> filter(1);
      filter.set_attack(f.attack);
      filter.set_release(f.release);
      EXPECT_EQ(run_blocks(filter, input, {600}), reference_envelope(input, f.attack, f.release));
    }
  }
}

TEST(Envelopes, BlockSplitsDoNotChangeTheOutput)
{
  const Signal input = noise(1001, 9);
  // Each split adds up to the 1001 samples. A block of one sample leaves the filter nothing but
  // its stored history to link it to its neighbours.
  const std::vector<std::vector<std::int64_t>> splits = {{1, 1000}, {64, 128, 809}, {500, 1, 1, 499}};
  for(const auto& split : splits)
  {
    SCOPED_TRACE(testing::Message() << "first block " << split[0] << " of " << split.size());
    Ruvo::PowerFilter<double> power(1);
    Ruvo::PowerFilter<double> power_whole(1);
    power.set_memory(0.9);
    power_whole.set_memory(0.9);
    EXPECT_EQ(run_blocks(power, input, split), run_blocks(power_whole, input, {1001}));

    Ruvo::AttackReleaseFilter<double> envelope(1);
    Ruvo::AttackReleaseFilter<double> envelope_whole(1);
    for(auto* f : {&envelope, &envelope_whole})
    {
      f->set_attack(0.2);
      f->set_release(0.99);
    }
    EXPECT_EQ(run_blocks(envelope, input, split), run_blocks(envelope_whole, input, {1001}));
  }
}

TEST(Envelopes, ReinitializeRestartsFromZeroHistory)
{
  const Signal input = Signal(8, 1.0);
  Ruvo::PowerFilter<double> power(1);
  power.set_memory(0.5);
  Ruvo::AttackReleaseFilter<double> envelope(1);
  envelope.set_attack(0.5);
  envelope.set_release(0.5);
  RuvoTest::Harness power_harness(power, {input}, 8);
  RuvoTest::Harness envelope_harness(envelope, {input}, 8);
  power_harness.run({4});
  envelope_harness.run({4});
  power.reinitialize();
  envelope.reinitialize();
  power_harness.run({4});
  envelope_harness.run({4});
  // Index 4 is the first sample after the restart: 0.5 * 0 + 0.5 * 1 = 0.5. Had the 0.9375 of
  // sample 3 been kept, it would be 0.96875.
  EXPECT_EQ(power_harness.output(0)[4], 0.5);
  EXPECT_EQ(envelope_harness.output(0)[4], 0.5);
}

TEST(Envelopes, MultiChannelFiltersKeepChannelsApart)
{
  const Signal a = noise(50, 1);
  const Signal b = noise(50, 2);
  Ruvo::PowerFilter<double> power(2);
  power.set_memory(0.3);
  RuvoTest::Harness harness(power, {a, b}, 50);
  harness.run({20, 30});
  EXPECT_EQ(harness.output(0), reference_power(a, 0.3));
  EXPECT_EQ(harness.output(1), reference_power(b, 0.3));

  Ruvo::AttackReleaseFilter<double> envelope(2);
  envelope.set_attack(0.1);
  envelope.set_release(0.8);
  RuvoTest::Harness envelope_harness(envelope, {a, b}, 50);
  envelope_harness.run({50});
  EXPECT_EQ(envelope_harness.output(0), reference_envelope(a, 0.1, 0.8));
  EXPECT_EQ(envelope_harness.output(1), reference_envelope(b, 0.1, 0.8));
}
