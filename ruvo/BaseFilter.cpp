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
  }

  void BaseFilter::set_output_port_count(int count)
  {
    output_port_count = count;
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
    reinitialize();
  }

  void BaseFilter::set_output_sampling_rate(int rate)
  {
    output_sampling_rate = rate;
    reinitialize();
  }

  void BaseFilter::process(std::int64_t size)
  {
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
}
