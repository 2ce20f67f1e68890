// Cost per sample of an effect-like graph against the same arithmetic as
// plain loops (one per filter) and as one fused loop, in table and direct
// mode, plus the time of one table rebuild. Timings are noisy here, so the
// figures that count are the ratios printed at the end of one run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/ruvo/Signals.h"
#include "tests/support/EffectLikeGraph.h"
#include "tests/support/GainReference.h"

namespace
{
  using RuvoTest::EffectLikeGraph;
  using RuvoTest::ShaperSettings;
  using RuvoTest::Signal;

  // A multiple of each block size used here (32, 512, 4096), so whole blocks cover the signal
  // exactly.
  constexpr std::int64_t signal_length = 1 << 16;
  constexpr std::uint64_t table_size = 262144;
  // Table entries per unit of input over threshold: the last entry, 262143, stands for 262143 /
  // 64, just under 4096 times the threshold.
  constexpr double resolution = 64;

  /// Drum-like input: noise bursts with a fast decay.
  const Signal& drum_input()
  {
    // Built on the first call and then shared, so every form reads the same samples.
    static const Signal input = []
    {
      Signal noise = RuvoTest::noise(signal_length, 21);
      for(std::int64_t i = 0; i < signal_length; ++i)
      {
        // A burst starts every 11025 samples and falls by a factor of e every 800, to about a
        // millionth by its end.
        noise[i] *= std::exp(-static_cast<double>(i % 11025) / 800.0);
      }
      return noise;
    }();
    return input;
  }

  /// The gain curve and table lookup written out, as the filters compute them.
  struct Curve
  {
    ShaperSettings s;
    // Refers to the graph's table without owning it: the graph must outlive the curve.
    const std::vector<double>& table;
    // Declared after s because its initialiser reads s.threshold.
    double inverse_threshold = 1 / s.threshold;

    double gain(double x) const { return testsupport::ReferenceCurveGain(x, s.ratio, s.softness, s.color, s.quality); }

    double direct(double x) const
    {
      // Multiplies by the reciprocal as lookup does; a division could round differently and upset
      // the exact comparison in forms_agree.
      const double v = inverse_threshold * x;
      if(v >= 0 && v <= std::numeric_limits<double>::max())
      {
        return gain(v);
      }
      // Reached by negative, infinite and NaN values, which are sent where lookup sends them. With
      // v = -0.01 the position is -0.64, which truncates to entry 0, so the gain is taken at 0; v
      // = -0.02 gives -1.28 and takes the input of the last entry. A large finite v does not come
      // here: it gets its exact gain above, where lookup would stop at the last entry.
      return gain(v < 0 && v * resolution > -1 ? 0.0 : static_cast<double>(table_size - 1) / resolution);
    }

    double lookup(double x) const
    {
      const double p = (inverse_threshold * x) * resolution;
      // The range test comes before the conversion because converting an out-of-range double to an
      // integer is undefined. Truncation picks the entry at or below the position: 1.51 times the
      // threshold gives 96.64 and entry 96. NaN fails both comparisons and takes the last entry.
      const std::uint64_t j = (p > -1 && p < static_cast<double>(table_size))
                                  ? static_cast<std::uint64_t>(static_cast<std::int32_t>(p))
                                  : table_size - 1;
      return table[j];
    }
  };

  /// One array per filter, one loop per filter.
  class PerFilterLoops
  {
  public:
    // The arrays hold block samples, so process must not be given a larger n. The curve is kept by
    // reference and must outlive this object.
    PerFilterLoops(const Curve& curve, std::int64_t block)
      : curve(curve), power(block), fast(block), slow(block), difference(block), gain(block)
    {
    }

