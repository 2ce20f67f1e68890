/*
 * Runs an Xvfb child process for the lifetime of the object. The constructor blocks on a pipe
 * until the child reports its display number, then exports DISPLAY; the destructor stops and reaps
 * the child.
 */
#include "XvfbServer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>

XvfbServer::XvfbServer() {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    // The server writes the display number it chose into the pipe once it
    // accepts connections.
    const std::string fd = std::to_string(fds[1]);
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2800x480x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    // Reached only if exec fails; ends the child without running the parent's exit handlers.
    _exit(127);
  }
  // With this copy left open, the read below would never see end of file when the child dies
  // silently.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    error_ = "fork failed";
    return;
  }
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not start (is it installed?)";
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return;
  }
  // A child that writes "7\n" gives ":7".
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
}

XvfbServer::~XvfbServer() {
  // After a failed start pid_ is -1, which kill would take as every process it may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  unsetenv("DISPLAY");
}
