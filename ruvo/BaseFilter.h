#ifndef RUVO_BASEFILTER_H
#define RUVO_BASEFILTER_H

#include <cstdint>
#include <vector>

namespace Ruvo
{
  template<typename DataType_>
  class TypedBaseFilter;

  /// Untyped base of every filter: numbered ports, connections, sampling
  /// rates and the pull-driven processing cycle.
  /// The graph must be acyclic and every connection must point at a live
  /// filter that outlives the connection; the owner guarantees both.
  /// A graph takes no locks: one thread at a time.
  class BaseFilter
  {
  public:
    BaseFilter(int input_port_count, int output_port_count);
    virtual ~BaseFilter();

    /// Feeds input port input_port of this filter from output_port of filter.
    virtual void set_input_port(int input_port, BaseFilter* filter, int output_port);
    virtual void set_input_port_count(int count);
    virtual void set_output_port_count(int count);
    /// 0: int16, 1: int32, 2: int64, 3: float, 4: double.
    virtual int get_sample_type() const = 0;
    /// Returns every history to its initial values and forgets the block
    /// this filter holds; the storage stays, so the next block allocates
    /// nothing.
    virtual void reinitialize();

    /// Sizes the storage of this filter and of everything upstream for
    /// blocks of up to size output samples, so that processing them
    /// allocates nothing. Storage only grows, and a new connection or port
    /// count drops it for the ports it touches: call this after wiring,
    /// off the audio thread. Longer blocks still compute, growing the
    /// storage; a caller that must not allocate cuts them into pieces.
    /// It also builds the order process() runs; a change of wiring or rates
    /// rebuilds it at the next block, allocating only if the graph grew.
    void set_max_block_size(std::int64_t size);

  protected:
    /// Computes one block; inputs and outputs are prepared by the cycle.
    virtual void process_impl(std::int64_t size) = 0;
    virtual void prepare_inputs(std::int64_t size) = 0;
    virtual void prepare_outputs(std::int64_t size) = 0;
    /// Runs after every rate change and every reinitialize().
    virtual void setup();
    /// Grows the storage for output blocks of size samples and input blocks
    /// of input_size samples.
    virtual void reserve_storage(std::int64_t size, std::int64_t input_size) = 0;

  public:
    void set_input_sampling_rate(int rate);
    void set_output_sampling_rate(int rate);
    int get_input_sampling_rate() const { return input_sampling_rate; }
    int get_output_sampling_rate() const { return output_sampling_rate; }
    int get_input_port_count() const { return input_port_count; }
    int get_output_port_count() const { return output_port_count; }
    int get_input_delay() const { return input_delay; }
    int get_output_delay() const { return output_delay; }

    /// Computes one block of size output samples on this filter and on
    /// everything upstream of it, each filter once. After a failed cycle the
    /// next call resumes: filters that completed serve their block again if
    /// it has the requested size. A size of 0 or less computes nothing.
    /// A graph of equal rates that was not left pending runs from a cached
    /// order of its filters, which any change of wiring or rates rebuilds.
    void process(std::int64_t size);

  protected:
    void process_if_pending(std::int64_t size);
    void mark_pending();
    void size_upstream(std::int64_t size);
    void end_sizing();
    /// size × input rate / output rate, truncated toward zero.
    std::int64_t input_block_size(std::int64_t size) const;

    struct Connection
    {
      int output_port = -1;
      BaseFilter* filter = nullptr;
    };

    int input_port_count;
    int output_port_count;
    int input_sampling_rate = 0;
    int output_sampling_rate = 0;
    std::vector<Connection> connections;
    int input_delay = 0;
    int output_delay = 0;
    std::int64_t last_size = 0;
    bool pending = false;
    /// Only while set_max_block_size runs: the largest block this filter was sized for.
    std::int64_t sized_for = 0;
    /// get_sample_type() of the typed base, read by every block without a call.
    int sample_type = -1;

  private:
    /// A filter of the cached cycle, with the wiring it was scheduled with.
    struct ScheduledFilter
    {
      BaseFilter* filter;
      std::uint64_t wiring;
      /// Its preparations are those of the double typed base, run inline.
      bool typed_preparation;
      /// Every input reads its upstream's block: the inputs are set from
      /// input_bindings[first_binding, + binding_count), without the checks.
      bool bound_inputs;
      std::uint32_t first_binding;
      std::uint32_t binding_count;
    };
    /// An input that reads its upstream's output block: where that block's
    /// pointer lives and where the consumer keeps it. Both places stay while
    /// the wiring does.
    struct InputBinding
    {
      const double** input;
      double* const* upstream_output;
    };
    enum class ScheduleState : std::uint8_t
    {
      stale,      // to be built at the next cycle
      flat,       // runs without the recursion while nothing upstream is pending
      recursive,  // the graph needs the checks of the recursive cycle
    };

    void touch_wiring() { ++wiring; }
    bool schedule_runs();
    void build_schedule();
    bool append_to_schedule(std::vector<ScheduledFilter>& order);
    // These two live with the typed base, whose preparations they inline.
    bool keeps_typed_preparation() const;
    void bind_inputs();
    void run_schedule(std::int64_t size);

    /// Bumped by every change of connections, port counts, rates or the
    /// place of an output block.
    std::uint64_t wiring = 0;
    /// Only while a schedule is built: this filter is in it.
    bool in_schedule = false;
    ScheduleState schedule_state = ScheduleState::stale;
    /// This filter and everything upstream in depth-first post-order: the
    /// order of the recursive cycle when every filter is pending.
    std::vector<ScheduledFilter> schedule;
    /// The inputs of the schedule's bound filters, in its order: a block
    /// sets them with two loads and a store each, where the walk through
    /// the connections would chain five loads.
    std::vector<InputBinding> input_bindings;
    /// A cycle of this order has set every bound input: later ones skip it.
    bool bindings_current = false;

    // Typed filters read the upstream filter's output storage directly.
    template<typename>
    friend class TypedBaseFilter;
  };
}

#endif
