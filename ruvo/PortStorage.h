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
  /// Where each block starts: at the start of a 4 KiB page. A loop reading
  /// one port's block and writing another's then never loads from an
  /// address a few samples past a recent store's modulo 4 KiB, which the
  /// processor would take for the stored one and stall on (4K aliasing):
  /// the same sample of every block shares its place in the page.
  constexpr std::size_t block_alignment = 4096;

  /// Frees a storage from the allocation it lies in.
  template<typename DataType>
  struct Release
  {
    void* allocation = nullptr;
    void operator()(DataType*) const noexcept { ::operator delete(allocation); }
  };

  template<typename DataType>
  using Storage = std::unique_ptr<DataType[], Release<DataType>>;

  /// Storage for delay history samples followed by room for n samples, the
  /// block starting on block_alignment. It comes from the plain operator
  /// new, room for the alignment included, where every allocation of the
  /// library goes. A byte count beyond the address range is an allocation
  /// failure.
  template<typename DataType>
  Storage<DataType> allocate_storage(int delay, std::int64_t n)
  {
    constexpr auto size = static_cast<std::int64_t>(sizeof(DataType));
    constexpr auto alignment = static_cast<std::int64_t>(block_alignment);
    if(delay < 0 || n < 0 || n > (std::numeric_limits<std::ptrdiff_t>::max() - alignment) / size - delay)
    {
      throw std::bad_array_new_length();
    }
    const std::int64_t history_bytes = delay * size;
    char* const allocation =
        static_cast<char*>(::operator new(static_cast<std::size_t>(history_bytes + n * size + alignment - 1)));
    // The history takes the end of the room before the block.
    const std::uintptr_t past = (reinterpret_cast<std::uintptr_t>(allocation) + history_bytes) % block_alignment;
    auto* start = reinterpret_cast<DataType*>(allocation + (block_alignment - past) % block_alignment);
    return Storage<DataType>(start, Release<DataType>{allocation});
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
  DataType* grow_storage(Storage<DataType>& storage, std::int64_t& capacity, int delay, std::int64_t n,
                         std::int64_t previous, DataType initial)
  {
    Storage<DataType> fresh = allocate_storage<DataType>(delay, n);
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
  void restart_history(const Storage<DataType>& storage, std::int64_t capacity, int delay, DataType initial)
  {
    if(capacity > 0)
    {
      std::fill(storage.get(), storage.get() + delay, initial);
    }
  }
}

#endif
