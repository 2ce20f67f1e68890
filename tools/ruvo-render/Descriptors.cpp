/*
 * Finds which already open descriptor a path stands for, and moves bytes between descriptors and
 * temporary files. Names are resolved through the /proc folder of this process. The copy loop
 * retries interrupted calls and uses wait_ready to sit out a non-blocking descriptor, so callers
 * see only real failures.
 */
#include "tools/ruvo-render/Descriptors.h"

#include "tools/ruvo-render/RenderError.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

// /proc/PID/fd or /proc/PID/task/TID/fd of this process, as realpath spells it.
bool own_descriptor_folder(const std::string& folder) {
  const std::string own = "/proc/" + std::to_string(getpid());
  static const std::regex task("/task/[0-9]+/fd");
  return folder == own + "/fd" ||
         (folder.rfind(own + "/task/", 0) == 0 && std::regex_match(folder.substr(own.size()), task));
}

int descriptor_number(const std::string& name) {
  // Nine digits at most keep stoi within the range of int.
  if (name.empty() || name.size() > 9 || !std::all_of(name.begin(), name.end(), ::isdigit)) return -1;
  return std::stoi(name);
}

}  // namespace

int descriptor_named(const std::string& path, int dash) {
  if (path == "-") return dash;
  std::string current = path;
  // Links are followed one at a time, since resolving the whole path would pass through the
  // descriptor to the file behind it. /dev/stdin leads to /proc/self/fd/0, whose folder resolves
  // to this process's own, giving 0. The hop limit ends a circle of links.
  for (int hops = 0; hops < 40; ++hops) {
    const fs::path p(current);
    const std::string folder = p.parent_path().empty() ? "." : p.parent_path().string();
    char real[PATH_MAX];
    const int fd = descriptor_number(p.filename().string());
    // Only the folder is resolved, and before the lstat below: a closed descriptor has no entry
    // there, and would otherwise pass for an ordinary missing path.
    if (fd >= 0 && realpath(folder.c_str(), real) && own_descriptor_folder(real)) {
      if (fcntl(fd, F_GETFD) < 0)
        throw RenderError("'" + path + "' names descriptor " + std::to_string(fd) + ", which is not open");
      return fd;
    }
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
    std::error_code ec;
    const fs::path target = fs::read_symlink(current, ec);
    if (ec) return -1;
    // A relative target counts from the folder of the link, not from the working directory.
    current = target.is_absolute() ? target.string() : (fs::path(folder) / target).string();
  }
  return -1;
}

std::string descriptor_label(int fd) {
  switch (fd) {
    case STDIN_FILENO:
      return "standard input";
    case STDOUT_FILENO:
      return "standard output";
    case STDERR_FILENO:
      return "standard error";
    default:
      return "descriptor " + std::to_string(fd);
  }
}

std::string spool_folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

int open_spool(const std::string& purpose) {
  const std::string folder = spool_folder();
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors mean that the kernel or file system lacks O_TMPFILE. Others, such as a full disk,
  // go straight to the throw.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: a named one, unlinked at once.
    std::string name = (fs::path(folder) / "ruvo-render-XXXXXX").string();
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
  }
  if (fd < 0)
    throw RenderError("cannot make a temporary file in '" + folder + "' for " + purpose + ": " + std::strerror(errno) +
                      " (TMPDIR chooses the folder)");
  return fd;
}

bool wait_ready(int fd, short events) {
  pollfd p{fd, events, 0};
  // Poll also returns on a hangup or error; the result is still true, and the caller's retried
  // read or write meets the failure itself.
  while (poll(&p, 1, -1) < 0)
    if (errno != EINTR) return false;
  return true;
}

int copy_descriptor(int from, int to, const std::string& reading, int64_t limit) {
  char buffer[1 << 16];
  for (int64_t left = limit; left != 0;) {
    // Never asks for more than is left, so bytes past the limit stay unread in the source. A
    // negative limit is never counted down, and the loop then runs to the end of the input.
    const size_t want = left < 0 ? sizeof buffer : static_cast<size_t>(std::min<int64_t>(left, sizeof buffer));
    ssize_t n = read(from, buffer, want);
    if (n < 0 && (errno == EINTR || (errno == EAGAIN && wait_ready(from, POLLIN)))) continue;
    if (n < 0) throw RenderError("cannot read " + reading + ": " + std::strerror(errno));
    // An input that ends before the limit counts as success.
    if (n == 0) return 0;
    if (left > 0) left -= n;
    for (ssize_t done = 0; done < n;) {
      const ssize_t put = write(to, buffer + done, static_cast<size_t>(n - done));
      if (put < 0 && (errno == EINTR || (errno == EAGAIN && wait_ready(to, POLLOUT)))) continue;
      if (put <= 0) return put < 0 ? errno : ENOSPC;
      done += put;
    }
  }
  return 0;
}
