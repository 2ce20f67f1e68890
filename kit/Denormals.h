#pragma once
// Scoped flush-to-zero / denormals-are-zero for the audio path: decaying
// envelopes otherwise sit in subnormal numbers and cost several times more.

#include <bit>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__) || defined(__SSE__)
#include <xmmintrin.h>
#define RUVO_HAVE_MXCSR 1
#endif

// Inline: every block holds one.
class DenormalsGuard {
 public:
  DenormalsGuard() { Set(false); }  // sets FTZ and DAZ
  // The same for a caller that keeps a guess from its last guard: whether
  // both modes were on already. When they were, two multiplications check it
  // again instead of a read of the control register, which waits for every
  // floating-point operation in flight (a host's audio thread usually sets
  // both). The guess is updated.
  explicit DenormalsGuard(bool& both_were_on) { both_were_on = Set(both_were_on); }
  ~DenormalsGuard();  // restores the caller's state
  DenormalsGuard(const DenormalsGuard&) = delete;
  DenormalsGuard& operator=(const DenormalsGuard&) = delete;

  // True when both FTZ and DAZ are set on this thread right now.
  static bool FlushToZeroActive();

 private:
  static constexpr uint32_t kFlushToZero = 0x8000;
  static constexpr uint32_t kDenormalsAreZero = 0x0040;

  // Both modes on, told by two multiplications. Off, they compute with
  // subnormal numbers, which costs as much as reading the register.
  static bool BothModesOn();
  // Sets both modes; answers whether both were on.
  bool Set(bool probe);

  uint32_t saved_ = 0;
  bool changed_ = false;
};

inline bool DenormalsGuard::BothModesOn() {
#ifdef RUVO_HAVE_MXCSR
  double smallest_normal = 0x1p-1022;
  double subnormal = 0x1p-1074;
  // Opaque to the compiler, which would fold the products.
  asm("" : "+x"(smallest_normal), "+x"(subnormal));
  // FTZ: a result below the normal range is 0. DAZ: a subnormal operand
  // reads as 0 (the product would be normal). Both are exact otherwise, in
  // any rounding mode. The bits, not a comparison, which DAZ would make
  // find a subnormal equal to 0.
  return (std::bit_cast<uint64_t>(smallest_normal * 0.5) | std::bit_cast<uint64_t>(subnormal * 0x1p100)) == 0;
#else
  return true;
#endif
}

// Writing the control register stalls the floating-point pipeline, and a
// block passes several nested guards (or a host that set both bits already):
// a guard writes only when it changes something.
inline bool DenormalsGuard::Set(bool probe) {
#ifdef RUVO_HAVE_MXCSR
  if (probe && BothModesOn()) return true;
  saved_ = _mm_getcsr();
  const uint32_t wanted = saved_ | kFlushToZero | kDenormalsAreZero;
  changed_ = wanted != saved_;
  if (changed_) _mm_setcsr(wanted);
  return !changed_;
#else
  return probe;
#endif
}

inline DenormalsGuard::~DenormalsGuard() {
#ifdef RUVO_HAVE_MXCSR
  // Straight from the member: _mm_setcsr first copies the value into a
  // fresh stack slot, and that store, next to the block's last stores, made
  // the load wait for them in some stack layouts (a block through the
  // offline adapter took 15 % longer in those).
  if (changed_) asm volatile("ldmxcsr %0" : : "m"(saved_) : "memory");
#endif
}

inline bool DenormalsGuard::FlushToZeroActive() {
#ifdef RUVO_HAVE_MXCSR
  const uint32_t csr = _mm_getcsr();
  return (csr & kFlushToZero) && (csr & kDenormalsAreZero);
#else
  return false;
#endif
}
