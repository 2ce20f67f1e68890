/*
 * Manages the sample blocks that subclasses read and write. For each block, prepare_inputs points
 * inputs either at the upstream's own output or at a converted copy, and prepare_outputs makes
 * room for n samples; a subclass's process_impl works on those pointers. Owned blocks sit behind
 * delay samples of history, so negative indexes down to -delay are valid. Storage grows on demand
 * and is kept until a reset; a buffer size of 0 marks a port without history, whose next owned
 * block starts from the initial value.
 */
#include "ruvo/TypedBaseFilter.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace Ruvo
{
  namespace
  {
    /// Storage for delay history samples followed by room for n samples.
    /// A byte count beyond the address range is an allocation failure.
    template<typename DataType>
    std::unique_ptr<DataType[]> allocate_storage(int delay, std::int64_t n)
    {
      const std::int64_t max_samples =
          std::numeric_limits<std::ptrdiff_t>::max() / static_cast<std::int64_t>(sizeof(DataType));
      // Compares with max_samples - delay because delay + n itself could overflow.
      if(delay < 0 || n < 0 || n > max_samples - delay)
      {
        throw std::bad_array_new_length();
      }
      return std::unique_ptr<DataType[]>(new DataType[static_cast<std::size_t>(delay + n)]);
    }

    /// Shifts the last delay samples of the previous block (length m) in
    /// front of the block; ascending order keeps it right when m < delay.
    template<typename DataType>
    void carry_history(const DataType* from, DataType* to, int delay, std::int64_t m)
    {
      for(int k = 0; k < delay; ++k)
      {
        // With delay 3 and m = 1, slots -3, -2 and -1 take the old -2, -1 and 0; each is read
        // before it is overwritten.
        to[k - delay] = from[k - delay + m];
      }
    }

    // These codes must match the cases in prepare_inputs, which casts the upstream to the sample
    // type its code names.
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
    // Size 0 discards the history, so samples of the former source do not run into those of the
    // new one.
    input_buffer_sizes[input_port] = 0;
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::set_input_port_count(int count)
  {
    // An unchanged count keeps storage, history and initial values; a real change resets them for
    // all input ports.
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
    // The new buffers hold no block yet, so the length of the last one no longer applies.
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
    // The initial values stay: only the storage and its history go, and
    // with them the block this filter could serve.
    reset_input_side();
    reset_output_side();
    last_size = 0;
    setup();
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::process_impl(std::int64_t)
  {
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::prepare_inputs(std::int64_t n)
  {
    for(int i = 0; i < input_port_count; ++i)
    {
      BaseFilter* upstream = connections[i].filter;
      const int port = connections[i].output_port;
      // The upstream's port count may have shrunk since the connection was made.
      if(port >= upstream->output_port_count)
      {
        throw std::runtime_error("Output port does not exist for this filter");
      }
      const int type = upstream->get_sample_type();

      // The upstream block can be read in place only if it has the same sample type and at least
      // as much history in front as this filter looks back on. An input_delay of 2 behind an
      // output_delay of 1 therefore takes the copying path. The pointer is fetched for each block
      // because the upstream may have moved its storage.
      if(upstream->output_delay >= input_delay && type == get_sample_type())
      {
        inputs[i] = static_cast<TypedBaseFilter<DataType>*>(upstream)->outputs[port];
        continue;
      }

      // Within the storage even when the rates have changed since the last block.
      const std::int64_t previous = std::clamp<std::int64_t>(input_block_size(last_size), 0, input_buffer_sizes[i]);
      if(input_buffer_sizes[i] < n)
      {
        Storage fresh = allocate_storage<DataType>(input_delay, n);
        DataType* block = fresh.get() + input_delay;
        if(input_buffer_sizes[i] == 0)
        {
          // A first block has no predecessor, so the initial value stands in for the samples
          // before it.
          std::fill(fresh.get(), block, initial_input_values[i]);
        }
        else
        {
          // The history must be copied before the move below releases the old storage.
          carry_history<DataType>(input_buffers[i].get() + input_delay, block, input_delay, previous);
        }
        input_buffers[i] = std::move(fresh);
        input_buffer_sizes[i] = n;
      }
      else
      {
        DataType* block = input_buffers[i].get() + input_delay;
        // Large enough storage is reused: the history shifts in place before convert overwrites
        // the block.
        carry_history<DataType>(block, block, input_delay, previous);
      }

      // Taken again because growing may have replaced the storage.
      DataType* block = input_buffers[i].get() + input_delay;
      inputs[i] = block;
      // The sample argument only carries the source type; its value is not used.
      auto convert = [&](auto sample, DataType scale)
      {
        using Sample = decltype(sample);
        const Sample* source = static_cast<TypedBaseFilter<Sample>*>(upstream)->outputs[port];
        for(std::int64_t s = 0; s < n; ++s)
        {
          block[s] = static_cast<DataType>(source[s]) * scale;
        }
      };
      switch(type)
      {
        case 0:
          // Integers are scaled to [-1, 1): here -32768 becomes -1 and 16384 becomes 0.5.
          // Floating-point sources keep their values.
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
  }

  template<typename DataType_>
  void TypedBaseFilter<DataType_>::prepare_outputs(std::int64_t n)
  {
    for(int j = 0; j < output_port_count; ++j)
    {
      // Capped at the storage, so the history is never read from beyond it.
      const std::int64_t previous = std::min(last_size, output_buffer_sizes[j]);
      if(output_buffer_sizes[j] < n)
      {
        Storage fresh = allocate_storage<DataType>(output_delay, n);
        DataType* block = fresh.get() + output_delay;
        if(output_buffer_sizes[j] == 0)
        {
          std::fill(fresh.get(), block, initial_output_values[j]);
        }
        else
        {
          // outputs[j] still points at the old block here; it may be redirected only after this
          // copy.
          carry_history<DataType>(outputs[j], block, output_delay, previous);
        }
        output_buffers[j] = std::move(fresh);
        outputs[j] = block;
        output_buffer_sizes[j] = n;
      }
      else
      {
        // With output_delay 1 and a last block of 512 samples, sample 511 moves to index -1, where
        // PowerFilter finds its previous output.
        carry_history<DataType>(outputs[j], outputs[j], output_delay, previous);
      }
    }
  }

  template class TypedBaseFilter<double>;
}
