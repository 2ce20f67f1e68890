/*
 * Decides from the output path where a render's bytes wait until commit(), and puts them in place
 * only then. The constructor opens a temporary file through open_regular() or sets up a memory
 * buffer; writers fill it through store(), and commit() links or renames the file, or sends the
 * buffer to the stream. Destroying the object without a commit drops the temporary. Hidden names
 * are also entered in a process-wide table that the signal handler walks, so a slot is claimed
 * before its file exists and freed only once the name is gone or renamed.
 */
#include "tools/ruvo-render/OutputTarget.h"

#include "tools/ruvo-render/RenderError.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// Hidden files in progress, for the signal handler: plain buffers, because
// only async-signal-safe calls may touch them there. A slot is read only in
// state `ready`.
constexpr int kSlots = 256;
constexpr int kFree = 0, kFilling = 1, kReady = 2;
char slot_path[kSlots][4096];
std::atomic<int> slot_state[kSlots];

// The compare-exchange gives jobs on different threads different slots without a lock, and the
// path is complete before kReady is stored. With all 256 slots taken it returns -1; rendering goes
// on, but the signal handler does not know that file.
int claim_slot(const std::string& path) {
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (slot_state[i].compare_exchange_strong(expected, kFilling)) {
      std::snprintf(slot_path[i], sizeof slot_path[i], "%s", path.c_str());
      slot_state[i].store(kReady);
      return i;
    }
  }
  return -1;
}

// Accepts -1, so callers need not ask whether the claim succeeded.
void release_slot(int i) {
  if (i >= 0) slot_state[i].store(kFree);
}

extern "C" void remove_staged_and_die(int sig) {
  for (int i = 0; i < kSlots; ++i)
    if (slot_state[i].load() == kReady) unlink(slot_path[i]);
  // The default action is restored first, so that raise() ends the process with this same signal
  // and the parent sees the true cause.
  signal(sig, SIG_DFL);
  raise(sig);
}

// A bare name such as `out.wav` has an empty parent, which open() and stat() would reject, so it
// becomes `.`.
std::string folder_of(const std::string& file) {
  const fs::path parent = fs::path(file).parent_path();
  return parent.empty() ? "." : parent.string();
}

// A name beside `file` that is hidden and not yet taken.
std::string hidden_name(const std::string& file, unsigned attempt) {
  // One generator per thread needs no lock. The low 24 bits become six hex digits, so `take.wav`
  // may give `.take.wav.partial-00a3f1`.
  static thread_local std::mt19937 random(std::random_device{}());
  char tag[32];
  std::snprintf(tag, sizeof tag, ".partial-%06x", static_cast<unsigned>((random() + attempt) & 0xffffff));
  std::string hidden(1, '.');
  hidden.append(fs::path(file).filename().string()).append(tag);
  return (fs::path(folder_of(file)) / hidden).string();
}

// Follows symbolic links to the file they end at (which need not exist).
std::string follow_links(const std::string& path) {
  std::string current = path;
  // The limit ends circles such as a -> b -> a, which would otherwise never reach a file.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::error_code ec;
    const fs::path target = fs::read_symlink(current, ec);
    if (ec) return current;
    // A relative target counts from the link's own folder, not the working directory: /a/link
    // pointing to b/x leads to /a/b/x.
    current = target.is_absolute() ? target.string() : (fs::path(folder_of(current)) / target).string();
  }
  throw RenderError("cannot write '" + path + "': too many levels of symbolic links");
}

}  // namespace

OutputTarget::OutputTarget(const std::string& path) : name(path) {
  if (path == "-") {
    if (isatty(STDOUT_FILENO)) throw RenderError("standard output is a terminal; redirect it to a file or a pipe");
    destination = path;
    bytes = std::make_unique<MemoryStore>();
    return;
  }
  // stat() follows links the way the kernel does, /proc's included; a
  // regular file is then written where the links end.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    destination = path;
    if (S_ISREG(st.st_mode)) {
      // Replace the file itself, never a link on the way (/dev/stdout).
      char real[PATH_MAX];
      if (!realpath(path.c_str(), real))
        throw RenderError("cannot write '" + name + "': cannot tell where its links lead");
      destination = real;
      // 07777 drops the file type bits and keeps the permissions with setuid, setgid and sticky.
      open_regular(destination, true, st.st_mode & 07777, st.st_uid, st.st_gid);
    } else if (S_ISDIR(st.st_mode)) {
      throw RenderError("cannot write '" + name + "': it is a folder");
    } else if (S_ISBLK(st.st_mode)) {
      throw RenderError("cannot write '" + name + "': it is a block device; write to a file instead");
    } else {
      bytes = std::make_unique<MemoryStore>();  // FIFO, character device or socket
      socket_node = S_ISSOCK(st.st_mode);
    }
    return;
  }
  // Only a missing file leads on to creating one; a path that could not be examined stops here.
  if (errno != ENOENT) throw RenderError("cannot write '" + name + "': " + std::strerror(errno));
  destination = follow_links(path);  // a new file, perhaps at the end of a dangling link
  const std::string folder = folder_of(destination);
  struct stat dir {};
  if (stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
    throw RenderError("cannot write '" + name + "': folder '" + folder + "' does not exist");
  // The mask can only be read by setting it, so it is put straight back. It is applied by hand
  // because the temporary starts as 0600: a mask of 022 gives 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  open_regular(destination, false, 0666 & ~mask, 0, 0);
}

