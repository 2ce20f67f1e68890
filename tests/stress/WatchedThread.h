#pragma once
// Counts, on one watched thread, every allocation (the C allocator, the
// standard operator new, and mmap, which large blocks of storage come from),
// thread creation and join of the program, and on every thread the thread
// creations and joins. Include it in exactly one source file of a test
// program: it replaces those entry points for the program and every module
// it loads, which the sanitizers own in their builds.

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

// Counted only while `watching` holds and only on `watched`.
std::atomic<bool> watching = false;
pthread_t watched;
std::atomic<long> allocations = 0;
// free, delete and munmap of something.
std::atomic<long> releases = 0;
// mmap and mremap.
std::atomic<long> mappings = 0;
std::atomic<long> threads_created = 0;
std::atomic<long> threads_joined = 0;
// On every thread, watched or not.
std::atomic<long> all_created = 0;
std::atomic<long> all_joined = 0;

bool OnWatchedThread() { return watching.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), watched); }

void Count(std::atomic<long>& counter) {
  if (OnWatchedThread()) ++counter;
}

using CreateProc = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using JoinProc = int (*)(pthread_t, void**);
// Looked up before main: dlsym may allocate.
const CreateProc real_create = reinterpret_cast<CreateProc>(dlsym(RTLD_NEXT, "pthread_create"));
const JoinProc real_join = reinterpret_cast<JoinProc>(dlsym(RTLD_NEXT, "pthread_join"));

// The counts of one watched stretch of the calling thread.
struct Counts {
  long allocations, threads_created, threads_joined, releases, mappings;
};

template <class Body>
Counts WatchThisThread(Body body) {
  const long a = allocations, c = threads_created, j = threads_joined, r = releases, m = mappings;
  watched = pthread_self();
  watching = true;
  body();
  watching = false;
  return {allocations - a, threads_created - c, threads_joined - j, releases - r, mappings - m};
}

void Release(void* p) {
  if (p) Count(releases);
  __libc_free(p);
}

}  // namespace

// The C allocator (also behind the standard operator new) and the thread
// calls, as every library in the process sees them: exported, against the
// build's hidden default.
#define RUVO_EXPORTED __attribute__((visibility("default")))
extern "C" {
RUVO_EXPORTED void* malloc(size_t size) {
  Count(allocations);
  return __libc_malloc(size);
}
RUVO_EXPORTED void* calloc(size_t count, size_t size) {
  Count(allocations);
  return __libc_calloc(count, size);
}
RUVO_EXPORTED void* realloc(void* p, size_t size) {
  Count(allocations);
  return __libc_realloc(p, size);
}
RUVO_EXPORTED void* memalign(size_t alignment, size_t size) {
  Count(allocations);
  return __libc_memalign(alignment, size);
}
RUVO_EXPORTED void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
RUVO_EXPORTED int posix_memalign(void** out, size_t alignment, size_t size) {
  *out = memalign(alignment, size);
  return *out ? 0 : ENOMEM;
}
RUVO_EXPORTED void free(void* p) { Release(p); }

// Straight to the kernel: the C library's own large allocations do not come
// here (malloc counts them), anyone else's calls do.
RUVO_EXPORTED void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  Count(mappings);
  return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}
RUVO_EXPORTED void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return mmap(address, length, protection, flags, fd, offset);
}
RUVO_EXPORTED int munmap(void* address, size_t length) {
  Count(releases);
  return static_cast<int>(syscall(SYS_munmap, address, length));
}

RUVO_EXPORTED int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  Count(threads_created);
  ++all_created;
  return real_create(thread, attr, start, arg);
}
RUVO_EXPORTED int pthread_join(pthread_t thread, void** result) {
  Count(threads_joined);
  ++all_joined;
  return real_join(thread, result);
}
}

void* operator new(size_t size) {
  Count(allocations);
  if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
