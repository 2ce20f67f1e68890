/*
 * Prepares a temporary place for the bytes before any is written and publishes them in one late
 * step. The constructor sorts the path into a stream or a regular file and opens the file behind
 * store(); open_regular() is the one place that moves kind away from stream. The caller writes
 * through store(), then calls commit(), which copies a stream's spool out, or syncs the new file,
 * sets its metadata and gives it its name. If commit() is not reached, the destructor drops the
 * temporary file.
 */
#include "tools/ruvo-render/OutputTarget.h"

#include "tools/ruvo-render/CleanupOnSignal.h"
#include "tools/ruvo-render/Descriptors.h"
#include "tools/ruvo-render/RenderError.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// A bare name such as "a.wav" has an empty parent path, which system calls would reject, so it
// becomes ".".
std::string folder_of(const std::string& file) {
  const fs::path parent = fs::path(file).parent_path();
  return parent.empty() ? "." : parent.string();
}

// A name beside `file` that is hidden and not yet taken; the file's own name
// is shortened so that the hidden one fits the folder's name limit.
std::string hidden_name(const std::string& file, unsigned attempt) {
  static thread_local std::mt19937 random(std::random_device{}());
  char tag[32];
  std::snprintf(tag, sizeof tag, ".partial-%06x", static_cast<unsigned>((random() + attempt) & 0xffffff));
  const long limit = pathconf(folder_of(file).c_str(), _PC_NAME_MAX);
  // The tag is 15 characters long, so with a limit of 255 the file's own name keeps at most 255 -
  // 1 - 15 = 239 bytes after the leading dot.
  const size_t room = static_cast<size_t>(limit > 0 ? limit : NAME_MAX) - 1 - std::strlen(tag);
  std::string hidden(1, '.');
  hidden.append(fs::path(file).filename().string().substr(0, room)).append(tag);
  return (fs::path(folder_of(file)) / hidden).string();
}

// Follows symbolic links to the file they end at (which need not exist).
std::string follow_links(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::error_code ec;
    const fs::path target = fs::read_symlink(current, ec);
    if (ec) return current;
    // A relative target counts from the link's own folder, not from the working directory:
    // /out/last.wav pointing to takes/1.wav leads to /out/takes/1.wav.
    current = target.is_absolute() ? target.string() : (fs::path(folder_of(current)) / target).string();
  }
  throw RenderError("cannot write '" + path + "': too many levels of symbolic links");
}

}  // namespace

OutputTarget::OutputTarget(const std::string& path, int descriptor)
    : name(path == "-" ? descriptor_label(descriptor) : "'" + path + "'") {
  if (descriptor >= 0) {
    if (isatty(descriptor)) throw RenderError(name + " is a terminal; redirect it to a file or a pipe");
    stream_fd = descriptor;
    fd = open_spool("rendering to " + name);
    bytes = std::make_unique<DescriptorStore>(fd);
    return;
  }
  // stat() follows links the way the kernel does; a regular file is then
  // written where the links end.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    destination = path;
    if (S_ISREG(st.st_mode)) {
      char real[PATH_MAX];
      if (!realpath(path.c_str(), real))
        throw RenderError("cannot write " + name + ": cannot tell where its links lead");
      // The resolved path is what gets replaced later. rename() does not follow a link in its last
      // component, so using the path as given would replace the link instead of the file it points
      // to.
      destination = real;
      // Comes before open_regular(), so a file that must be refused is refused before a temporary
      // one is created.
      kept.emplace(destination, st, name);
      open_regular(destination);
    } else if (S_ISDIR(st.st_mode)) {
      throw RenderError("cannot write " + name + ": it is a folder");
    } else if (S_ISBLK(st.st_mode)) {
      throw RenderError("cannot write " + name + ": it is a block device; write to a file instead");
    } else {
      socket_node = S_ISSOCK(st.st_mode);  // FIFO, character device or socket
      fd = open_spool("rendering to " + name);
      bytes = std::make_unique<DescriptorStore>(fd);
    }
    return;
  }
  // Just a missing file goes on to be created; other failures, such as a folder that may not be
  // searched, are reported.
  if (errno != ENOENT) throw RenderError("cannot write " + name + ": " + std::strerror(errno));
  destination = follow_links(path);  // a new file, perhaps at the end of a dangling link
  const std::string folder = folder_of(destination);
  struct stat dir {};
  if (stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
    throw RenderError("cannot write " + name + ": folder '" + folder + "' does not exist");
  // umask() can be read only by setting it, so the old value is put back at once. With a mask of
  // 022 a new file gets 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  new_mode = 0666 & ~mask;
  open_regular(destination);
}