// Mode and owner are only noted here and applied by commit(); until then the temporary is open to
// its owner alone.
void OutputTarget::open_regular(const std::string& file, bool exists, mode_t file_mode, uid_t uid, gid_t gid) {
  existed = exists;
  mode = file_mode;
  owner = uid;
  group = gid;
  const std::string folder = folder_of(file);
  // Linking an unnamed file needs /proc; without it, stage under a name.
  if (access("/proc/self/fd", X_OK) == 0) {
    // The unnamed file is made in the destination's folder because linkat() and rename() cannot
    // cross file systems. The kernel frees it when the descriptor closes without a link.
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      kind = Kind::unnamed_file;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      // The three errors let through are signs that O_TMPFILE is not supported; others, such as a
      // denied folder, are final.
      throw RenderError("cannot write '" + name + "': " + std::strerror(errno));
    }
  }
  if (fd < 0) {
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
      staged = hidden_name(file, attempt);
      slot = claim_slot(staged);
      // O_EXCL refuses a name that is already taken, so no other file is opened by accident;
      // EEXIST leads to another name.
      fd = open(staged.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
      if (fd < 0) {
        release_slot(slot);
        slot = -1;
        if (errno != EEXIST) throw RenderError("cannot write '" + name + "': " + std::strerror(errno));
      }
    }
    if (fd < 0) throw RenderError("cannot write '" + name + "': no free temporary name in its folder");
    kind = Kind::staged_file;
  }
  bytes = std::make_unique<DescriptorStore>(fd);
}

// Closing is enough for an unnamed file, while a staged one must be unlinked unless it was
// renamed. The slot goes last, so a signal before the unlink still finds the name.
OutputTarget::~OutputTarget() {
  if (fd >= 0) close(fd);
  if (kind == Kind::staged_file && !committed) unlink(staged.c_str());
  release_slot(slot);
}

// An `err` of 0 means no system error is known. Streams get no "nothing was written", since part
// of the data may already have gone out.
std::string OutputTarget::write_failure(int err) const {
  const bool file = kind != Kind::stream;
  if (err == ENOSPC || err == EDQUOT)
    return "disk full while writing '" + name + "'" + (file ? "; nothing was written" : "");
  return "cannot write '" + name + "': " + (err ? std::strerror(err) : "the audio library failed") +
         (file ? "; nothing was written" : "");
}

void OutputTarget::commit() {
  if (kind == Kind::stream) {
    write_stream();
    committed = true;
    return;
  }
  // Syncing before the rename reports late write errors while the old file is still intact, and
  // keeps a crash from leaving the final name on missing data.
  if (fdatasync(fd) != 0) throw RenderError(write_failure(errno));
  fchmod(fd, mode);
  // If owner and group cannot both be set, the group alone is tried; an owner of -1 means
  // unchanged.
  if (existed && fchown(fd, owner, group) != 0 && fchown(fd, static_cast<uid_t>(-1), group) != 0) {
    // Not permitted: the file becomes ours, as any new file would.
  }
  if (kind == Kind::unnamed_file) {
    link_into_place();
  } else if (rename(staged.c_str(), destination.c_str()) != 0) {
    throw RenderError("cannot write '" + name + "': " + std::strerror(errno));
  }
  committed = true;
}

// `kind` stays unnamed_file here, so the destructor will not unlink `staged`; each way out of the
// loop has to deal with the hidden name and the slot itself.
void OutputTarget::link_into_place() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (!existed) {
    // linkat() never overwrites. A file that appeared since the constructor looked gives EEXIST
    // and is replaced by the loop below.
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, destination.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
    if (errno != EEXIST) throw RenderError("cannot write '" + name + "': " + std::strerror(errno));
  }
  // An existing file is replaced in one step: the complete file gets a
  // hidden name for a moment and is renamed over it.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    staged = hidden_name(destination, attempt);
    slot = claim_slot(staged);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, staged.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      const bool moved = rename(staged.c_str(), destination.c_str()) == 0;
      // Saved at once, because unlink() may change errno before the message is built.
      const int err = errno;
      if (!moved) unlink(staged.c_str());
      release_slot(slot);
      slot = -1;
      if (!moved) throw RenderError("cannot write '" + name + "': " + std::strerror(err));
      return;
    }
    const int err = errno;
    release_slot(slot);
    slot = -1;
    if (err != EEXIST) throw RenderError("cannot write '" + name + "': " + std::strerror(err));
  }
  throw RenderError("cannot write '" + name + "': no free temporary name in its folder");
}

void OutputTarget::write_stream() {
  // The cast holds because `kind` is still stream only where the constructor made a MemoryStore.
  const auto& data = static_cast<MemoryStore&>(*bytes).data();
  int out = STDOUT_FILENO;
  if (destination != "-") {
    if (socket_node) {
      out = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", destination.c_str());
      if (out < 0 || connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int err = errno;
        if (out >= 0) close(out);
        throw RenderError("cannot write '" + name + "': cannot connect to the socket: " + std::strerror(err));
      }
    } else {
      // Neither O_CREAT nor O_TRUNC: the node already exists. Opening a FIFO waits here until it
      // has a reader.
      out = open(destination.c_str(), O_WRONLY | O_CLOEXEC);
      if (out < 0) throw RenderError("cannot write '" + name + "': " + std::strerror(errno));
    }
  }
  const int err = write_all(out, data.data(), data.size());
  if (out != STDOUT_FILENO) close(out);
  if (err != 0) throw RenderError(write_failure(err));
}

void install_cleanup_on_signal() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) std::signal(sig, remove_staged_and_die);
}
