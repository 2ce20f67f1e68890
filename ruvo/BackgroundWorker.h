#ifndef RUVO_BACKGROUNDWORKER_H
#define RUVO_BACKGROUNDWORKER_H

#include <atomic>
#include <cstdint>

namespace Ruvo
{
  /// Wakes one worker thread that sleeps in wait(). ring() may be called
  /// from the audio thread: it never blocks, allocates or takes a lock.
  /// Rings while the worker is awake are kept and merge into one.
  class WakeSignal
  {
  public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void ring();
    /// Returns once ring() has been called since the previous return (or
    /// since construction); may also return spuriously.
    void wait();

  private:
#ifdef _WIN32
    void* event;
#else
    std::atomic<std::uint32_t> rings = 0;
    std::uint32_t seen = 0;  // only the waiting thread touches it
#endif
  };

  /// Puts the calling thread below the host's threads, where the OS allows
  /// that without privileges; does nothing otherwise.
  void lower_current_thread_priority();
}

#endif
