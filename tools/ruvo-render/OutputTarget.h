#pragma once

#include "tools/ruvo-render/ByteStore.h"

#include <sys/types.h>
#include <memory>
#include <string>

// Where a render's bytes go, chosen by what the output path is.
// - A regular file, new or existing, or the end of a symbolic link (the link
//   stays): written to an unnamed temporary file in its folder and linked
//   into place by commit(); where the file system has no unnamed files, to a
//   hidden file renamed into place. Until commit() the old file is untouched;
//   a failure or a kill leaves nothing behind. An existing file keeps its
//   mode and, where permitted, its owner.
// - A FIFO, a character device, a socket or "-" (standard output): the bytes
//   are rendered in memory (the formats seek back to finish their headers)
//   and written straight to it by commit(); it is never replaced.
// Block devices and folders are refused.
class OutputTarget {
 public:
  explicit OutputTarget(const std::string& path);
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  ByteStore& store() { return *bytes; }
  // Throws RenderError; `disk full` and other write failures are worded here.
  void commit();
  // The error for a failed write through store(), in the user's terms.
  std::string write_failure(int err) const;

 private:
  enum class Kind { unnamed_file, staged_file, stream };
  void open_regular(const std::string& file, bool exists, mode_t mode, uid_t uid, gid_t gid);
  void link_into_place();
  void write_stream();

  std::string name;         // as the user gave it
  std::string destination;  // the file or node actually written
  Kind kind = Kind::stream;
  bool socket_node = false;  // a stream to connect to rather than open
  bool existed = false;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  int fd = -1;
  std::string staged;  // hidden name, staged_file only
  int slot = -1;       // cleanup slot of `staged`
  bool committed = false;
  std::unique_ptr<ByteStore> bytes;
};

// On SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE removes hidden staged
// files before dying with that signal (unnamed files need no cleaning).
void install_cleanup_on_signal();
