#pragma once

#include "tools/ruvo-render/ByteStore.h"
#include "tools/ruvo-render/KeptMetadata.h"

#include <sys/types.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where a render's bytes go, chosen by what the output path is.
// - A regular file, new or existing, or the end of a symbolic link (the link
//   stays): written to an unnamed temporary file in its folder and linked
//   into place by commit(); where the file system has no unnamed files, to a
//   hidden file renamed into place. Until commit() the old file is untouched;
//   a failure or a kill leaves nothing behind. An existing file keeps its
//   metadata (KeptMetadata.h) or is refused before anything is written.
// - A stream: "-" or a name of one of our open descriptors (/dev/stdout,
//   /dev/fd/N), written at the descriptor's own position; a FIFO, a character
//   device or a socket, opened by name. The formats seek back to finish
//   their headers, so the bytes are spooled to an unnamed temporary file and
//   copied to the stream by commit(); it is never replaced.
// Block devices and folders are refused.
class OutputTarget {
 public:
  // `descriptor`: what descriptor_named() found for `path`, or -1.
  OutputTarget(const std::string& path, int descriptor);
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  DescriptorStore& store() { return *bytes; }
  // Throws RenderError; `disk full` and other write failures are worded here.
  // Returns warnings for metadata of a replaced file that could not be kept.
  std::vector<std::string> commit();
  // The error for a failed write through store(), in the user's terms.
  std::string write_failure(int err) const;
  // 'path', or "standard output" for "-".
  const std::string& label() const { return name; }

 private:
  enum class Kind { unnamed_file, staged_file, stream };
  void open_regular(const std::string& file);
  void link_into_place();
  void write_stream();

  std::string name;         // for messages
  std::string destination;  // the file or node actually written
  Kind kind = Kind::stream;
  int stream_fd = -1;                // a stream handed over by the caller; -1: open `destination`
  bool socket_node = false;          // a stream to connect to rather than open
  std::optional<KeptMetadata> kept;  // an existing file's
  mode_t new_mode = 0;               // a new file's
  int fd = -1;                       // the new file, or the spool of a stream
  std::string staged;                // hidden name, staged_file only
  int slot = -1;                     // cleanup slot of `staged`
  bool committed = false;
  std::unique_ptr<DescriptorStore> bytes;
};
