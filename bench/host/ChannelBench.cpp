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

// One host block in Sample: attach, run (or pass through), and for 32-bit
// samples the conversion in and out.
template <class Sample, BlockRun kRun>
void Block(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  CopyPlug plug;
  plug.SetMaxBlockSize(frames);
  std::vector<Sample> in(static_cast<size_t>(frames), Sample(0.25)), out(static_cast<size_t>(frames));
  Sample* ins[] = {in.data()};
  Sample* outs[] = {out.data()};
  for (auto _ : state) {
    plug.AttachInputBuffers(0, 1, ins, frames);
    plug.AttachOutputBuffers(0, 1, outs);
    plug.ProcessBuffers<Sample>(frames, kRun);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

BENCHMARK(Block<double, BlockRun::kProcess>)->Name("Block64")->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(Block<float, BlockRun::kProcess>)->Name("Process32")->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(Block<float, BlockRun::kPassThrough>)->Name("PassThrough32")->Arg(32)->Arg(512)->Arg(4096);

}  // namespace
