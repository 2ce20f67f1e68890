/*
 * Gives each port its sample storage and carries blocks from producers to consumers. Before
 * process_impl runs, each input is pointed at the upstream's block or at a converted copy, and the
 * end of the previous output block is carried in front of the new one as history. That history is
 * measured by last_size, which run_schedule sets after process_impl. The BaseFilter members at the
 * end run a cached schedule: bind_inputs records pointer pairs, and run_schedule copies through
 * them when the order is new or a block has moved.
 */
#include "ruvo/TypedBaseFilter.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include "ruvo/PortStorage.h"

namespace Ruvo
{
  using namespace PortStorage;

  namespace
  {
    // The numbers must agree with the cases in copy_input, which picks the type to read by them; a
    // type outside the list gets -1 and matches no case.
    template<typename DataType>
    constexpr int sample_type_code = std::is_same_v<DataType, std::int16_t>   ? 0
                                     : std::is_same_v<DataType, std::int32_t> ? 1
                                     : std::is_same_v<DataType, std::int64_t> ? 2
                                     : std::is_same_v<DataType, float>        ? 3
                                     : std::is_same_v<DataType, double>       ? 4
                                                                              : -1;
  }

  template<typename DataType_>
  TypedBaseFilter<DataType_>::TypedBaseFilter(int input_port_count, int output_port_count)
    : BaseFilter(input_port_count, output_port_count)
  {
    sample_type = sample_type_code<DataType>;
    reset_input_side();
    reset_output_side();
    initial_input_values.assign(input_port_count, DataType(0));
    initial_output_values.assign(output_port_count, DataType(0));
  }

