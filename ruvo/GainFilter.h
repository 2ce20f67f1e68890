#ifndef RUVO_GAINFILTER_H
#define RUVO_GAINFILTER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "ruvo/BackgroundWorker.h"
#include "ruvo/ParameterSmoother.h"
#include "ruvo/SampleLoops.h"
#include "ruvo/TypedBaseFilter.h"

namespace Ruvo
{
  /// Base of gain computers: maps a control signal, normalised by the
  /// threshold, to a gain through the curve compute_gain supplies.
  /// Processing reads a lookup table of table_size entries,
  /// table_resolution per unit of normalised input; after a curve parameter
  /// changes the table is rebuilt by the filter's own worker thread, and
  /// processing evaluates the curve directly until the rebuild is done.
  ///
  /// The worker lives as long as the filter, at a lowered priority; a
  /// setter only wakes it, so setters may run on the audio thread. Setters
  /// and processing must be serialised by the owner; the worker runs outside
  /// that. A subclass ends its constructor with one synchronous
  /// rebuild_table() and starts its destructor with wait_for_rebuild(),
  /// because the worker calls its compute_gain.
  template<typename DataType_>
  class GainFilter : public TypedBaseFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    GainFilter(int channels, std::uint64_t table_size, std::uint64_t table_resolution);
    ~GainFilter() override;

    /// Accepts threshold > 0, in the units of the input; never rebuilds the table.
    void set_threshold(DataType threshold);
    DataType get_threshold() const { return 1 / inverse_threshold; }
    /// Accepts ratio > 0 and rebuilds the table in the background.
    void set_ratio(DataType ratio);
    DataType get_ratio() const { return ratio.load(std::memory_order_relaxed); }

    /// With a glide factor, in [0, 1), a change of the threshold or of the
    /// curve never steps the gain: from the next sample on, the difference
    /// it makes at the last input is added and glides away through two
    /// smoothing stages of this factor, while the curve's own motion passes
    /// unchanged. 0 (the default) makes changes jumps and ends a glide.
    void set_glide(DataType factor);

    /// Blocks until no table rebuild is running.
    void wait_for_rebuild();
    /// True while processing bypasses the table.
    bool is_rebuilding() const;

    /// The curve at one threshold-normalised input.
    virtual DataType compute_gain(DataType x) const = 0;
    /// What a glide never goes beyond: the largest gain of the curve.
    virtual DataType gain_ceiling() const { return std::numeric_limits<DataType>::infinity(); }

  protected:
    /// Fills the whole table from the curve on the calling thread.
    virtual void rebuild_table();
    /// Wakes the worker, or makes its running rebuild start over. Never
    /// blocks or allocates.
    void request_rebuild();
    /// Reads the table with the copy of its loop for set, which the
    /// processor must run, instead of the widest: every copy reads the same
    /// entries, which is what this is for comparing.
    void read_table_with(InstructionSet set) { table_set = set; }

    void process_impl(std::int64_t size) override;

    DataType inverse_threshold = 1;
    // Read by the worker while a setter may write it.
    std::atomic<DataType> ratio = 1;
    std::atomic<bool> rebuilding = false;
    std::atomic<bool> restart_rebuild = false;
    const std::uint64_t table_size;
    const std::uint64_t table_resolution;
    std::vector<DataType> gain_table;
    // Per channel: what a glide adds to the curve's gain (gliding to 0), and
    // the last sample's input and the curve's gain for it.
    std::vector<ParameterSmoother<DataType>> glide;
    std::vector<DataType> last_input;
    std::vector<DataType> last_curve_gain;
    // A setter changed the gain for the same input since the last block.
    bool glide_requested = false;

  private:
    void run_worker();
    void fill_table();
    void process_table(const DataType* x, DataType* y, std::int64_t size) const;
    /// While a rebuild runs: the curve at the unquantised input.
    void process_direct(const DataType* x, DataType* y, std::int64_t size) const;
    /// Where direct mode evaluates the curve for a normalised input v.
    DataType direct_input(DataType v) const;
    /// The curve's gains y for inputs x, in the block's mode.
    void curve_gains(bool direct, const DataType* x, DataType* y, std::int64_t size) const;
    /// Adds channel c's glide to its gains y for inputs x.
    void add_glide(int c, bool direct, const DataType* x, DataType* y, std::int64_t size);

    /// The set whose copy reads the table: several inputs at a time but AVX2
    /// four, AVX-512 eight.
    InstructionSet table_set;
    WakeSignal wake;
    std::atomic<bool> stopping = false;
    // Only wait_for_rebuild sleeps on these; the audio thread never takes it.
    std::mutex done_mutex;
    std::condition_variable done;
    std::thread worker;  // last: starts once everything it uses exists
  };
}

#endif
