/*
 * Lets libsndfile do its input and output on a plain file descriptor. Each callback casts the user
 * pointer back to a DescriptorStore and forwards the call to it. The store keeps no position of
 * its own: reads, writes, seek and tell all act on the descriptor's kernel offset, so anything
 * else that uses the same descriptor moves it too.
 */
#include "tools/ruvo-render/ByteStore.h"

#include "tools/ruvo-render/Descriptors.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

DescriptorStore& self(void* user) { return *static_cast<DescriptorStore*>(user); }

sf_count_t get_length(void* user) { return self(user).length(); }
sf_count_t do_seek(sf_count_t offset, int whence, void* user) { return self(user).seek(offset, whence); }
sf_count_t do_read(void* data, sf_count_t count, void* user) { return self(user).read(data, count); }
sf_count_t do_write(const void* data, sf_count_t count, void* user) { return self(user).write(data, count); }
sf_count_t do_tell(void* user) { return self(user).tell(); }

SF_VIRTUAL_IO callbacks = {get_length, do_seek, do_read, do_write, do_tell};

}  // namespace

SF_VIRTUAL_IO* DescriptorStore::io() { return &callbacks; }

int64_t DescriptorStore::length() {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t DescriptorStore::seek(int64_t offset, int whence) { return lseek(fd, offset, whence); }

int64_t DescriptorStore::read(void* data, int64_t count) {
  // Taken before the loop moves the offset. On a pipe lseek fails, start is -1 and the patch is
  // skipped.
  const int64_t start = tell();
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, static_cast<char*>(data) + done, static_cast<size_t>(count - done));
    if (n < 0 && (errno == EINTR || (errno == EAGAIN && wait_ready(fd, POLLIN)))) continue;
    if (n <= 0) break;
    done += n;
  }
  // Replaces only the overlap of the patch and the bytes just read: with patch_at 40, a read of 10
  // bytes from offset 38 changes data[2] to data[5].
  if (patch_at >= 0 && start >= 0)
    for (int64_t i = std::max(patch_at, start); i < std::min(patch_at + 4, start + done); ++i)
      static_cast<unsigned char*>(data)[i - start] = patched[i - patch_at];
  return done;
}

int64_t DescriptorStore::write(const void* data, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, static_cast<const char*>(data) + done, static_cast<size_t>(count - done));
    if (n < 0 && (errno == EINTR || (errno == EAGAIN && wait_ready(fd, POLLOUT)))) continue;
    if (n <= 0) {
      // Later failures do not overwrite the first. A write that returns 0 sets no errno, so it is
      // recorded as ENOSPC.
      if (failed_errno == 0) failed_errno = (n < 0) ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  return done;
}

int64_t DescriptorStore::tell() { return lseek(fd, 0, SEEK_CUR); }

void DescriptorStore::patch(int64_t offset, const unsigned char (&bytes)[4]) {
  patch_at = offset;
  std::memcpy(patched, bytes, sizeof patched);
}
