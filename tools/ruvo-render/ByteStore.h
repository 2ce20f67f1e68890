#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

// Where libsndfile reads and writes a file's bytes: a seekable descriptor.
// The first failed write keeps its errno, so the caller can say what went
// wrong in its own words instead of the library's. Reads may see a few
// bytes replaced (patch), to correct a header without touching the file.
class DescriptorStore {
 public:
  explicit DescriptorStore(int fd) : fd(fd) {}  // not owned
  int64_t length();
  int64_t seek(int64_t offset, int whence);
  int64_t read(void* data, int64_t count);
  int64_t write(const void* data, int64_t count);
  int64_t tell();

  // Reads of bytes [offset, offset + 4) give `bytes` instead.
  void patch(int64_t offset, const unsigned char (&bytes)[4]);
  int write_error() const { return failed_errno; }
  // Callbacks for sf_open_virtual, with this object as user data.
  static SF_VIRTUAL_IO* io();

 private:
  int fd;
  int failed_errno = 0;
  int64_t patch_at = -1;
  unsigned char patched[4] = {};
};
