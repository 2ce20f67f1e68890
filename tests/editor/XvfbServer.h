#pragma once
// An Xvfb of the test's own on a display number it picks itself, stopped
// when the object goes.

#include <sys/types.h>
#include <csignal>
#include <string>

class XvfbServer {
 public:
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Running() const { return pid_ > 0 && !display_.empty(); }
  // ":N", also put into DISPLAY while the server runs.
  const std::string& Display() const { return display_; }
  const std::string& Error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};
