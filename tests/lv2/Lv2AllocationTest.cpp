// run allocates nothing: with steady ports, with ports that move, with the
// enabled port toggled, and in blocks longer than the announced maximum.

#include <gtest/gtest.h>

#include "tests/host/CountingNew.h"
#include "tests/lv2/LilvHost.h"

using namespace lv2test;

namespace {

struct PortChange {
  const char* name;
  const char* symbol;  // nullptr: nothing moves
  float value;
};

void PrintTo(const PortChange& c, std::ostream* os) { *os << c.name; }

class Lv2RunAllocation : public ::testing::TestWithParam<PortChange> {};

}  // namespace

TEST_P(Lv2RunAllocation, RunAllocatesNothing) {
  const PortChange& change = GetParam();
  LilvHost host;
  Instance fx(host, 48000, 256);
  ASSERT_TRUE(fx.Valid());
  fx.Activate();
  std::vector<float> in(4097, 0.25f), out(4097);
  fx.RunOn(in.data(), out.data(), 256);
  if (change.symbol) fx.Control(change.symbol) = change.value;
  for (uint32_t frames : {1u, 64u, 256u, 4097u}) {
    int allocations;
    {
      CountAllocations count;
      fx.RunOn(in.data(), out.data(), frames);
      allocations = count.count();
    }
    EXPECT_EQ(allocations, 0) << change.name << ", " << frames << " frames";
  }
}

INSTANTIATE_TEST_SUITE_P(Ports, Lv2RunAllocation,
                         ::testing::Values(PortChange{"Steady", nullptr, 0}, PortChange{"Threshold", "threshold", -50},
                                           PortChange{"Attack", "attack", 2.5f},
                                           PortChange{"MakeupGain", "makeup_gain", 6},
                                           PortChange{"DryWet", "dry_wet", 0.5f},
                                           PortChange{"Bypass", "enabled", 0}),
                         [](const ::testing::TestParamInfo<PortChange>& info) { return info.param.name; });