    // Each pass reads the array the pass before it filled, so their order is fixed. The mode is a
    // template argument, which settles the choice of gain function at compile time instead of once
    // per sample.
    template<bool direct>
    void process(const double* x, double* out, std::int64_t n)
    {
      const ShaperSettings& s = curve.s;
      double p = power_state;
      for(std::int64_t i = 0; i < n; ++i)
      {
        // The grouping matters: (1 - m) * (x * x) may round differently from ((1 - m) * x) * x,
        // and the results are compared exactly.
        p = s.power_memory * p + ((1 - s.power_memory) * x[i]) * x[i];
        power[i] = p;
      }
      power_state = p;
      envelopes(n);
      for(std::int64_t i = 0; i < n; ++i)
      {
        difference[i] = fast[i] - slow[i];
      }
      for(std::int64_t i = 0; i < n; ++i)
      {
        gain[i] = direct ? curve.direct(difference[i]) : curve.lookup(difference[i]);
      }
      for(std::int64_t i = 0; i < n; ++i)
      {
        // Blends the shaped and the plain input: with gain 2, input 0.5, make-up 1 and dry_wet 0.5
        // the output is 0.5 * 1 + 0.5 * 0.5 = 0.75.
        out[i] = s.dry_wet * (s.makeup * (gain[i] * x[i])) + (1 - s.dry_wet) * x[i];
      }
    }

  private:
    /// The envelope filter's loop: both envelopes of the power.
    void envelopes(std::int64_t n)
    {
      const ShaperSettings& s = curve.s;
      double f = fast_state, w = slow_state;
      for(std::int64_t i = 0; i < n; ++i)
      {
        // An envelope above the power is falling and uses its release factor; one below or equal
        // uses attack. The factor is the weight of the old value, so from 0 towards a power of 1 a
        // factor of 0.9 gives 0.1 on the first sample.
        const double kf = f > power[i] ? s.fast_release : s.fast_attack;
        f = (1 - kf) * power[i] + kf * f;
        fast[i] = f;
        const double kw = w > power[i] ? s.slow_release : s.slow_attack;
        w = (1 - kw) * power[i] + kw * w;
        slow[i] = w;
      }
      fast_state = f;
      slow_state = w;
    }

    const Curve& curve;
    Signal power, fast, slow, difference, gain;
    // Carried from call to call, so cutting the signal into blocks does not change the result.
    double power_state = 0, fast_state = 0, slow_state = 0;
  };

  /// Everything in one loop, state in registers: the practical limit.
  class FusedLoop
  {
  public:
    explicit FusedLoop(const Curve& curve) : curve(curve) {}

    // Uses the same expressions as PerFilterLoops, grouped alike, so the results can match
    // exactly. With no intermediate arrays, n has no upper limit.
    template<bool direct>
    void process(const double* x, double* out, std::int64_t n)
    {
      const ShaperSettings& s = curve.s;
      // Local copies, because out could alias the double members and force the compiler to store
      // and reload them for each sample.
      double p = power_state, f = fast_state, w = slow_state;
      for(std::int64_t i = 0; i < n; ++i)
      {
        p = s.power_memory * p + ((1 - s.power_memory) * x[i]) * x[i];
        const double kf = f > p ? s.fast_release : s.fast_attack;
        f = (1 - kf) * p + kf * f;
        const double kw = w > p ? s.slow_release : s.slow_attack;
        w = (1 - kw) * p + kw * w;
        const double d = f - w;
        const double g = direct ? curve.direct(d) : curve.lookup(d);
        out[i] = s.dry_wet * (s.makeup * (g * x[i])) + (1 - s.dry_wet) * x[i];
      }
      power_state = p;
      fast_state = f;
      slow_state = w;
    }

  private:
    const Curve& curve;
    double power_state = 0, fast_state = 0, slow_state = 0;
  };

  /// Runs the three forms once over the signal and checks they agree bit for bit.
  bool forms_agree(bool direct, std::int64_t block)
  {
    EffectLikeGraph graph;
    // Built on this graph's own table, so table mode compares the lookups and arithmetic on
    // identical entries.
    const Curve curve{ShaperSettings{}, graph.gain_curve.gain_table};
    PerFilterLoops loops(curve, block);
    FusedLoop fused(curve);
    // Set before the first block, so the whole signal runs in one mode.
    graph.hold_direct_mode(direct);
    const Signal& x = drum_input();
    Signal a(signal_length), b(signal_length), c(signal_length);
    // The three forms advance together and keep their state between blocks, so a difference in
    // carried state shows up as well as one within a block.
    for(std::int64_t at = 0; at + block <= signal_length; at += block)
    {
      graph.process(x.data() + at, a.data() + at, block);
      direct ? loops.process<true>(x.data() + at, b.data() + at, block)
             : loops.process<false>(x.data() + at, b.data() + at, block);
      direct ? fused.process<true>(x.data() + at, c.data() + at, block)
             : fused.process<false>(x.data() + at, c.data() + at, block);
    }
    graph.hold_direct_mode(false);
    return a == b && a == c;
  }

