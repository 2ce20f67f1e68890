// run allocates nothing and starts no thread, as lv2:hardRTCapable
// promises: with steady ports, with each port moving in every block (the
// curve's ports start a table rebuild each time), with all of them moving
// at once, with the enabled port toggled, and in blocks longer than the
// announced maximum; and from the first run after an activation on.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/host/CountingNew.h"
#include "tests/lv2/LilvHost.h"

using namespace lv2test;

namespace {

struct PortMove {
  const char* symbol;
  float a, b;  // written alternately, one per block
};

struct PortChange {
  const char* name;
  std::vector<PortMove> moves;  // empty: nothing moves
};

void PrintTo(const PortChange& c, std::ostream* os) { *os << c.name; }

const std::vector<PortMove> kEveryParameter = {
    {"power", 0, 40},          {"attack", 2.5f, 60},     {"attack_ratio", 50, 1}, {"release", 80, 3},
    {"release_ratio", 20, 90}, {"threshold", -50, -25},  {"slope", 4, 0.5f},      {"softness", -1, -3.5f},
    {"color", 0.3f, -0.4f},    {"quality", 0.05f, 0.2f}, {"makeup_gain", 6, 30},  {"dry_wet", 0.5f, 0},
};

size_t ThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Nothing moving, each parameter's port on its own, all of them, the enabled port.
std::vector<PortChange> Cases() {
  std::vector<PortChange> cases = {{"Steady", {}}};
  for (const PortMove& m : kEveryParameter) cases.push_back({m.symbol, {m}});
  cases.push_back({"EveryParameter", kEveryParameter});
  cases.push_back({"Bypass", {{"enabled", 0, 1}}});
  return cases;
}

class Lv2RunAllocation : public ::testing::TestWithParam<PortChange> {};

}  // namespace

TEST_P(Lv2RunAllocation, RunAllocatesNothingAndStartsNoThread) {
  const PortChange& change = GetParam();
  LilvHost host;
  Instance fx(host, 48000, 256);
  ASSERT_TRUE(fx.Valid());
  fx.Activate();
  std::vector<float> in(4097, 0.25f), out(4097);
  fx.RunOn(in.data(), out.data(), 256);
  const size_t threads = ThreadCount();
  int block = 0;
  for (uint32_t frames : {1u, 64u, 256u, 4097u, 64u, 1u}) {
    for (const PortMove& m : change.moves) fx.Control(m.symbol) = block % 2 == 0 ? m.a : m.b;
    int allocations;
    {
      CountAllocations count;
      fx.RunOn(in.data(), out.data(), frames);
      allocations = count.count();
    }
    EXPECT_EQ(allocations, 0) << change.name << ", block " << block << ", " << frames << " frames";
    ++block;
  }
  EXPECT_EQ(ThreadCount(), threads) << change.name;
}

INSTANTIATE_TEST_SUITE_P(Ports, Lv2RunAllocation, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PortChange>& info) { return info.param.name; });

// The graph is sized when the host activates: the first runs after
// activation, after a reactivation and up to the announced maximum
// allocate nothing either.
TEST(Lv2RunAllocation, FirstRunsAfterActivationAllocateNothing) {
  LilvHost host;
  Instance fx(host, 48000, 4096);
  ASSERT_TRUE(fx.Valid());
  std::vector<float> in(4096, 0.25f), out(4096);
  for (int activation = 0; activation < 2; ++activation) {
    fx.Activate();
    for (uint32_t frames : {64u, 4096u, 1u}) {
      int allocations;
      {
        CountAllocations count;
        fx.RunOn(in.data(), out.data(), frames);
        allocations = count.count();
      }
      EXPECT_EQ(allocations, 0) << "activation " << activation << ", " << frames << " frames";
    }
    fx.Deactivate();
  }
}
