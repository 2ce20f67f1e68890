// One VST3 block without automation, and with a Make up point on every
// 16th sample (the block cut on the 64-sample grid, each piece gliding):
// the second should cost at most 1.5 times the first.
//   build/release/bench/automation/automation_bench

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "tests/vst3/TestHost.h"

namespace {

using namespace testhost;

constexpr double kRate = 48000.0;
constexpr ParamID kMakeup = 10;

void Block(benchmark::State& state, bool automated) {
  const int frames = static_cast<int>(state.range(0));
  Module module;
  HostApplication host;
  Effect effect = CreateEffect(module, &host);
  Prepare(effect, kRate, frames, kSample32, kRealtime);
  const std::vector<double> drums = Drums(frames * 64, kRate);
  const std::vector<float> input(drums.begin(), drums.end());
  std::vector<float> block(static_cast<size_t>(frames)), output;
  // Two sweeps that alternate, so every block moves the glide; made before
  // the loop, as a host's queues are.
  std::array<ParameterChanges, 2> sweeps;
  for (int s = 0; s < 2; ++s)
    for (int at = 0; at < frames; at += 16)
      sweeps[s].Add(kMakeup, at, 0.5 + 0.25 * std::sin((s * frames + at) * 0.001));
  int k = 0;
  for (auto _ : state) {
    const size_t start = static_cast<size_t>(k % 64) * static_cast<size_t>(frames);
    std::copy(input.begin() + static_cast<long>(start), input.begin() + static_cast<long>(start) + frames,
              block.begin());
    Process32(effect, block, output, automated ? &sweeps[k % 2] : nullptr, kRealtime);
    benchmark::DoNotOptimize(output.data());
    ++k;
  }
  state.SetItemsProcessed(state.iterations() * frames);
  effect.component->setActive(0);
  effect.component->terminate();
}

void Unautomated(benchmark::State& state) { Block(state, false); }
void MakeupEvery16th(benchmark::State& state) { Block(state, true); }

}  // namespace

BENCHMARK(Unautomated)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(MakeupEvery16th)->Arg(64)->Arg(512)->Arg(4096);