  // Times step on successive blocks of the shared input, one block per iteration. State inside
  // step lives on across iterations and across the wrap to the start of the signal.
  template<typename Step>
  void run_blocks(benchmark::State& state, Step step)
  {
    const std::int64_t block = state.range(0);
    const Signal& x = drum_input();
    Signal out(static_cast<std::size_t>(block));
    std::int64_t at = 0;
    for(auto _ : state)
    {
      step(x.data() + at, out.data(), block);
      // Makes the output count as used, so the compiler cannot drop the work that produces it.
      benchmark::DoNotOptimize(out.data());
      // Wraps exactly to 0 after the last block: (61440 + 4096) % 65536. A block size that does
      // not divide the signal length would read past its end.
      at = (at + block) % signal_length;
    }
    state.SetItemsProcessed(state.iterations() * block);
  }

  // The graph is built and its mode set before run_blocks enters the timed loop, so neither counts
  // towards the result.
  template<bool direct>
  void Graph(benchmark::State& state)
  {
    EffectLikeGraph graph;
    graph.hold_direct_mode(direct);
    run_blocks(state, [&](const double* in, double* out, std::int64_t n) { graph.process(in, out, n); });
    graph.hold_direct_mode(false);
  }

  template<bool direct>
  void Loops(benchmark::State& state)
  {
    // Never processes audio here; it supplies the table that curve refers to.
    EffectLikeGraph graph;
    const Curve curve{ShaperSettings{}, graph.gain_curve.gain_table};
    PerFilterLoops loops(curve, state.range(0));
    run_blocks(state, [&](const double* in, double* out, std::int64_t n) { loops.process<direct>(in, out, n); });
  }

  template<bool direct>
  void Fused(benchmark::State& state)
  {
    EffectLikeGraph graph;
    const Curve curve{ShaperSettings{}, graph.gain_curve.gain_table};
    FusedLoop fused(curve);
    run_blocks(state, [&](const double* in, double* out, std::int64_t n) { fused.process<direct>(in, out, n); });
  }

  void TableRebuild(benchmark::State& state)
  {
    Ruvo::GainColoredCompressorFilter<double> curve(1, table_size, 64);
    double ratio = 2;
    for(auto _ : state)
    {
      // Alternates 3 and 2, so each iteration asks for a ratio other than the previous one.
      ratio = ratio == 2 ? 3 : 2;
      curve.set_ratio(ratio);
      // Keeps the wait for the new table inside the timed iteration.
      curve.wait_for_rebuild();
    }
  }

  /// Forms of one mode and block size run next to each other, so that their
  /// ratio sees the same machine load; the summary takes the best repetition.
  void register_benchmarks()
  {
    using Form = void (*)(benchmark::State&);
    const struct
    {
      const char* mode;
      Form graph, loops, fused;
    } modes[] = {{"table", Graph<false>, Loops<false>, Fused<false>},
                 {"direct", Graph<true>, Loops<true>, Fused<true>}};
    for(const auto& m : modes)
    {
      for(int block : {32, 512, 4096})
      {
        // The three forms are innermost, which registers graph, loops and fused of one mode and
        // size in succession.
        for(const auto& [form, function] :
            {std::pair{"graph", m.graph}, std::pair{"loops", m.loops}, std::pair{"fused", m.fused}})
        {
          char name[64];
          // Leaves out the block size: the library appends the argument, and "table/graph" with 32
          // is later found as "table/graph/32".
          std::snprintf(name, sizeof name, "%s/%s", m.mode, form);
          benchmark::RegisterBenchmark(name, function)->Arg(block)->Repetitions(3)->MinTime(0.2);
        }
      }
    }
    benchmark::RegisterBenchmark("rebuild/262144", TableRebuild)->Unit(benchmark::kMillisecond)->Repetitions(3);
  }

