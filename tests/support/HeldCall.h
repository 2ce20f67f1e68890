#pragma once
// "A call completes while another thread is stuck": one thread makes a host
// call that the test holds inside slow work (a stream read, an X round
// trip), another then does the audio thread's work. The hold is released as
// soon as that work is done, or after a fallback so that a build in which
// the work waits for the held call fails instead of hanging.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace heldcall {

// A gate a call blocks at while the test keeps it closed.
class Gate {
 public:
  // Inside the held call: reports that it has arrived and waits for Open.
  void Pass() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // False when no call arrived within timeout.
  bool WaitArrived(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return arrived_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

struct Outcome {
  bool held = false;             // the call reached its hold
  bool done_while_held = false;  // the work finished before the hold was let go
};

// Starts held_call on a thread of its own, waits until wait_held() says it
// is stuck, runs work on a second thread, then calls release().
inline Outcome RunWhileHeld(const std::function<void()>& held_call, const std::function<bool()>& wait_held,
                            const std::function<void()>& release, const std::function<void()>& work,
                            std::chrono::seconds fallback = std::chrono::seconds(10)) {
  Outcome outcome;
  std::thread ui(held_call);
  outcome.held = wait_held();
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread audio;
  if (outcome.held) {
    audio = std::thread([&] {
      work();
      finished.set_value();
    });
    outcome.done_while_held = done.wait_for(fallback) == std::future_status::ready;
  }
  release();
  if (audio.joinable()) audio.join();
  ui.join();
  return outcome;
}

}  // namespace heldcall
