/*
 * Checks that a recursive filter whose history has turned NaN or infinite begins the next block as
 * if newly made, while a finite history survives the block boundary. The tests build a filter by
 * name with make_filter, stream an input through run_blocks in chosen block sizes, and compare the
 * result with that of a second filter. The second filter must be a new one, since a filter keeps
 * its history between blocks. Comparisons are exact, with no tolerance.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo/AttackReleaseFilter.h"
#include "ruvo/PowerFilter.h"
#include "tests/ruvo/Harness.h"

using RuvoTest::noise;
using RuvoTest::run_blocks;
using RuvoTest::Signal;

namespace
{
  constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
  constexpr double infinity = std::numeric_limits<double>::infinity();

  // Both recursive filters, configured as the effect uses them.
  std::unique_ptr<Ruvo::TypedBaseFilter<double>> make_filter(const std::string& kind)
  {
    // Any kind other than "power" gives the AttackReleaseFilter; the tests pass "envelope" for it.
    if(kind == "power")
    {
      auto filter = std::make_unique<Ruvo::PowerFilter<double>>(1);
      filter->set_memory(0.99);
      return filter;
    }
    auto filter = std::make_unique<Ruvo::AttackReleaseFilter<double>>(1);
    filter->set_attack(0.9);
    filter->set_release(0.999);
    return filter;
  }

  struct Glitch
  {
    const char* kind;
    double sample;
    std::int64_t position;  // within the first block
  };

  void PrintTo(const Glitch& glitch, std::ostream* os)
  {
    *os << glitch.kind << " " << glitch.sample << " at " << glitch.position;
  }

  // Googletest accepts only letters, digits and underscores in these names, so the sign is spelled
  // out: minus infinity at position 10 of the power filter becomes powerMinusInfinityAt10.
  std::string glitch_name(const ::testing::TestParamInfo<Glitch>& info)
  {
    const double x = info.param.sample;
    const std::string sample = std::isnan(x) ? "NaN" : std::isinf(x) ? (x > 0 ? "Infinity" : "MinusInfinity") : "Huge";
    return std::string(info.param.kind) + sample + "At" + std::to_string(info.param.position);
  }

  class NonFiniteRecovery : public ::testing::TestWithParam<Glitch>
  {
  };
}

// The glitch block is lost, but every later block is what a filter started
// afresh on the same input computes, bit for bit.
TEST_P(NonFiniteRecovery, NextBlockStartsFromACleanHistory)
{
  const Glitch glitch = GetParam();
  const std::int64_t first = 64;
  const std::vector<std::int64_t> later = {100, 1, 37};
  std::int64_t rest = 0;
  for(std::int64_t size : later)
  {
    rest += size;
  }
  Signal input = noise(first + rest, 11);
  for(double& x : input)
  {
    x = std::abs(x);  // envelopes follow a power, which is never negative
  }
  input[static_cast<std::size_t>(glitch.position)] = glitch.sample;

  auto filter = make_filter(glitch.kind);
  std::vector<std::int64_t> blocks = {first};
  blocks.insert(blocks.end(), later.begin(), later.end());
  const Signal output = run_blocks(*filter, input, blocks);

  // Without this check the test could pass on a glitch that had died out before the boundary and
  // left nothing to recover from.
  EXPECT_FALSE(std::isfinite(output[static_cast<std::size_t>(first - 1)])) << "the glitch must reach the block's end";

  auto fresh = make_filter(glitch.kind);
  const Signal tail(input.begin() + first, input.end());
  const Signal expected = run_blocks(*fresh, tail, later);
  // NaN never equals itself, so equality also rules out a NaN left over in the later blocks.
  EXPECT_EQ(Signal(output.begin() + first, output.end()), expected);
}

// Positions 0 and 63 are the two ends of the 64-sample first block: from 0 the glitch must last
// through 63 more samples, at 63 it has only just entered the history.
INSTANTIATE_TEST_SUITE_P(Glitches, NonFiniteRecovery,
                         ::testing::Values(Glitch{"power", not_a_number, 0}, Glitch{"power", not_a_number, 63},
                                           Glitch{"power", infinity, 10}, Glitch{"power", -infinity, 10},
                                           Glitch{"power", 1e200, 30},  // finite, but its square overflows
                                           Glitch{"envelope", not_a_number, 0}, Glitch{"envelope", not_a_number, 63},
                                           Glitch{"envelope", infinity, 20}, Glitch{"envelope", -infinity, 20}),
                         glitch_name);

// Only non-finite histories restart: a huge finite one is carried on.
TEST(NonFiniteRecovery, FiniteHistoryIsCarriedHoweverLarge)
{
  for(const char* kind : {"power", "envelope"})
  {
    SCOPED_TRACE(kind);
    // The power filter squares its input: 1e150 becomes 1e300, still finite, where 1e300 would
    // overflow to infinity.
    const double big = std::string(kind) == "power" ? 1e150 : 1e300;
    Signal input(50, 0.0);
    input[3] = big;
    auto split = make_filter(kind);
    auto whole = make_filter(kind);
    // Sample 3 ends the first block of 4, so the huge value is in the history right at the
    // boundary.
    const Signal in_blocks = run_blocks(*split, input, {4, 46});
    EXPECT_TRUE(std::isfinite(in_blocks[3]));
    // Input 4 is zero, so a positive output here can only come from the carried history.
    EXPECT_GT(in_blocks[4], 0.0);
    EXPECT_EQ(in_blocks, run_blocks(*whole, input, {50}));
  }
}

// A block of no samples between the glitch and the next block keeps the
// restart: the history is clean whenever processing resumes.
TEST(NonFiniteRecovery, EmptyBlockAfterTheGlitchStillRestarts)
{
  for(const char* kind : {"power", "envelope"})
  {
    SCOPED_TRACE(kind);
    Signal input = noise(40, 5);
    for(double& x : input)
    {
      x = std::abs(x);
    }
    // Sample 9 is the last of the first block of 10, so the empty block meets a history that is
    // already NaN.
    input[9] = not_a_number;
    auto filter = make_filter(kind);
    const Signal output = run_blocks(*filter, input, {10, 0, 30});
    auto fresh = make_filter(kind);
    EXPECT_EQ(Signal(output.begin() + 10, output.end()),
              run_blocks(*fresh, Signal(input.begin() + 10, input.end()), {30}));
  }
}
