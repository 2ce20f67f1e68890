#ifndef RUVO_PORTSTORAGE_H
#define RUVO_PORTSTORAGE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

/// The storage behind a typed filter's port: delay history samples followed
/// by room for the block.
namespace Ruvo::PortStorage
{
  /// Unused room after each storage. Storages of one graph are allocated one
  /// after the other, a consumer's right after its upstream's; for blocks of
  /// whole kilobytes the consumer's samples then sit a few bytes past the
  /// upstream's modulo 4 KiB, where the processor takes a store for a load of
  /// the same address and stalls the loop (4K aliasing). The slack moves
  /// them a kilobyte apart.
  template<typename DataType>
  constexpr std::int64_t slack_samples = 1024 / static_cast<std::int64_t>(sizeof(DataType));

  /// Storage for delay history samples followed by room for n samples.
  /// A byte count beyond the address range is an allocation failure.
  template<typename DataType>
  std::unique_ptr<DataType[]> allocate_storage(int delay, std::int64_t n)
  {
    const std::int64_t max_samples =
        std::numeric_limits<std::ptrdiff_t>::max() / static_cast<std::int64_t>(sizeof(DataType));
    if(delay < 0 || n < 0 || n > max_samples - delay - slack_samples<DataType>)
    {
      throw std::bad_array_new_length();
    }
    return std::unique_ptr<DataType[]>(new DataType[static_cast<std::size_t>(delay + n) + slack_samples<DataType>]);
  }

  /// Shifts the last delay samples of the previous block (length m) in
  /// front of the block; ascending order keeps it right when m < delay.
  template<typename DataType>
  void carry_history(const DataType* from, DataType* to, int delay, std::int64_t m)
  {
    for(int k = 0; k < delay; ++k)
    {
      to[k - delay] = from[k - delay + m];
    }
  }

  /// Replaces storage by room for n samples after delay history samples,
  /// keeping what it held: the history and the previous block of length
  /// previous, which the next history shift reads. New storage starts
  /// with the initial value as its history. Returns the block.
  template<typename DataType>
  DataType* grow_storage(std::unique_ptr<DataType[]>& storage, std::int64_t& capacity, int delay, std::int64_t n,
                         std::int64_t previous, DataType initial)
  {
    std::unique_ptr<DataType[]> fresh = allocate_storage<DataType>(delay, n);
    if(capacity == 0)
    {
      std::fill(fresh.get(), fresh.get() + delay, initial);
    }
    else
    {
      std::copy_n(storage.get(), delay + previous, fresh.get());
    }
    storage = std::move(fresh);
    capacity = n;
    return storage.get() + delay;
  }

  /// Sets the history in front of existing storage back to the initial value.
  template<typename DataType>
  void restart_history(const std::unique_ptr<DataType[]>& storage, std::int64_t capacity, int delay, DataType initial)
  {
    if(capacity > 0)
    {
      std::fill(storage.get(), storage.get() + delay, initial);
    }
  }
}

#endif
