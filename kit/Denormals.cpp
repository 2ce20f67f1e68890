#include "kit/Denormals.h"

#if defined(__x86_64__) || defined(__i386__) || defined(__SSE__)
#include <xmmintrin.h>
#define RUVO_HAVE_MXCSR 1
#endif

namespace {
#ifdef RUVO_HAVE_MXCSR
constexpr uint32_t kFlushToZero = 0x8000;
constexpr uint32_t kDenormalsAreZero = 0x0040;
#endif
}  // namespace

// Writing the control register stalls the floating-point pipeline, and a
// block passes several nested guards (or a host that set both bits already):
// a guard writes only when it changes something.
DenormalsGuard::DenormalsGuard() {
#ifdef RUVO_HAVE_MXCSR
  saved_ = _mm_getcsr();
  const uint32_t wanted = saved_ | kFlushToZero | kDenormalsAreZero;
  if (wanted != saved_) _mm_setcsr(wanted);
#endif
}

DenormalsGuard::~DenormalsGuard() {
#ifdef RUVO_HAVE_MXCSR
  if ((saved_ | kFlushToZero | kDenormalsAreZero) != saved_) _mm_setcsr(saved_);
#endif
}

bool DenormalsGuard::FlushToZeroActive() {
#ifdef RUVO_HAVE_MXCSR
  const uint32_t csr = _mm_getcsr();
  return (csr & kFlushToZero) && (csr & kDenormalsAreZero);
#else
  return false;
#endif
}
