/*
 * Relays X connections between clients and a real server on one thread, and can hold the clients'
 * requests back on command. The constructor claims a display number and starts Run, which pairs
 * each accepted client with a server connection of its own and copies bytes both ways. Stall and
 * Release only set flags under the mutex and write to a pipe, which gets Run out of poll to read
 * them. WaitHeld sleeps until Run reports a request that arrived during the stall. The destructor
 * joins the thread before closing the descriptors it polls.
 */
#include "XStallProxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// X clients on Linux look for the abstract socket "@/tmp/.X11-unix/X<n>"
// first; binding only that leaves no file behind.
sockaddr_un AbstractAddress(int display, socklen_t* length) {
  // The zero byte left at the start of sun_path marks the name as abstract. Such a name is not
  // ended by a zero, so the length has to be exact: for display 700 it is 2 + 1 + 19 = 22 bytes.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = std::string("/tmp/.X11-unix/X").append(std::to_string(display));
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

int ConnectTo(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than fits; with the struct zeroed, the path stays terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Moves what fd has to the other side; false when fd is done.
bool Forward(int from, int to) {
  char buffer[65536];
  // One read per call, so a busy connection cannot keep Run from the others; what is left makes
  // poll report the descriptor again. Zero means the peer has closed.
  const ssize_t n = read(from, buffer, sizeof buffer);
  if (n <= 0) return false;
  // A write may take only part of the data, and a lost remainder would break the X byte stream.
  for (ssize_t sent = 0; sent < n;) {
    const ssize_t w = write(to, buffer + sent, static_cast<size_t>(n - sent));
    if (w <= 0) return false;
    sent += w;
  }
  return true;
}

struct Link {
  int client;
  int server;
};

}  // namespace

XStallProxy::XStallProxy(const std::string& server_display) {
  // Each early return leaves display_ empty, which is how Running() learns of the failure.
  if (server_display.size() < 2 || server_display[0] != ':') return;
  // Appending from index 1 drops the colon, so ":99" becomes "/tmp/.X11-unix/X99".
  server_path_ = std::string("/tmp/.X11-unix/X").append(server_display, 1, std::string::npos);
  if (pipe(wake_) != 0) return;
  // Takes the first number from 700 to 799 whose name is free; bind fails on one in use.
  for (int n = 700; n < 800 && listen_fd_ < 0; ++n) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_un address = AbstractAddress(n, &length);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, 8) == 0) {
      listen_fd_ = fd;
      display_ = std::string(":").append(std::to_string(n));
    } else if (fd >= 0) {
      close(fd);
    }
  }
  if (listen_fd_ >= 0) thread_ = std::thread([this] { Run(); });
}

XStallProxy::~XStallProxy() {
  // The flag is set before the wake-up, so the loop finds it when poll returns.
  stop_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
  for (int fd : wake_)
    if (fd >= 0) close(fd);
}

void XStallProxy::Wake() {
  const char c = 0;
  if (wake_[1] >= 0) (void)!write(wake_[1], &c, 1);
}

void XStallProxy::Stall() {
  {
    std::lock_guard lock(mutex_);
    stalled_ = true;
    // Cleared together with the new stall, so WaitHeld cannot answer for a request from an earlier
    // one.
    held_ = false;
  }
  Wake();
}

bool XStallProxy::WaitHeld(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting, so a request that came before this call counts too.
  return changed_.wait_for(lock, timeout, [this] { return held_; });
}

void XStallProxy::Release() {
  {
    std::lock_guard lock(mutex_);
    stalled_ = false;
  }
  Wake();
}

void XStallProxy::Run() {
  std::vector<Link> links;
  while (!stop_) {
    bool watch_clients;
    {
      std::lock_guard lock(mutex_);
      // While stalled, clients are only watched until one sends something;
      // after that their requests wait in the socket.
      watch_clients = !stalled_ || !held_;
    }
    // The order is fixed: the pipe, the listening socket, then two entries per link, so link i has
    // its server at 2 + 2i and its client at 3 + 2i.
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (const Link& l : links) {
      fds.push_back({l.server, POLLIN, 0});
      // poll skips a negative descriptor but the entry keeps its place. Were the client still
      // watched, its unread request would make poll return at once, over and over.
      fds.push_back({watch_clients ? l.client : -1, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    bool stalled;
    {
      // Read again because Stall or Release may have been called while poll was waiting.
      std::lock_guard lock(mutex_);
      stalled = stalled_;
    }
    // The bytes must be drained, or the pipe would stay readable and poll would never sleep.
    if (fds[0].revents & POLLIN) {
      char drain[64];
      (void)!read(wake_[0], drain, sizeof drain);
    }
    if (fds[1].revents & POLLIN) {
      const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = client >= 0 ? ConnectTo(server_path_) : -1;
      if (server >= 0) {
        links.push_back({client, server});
      } else if (client >= 0) {
        // With no server behind it the client is hung up on, so it fails instead of waiting for an
        // answer.
        close(client);
      }
      continue;  // the poll set no longer matches the links
    }
    std::vector<Link> kept;
    for (size_t i = 0; i < links.size(); ++i) {
      const Link& l = links[i];
      const short from_server = fds[2 + 2 * i].revents;
      const short from_client = fds[3 + 2 * i].revents;
      bool open = true;
      // A hang-up or error goes through Forward as well: data still queued is passed on first, and
      // the read that finds none ends the link.
      if (from_server & (POLLIN | POLLHUP | POLLERR)) open = Forward(l.server, l.client);
      if (open && (from_client & (POLLIN | POLLHUP | POLLERR))) {
        // The request is noticed but not read, so it stays in the socket and goes out after
        // Release. Server data is still passed on during a stall.
        if (stalled) {
          std::lock_guard lock(mutex_);
          held_ = true;
          changed_.notify_all();
        } else {
          open = Forward(l.client, l.server);
        }
      }
      if (open) {
        kept.push_back(l);
      } else {
        close(l.client);
        close(l.server);
      }
    }
    links.swap(kept);
  }
  for (const Link& l : links) {
    close(l.client);
    close(l.server);
  }
}
