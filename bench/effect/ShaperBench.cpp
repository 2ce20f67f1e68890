// Cost per sample of the effect through the offline adapter.

#include "bench/effect/BenchMaterial.h"
#include "effect/RuvoTransientShaper.h"
#include "gui/IGraphicsKit.h"
#include "kit/Denormals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::unique_ptr<RuvoTransientShaper> Opened(int max_block) {
  return OpenedShaper(MakePlug(PlugInstanceInfo{}), max_block);
}

void PerSample(benchmark::State& state, int64_t samples_per_iteration) {
  state.SetItemsProcessed(state.iterations() * samples_per_iteration);
  state.counters["ns/sample"] =
      benchmark::Counter(static_cast<double>(samples_per_iteration) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The fastest turn of each of kinds kinds (turn(0) ... turn(kinds - 1)),
// taken by turns, so that load from elsewhere on the machine falls on all
// alike.
template <size_t kinds, class Turn>
std::array<double, kinds> FastestTurns(benchmark::State& state, Turn&& turn) {
  std::array<double, kinds> best;
  best.fill(HUGE_VAL);
  for (auto _ : state)
    for (size_t kind = 0; kind < kinds; ++kind) best[kind] = std::min(best[kind], turn(kind));
  return best;
}

// Nanoseconds that play(pos) takes for every block of frames in size.
template <class Play>
double TimeBlocks(size_t size, int block, Play&& play) {
  const auto start = std::chrono::steady_clock::now();
  for (size_t pos = 0; pos + static_cast<size_t>(block) <= size; pos += static_cast<size_t>(block)) play(pos);
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// The defaults on music through the offline adapter with one sample type,
// flush-to-zero held by the caller as the renderer and hosts hold it.
template <class Sample>
void BM_Defaults(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  auto s = Opened(block);
  const DenormalsGuard caller_flushes;
  const std::vector<double> music = Music(static_cast<size_t>(block) * 64);
  std::vector<Sample> in(music.begin(), music.end()), out(block);
  size_t pos = 0;
  for (auto _ : state) {
    Sample* ins[] = {in.data() + pos};
    Sample* outs[] = {out.data()};
    s->Process(ins, outs, block);
    benchmark::DoNotOptimize(out.data());
    pos = (pos + block) % in.size();
  }
  PerSample(state, block);
}
BENCHMARK(BM_Defaults<double>)->Name("BM_Defaults64")->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(BM_Defaults<float>)->Name("BM_Defaults32")->Arg(32)->Arg(512)->Arg(4096);

// 60 s of silence after a loud burst, in 512-frame blocks. Through the
// adapter (flush-to-zero set by the channel buffers) and, for comparison,
// straight into ProcessBlock with the caller's floating-point state, where
// the decaying envelopes end in subnormal numbers.
enum class Route { kAdapter, kUnguarded };

void SilenceAfterBurst(benchmark::State& state, Route route) {
  constexpr int block = 512;
  const int64_t silent_blocks = static_cast<int64_t>(60 * kRate) / block;
  const std::vector<double> burst = Music(static_cast<size_t>(kRate / 2));
  std::vector<double> silence(block, 0.0), out(block);
  for (auto _ : state) {
    state.PauseTiming();
    auto s = Opened(block);
    for (size_t pos = 0; pos + block <= burst.size(); pos += block) {
      double* ins[] = {const_cast<double*>(burst.data() + pos)};
      double* outs[] = {out.data()};
      s->Process(ins, outs, block);
    }
    state.ResumeTiming();
    double* ins[] = {silence.data()};
    double* outs[] = {out.data()};
    for (int64_t b = 0; b < silent_blocks; ++b) {
      if (route == Route::kAdapter)
        s->Process(ins, outs, block);
      else
        s->ProcessBlock(ins, outs, block);
      benchmark::DoNotOptimize(out.data());
    }
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  PerSample(state, silent_blocks * block);
}
BENCHMARK_CAPTURE(SilenceAfterBurst, adapter_guarded, Route::kAdapter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SilenceAfterBurst, unguarded, Route::kUnguarded)->Unit(benchmark::kMillisecond);

// The same music straight into ProcessBlock without the guard, for the
// unguarded silence case to be compared against.
void BM_MusicUnguarded(benchmark::State& state) {
  constexpr int block = 512;
  auto s = Opened(block);
  std::vector<double> in = Music(block * 64), out(block);
  size_t pos = 0;
  for (auto _ : state) {
    double* ins[] = {in.data() + pos};
    double* outs[] = {out.data()};
    s->ProcessBlock(ins, outs, block);
    benchmark::DoNotOptimize(out.data());
    pos = (pos + block) % in.size();
  }
  PerSample(state, block);
}
BENCHMARK(BM_MusicUnguarded);

// What the module adds to the graph per block: one instance through the
// offline adapter and straight into ProcessBlock (flush-to-zero held around
// the whole turn) by turns of 16384 frames, the fastest turn of each
// counting. Second argument 1: the caller has set flush-to-zero already, as
// hosts do.
void BM_ModuleCostPerBlock(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  const bool caller_flushes = state.range(1) != 0;
  auto s = Opened(block);
  std::vector<double> in = Music(16384), out(block);
  const auto turn = [&](bool adapter) {
    std::optional<DenormalsGuard> flush;
    if (!adapter || caller_flushes) flush.emplace();
    return TimeBlocks(in.size(), block, [&](size_t pos) {
      double* ins[] = {in.data() + pos};
      double* outs[] = {out.data()};
      if (adapter)
        s->Process(ins, outs, block);
      else
        s->ProcessBlock(ins, outs, block);
      benchmark::DoNotOptimize(out.data());
    });
  };
  const auto [best_graph, best_adapter] = FastestTurns<2>(state, turn);
  const double blocks = static_cast<double>(in.size() / static_cast<size_t>(block));
  state.counters["graph_ns/block"] = best_graph / blocks;
  state.counters["module_ns/block"] = (best_adapter - best_graph) / blocks;
}
BENCHMARK(BM_ModuleCostPerBlock)->ArgsProduct({{32, 512}, {0, 1}})->MinTime(1.0);

// The least a module does per block around ProcessBlock, the caller's
// flush-to-zero held throughout, as hosts do: (0) nothing, (1) a
// DenormalsGuard, which then only reads the state, (2) that and the graph's
// owner taken as a real-time block takes it, (3) the offline adapter's
// whole Process. By turns of 16384 frames, the fastest of each counting;
// the steps are shown as what they add to the bare ProcessBlock.
enum FloorStep : size_t { kBare, kGuard, kGuardAndOwner, kOfflineProcess, kFloorSteps };

void BM_ModuleFloorPerBlock(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  auto s = Opened(block);
  std::vector<double> in = Music(16384), out(block);
  const DenormalsGuard caller_flushes;
  const auto turn = [&](size_t step) {
    return TimeBlocks(in.size(), block, [&](size_t pos) {
      double* ins[] = {in.data() + pos};
      double* outs[] = {out.data()};
      if (step == kOfflineProcess) {
        s->Process(ins, outs, block);
      } else if (step == kGuardAndOwner) {
        const IPlugBase::AudioBlock hold(*s, false);
        const DenormalsGuard flush;
        if (hold.OwnsGraph()) s->ProcessBlock(ins, outs, block);
      } else if (step == kGuard) {
        const DenormalsGuard flush;
        s->ProcessBlock(ins, outs, block);
      } else {
        s->ProcessBlock(ins, outs, block);
      }
      benchmark::DoNotOptimize(out.data());
    });
  };
  const std::array<double, kFloorSteps> best = FastestTurns<kFloorSteps>(state, turn);
  const double blocks = static_cast<double>(in.size() / static_cast<size_t>(block));
  state.counters["process_ns/block"] = best[kBare] / blocks;
  state.counters["+guard"] = (best[kGuard] - best[kBare]) / blocks;
  state.counters["+guard+owner"] = (best[kGuardAndOwner] - best[kBare]) / blocks;
  state.counters["+offline"] = (best[kOfflineProcess] - best[kBare]) / blocks;
}
BENCHMARK(BM_ModuleFloorPerBlock)->Arg(32)->Arg(512)->MinTime(1.0);

// Blocks processed while the gain table is being rebuilt: each block first
// changes Slope, so the curve is evaluated per sample instead of looked up.
void BM_DuringRebuild(benchmark::State& state) {
  constexpr int block = 512;
  auto s = Opened(block);
  std::vector<double> in = Music(block * 64), out(block);
  size_t pos = 0;
  int64_t direct_blocks = 0;
  bool flip = false;
  for (auto _ : state) {
    s->SetParameterValue(kSlope, flip ? 2.0 : 2.5);
    flip = !flip;
    direct_blocks += s->GainCurveStage().is_rebuilding() ? 1 : 0;
    double* ins[] = {in.data() + pos};
    double* outs[] = {out.data()};
    s->Process(ins, outs, block);
    benchmark::DoNotOptimize(out.data());
    pos = (pos + block) % in.size();
  }
  PerSample(state, block);
  state.counters["rebuilding"] = static_cast<double>(direct_blocks) / static_cast<double>(state.iterations());
  s->WaitForBackgroundWork();
}
BENCHMARK(BM_DuringRebuild);

// What the gain trace costs the audio thread: one instance on the music,
// its editor closed and open by turns (open, its trace is fed every block
// and drained and drawn by the editor's thread at its 40 ms tick, as a
// host's UI thread would). Turns are at least 8 blocks and 4096 frames, and
// the fastest turn of each kind counts, so load from elsewhere on the
// machine falls on both alike. overhead_% is the extra time with it open.
void BM_GainTraceOverhead(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  auto s = Opened(block);
  auto* editor = dynamic_cast<IGraphicsKit*>(s->GetGUI());
  if (!editor) {
    state.SkipWithError("no editor");
    return;
  }
  editor->DrawDirty();
  std::atomic<bool> running{true};
  std::thread ui([&] {
    while (running) {
      editor->DrawDirty();
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  const std::vector<double> in = Music(static_cast<size_t>(block) * std::max(8, 4096 / block));
  std::vector<double> out(block);
  auto turn = [&](bool open) {
    if (open)
      s->OnGUIOpen();
    else
      s->OnGUIClose();
    return TimeBlocks(in.size(), block, [&](size_t pos) {
      double* ins[] = {const_cast<double*>(in.data() + pos)};
      double* outs[] = {out.data()};
      s->Process(ins, outs, block);
      benchmark::DoNotOptimize(out.data());
    });
  };
  const auto [best_closed, best_open] = FastestTurns<2>(state, turn);
  running = false;
  ui.join();
  const double samples = static_cast<double>(in.size());
  state.counters["closed_ns/sample"] = best_closed / samples;
  state.counters["open_ns/sample"] = best_open / samples;
  state.counters["overhead_%"] = 100.0 * (best_open / best_closed - 1.0);
  state.counters["slices"] = static_cast<double>(s->GainTrace()->Written());
}
BENCHMARK(BM_GainTraceOverhead)->Arg(32)->Arg(512)->Arg(4096)->MinTime(3.0);

// Cost of one 64-frame block per setting and kind of input, against the
// default setting on drums: no case should reach 1.25 times that ("x
// default"). Each case changes one parameter from its default.
struct Setting {
  const char* name;
  int index;  // -1: all defaults
  double plain;
};
const Setting kSettings[] = {
    {"default", -1, 0},
    {"Power=0ms", kPower, 0},
    {"Power=100ms", kPower, 100},
    {"Attack=1ms", kAttack, 1},
    {"Attack=100ms", kAttack, 100},
    {"AttackRatio=100", kAttackRatio, 100},
    {"Release=1ms", kRelease, 1},
    {"Release=100ms", kRelease, 100},
    {"ReleaseRatio=0.1", kReleaseRatio, 0.1},
    {"Threshold=-60", kThreshold, -60},
    {"Threshold=-20", kThreshold, -20},
    {"Slope=10", kSlope, 10},
    {"Softness=0", kSoftness, 0},
    {"Color=0.5", kColor, 0.5},
    {"MakeupGain=40", kMakeupGain, 40},
    {"DryWet=0", kDryWet, 0},
};

enum class Input { kDrums, kNoise, kSilence, kSubnormal, kSquare };
const std::pair<const char*, Input> kInputs[] = {{"drums", Input::kDrums},
                                                 {"noise", Input::kNoise},
                                                 {"silence", Input::kSilence},
                                                 {"subnormal", Input::kSubnormal},
                                                 {"square", Input::kSquare}};

std::vector<double> Signal(Input input) {
  constexpr size_t frames = 64 * 1024;
  std::vector<double> x = Music(frames);
  for (size_t i = 0; i < frames; ++i) {
    const double noise = x[i] / (0.6 * std::exp(-static_cast<double>(i % 11025) / kRate / 0.04) + 0.02);
    switch (input) {
      case Input::kDrums:
        break;
      case Input::kNoise:
        x[i] = noise;
        break;
      case Input::kSilence:
        x[i] = 0;
        break;
      case Input::kSubnormal:
        x[i] = noise * 1e-310;
        break;
      case Input::kSquare:
        x[i] = (i / 50) % 2 == 0 ? 1.0 : -1.0;
        break;
    }
  }
  return x;
}

// One instance at a setting with its input, timed a whole pass at a time.
class Timed {
 public:
  Timed(const Setting& setting, Input input) : s_(Opened(kBlock)), in_(Signal(input)), out_(kBlock) {
    if (setting.index >= 0) s_->SetParameterValue(setting.index, setting.plain);
    s_->WaitForBackgroundWork();
  }
  // Nanoseconds per sample over the whole signal.
  double Pass() {
    const auto start = std::chrono::steady_clock::now();
    for (size_t pos = 0; pos + kBlock <= in_.size(); pos += kBlock) {
      double* ins[] = {in_.data() + pos};
      double* outs[] = {out_.data()};
      s_->Process(ins, outs, kBlock);
      benchmark::DoNotOptimize(out_.data());
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / static_cast<double>(in_.size());
  }

 private:
  static constexpr int kBlock = 64;
  std::unique_ptr<RuvoTransientShaper> s_;
  std::vector<double> in_, out_;
};

// The case and the default on drums in alternating passes, the best of
// seven each, so that a machine busy with other work slows both alike.
void BM_SettingCost(benchmark::State& state, const Setting& setting, Input input) {
  Timed reference(kSettings[0], Input::kDrums), timed(setting, input);
  double cost = 1e300, reference_cost = 1e300;
  for (auto _ : state) {
    for (int pass = 0; pass < 7; ++pass) {
      reference_cost = std::min(reference_cost, reference.Pass());
      cost = std::min(cost, timed.Pass());
    }
    state.SetIterationTime(cost * 1e-9 * 64);
  }
  state.counters["ns/sample"] = cost;
  state.counters["x default"] = cost / reference_cost;
}

const bool kSettingCostRegistered = [] {
  for (const Setting& setting : kSettings)
    for (const auto& [input_name, input] : kInputs)
      benchmark::RegisterBenchmark((std::string("SettingCost/") + setting.name + "/" + input_name).c_str(),
                                   BM_SettingCost, setting, input)
          ->UseManualTime()
          ->Iterations(1);
  return true;
}();

// Keeps the best time per sample of every BM_Defaults run for the summary.
class BlockRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const std::string name = run.run_name.function_name;
      if (name.rfind("BM_Defaults", 0) != 0) continue;
      const double block = std::stod(run.run_name.args);
      const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations) / block;
      auto [entry, added] = ns_per_sample.try_emplace(name + "/" + run.run_name.args, ns);
      if (!added) entry->second = std::min(entry->second, ns);
    }
  }
  std::map<std::string, double> ns_per_sample;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BlockRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* path : {"BM_Defaults64", "BM_Defaults32"}) {
    const auto at = [&](const char* block) {
      const auto found = reporter.ns_per_sample.find(std::string(path) + "/" + block);
      return found == reporter.ns_per_sample.end() ? NAN : found->second;
    };
    const double ratio = at("32") / at("512");
    if (!std::isnan(ratio))
      std::printf("%s: %.2f ns/sample at block 32, %.2f at 512; target 32/512 <= 1.15: %.3f %s\n", path, at("32"),
                  at("512"), ratio, ratio <= 1.15 ? "met" : "NOT MET");
  }
  benchmark::Shutdown();
  return 0;
}
