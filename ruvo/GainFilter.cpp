#include "ruvo/GainFilter.h"

#include "ruvo/TableIndex.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace Ruvo
{
  namespace
  {
    // Scaled inputs (input times resolution) from here on read the last
    // entry: past the table, and past the 32-bit range of the index.
    template<typename DataType>
    DataType index_limit(std::uint64_t table_size)
    {
      return std::min(static_cast<DataType>(table_size), DataType(2147483648.));
    }
  }

  template<typename DataType_>
  GainFilter<DataType_>::GainFilter(int channels, std::uint64_t table_size, std::uint64_t table_resolution)
    : TypedBaseFilter<DataType_>(channels, channels),
      table_size(table_size),
      table_resolution(table_resolution),
      table_set(widest_instruction_set())
  {
    // Processing clamps to the last entry and divides by the resolution.
    if(table_size == 0 || table_resolution == 0)
    {
      throw std::out_of_range("Table size and resolution must be strictly positive");
    }
    gain_table.assign(table_size, DataType(0));
    glide.assign(static_cast<std::size_t>(channels), ParameterSmoother<DataType>(0));
    last_input.assign(static_cast<std::size_t>(channels), DataType(0));
    last_curve_gain.assign(static_cast<std::size_t>(channels), DataType(1));
    worker = std::thread([this] { run_worker(); });
  }

  template<typename DataType_>
  GainFilter<DataType_>::~GainFilter()
  {
    // The subclass has already waited for the last rebuild; the worker sleeps.
    wait_for_rebuild();
    stopping.store(true);
    wake.ring();
    worker.join();
  }

  template<typename DataType_>
  void GainFilter<DataType_>::run_worker()
  {
    lower_current_thread_priority();
    for(;;)
    {
      wake.wait();
      if(stopping.load())
      {
        return;
      }
      // Spurious and merged wake-ups find nothing to do.
      if(rebuilding.load())
      {
        rebuild_table();
      }
    }
  }

  template<typename DataType_>
  void GainFilter<DataType_>::set_threshold(DataType threshold)
  {
    if(threshold <= 0)
    {
      throw std::out_of_range("Threshold factor must be strictly positive value");
    }
    inverse_threshold = 1 / threshold;
    glide_requested = true;
  }

  template<typename DataType_>
  void GainFilter<DataType_>::set_ratio(DataType ratio)
  {
    if(ratio <= 0)
    {
      throw std::out_of_range("Ratio factor must be higher than 0");
    }
    this->ratio.store(ratio, std::memory_order_relaxed);
    request_rebuild();
  }

  template<typename DataType_>
  void GainFilter<DataType_>::set_glide(DataType factor)
  {
    for(ParameterSmoother<DataType>& g : glide)
    {
      g.set_factor(factor);
    }
  }

  template<typename DataType_>
  void GainFilter<DataType_>::wait_for_rebuild()
  {
    // A flag raised without a wake-up (a test forcing direct mode) would
    // otherwise be waited for forever: the extra ring costs a pass at most.
    if(is_rebuilding())
    {
      wake.ring();
    }
    std::unique_lock lock(done_mutex);
    done.wait(lock, [this] { return !is_rebuilding(); });
  }

  template<typename DataType_>
  bool GainFilter<DataType_>::is_rebuilding() const
  {
    return restart_rebuild.load() || rebuilding.load();
  }

  // The end of a rebuild, with R = request_rebuild (a: set restart_rebuild,
  // b: exchange rebuilding to true, wake the worker if it was false) and
  // W = the worker (c: clear rebuilding, d: check restart_rebuild,
  // e: exchange rebuilding back to true and loop if it was false):
  // - R.a before W's last check in fill_table: W starts over; nothing else.
  // - R.b before W.c: R sees true and leaves it to W; W.d sees the request
  //   and W.e takes the rebuild back, unless a later request got there
  //   first as in the next case.
  // - W.c before R.b, R.a before W.d: exactly one of R.b and W.e finds
  //   rebuilding false and rebuilds; the other returns. If R wins, W is past
  //   its table loop and only returns, so one loop runs at a time.
  //   A wake-up that finds the pass already taken back finds the worker
  //   awake; it runs once more only if rebuilding is still true.
  // - R.a after W.d: W has finished; R.b finds false and wakes it again.
  // Processing reads restart_rebuild before rebuilding and takes table mode
  // only when both are false: a block started between W.c and W.e thus
  // still sees the pending restart and never reads a table being rewritten.
  template<typename DataType_>
  void GainFilter<DataType_>::request_rebuild()
  {
    glide_requested = true;
    restart_rebuild.exchange(true);
    if(!rebuilding.exchange(true))
    {
      wake.ring();
    }
  }

  template<typename DataType_>
  void GainFilter<DataType_>::rebuild_table()
  {
    for(;;)
    {
      fill_table();
      rebuilding.exchange(false);
      if(!restart_rebuild.load() || rebuilding.exchange(true))
      {
        break;
      }
    }
    // Taking the lock orders this wake-up after a waiter's check of the flags.
    {
      std::lock_guard lock(done_mutex);
    }
    done.notify_all();
  }

  template<typename DataType_>
  void GainFilter<DataType_>::fill_table()
  {
    for(std::uint64_t i = 0; i < table_size; ++i)
    {
      if(restart_rebuild.load())
      {
        restart_rebuild.exchange(false);
        i = 0;
      }
      gain_table[i] = compute_gain(static_cast<DataType>(i) / static_cast<DataType>(table_resolution));
    }
  }

  template<typename DataType_>
  void GainFilter<DataType_>::process_impl(std::int64_t size)
  {
    const bool direct = restart_rebuild.load() || rebuilding.load();
    for(int c = 0; c < this->output_port_count; ++c)
    {
      curve_gains(direct, this->inputs[c], this->outputs[c], size);
      add_glide(c, direct, this->inputs[c], this->outputs[c], size);
    }
    glide_requested = glide_requested && size == 0;
  }

  template<typename DataType_>
  void GainFilter<DataType_>::curve_gains(bool direct, const DataType* x, DataType* y, std::int64_t size) const
  {
    if(direct)
    {
      process_direct(x, y, size);
    }
    else
    {
      process_table(x, y, size);
    }
  }

  template<typename DataType_>
  void GainFilter<DataType_>::add_glide(int c, bool direct, const DataType* x, DataType* y, std::int64_t size)
  {
    const auto channel = static_cast<std::size_t>(c);
    if(size == 0 || channel >= glide.size())
    {
      return;
    }
    ParameterSmoother<DataType>& offset = glide[channel];
    if(glide_requested)
    {
      // The change alone, at the same input: the signal's own motion since
      // then is no part of it.
      DataType changed_gain;
      curve_gains(direct, &last_input[channel], &changed_gain, 1);
      offset.displace(last_curve_gain[channel] - changed_gain);
    }
    last_input[channel] = x[size - 1];
    last_curve_gain[channel] = y[size - 1];
    if(offset.settled())
    {
      return;
    }
    const DataType ceiling = gain_ceiling();
    ParameterSmoother<DataType> moving = offset;  // in registers for the loop
    for(std::int64_t i = 0; i < size && !moving.settled(); ++i)
    {
      y[i] = std::min(y[i] + moving.next(), ceiling);
    }
    offset = moving;
  }

  template<typename DataType_>
  void GainFilter<DataType_>::process_table(const DataType* x, DataType* y, std::int64_t size) const
  {
    const DataType* table = gain_table.data();
    const TableIndex index(inverse_threshold, static_cast<DataType>(table_resolution), table_size);
    std::int64_t i = 0;
#if defined(__x86_64__)
    if(table_set == InstructionSet::avx512 && index.eights())
    {
      i = index.octets(table, x, y, size);
    }
    else if(table_set != InstructionSet::baseline && index.pairs())
    {
      i = index.quads(table, x, y, size);
    }
#endif
#ifdef __SSE2__
    for(; index.pairs() && i + 2 <= size; i += 2)
    {
      const std::uint64_t j = index.pair(x + i);
      y[i] = table[static_cast<std::uint32_t>(j)];
      y[i + 1] = table[j >> 32];
    }
#endif
    for(; i < size; ++i)
    {
      y[i] = table[index(x[i])];
    }
  }

  template<typename DataType_>
  void GainFilter<DataType_>::process_direct(const DataType* x, DataType* y, std::int64_t size) const
  {
    for(std::int64_t i = 0; i < size; ++i)
    {
      y[i] = compute_gain(direct_input(inverse_threshold * x[i]));
    }
  }

  template<typename DataType_>
  DataType_ GainFilter<DataType_>::direct_input(DataType v) const
  {
    const DataType resolution = static_cast<DataType>(table_resolution);
    if(v >= 0 && v * resolution < index_limit<DataType>(table_size))
    {
      return v;
    }
    // Elsewhere give what the table reads: entry 0 for inputs that truncate
    // to it, the last entry otherwise (beyond the table, infinity, NaN). The
    // curve has no value below 0, and beyond the table it would follow the
    // expansion of a slope below 1 without bound.
    if(v < 0 && v * resolution > -1)
    {
      return 0;
    }
    return static_cast<DataType>(table_size - 1) / resolution;
  }

  template class GainFilter<double>;
}