  template<typename DataType_>
  TypedBaseFilter<DataType_>::~TypedBaseFilter() = default;

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::reset_input_side()
  {
    // Assigning a new vector lets go of the old blocks. Pointers and sizes are cleared with it,
    // since a size of 0 is what makes the next copy of a non-empty block grow the storage first.
    input_buffers = std::vector<Storage>(input_port_count);
    inputs.assign(input_port_count, nullptr);
    input_buffer_sizes.assign(input_port_count, 0);
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::reset_output_side()
  {
    output_buffers = std::vector<Storage>(output_port_count);
    outputs.assign(output_port_count, nullptr);
    output_buffer_sizes.assign(output_port_count, 0);
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::set_input_port(int input_port, BaseFilter* filter, int output_port)
  {
    BaseFilter::set_input_port(input_port, filter, output_port);
    // With size 0 the next copy goes through grow_storage with a previous length of 0, so no
    // sample of the old upstream's last block counts as history.
    input_buffer_sizes[input_port] = 0;
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::set_input_port_count(int count)
  {
    if(count == input_port_count)
    {
      return;
    }
    BaseFilter::set_input_port_count(count);
    reset_input_side();
    initial_input_values.assign(input_port_count, DataType(0));
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::set_output_port_count(int count)
  {
    if(count == output_port_count)
    {
      return;
    }
    BaseFilter::set_output_port_count(count);
    reset_output_side();
    // The new blocks hold no computed samples, so the next preparation must not look for history
    // in them.
    last_size = 0;
    initial_output_values.assign(output_port_count, DataType(0));
  }

  template<typename DataType_>
  int TypedBaseFilter<DataType_>::get_sample_type() const
  {
    return sample_type_code<DataType>;
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::reinitialize()
  {
    // The storage and the initial values stay: only the history goes, and
    // with it the block this filter could serve.
    for(int i = 0; i < input_port_count; ++i)
    {
      restart_history(input_buffers[i], input_buffer_sizes[i], input_delay, initial_input_values[i]);
    }
    for(int j = 0; j < output_port_count; ++j)
    {
      restart_history(output_buffers[j], output_buffer_sizes[j], output_delay, initial_output_values[j]);
    }
    last_size = 0;
    setup();
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::process_impl(std::int64_t)
  {
  }

  // Requires a connected input. An upstream that keeps 3 samples of history serves an input_delay
  // of 2 or 3 directly; an input_delay of 4 would reach past that history, so the input is copied.
  template<typename DataType_>
  bool TypedBaseFilter<DataType_>::reads_upstream_storage(int i) const
  {
    const BaseFilter* upstream = connections[i].filter;
    return upstream->sample_type == sample_type && upstream->output_delay >= input_delay;
  }

  template<typename DataType_>
  std::int64_t TypedBaseFilter<DataType_>::previous_input_size(int i) const
  {
    // Within the storage even when the rates have changed since the last block.
    return std::clamp<std::int64_t>(input_block_size(last_size), 0, input_buffer_sizes[i]);
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::reserve_storage(std::int64_t size, std::int64_t input_size)
  {
    for(int i = 0; i < input_port_count; ++i)
    {
      const Connection& connection = connections[i];
      // The null and port tests come first because reads_upstream_storage dereferences the filter.
      // An unusable connection is passed over here, whereas prepare_inputs_from throws for a
      // missing port.
      if(connection.filter != nullptr && connection.output_port < connection.filter->output_port_count &&
         !reads_upstream_storage(i) && input_buffer_sizes[i] < input_size)
      {
        grow_storage(input_buffers[i], input_buffer_sizes[i], input_delay, input_size, previous_input_size(i),
                     initial_input_values[i]);
      }
    }
    for(int j = 0; j < output_port_count; ++j)
    {
      if(output_buffer_sizes[j] < size)
      {
        outputs[j] = grow_storage(output_buffers[j], output_buffer_sizes[j], output_delay, size,
                                  std::min(last_size, output_buffer_sizes[j]), initial_output_values[j]);
        touch_wiring();
      }
    }
  }

  namespace
  {
    [[noreturn, gnu::cold, gnu::noinline]] void throw_missing_output_port()
    {
      throw std::runtime_error("Output port does not exist for this filter");
    }
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::prepare_inputs(std::int64_t n)
  {
    // Every block passes here for every input. The common case, reading the
    // upstream's storage, calls nothing, so no register is saved; the first
    // input that needs more hands the rest of the ports to the full loop.
    const Connection* const connection = connections.data();
    const DataType** const input = inputs.data();
    const int count = input_port_count;
    for(int i = 0; i < count; ++i)
    {
      const auto* upstream = static_cast<const TypedBaseFilter<DataType>*>(connection[i].filter);
      const int port = connection[i].output_port;
      // With three ports of which port 1 needs a copy, port 0 is set here and ports 1 and 2 go to
      // the full loop, which also raises the error for a missing port.
      if(port >= upstream->output_port_count || !reads_upstream_storage(i))
      {
        return prepare_inputs_from(i, n);
      }
      input[i] = upstream->outputs.data()[port];
    }
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::prepare_inputs_from(int first, std::int64_t n)
  {
    for(int i = first; i < input_port_count; ++i)
    {
      const Connection& connection = connections[i];
      // The upstream's port count may have shrunk since the connection was made.
      if(connection.output_port >= connection.filter->output_port_count)
      {
        throw_missing_output_port();
      }
      if(reads_upstream_storage(i))
      {
        inputs[i] = static_cast<const TypedBaseFilter<DataType>*>(connection.filter)->outputs[connection.output_port];
      }
      else
      {
        copy_input(i, n);
      }
    }
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::copy_input(int i, std::int64_t n)
  {
    const BaseFilter* upstream = connections[i].filter;
    const int port = connections[i].output_port;
    // Taken before the storage can grow: the clamp must use the size of the storage that the last
    // block was written to.
    const std::int64_t previous = previous_input_size(i);
    if(input_buffer_sizes[i] < n)
    {
      grow_storage(input_buffers[i], input_buffer_sizes[i], input_delay, n, previous, initial_input_values[i]);
    }
    // The first input_delay samples of the storage are the history, so with any delay block[-1] is
    // the sample just before this block.
    DataType* block = input_buffers[i].get() + input_delay;
    // Must precede the conversion, which overwrites the block whose end becomes the history.
    carry_history<DataType>(block, block, input_delay, previous);
    inputs[i] = block;
    // The first argument matters for its type alone, which selects the upstream's class and the
    // samples to read. Integers are scaled by their type's full range: an int16 of 16384 becomes
    // 16384 / 32768 = 0.5, and -32768 becomes -1.
    auto convert = [&](auto sample, DataType scale)
    {
      using Sample = decltype(sample);
      const Sample* source = static_cast<const TypedBaseFilter<Sample>*>(upstream)->outputs[port];
      for(std::int64_t s = 0; s < n; ++s)
      {
        block[s] = static_cast<DataType>(source[s]) * scale;
      }
    };
    switch(upstream->sample_type)
    {
      case 0:
        convert(std::int16_t(), DataType(1) / DataType(32768.));
        break;
      case 1:
        convert(std::int32_t(), DataType(1) / DataType(2147483648.));
        break;
      case 2:
        convert(std::int64_t(), DataType(1) / DataType(9223372036854775808.));
        break;
      case 3:
        convert(float(), DataType(1));
        break;
      case 4:
        convert(double(), DataType(1));
        break;
      default:
        break;
    }
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::prepare_outputs(std::int64_t n)
  {
    prepare_output_blocks(n);
  }

  template<typename DataType_>
  bool TypedBaseFilter<DataType_>::prepare_output_blocks(std::int64_t n)
  {
    // As for the inputs: a storage that must grow hands the rest of the
    // ports to the full loop, and the recursive filters' one-sample history
    // is one store.
    const int delay = output_delay;
    const std::int64_t last = last_size;
    const int count = output_port_count;
    for(int j = 0; j < count; ++j)
    {
      const std::int64_t capacity = output_buffer_sizes[j];
      if(capacity < n || delay > 1)
      {
        return prepare_outputs_from(j, n);
      }
      if(delay == 1)
      {
        DataType* block = outputs[j];
        // After a block of 512 this copies block[511] to block[-1]. With last at 0 it copies
        // block[-1] onto itself, so the history stays as it was. The minimum keeps the index
        // inside the storage when last exceeds the capacity. It has to happen before process_impl
        // overwrites the block.
        block[-1] = block[std::min(last, capacity) - 1];
      }
    }
    return false;
  }

  template<typename DataType_>
  bool TypedBaseFilter<DataType_>::prepare_outputs_from(int first, std::int64_t n)
  {
    bool moved = false;
    for(int j = first; j < output_port_count; ++j)
    {
      const std::int64_t previous = std::min(last_size, output_buffer_sizes[j]);
      if(output_buffer_sizes[j] < n)
      {
        outputs[j] = grow_storage(output_buffers[j], output_buffer_sizes[j], output_delay, n, previous,
                                  initial_output_values[j]);
        moved = true;
      }
      carry_history<DataType>(outputs[j], outputs[j], output_delay, previous);
    }
    // A cached order binds consumers to the old block: it is rebuilt.
    if(moved)
    {
      touch_wiring();
    }
    return moved;
  }

  template class TypedBaseFilter<double>;

  bool BaseFilter::keeps_typed_preparation() const
  {
    // The double instantiation sets this code in its constructor; the casts here and in the
    // schedule rely on no other kind of filter carrying it.
    if(sample_type != sample_type_code<double>)
    {
      return false;
    }
#if defined(__GNUC__) && !defined(__clang__)
    // The functions this object's table holds, compared with the typed
    // base's own (a conversion of g++, which both targets build with): a
    // filter that overrides either one is prepared through its table.
    using Preparation = void (*)(const TypedBaseFilter<double>*, std::int64_t);
    const auto* typed = static_cast<const TypedBaseFilter<double>*>(this);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    // Going through the object looks the function up in its table, while the plain member pointer
    // converts to the base's own function; equal addresses mean that no override took its place.
    return reinterpret_cast<Preparation>(typed->*(&TypedBaseFilter<double>::prepare_inputs)) ==
               reinterpret_cast<Preparation>(&TypedBaseFilter<double>::prepare_inputs) &&
           reinterpret_cast<Preparation>(typed->*(&TypedBaseFilter<double>::prepare_outputs)) ==
               reinterpret_cast<Preparation>(&TypedBaseFilter<double>::prepare_outputs);
#pragma GCC diagnostic pop
#else
    // Other compilers (the fuzzing build) cannot tell: always through the table.
    return false;
#endif
  }

  // Binding is all or nothing per filter: one input that needs a copy or has an unusable
  // connection leaves the entry unbound, and run_schedule then prepares its inputs on each block.
  // A typed filter without inputs counts as bound, with an empty range.
  void BaseFilter::bind_inputs()
  {
    for(ScheduledFilter& entry : schedule)
    {
      if(!entry.typed_preparation)
      {
        continue;
      }
      auto* typed = static_cast<TypedBaseFilter<double>*>(entry.filter);
      bool bound = true;
      for(int i = 0; bound && i < typed->input_port_count; ++i)
      {
        const Connection& connection = typed->connections[i];
        bound = connection.filter != nullptr && connection.output_port < connection.filter->output_port_count &&
                typed->reads_upstream_storage(i);
      }
      if(!bound)
      {
        continue;
      }
      entry.bound_inputs = true;
      // An entry's pairs lie side by side: with 3 pairs already in the list, a filter with 2
      // inputs gets first_binding 3 and owns pairs 3 and 4.
      entry.first_binding = static_cast<std::uint32_t>(input_bindings.size());
      entry.binding_count = static_cast<std::uint32_t>(typed->input_port_count);
      for(int i = 0; i < typed->input_port_count; ++i)
      {
        const Connection& connection = typed->connections[i];
        auto* upstream = static_cast<TypedBaseFilter<double>*>(connection.filter);
        // The pair holds the addresses of the two pointer slots, not of the block, so a block that
        // moves is picked up by copying again. The slots themselves must stay put: a port count
        // change that reallocates either vector makes the pair stale.
        input_bindings.push_back(InputBinding{&typed->inputs[i], &upstream->outputs[connection.output_port]});
      }
    }
  }

  void BaseFilter::run_schedule(std::int64_t size)
  {
    // Every filter is computed, in the order of the recursive cycle; a filter
    // that is not pending at the start is simply not marked first.
    const ScheduledFilter* entry = schedule.data();
    const ScheduledFilter* const end = entry + schedule.size();
    // Bound inputs already hold their blocks unless the order is new or a
    // block moved in this cycle, before its consumers.
    bool rebind = !bindings_current;
    try
    {
      for(; entry != end; ++entry)
      {
        BaseFilter* filter = entry->filter;
        if(entry->bound_inputs) [[likely]]
        {
          if(rebind) [[unlikely]]
          {
            const InputBinding* binding = input_bindings.data() + entry->first_binding;
            for(std::uint32_t i = 0; i < entry->binding_count; ++i)
            {
              *binding[i].input = *binding[i].upstream_output;
            }
          }
          auto* typed = static_cast<TypedBaseFilter<double>*>(filter);
          // The |= runs the preparation even when rebind is already true; a short-circuiting ||
          // would skip the growth and the history. Once set, rebind holds for the rest of the
          // cycle.
          rebind |= typed->TypedBaseFilter<double>::prepare_output_blocks(size);
        }
        else
        {
          if(entry->typed_preparation)
          {
            // The same functions, without two calls through the table.
            auto* typed = static_cast<TypedBaseFilter<double>*>(filter);
            typed->TypedBaseFilter<double>::prepare_inputs(size);
            typed->TypedBaseFilter<double>::prepare_outputs(size);
          }
          else
          {
            filter->prepare_inputs(size);
            filter->prepare_outputs(size);
          }
          // A block that moved has touched the wiring.
          rebind |= filter->wiring != entry->wiring;
        }
        filter->process_impl(size);
        // Set after process_impl, since the preparation above needs the length of the block before
        // this one.
        filter->last_size = size;
      }
      // Reached when the whole schedule has run; an exception on a new order leaves it false, and
      // the next cycle copies the pointers again.
      bindings_current = true;
    }
    catch(...)
    {
      // As the recursive cycle leaves it: what completed keeps its block, the
      // failing filter and everything after it stays pending.
      for(; entry != end; ++entry)
      {
        // The first entry marked is the filter that threw, because the loop advances only after a
        // filter has completed.
        entry->filter->pending = true;
      }
      throw;
    }
  }
}
