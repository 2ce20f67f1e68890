#include "ruvo/BackgroundWorker.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace Ruvo
{
#ifdef _WIN32
  // An auto-reset event: SetEvent never waits, and a set event stays set
  // until the worker's wait consumes it.
  WakeSignal::WakeSignal() : event(CreateEventW(nullptr, FALSE, FALSE, nullptr))
  {
    if(event == nullptr)
    {
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateEvent");
    }
  }

  WakeSignal::~WakeSignal()
  {
    CloseHandle(event);
  }

  void WakeSignal::ring()
  {
    SetEvent(event);
  }

  void WakeSignal::wait()
  {
    WaitForSingleObject(event, INFINITE);
  }

  void lower_current_thread_priority()
  {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  }
#else
  // A counter the worker sleeps on: on Linux the standard library waits and
  // wakes with a futex, so ring() is an increment plus, only when the worker
  // sleeps, one wake-up system call. A ring between the worker's check and
  // its sleep changes the counter, so the sleep returns at once.
  WakeSignal::WakeSignal() = default;
  WakeSignal::~WakeSignal() = default;

  void WakeSignal::ring()
  {
    rings.fetch_add(1);
    rings.notify_one();
  }

  void WakeSignal::wait()
  {
    rings.wait(seen);
    seen = rings.load();
  }

  void lower_current_thread_priority()
  {
    // Nice 10: below the host's threads, yet never starved like SCHED_IDLE,
    // so offline waits for a table still end on a loaded machine. On Linux
    // the nice value of a thread id applies to that thread alone.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
  }
#endif
}
