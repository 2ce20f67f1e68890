// Preloaded into ruvo-render by its tests: makes chosen pthread_create calls
// fail with EAGAIN, as a limit on processes or memory would.
// RUVO_FAIL_THREADS="FIRST-LAST" counts calls from 1; LAST may be left out.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static atomic_int calls;

__attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                                          void* (*start)(void*), void* arg) {
  const create_fn real = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
  const int call = ++calls;
  const char* pattern = getenv("RUVO_FAIL_THREADS");
  if (pattern && *pattern) {
    char* end = NULL;
    const long first = strtol(pattern, &end, 10);
    long last = first;
    if (*end == '-') last = end[1] ? strtol(end + 1, NULL, 10) : LONG_MAX;
    if (call >= first && call <= last) return EAGAIN;
  }
  return real(thread, attr, start, arg);
}