void OutputTarget::open_regular(const std::string& file) {
  const std::string folder = folder_of(file);
  // Linking an unnamed file needs /proc; without it, stage under a name.
  if (access("/proc/self/fd", X_OK) == 0) {
    // The temporary file must be in the destination's folder, because neither a link nor a rename
    // can cross file systems. It stays private at 0600 until commit() sets the final mode.
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // The three errors tested below mean that unnamed files are not supported here, and lead to
      // the named file; any other error would stop that one too.
      kind = Kind::unnamed_file;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      throw RenderError("cannot write " + name + ": " + std::strerror(errno));
    }
  }
  if (fd < 0) {
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
      staged = hidden_name(file, attempt);
      // The slot is claimed before the file exists, so there is no moment when a signal would find
      // the file without a slot.
      slot = claim_cleanup_slot(staged);
      fd = open(staged.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
      if (fd < 0) {
        release_cleanup_slot(slot);
        slot = -1;
        // A name that is already taken leads to another attempt; any other error would recur.
        if (errno != EEXIST) throw RenderError("cannot write " + name + ": " + std::strerror(errno));
      }
    }
    if (fd < 0) throw RenderError("cannot write " + name + ": no free temporary name in its folder");
    kind = Kind::staged_file;
  }
  bytes = std::make_unique<DescriptorStore>(fd);
}

// Closing is enough to discard an unnamed file that was never linked. A staged file has a name and
// must be unlinked, but not after a commit, when that name has been renamed away.
OutputTarget::~OutputTarget() {
  if (fd >= 0) close(fd);
  if (kind == Kind::staged_file && !committed) unlink(staged.c_str());
  release_cleanup_slot(slot);
}

// For a stream the failed write was to the spool, so a full disk is blamed on the temporary folder
// and not on the destination. An err of 0 means that no system error was recorded.
std::string OutputTarget::write_failure(int err) const {
  if (kind == Kind::stream) {
    if (err == ENOSPC || err == EDQUOT)
      return "disk full in the temporary folder '" + spool_folder() + "' while rendering for " + name +
             " (TMPDIR chooses the folder)";
    if (err == EFBIG)
      return "cannot render for " + name + ": its temporary file exceeds the file size limit (ulimit -f)";
  } else {
    if (err == ENOSPC || err == EDQUOT) return "disk full while writing " + name + "; nothing was written";
    if (err == EFBIG)
      return "cannot write " + name + ": it exceeds the file size limit (ulimit -f); nothing was written";
  }
  return "cannot write " + name + ": " + (err ? std::strerror(err) : "the audio library failed") +
         (kind == Kind::stream ? "" : "; nothing was written");
}

std::vector<std::string> OutputTarget::commit() {
  std::vector<std::string> warnings;
  if (kind == Kind::stream) {
    write_stream();
    committed = true;
    return warnings;
  }
  // The data must be on disk before the file takes over the name; otherwise a crash soon after the
  // rename could leave an incomplete file where the old one was.
  if (fdatasync(fd) != 0) throw RenderError(write_failure(errno));
  // Owner, attributes and mode are set while the file is still out of sight, so a failure in
  // apply() leaves the old file as it was.
  if (kept)
    warnings = kept->apply(fd);
  else
    fchmod(fd, new_mode);
  if (kind == Kind::unnamed_file) {
    link_into_place();
  } else if (rename(staged.c_str(), destination.c_str()) != 0) {
    throw RenderError("cannot write " + name + ": " + std::strerror(errno));
  }
  committed = true;
  return warnings;
}

void OutputTarget::link_into_place() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (!kept) {
    // linkat() never overwrites. If a file has appeared at the destination since the constructor
    // looked, EEXIST leads on to the rename below. AT_SYMLINK_FOLLOW is needed because the /proc
    // entry is itself a symbolic link.
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, destination.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
    if (errno != EEXIST) throw RenderError("cannot write " + name + ": " + std::strerror(errno));
  }
  // An existing file is replaced in one step: the complete file gets a
  // hidden name for a moment and is renamed over it.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    staged = hidden_name(destination, attempt);
    slot = claim_cleanup_slot(staged);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, staged.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      const bool moved = rename(staged.c_str(), destination.c_str()) == 0;
      // Saved at once, since unlink() and the slot's release may change errno before the message
      // is built.
      const int err = errno;
      if (!moved) unlink(staged.c_str());
      release_cleanup_slot(slot);
      slot = -1;
      if (!moved) throw RenderError("cannot write " + name + ": " + std::strerror(err));
      return;
    }
    const int err = errno;
    release_cleanup_slot(slot);
    slot = -1;
    if (err != EEXIST) throw RenderError("cannot write " + name + ": " + std::strerror(err));
  }
  throw RenderError("cannot write " + name + ": no free temporary name in its folder");
}

void OutputTarget::write_stream() {
  int out = stream_fd;
  if (out < 0 && socket_node) {
    // A socket node cannot be opened like a file; its listener is reached by connecting.
    out = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", destination.c_str());
    if (out < 0 || connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      const int err = errno;
      if (out >= 0) close(out);
      throw RenderError("cannot write " + name + ": cannot connect to the socket: " + std::strerror(err));
    }
  } else if (out < 0) {
    out = open(destination.c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) throw RenderError("cannot write " + name + ": " + std::strerror(errno));
  }
  // Writing left the offset elsewhere, and the copy must start at the first byte.
  if (lseek(fd, 0, SEEK_SET) != 0) throw RenderError("cannot read back the temporary file for " + name);
  const int err = copy_descriptor(fd, out, "the temporary file for " + name);
  // A descriptor handed over by the caller stays open; one opened here is closed even when the
  // copy failed.
  if (out != stream_fd) close(out);
  if (err == ENOSPC || err == EDQUOT) throw RenderError("disk full while writing " + name);
  if (err != 0) throw RenderError("cannot write " + name + ": " + std::strerror(err));
}
