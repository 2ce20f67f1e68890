// One thread processes while another changes parameters, recalls presets and
// loads states, and a third saves states: every saved state must be one
// whole set that was loaded, never a mix.

#include "tests/effect/ShaperFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

namespace {

using Values = std::vector<double>;

constexpr int kSets = 24;

// Set k: every parameter somewhere inside its range, different for each k.
Values SetValues(const RuvoTransientShaper& shaper, int k) {
  Values v(kNumParams);
  for (int i = 0; i < kNumParams; ++i) {
    const IPlugParameter& p = *shaper.GetParam(i);
    const double fraction = ((k * 7 + i * 3) % 11) / 10.0;
    v[i] = p.Min() + fraction * (p.Max() - p.Min());
  }
  v[kAttack] = 1.0 + k;  // makes each set distinct
  return v;
}

// The Dry/Wet the control thread sets after loading set k.
double LaterDryWet(int k) { return 0.05 + 0.03 * k; }

std::vector<uint8_t> Bytes(const Values& v) {
  std::vector<uint8_t> b(v.size() * sizeof(double));
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

Values Decode(const std::vector<uint8_t>& b) {
  Values v(b.size() / sizeof(double));
  std::memcpy(v.data(), b.data(), v.size() * sizeof(double));
  return v;
}

bool IsConsistent(const Values& seen, const RuvoTransientShaper& shaper) {
  if (seen.size() != static_cast<size_t>(kNumParams)) return false;
  Values preset0(kNumParams), preset1(kNumParams);
  for (int i = 0; i < kNumParams; ++i) {
    preset0[i] = preset1[i] = shaper.GetParam(i)->Default();
  }
  preset1[kDryWet] = 0.5;
  if (seen == preset0 || seen == preset1) return true;
  for (int k = 0; k < kSets; ++k) {
    Values loaded = SetValues(shaper, k);
    if (seen == loaded) return true;
    loaded[kDryWet] = LaterDryWet(k);
    if (seen == loaded) return true;
  }
  return false;
}

TEST(ShaperConcurrency, ProcessingParameterChangesPresetsAndStatesNeverTearAParameterSet) {
  auto shaper = MakeOpenedShaper(44100.0, 256);
  const std::vector<double> signal = DrumLikeSignal(256 * 8);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> finite{true};

  std::thread audio([&] {
    std::vector<double> out(256);
    // Runs until told to stop, but at least a few blocks however the threads are scheduled.
    for (size_t pos = 0; !stop.load() || blocks.load() < 16; pos = (pos + 256) % signal.size()) {
      double* ins[] = {const_cast<double*>(signal.data() + pos)};
      double* outs[] = {out.data()};
      shaper->Process(ins, outs, 256);
      for (double y : out)
        if (!std::isfinite(y)) finite = false;
      blocks.fetch_add(1);
    }
  });

  std::vector<std::vector<uint8_t>> saved;
  std::atomic<int> saves{0};
  std::thread saver([&] {
    while ((!stop.load() || saved.size() < 16) && saved.size() < 2000) {
      saved.push_back(shaper->SaveStateBytes());
      saves.fetch_add(1);
    }
  });

  // Start changing only once both other threads are under way.
  while (blocks.load() == 0 || saves.load() == 0) std::this_thread::yield();

  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < kSets; ++k) {
      const std::vector<uint8_t> state = Bytes(SetValues(*shaper, k));
      ASSERT_TRUE(shaper->LoadStateBytes(state.data(), static_cast<int>(state.size())));
      ASSERT_TRUE(shaper->SetParameterValue(kDryWet, LaterDryWet(k)));
      ASSERT_TRUE(shaper->RecallPreset(k % 2));
    }
  }
  stop = true;
  audio.join();
  saver.join();

  EXPECT_TRUE(finite.load());
  ASSERT_FALSE(saved.empty());
  std::set<Values> distinct;
  for (const std::vector<uint8_t>& state : saved) {
    ASSERT_TRUE(IsConsistent(Decode(state), *shaper)) << "a saved state mixes two parameter sets";
    distinct.insert(Decode(state));
  }
  // Every saved state reloads to exactly the same set.
  auto fresh = MakeShaper();
  for (const Values& values : distinct) {
    const std::vector<uint8_t> state = Bytes(values);
    ASSERT_TRUE(fresh->LoadStateBytes(state.data(), static_cast<int>(state.size())));
    EXPECT_EQ(fresh->SaveStateBytes(), state);
  }
}

}  // namespace
