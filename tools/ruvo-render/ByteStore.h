#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

// Where libsndfile reads and writes a file's bytes: a descriptor or memory.
// The first failed write keeps its errno, so the caller can say what went
// wrong in its own words instead of the library's.
class ByteStore {
 public:
  virtual ~ByteStore() = default;
  virtual int64_t length() = 0;
  virtual int64_t seek(int64_t offset, int whence) = 0;
  virtual int64_t read(void* data, int64_t count) = 0;
  virtual int64_t write(const void* data, int64_t count) = 0;
  virtual int64_t tell() = 0;

  int write_error() const { return failed_errno; }
  // Callbacks for sf_open_virtual, with this object as user data.
  static SF_VIRTUAL_IO* io();

 protected:
  int failed_errno = 0;
};

// A descriptor, not owned; length, seek and tell need a seekable one.
class DescriptorStore : public ByteStore {
 public:
  explicit DescriptorStore(int fd) : fd(fd) {}
  int64_t length() override;
  int64_t seek(int64_t offset, int whence) override;
  int64_t read(void* data, int64_t count) override;
  int64_t write(const void* data, int64_t count) override;
  int64_t tell() override;

 private:
  int fd;
};

// A growable buffer, for streams that cannot seek.
class MemoryStore : public ByteStore {
 public:
  MemoryStore() = default;
  explicit MemoryStore(std::vector<unsigned char> initial) : bytes(std::move(initial)) {}
  int64_t length() override { return static_cast<int64_t>(bytes.size()); }
  int64_t seek(int64_t offset, int whence) override;
  int64_t read(void* data, int64_t count) override;
  int64_t write(const void* data, int64_t count) override;
  int64_t tell() override { return position; }
  const std::vector<unsigned char>& data() const { return bytes; }

 private:
  std::vector<unsigned char> bytes;
  int64_t position = 0;
};

// Everything a descriptor yields until end of file; throws RenderError
// naming `what` on a read error.
std::vector<unsigned char> read_all(int fd, const std::string& what);

// Writes all bytes to a descriptor (a pipe, device or socket); returns 0 or
// the errno of the failure.
int write_all(int fd, const unsigned char* data, size_t size);
