#ifndef RUVO_SAMPLELOOPS_H
#define RUVO_SAMPLELOOPS_H

#include <cstdint>

namespace Ruvo
{
  /// Whether the processor runs the AVX-512 foundation, the AVX2 and the
  /// AVX instruction sets.
  bool processor_has_avx512f();
  bool processor_has_avx2();
  bool processor_has_avx();

  /// The element-wise loops of the memoryless filters over n samples, in
  /// one of three copies: for the baseline processor, for one with AVX2 and
  /// for one with AVX-512, where the compiler runs four or eight samples per
  /// instruction instead of two. Without FMA in the target and with
  /// contraction off, every copy rounds every product and sum alike: the
  /// same bits. A filter picks its copy once, at construction.
  struct SampleLoops
  {
    static SampleLoops for_this_processor();
    /// The copy for the baseline processor.
    static SampleLoops baseline();

    /// y[i] = x[i], for blocks that do not overlap
    void (*copy)(const double* x, double* y, std::int64_t n);
    /// y[i] = k·x[i]
    void (*scale)(const double* x, double k, double* y, std::int64_t n);
    /// y[i] = a[i] + b[i]
    void (*add)(const double* a, const double* b, double* y, std::int64_t n);
    /// y[i] = a[i]·b[i]
    void (*multiply)(const double* a, const double* b, double* y, std::int64_t n);
    /// y[i] = w·wet[i] + (1 − w)·dry[i]
    void (*mix)(const double* wet, const double* dry, double w, double* y, std::int64_t n);
  };
}

#endif
