// Cost per sample of the channel-buffer paths around a trivial ProcessBlock:
// what the base adds to every host block in each sample size.

#include <benchmark/benchmark.h>

#include <vector>

#include "kit/IPlugBase.h"

namespace {

PlugIdentity MonoIdentity() {
  PlugIdentity id;
  id.effect_name = "bench";
  id.parameter_count = 1;
  id.channel_config = "1-1";
  return id;
}

class CopyPlug : public IPlugBase {
 public:
  CopyPlug() : IPlugBase(MonoIdentity(), kInterfaceOffline) {
    SetInputChannelConnections(0, 1, true);
    SetOutputChannelConnections(0, 1, true);
  }
  void ProcessBlock(double** in, double** out, int frames) override {
    for (int i = 0; i < frames; ++i) out[0][i] = in[0][i];
  }
};

void Block64(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  CopyPlug plug;
  plug.SetMaxBlockSize(frames);
  std::vector<double> in(static_cast<size_t>(frames), 0.25), out(static_cast<size_t>(frames));
  double* ins[] = {in.data()};
  double* outs[] = {out.data()};
  for (auto _ : state) {
    plug.AttachInputBuffers(0, 1, ins);
    plug.AttachOutputBuffers(0, 1, outs);
    plug.ProcessBuffers64(frames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

// A 32-bit host block: convert in, run (or pass through), convert out.
template <bool kPassThrough>
void Block32(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  CopyPlug plug;
  plug.SetMaxBlockSize(frames);
  std::vector<float> in(static_cast<size_t>(frames), 0.25f), out(static_cast<size_t>(frames));
  float* ins[] = {in.data()};
  float* outs[] = {out.data()};
  for (auto _ : state) {
    plug.AttachInputBuffers(0, 1, ins, frames);
    plug.AttachOutputBuffers(0, 1, outs);
    if (kPassThrough)
      plug.PassThroughBuffers32(frames);
    else
      plug.ProcessBuffers32(frames);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

void Process32(benchmark::State& state) { Block32<false>(state); }
void PassThrough32(benchmark::State& state) { Block32<true>(state); }

BENCHMARK(Block64)->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(Process32)->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(PassThrough32)->Arg(32)->Arg(512)->Arg(4096);

}  // namespace
