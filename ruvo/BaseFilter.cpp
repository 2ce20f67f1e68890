#include "ruvo/BaseFilter.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include <boost/lexical_cast.hpp>

namespace Ruvo
{
  BaseFilter::BaseFilter(int input_port_count, int output_port_count)
    : input_port_count(input_port_count), output_port_count(output_port_count), connections(input_port_count)
  {
  }

  BaseFilter::~BaseFilter() = default;

  void BaseFilter::set_input_port(int input_port, BaseFilter* filter, int output_port)
  {
    // A missing filter has no output ports at all.
    if(filter == nullptr || output_port < 0 || output_port >= filter->output_port_count)
    {
      throw std::runtime_error("Output port does not exist for this filter");
    }
    if(input_port < 0 || input_port >= input_port_count)
    {
      throw std::runtime_error("Input port doesn't exist for this filter");
    }
    connections[input_port] = Connection{output_port, filter};
    touch_wiring();
    if(filter->output_sampling_rate != input_sampling_rate)
    {
      throw std::runtime_error(
          "Input sample rate from this filter must be equal to the output sample rate of the connected filter");
    }
  }

  void BaseFilter::set_input_port_count(int count)
  {
    connections.resize(count);
    input_port_count = count;
    touch_wiring();
  }

  void BaseFilter::set_output_port_count(int count)
  {
    output_port_count = count;
    touch_wiring();
  }

  void BaseFilter::reinitialize()
  {
    setup();
  }

  void BaseFilter::setup()
  {
  }

  void BaseFilter::set_input_sampling_rate(int rate)
  {
    input_sampling_rate = rate;
    if(output_sampling_rate == 0)
    {
      output_sampling_rate = rate;
    }
    touch_wiring();
    reinitialize();
  }

  void BaseFilter::set_output_sampling_rate(int rate)
  {
    output_sampling_rate = rate;
    touch_wiring();
    reinitialize();
  }

  void BaseFilter::process(std::int64_t size)
  {
    if(size > 0 && schedule_runs())
    {
      run_schedule(size);
      return;
    }
    mark_pending();
    process_if_pending(size);
  }

  void BaseFilter::set_max_block_size(std::int64_t size)
  {
    // A failed allocation leaves no marks behind for the next call.
    try
    {
      size_upstream(size);
    }
    catch(...)
    {
      end_sizing();
      throw;
    }
    end_sizing();
    // Off the audio thread: the first block finds its order ready.
    build_schedule();
  }

  void BaseFilter::size_upstream(std::int64_t size)
  {
    // A filter reached on several paths is sized once, for the largest block.
    if(size <= sized_for)
    {
      return;
    }
    sized_for = size;
    const std::int64_t input_size = input_block_size(size);
    for(const Connection& connection : connections)
    {
      if(connection.filter != nullptr)
      {
        connection.filter->size_upstream(input_size);
      }
    }
    reserve_storage(size, input_size);
  }

  void BaseFilter::end_sizing()
  {
    if(sized_for == 0)
    {
      return;
    }
    sized_for = 0;
    for(const Connection& connection : connections)
    {
      if(connection.filter != nullptr)
      {
        connection.filter->end_sizing();
      }
    }
  }

  void BaseFilter::mark_pending()
  {
    if(pending)
    {
      return;
    }
    for(const Connection& connection : connections)
    {
      if(connection.filter != nullptr)
      {
        connection.filter->mark_pending();
      }
    }
    pending = true;
  }

  std::int64_t BaseFilter::input_block_size(std::int64_t size) const
  {
    if(input_sampling_rate == output_sampling_rate)
    {
      return size;
    }
    // A product beyond the 64-bit range is a block no storage can hold.
    std::int64_t product = 0;
    if(__builtin_mul_overflow(size, static_cast<std::int64_t>(input_sampling_rate), &product))
    {
      throw std::bad_array_new_length();
    }
    return product / output_sampling_rate;
  }

