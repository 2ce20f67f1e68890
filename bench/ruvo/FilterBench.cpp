// Cost of each filter's own work: process_impl alone, on buffers one real
// cycle has set up, at a small and a large block, with the glides settled
// as in the streaming effect (a glide factor set, no move under way). The
// graph's cycle around the filters is ruvo_bench's concern.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <benchmark/benchmark.h>

#include "effect/RuvoTransientShaperDefinition.h"
#include "ruvo/ApplyGainFilter.h"
#include "ruvo/AttackReleaseFilter.h"
#include "ruvo/DifferenceFilter.h"
#include "ruvo/DryWetFilter.h"
#include "ruvo/GainColoredCompressorFilter.h"
#include "ruvo/InPointerFilter.h"
#include "ruvo/LinkedPowerFilter.h"
#include "ruvo/OutPointerFilter.h"
#include "ruvo/PowerFilter.h"
#include "ruvo/SumFilter.h"
#include "ruvo/VolumeFilter.h"
#include "tests/ruvo/Signals.h"

namespace
{
  constexpr std::int64_t max_block = 512;
  constexpr double glide = 0.99;

  /// A filter whose block work can be run on its own.
  template<typename Filter>
  struct Exposed : Filter
  {
    using Filter::Filter;
    void run(std::int64_t size) { this->process_impl(size); }
  };

  /// Source → filter (every input port on the source) → sink, run once so
  /// that the filter's ports point at real blocks of max_block samples.
  template<typename Filter>
  class Rig
  {
  public:
    template<typename... Args>
    explicit Rig(double scale, Args... args)
      : input(RuvoTest::noise(max_block, 3)),
        output(static_cast<std::size_t>(max_block) * 4),
        filter(std::make_unique<Exposed<Filter>>(args...)),
        sink(nullptr, 1, 0, false)
    {
      for(double& v : input)
      {
        v = scale < 0 ? v : scale * (1.5 + v);
      }
      source.set_pointer(input.data(), max_block);
      for(Ruvo::BaseFilter* f : {static_cast<Ruvo::BaseFilter*>(&source), static_cast<Ruvo::BaseFilter*>(filter.get()),
                                 static_cast<Ruvo::BaseFilter*>(&sink)})
      {
        f->set_input_sampling_rate(44100);
        f->set_output_sampling_rate(44100);
      }
      for(int p = 0; p < filter->get_input_port_count(); ++p)
      {
        filter->set_input_port(p, &source, 0);
      }
      sink.set_input_port(0, filter.get(), 0);
    }

    Exposed<Filter>& operator*() { return *filter; }

    void prime()
    {
      sink.set_pointer(output.data(), max_block);
      source.set_pointer(input.data(), max_block);
      sink.process(max_block);
    }

  private:
    RuvoTest::Signal input;
    RuvoTest::Signal output;
    Ruvo::InPointerFilter<double> source{nullptr, 1, 0, false};
    std::unique_ptr<Exposed<Filter>> filter;
    Ruvo::OutPointerFilter<double> sink;
  };

  template<typename Filter>
  void time_blocks(benchmark::State& state, Rig<Filter>& rig)
  {
    rig.prime();
    const std::int64_t block = state.range(0);
    auto& filter = *rig;
    // A recursive filter's next block starts from this one's last sample,
    // as the cycle's history copy makes it.
    const bool recursive = filter.get_output_delay() > 0;
    for(auto _ : state)
    {
      filter.run(block);
      for(int p = 0; recursive && p < filter.get_output_port_count(); ++p)
      {
        double* y = const_cast<double*>(filter.get_output_block(p));
        y[-1] = y[block - 1];
      }
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
  }

  double factor(double ms)
  {
    return std::exp(-1000 / (44100 * ms));
  }

  void Power(benchmark::State& state)
  {
    Rig<Ruvo::PowerFilter<double>> rig(-1, 1);
    (*rig).set_glide(glide);
    (*rig).set_memory(factor(0.5));
    time_blocks(state, rig);
  }

  template<int channels>
  void LinkedPower(benchmark::State& state)
  {
    Rig<Ruvo::LinkedPowerFilter<double>> rig(-1, channels);
    (*rig).set_glide(glide);
    (*rig).set_memory(factor(0.5));
    time_blocks(state, rig);
  }

  void Envelopes(benchmark::State& state)
  {
    Rig<Ruvo::AttackReleaseFilter<double>> rig(0.01, 2);
    auto& f = *rig;
    f.set_glide(glide);
    f.set_attack(0, factor(0.2));
    f.set_release(0, factor(100));
    f.set_attack(1, factor(20));
    f.set_release(1, factor(20));
    time_blocks(state, rig);
  }

  void GainCurve(benchmark::State& state)
  {
    Rig<Ruvo::GainColoredCompressorFilter<double>> rig(0.001, 1, kGainTableSize, kGainTableResolution);
    auto& f = *rig;
    f.set_glide(glide);
    f.set_threshold(0.001);
    f.set_ratio(4);
    f.wait_for_rebuild();
    time_blocks(state, rig);
  }

  void Volume(benchmark::State& state)
  {
    Rig<Ruvo::VolumeFilter<double>> rig(-1, 1);
    (*rig).set_glide(glide);
    (*rig).set_volume(1.4);
    time_blocks(state, rig);
  }

  void Sum(benchmark::State& state)
  {
    Rig<Ruvo::SumFilter<double>> rig(-1);
    time_blocks(state, rig);
  }

  void Difference(benchmark::State& state)
  {
    Rig<Ruvo::DifferenceFilter<double>> rig(-1);
    time_blocks(state, rig);
  }

  void ApplyGain(benchmark::State& state)
  {
    Rig<Ruvo::ApplyGainFilter<double>> rig(-1, 1);
    time_blocks(state, rig);
  }

  /// As the effect builds it: gain, make-up and dry/wet in one pass.
  void ApplyGainMixing(benchmark::State& state)
  {
    Rig<Ruvo::ApplyGainFilter<double>> rig(-1, 1, true);
    (*rig).set_glide(glide);
    (*rig).set_volume(1.4);
    (*rig).set_dry_wet(0.8);
    time_blocks(state, rig);
  }

  void DryWet(benchmark::State& state)
  {
    Rig<Ruvo::DryWetFilter<double>> rig(-1, 1);
    (*rig).set_glide(glide);
    (*rig).set_dry_wet(0.8);
    time_blocks(state, rig);
  }
}

BENCHMARK(Power)->Arg(32)->Arg(512);
BENCHMARK(LinkedPower<1>)->Arg(32)->Arg(512);
BENCHMARK(LinkedPower<2>)->Arg(32)->Arg(512);
BENCHMARK(Envelopes)->Arg(32)->Arg(512);
BENCHMARK(GainCurve)->Arg(32)->Arg(512);
BENCHMARK(Volume)->Arg(32)->Arg(512);
BENCHMARK(Sum)->Arg(32)->Arg(512);
BENCHMARK(Difference)->Arg(32)->Arg(512);
BENCHMARK(ApplyGain)->Arg(32)->Arg(512);
BENCHMARK(ApplyGainMixing)->Arg(32)->Arg(512);
BENCHMARK(DryWet)->Arg(32)->Arg(512);

BENCHMARK_MAIN();
