// Cost per frame of the linked shaper (one detector, a gain application per
// channel) against the mono one, through the offline adapter.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/effect/BenchMaterial.h"

namespace {

// channels 1 is the mono product, 2 the stereo one.
std::unique_ptr<RuvoTransientShaper> OpenedLinked(int channels, int max_block) {
  const PlugInstanceInfo info{};
  RuvoPlugAdapter* plug = channels == 1   ? MakePlug(info)
                          : channels == 2 ? MakeStereoPlug(info)
                                          : MakeLinkedPlug(info, channels);
  return OpenedShaper(plug, max_block);
}

// One instance streaming its own channels of music through one sample path.
template <class Sample>
struct Player {
  Player(int channels, int block) : shaper(OpenedLinked(channels, block)), block(block) {
    for (int c = 0; c < channels; ++c) {
      const std::vector<double> music = Music(static_cast<size_t>(block) * 64, 7u + c);
      in.emplace_back(music.begin(), music.end());
      out.emplace_back(block);
    }
    ins.resize(channels);
    outs.resize(channels);
  }
  void PlayBlock() {
    for (size_t c = 0; c < in.size(); ++c) {
      ins[c] = in[c].data() + pos;
      outs[c] = out[c].data();
    }
    shaper->Process(ins.data(), outs.data(), block);
    benchmark::DoNotOptimize(out[0].data());
    pos = (pos + block) % in[0].size();
  }

  std::unique_ptr<RuvoTransientShaper> shaper;
  int block;
  size_t pos = 0;
  std::vector<std::vector<Sample>> in, out;
  std::vector<Sample*> ins, outs;
};

void PerFrame(benchmark::State& state, int64_t frames_per_iteration) {
  state.SetItemsProcessed(state.iterations() * frames_per_iteration);
  state.counters["ns/frame"] =
      benchmark::Counter(static_cast<double>(frames_per_iteration) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The defaults on music: args are the block size and the channel count.
template <class Sample>
void BM_LinkedPerFrame(benchmark::State& state) {
  Player<Sample> player(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
  for (auto _ : state) player.PlayBlock();
  PerFrame(state, player.block);
}
BENCHMARK(BM_LinkedPerFrame<double>)
    ->Name("BM_LinkedPerFrame64")
    ->ArgsProduct({{32, 512, 4096}, {1, 2, 8}})
    ->ArgNames({"block", "channels"});
BENCHMARK(BM_LinkedPerFrame<float>)
    ->Name("BM_LinkedPerFrame32")
    ->ArgsProduct({{32, 512, 4096}, {1, 2}})
    ->ArgNames({"block", "channels"});

// The stereo product against the mono one, block for block in the same
// loop, so that both see the same machine load: "stereo/mono" is the ratio
// of their times per frame (the target is at most 1.4).
template <class Sample>
void BM_StereoOverMono(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  Player<Sample> mono(1, block), stereo(2, block);
  using Clock = std::chrono::steady_clock;
  Clock::duration mono_time{}, stereo_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    mono.PlayBlock();
    const auto t1 = Clock::now();
    stereo.PlayBlock();
    const auto t2 = Clock::now();
    mono_time += t1 - t0;
    stereo_time += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  state.counters["stereo/mono"] =
      std::chrono::duration<double>(stereo_time).count() / std::chrono::duration<double>(mono_time).count();
  PerFrame(state, block);
}
BENCHMARK(BM_StereoOverMono<double>)->Name("BM_StereoOverMono64")->Arg(32)->Arg(512)->Arg(4096)->UseManualTime();
BENCHMARK(BM_StereoOverMono<float>)->Name("BM_StereoOverMono32")->Arg(32)->Arg(512)->Arg(4096)->UseManualTime();

}  // namespace
