/*
 * Interposes the process's malloc family and supplies the load, priority and timing pieces of the
 * overload run. The heap functions at the end consult one thread-local flag, which
 * SlowHeapOnThisThread sets and clears, then hand the call on to glibc. CallClock takes readings
 * in Start and compares them in Stop, so both must run on the same thread.
 */
#include "bench/realtime/Overload.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <new>

extern "C" {
// glibc's own entry points: calling malloc from the replacement below would recurse.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
}

namespace realtime {
namespace {

thread_local bool slow_heap = false;

void SleepIfSlow() {
  if (!slow_heap) return;
  const timespec pause{0, 2000000};
  nanosleep(&pause, nullptr);
}

double Microseconds(const timespec& from, const timespec& to) {
  // A negative nanosecond part corrects the seconds: 1 s 999999000 ns to 2 s 1000 ns gives 1000000
  // - 999998 = 2.
  return static_cast<double>(to.tv_sec - from.tv_sec) * 1e6 + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e3;
}

long VoluntarySwitches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

}  // namespace

Spinners::Spinners() {
  // hardware_concurrency may answer 0 when unknown; that still makes 3 threads.
  const unsigned count = std::max(1u, std::thread::hardware_concurrency()) + 2;
  for (unsigned i = 0; i < count; ++i)
    threads_.emplace_back([this] {
      volatile unsigned long spin = 0;
      while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
    });
}

Spinners::~Spinners() {
  stop_ = true;
  for (auto& t : threads_) t.join();
}

// A flag, not a count: with two alive on one thread, the first destroyed ends the slowdown.
SlowHeapOnThisThread::SlowHeapOnThisThread() { slow_heap = true; }
SlowHeapOnThisThread::~SlowHeapOnThisThread() { slow_heap = false; }

std::string RaiseToRealtime() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
  const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  return error == 0 ? "" : std::strerror(error);
}

void CallClock::Start() {
  // The wall clock is read last here and first in Stop, so the other readings stay outside the
  // measured time.
  voluntary_ = VoluntarySwitches();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_);
  clock_gettime(CLOCK_MONOTONIC, &wall_);
}

CallTime CallClock::Stop() const {
  timespec wall{}, cpu{};
  clock_gettime(CLOCK_MONOTONIC, &wall);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  const double wall_us = Microseconds(wall_, wall);
  return {wall_us, wall_us - Microseconds(cpu_, cpu), VoluntarySwitches() != voluntary_};
}

}  // namespace realtime

// The heap of every library in the process, exported against the build's
// hidden default; only threads with a SlowHeapOnThisThread pay for it.
#define RUVO_EXPORTED __attribute__((visibility("default")))
extern "C" {
RUVO_EXPORTED void* malloc(size_t size) {
  realtime::SleepIfSlow();
  return __libc_malloc(size);
}
RUVO_EXPORTED void* calloc(size_t count, size_t size) {
  realtime::SleepIfSlow();
  return __libc_calloc(count, size);
}
RUVO_EXPORTED void* realloc(void* p, size_t size) {
  realtime::SleepIfSlow();
  return __libc_realloc(p, size);
}
RUVO_EXPORTED void free(void* p) {
  // Freeing null does no heap work, so it costs no sleep.
  if (p) realtime::SleepIfSlow();
  __libc_free(p);
}
}
