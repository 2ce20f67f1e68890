/*
 * Lets libsndfile work on a descriptor or on memory through one table of C callbacks. Each
 * callback turns the user pointer back into a ByteStore and forwards to its virtual method. The
 * descriptor store retries interrupted calls and continues after short transfers, so a count below
 * the request means end of file or an error. read_all and write_all move whole streams for
 * descriptors that cannot seek.
 */
#include "tools/ruvo-render/ByteStore.h"

#include "tools/ruvo-render/RenderError.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The cast from void* adjusts nothing, so the user pointer handed to sf_open_virtual must have
// been a ByteStore*.
ByteStore& self(void* user) { return *static_cast<ByteStore*>(user); }

sf_count_t get_length(void* user) { return self(user).length(); }
sf_count_t do_seek(sf_count_t offset, int whence, void* user) { return self(user).seek(offset, whence); }
sf_count_t do_read(void* data, sf_count_t count, void* user) { return self(user).read(data, count); }
sf_count_t do_write(const void* data, sf_count_t count, void* user) { return self(user).write(data, count); }
sf_count_t do_tell(void* user) { return self(user).tell(); }

// The order is fixed by the SF_VIRTUAL_IO struct: length, seek, read, write, tell.
SF_VIRTUAL_IO callbacks = {get_length, do_seek, do_read, do_write, do_tell};

}  // namespace

SF_VIRTUAL_IO* ByteStore::io() { return &callbacks; }

int64_t DescriptorStore::length() {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t DescriptorStore::seek(int64_t offset, int whence) { return lseek(fd, offset, whence); }

// Pipes may deliver fewer bytes than asked, so it reads on until count is met, the input ends or
// an error occurs. An error returns what was read so far and is not recorded in failed_errno.
int64_t DescriptorStore::read(void* data, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, static_cast<char*>(data) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t DescriptorStore::write(const void* data, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, static_cast<const char*>(data) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Only the first failure is kept, because later ones are often its consequences. A write
      // that accepts nothing sets no errno, so it is recorded as a full disk.
      if (failed_errno == 0) failed_errno = (n < 0) ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  return done;
}

int64_t DescriptorStore::tell() { return lseek(fd, 0, SEEK_CUR); }

// A position beyond the end is allowed, as with lseek; one before the start returns -1 and leaves
// the position unchanged.
int64_t MemoryStore::seek(int64_t offset, int whence) {
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : length();
  if (base + offset < 0) return -1;
  position = base + offset;
  return position;
}

int64_t MemoryStore::read(void* data, int64_t count) {
  // Beyond the end the difference is negative and is clamped to 0, so the read returns nothing.
  const int64_t n = std::clamp<int64_t>(length() - position, 0, count);
  std::memcpy(data, bytes.data() + position, static_cast<size_t>(n));
  position += n;
  return n;
}

int64_t MemoryStore::write(const void* data, int64_t count) {
  // Growing fills any gap with zeros: with 10 bytes stored and position 16, writing 4 makes the
  // size 20 and bytes 10 to 15 zero.
  if (position + count > length()) bytes.resize(static_cast<size_t>(position + count));
  std::memcpy(bytes.data() + position, data, static_cast<size_t>(count));
  position += count;
  return count;
}

std::vector<unsigned char> read_all(int fd, const std::string& what) {
  std::vector<unsigned char> out;
  unsigned char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw RenderError("cannot read " + what + ": " + std::strerror(errno));
    if (n == 0) return out;
    out.insert(out.end(), buffer, buffer + n);
  }
}

// Borrows the retry loop of DescriptorStore; the descriptor stays open and remains the caller's.
int write_all(int fd, const unsigned char* data, size_t size) {
  DescriptorStore out(fd);
  out.write(data, static_cast<int64_t>(size));
  return out.write_error();
}