  namespace
  {
    // Out of the block path, which then keeps its registers for the cycle.
    [[noreturn, gnu::cold, gnu::noinline]] void throw_no_output_rate()
    {
      throw std::runtime_error(
          "Output sampling rate is 0, must be non 0 to compute the needed size for filters processing");
    }

    [[noreturn, gnu::cold, gnu::noinline]] void throw_unconnected(int port)
    {
      throw std::runtime_error("Input port " + boost::lexical_cast<std::string>(port) + " is not connected");
    }
  }

  void BaseFilter::process_if_pending(std::int64_t size)
  {
    // A negative size is treated like an empty block: computing it would
    // leave a negative last_size behind and send the next history shift
    // before the start of the storage.
    if(size <= 0)
    {
      return;
    }
    if(output_sampling_rate == 0)
    {
      throw_no_output_rate();
    }
    // A filter that is not pending serves the block it holds, but only one
    // of the requested size: a filter connected after a failed cycle, or a
    // retry with another block size, computes instead of being read past
    // its block.
    if(!pending && last_size == size)
    {
      return;
    }
    const std::int64_t input_size = input_block_size(size);

    for(int i = 0; i < input_port_count; ++i)
    {
      BaseFilter* upstream = connections[i].filter;
      if(upstream == nullptr)
      {
        throw_unconnected(i);
      }
      upstream->process_if_pending(input_size);
    }
    prepare_inputs(input_size);
    prepare_outputs(size);
    process_impl(size);
    pending = false;
    last_size = size;
  }

  bool BaseFilter::schedule_runs()
  {
    // Consumers come after the filters they read from, so the walk from the
    // end meets a filter rewired away from an upstream one before that
    // upstream one, which may be gone.
    bool any_pending = false;
    for(auto entry = schedule.rbegin(); entry != schedule.rend(); ++entry)
    {
      if(entry->filter->wiring != entry->wiring)
      {
        schedule_state = ScheduleState::stale;
        break;
      }
      any_pending |= entry->filter->pending;
    }
    if(schedule_state == ScheduleState::stale)
    {
      build_schedule();
      any_pending = false;
      for(const ScheduledFilter& entry : schedule)
      {
        any_pending |= entry.filter->pending;
      }
    }
    // A pending filter belongs to a failed cycle, which resumes from where it
    // stopped: only the recursive cycle knows which blocks it may serve.
    return schedule_state == ScheduleState::flat && !any_pending;
  }

  void BaseFilter::build_schedule()
  {
    schedule.clear();
    input_bindings.clear();
    bindings_current = false;
    bool flat = false;
    bool complete = true;
    try
    {
      flat = append_to_schedule(schedule);
      bind_inputs();
    }
    catch(const std::bad_alloc&)
    {
      // Without room for the order the recursive cycle computes the same;
      // a part of the order would not show every later change, so none stays.
      complete = false;
    }
    for(const ScheduledFilter& entry : schedule)
    {
      entry.filter->in_schedule = false;
    }
    if(!complete)
    {
      schedule.clear();
      input_bindings.clear();
      schedule_state = ScheduleState::stale;
      return;
    }
    schedule_state = flat ? ScheduleState::flat : ScheduleState::recursive;
  }

  bool BaseFilter::append_to_schedule(std::vector<ScheduledFilter>& order)
  {
    if(in_schedule)
    {
      return true;
    }
    // Unequal rates, a zero rate or an open port: cases whose checks and
    // block sizes only the recursive cycle handles. The walk stops there,
    // but what it visited stays listed, so a change to any of it is seen.
    bool flat = output_sampling_rate != 0 && input_sampling_rate == output_sampling_rate;
    for(const Connection& connection : connections)
    {
      if(!flat)
      {
        break;
      }
      flat = connection.filter != nullptr && connection.filter->append_to_schedule(order);
    }
    order.push_back(ScheduledFilter{this, wiring, keeps_typed_preparation(), false, 0, 0});
    in_schedule = true;
    return flat;
  }
}
