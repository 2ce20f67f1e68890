#pragma once
// A slow X server stand-in: a display of its own that passes every byte on
// to a real server until the test stalls it. While stalled, requests stay
// with the proxy, so a client that waits for a reply (a round trip, opening
// the connection) is stuck inside that call until the stall is released.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class XStallProxy {
 public:
  // server_display is ":N" of the real server.
  explicit XStallProxy(const std::string& server_display);
  ~XStallProxy();
  XStallProxy(const XStallProxy&) = delete;
  XStallProxy& operator=(const XStallProxy&) = delete;

  bool Running() const { return !display_.empty(); }
  // ":M", for clients that should go through the proxy.
  const std::string& Display() const { return display_; }

  void Stall();
  // True once a client has sent a request during the stall (it is now
  // waiting for the answer), false when none did within timeout.
  bool WaitHeld(std::chrono::milliseconds timeout);
  void Release();

 private:
  void Run();
  void Wake();

  std::string server_path_;
  std::string display_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stalled_ = false;
  bool held_ = false;
  std::thread thread_;
};
