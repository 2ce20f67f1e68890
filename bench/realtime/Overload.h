#pragma once
// What the overload run adds to a run: more runnable threads than cores,
// every heap call of the GUI thread slowed as if the scheduler kept that
// thread off the CPU inside it, the audio thread at real-time priority where
// the machine allows it, and for every call the time it spent blocked (a
// voluntary switch: waiting in our code) told apart from preemption.

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace realtime {

// Threads that spin at normal priority until destroyed: two more than the
// machine has hardware threads.
class Spinners {
 public:
  Spinners();
  ~Spinners();
  Spinners(const Spinners&) = delete;
  Spinners& operator=(const Spinners&) = delete;
  int Count() const { return static_cast<int>(threads_.size()); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// While one lives on a thread, each heap call of that thread sleeps 2 ms first.
class SlowHeapOnThisThread {
 public:
  SlowHeapOnThisThread();
  ~SlowHeapOnThisThread();
  SlowHeapOnThisThread(const SlowHeapOnThisThread&) = delete;
  SlowHeapOnThisThread& operator=(const SlowHeapOnThisThread&) = delete;
};

// Puts the calling thread at SCHED_FIFO; answers "" or why it was refused.
std::string RaiseToRealtime();

// One process call: its duration, the part of it the thread was off the
// CPU, and whether it gave the CPU up itself (blocked) during the call.
struct CallTime {
  double wall_us;
  double off_cpu_us;
  bool blocked;
};

// Measures calls on the thread that uses it.
class CallClock {
 public:
  void Start();
  CallTime Stop() const;

 private:
  timespec wall_{}, cpu_{};
  long voluntary_ = 0;
};

}  // namespace realtime