  /// Keeps the time per item of every run for the ratio summary.
  class RatioReporter : public benchmark::ConsoleReporter
  {
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
      // The base class still prints the usual console lines.
      ConsoleReporter::ReportRuns(runs);
      for(const Run& run : runs)
      {
        // Passes over the mean, median and deviation rows that repetitions add; only measured runs
        // count.
        if(run.run_type == Run::RT_Iteration && run.iterations > 0)
        {
          // benchmark_name() carries the repetition count: key on the plain name.
          const double time = run.real_accumulated_time / static_cast<double>(run.iterations);
          // The accumulated time covers all iterations of a run, so the quotient is seconds per
          // iteration, that is per block. The first repetition inserts its time and later ones
          // replace it only when faster: 5, 4 and 6 microseconds leave 4.
          auto [entry, added] = seconds.try_emplace(
              run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args), time);
          if(!added && time < entry->second)
          {
            entry->second = time;
          }
        }
      }
    }

    // Filled while the benchmarks run and read by main afterwards.
    std::map<std::string, double> seconds;
  };
}

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  register_benchmarks();
  // Checked before any timing, since the ratios mean something only when all forms compute the
  // same output.
  for(bool direct : {false, true})
  {
    for(std::int64_t block : {32, 512, 4096})
    {
      if(!forms_agree(direct, block))
      {
        std::fprintf(stderr, "%s mode, block %lld: the loops do not compute what the graph computes\n",
                     direct ? "direct" : "table", static_cast<long long>(block));
        return 1;
      }
    }
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nns per sample, best of 3 (graph / per-filter loops / fused loop) and ratios:\n");
  for(const char* mode : {"table", "direct"})
  {
    for(int block : {32, 512, 4096})
    {
      const auto at = [&](const char* form)
      {
        char name[64];
        std::snprintf(name, sizeof name, "%s/%s/%d", mode, form, block);
        auto found = reporter.seconds.find(name);
        // A benchmark left out by a command-line filter has no entry and yields NaN, which carries
        // through to the printed ratios. Otherwise seconds per block become nanoseconds per
        // sample: 2.56 microseconds for 512 samples is 5 ns.
        return found == reporter.seconds.end() ? NAN : found->second * 1e9 / block;
      };
      const double graph = at("graph"), loops = at("loops"), fused = at("fused");
      std::printf("%-6s %5d: %8.3f %8.3f %8.3f   graph/loops %.3f   graph/fused %.3f\n", mode, block, graph, loops,
                  fused, graph / loops, graph / fused);
    }
  }
  const auto rebuild = reporter.seconds.find("rebuild/262144");
  if(rebuild != reporter.seconds.end())
  {
    std::printf("table rebuild of %llu entries: %.2f ms\n", static_cast<unsigned long long>(table_size),
                rebuild->second * 1e3);
  }
  // Stays in seconds, as the unit cancels in the ratios below.
  const auto per_sample = [&](const char* name, int block)
  {
    const auto found = reporter.seconds.find(name);
    return found == reporter.seconds.end() ? NAN : found->second / block;
  };
  // A NaN ratio compares false and so prints NOT MET.
  const auto target = [](const char* what, double ratio, double bound)
  { std::printf("target %s <= %.2f: %.3f %s\n", what, bound, ratio, ratio <= bound ? "met" : "NOT MET"); };
  const double graph32 = per_sample("table/graph/32", 32), graph512 = per_sample("table/graph/512", 512);
  // The targets need both graph figures. They are only printed: a missed one leaves the exit
  // status at 0.
  if(!std::isnan(graph32) && !std::isnan(graph512))
  {
    // Shows the fixed cost per block: 5.5 ns at 32 against 5 ns at 512 gives 1.10, within the
    // bound.
    target("graph block 32 / block 512 per sample (table)", graph32 / graph512, 1.15);
    target("graph / loops at 512 (table)", graph512 / per_sample("table/loops/512", 512), 1.25);
    target("graph / fused at 512 (table)", graph512 / per_sample("table/fused/512", 512), 2.0);
  }
  benchmark::Shutdown();
  return 0;
}
