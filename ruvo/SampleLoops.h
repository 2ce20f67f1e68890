#ifndef RUVO_SAMPLELOOPS_H
#define RUVO_SAMPLELOOPS_H

#include <cstdint>

namespace Ruvo
{
  /// The instruction sets the library's loops have copies for, narrowest
  /// first: each set of the list runs on a processor that runs a later one.
  enum class InstructionSet
  {
    baseline,
    avx2,
    avx512,  // the foundation, with AVX2
  };

  /// The widest of them this processor runs.
  InstructionSet widest_instruction_set();
  /// Whether the processor runs the AVX instruction set.
  bool processor_has_avx();

  /// The element-wise loops of the memoryless filters over n samples, in
  /// one copy per instruction set, where the compiler runs two, four or
  /// eight samples per instruction. Without FMA in the target and with
  /// contraction off, every copy rounds every product and sum alike: the
  /// same bits. A filter picks its copy once, at construction.
  struct SampleLoops
  {
    /// The copy for the widest set this processor runs.
    static SampleLoops for_this_processor();
    static SampleLoops baseline();
    /// The copy for set, which the processor must run.
    static SampleLoops of(InstructionSet set);

    /// y[i] = x[i], for blocks that do not overlap
    void (*copy)(const double* x, double* y, std::int64_t n);
    /// y[i] = k·x[i]
    void (*scale)(const double* x, double k, double* y, std::int64_t n);
    /// y[i] = a[i] + b[i]
    void (*add)(const double* a, const double* b, double* y, std::int64_t n);
    /// y[i] = a[i] − b[i]
    void (*subtract)(const double* a, const double* b, double* y, std::int64_t n);
    /// y[i] = a[i]·b[i]
    void (*multiply)(const double* a, const double* b, double* y, std::int64_t n);
    /// y[i] = k·(a[i]·b[i])
    void (*scaled_product)(const double* a, const double* b, double k, double* y, std::int64_t n);
    /// y[i] = w·wet[i] + (1 − w)·dry[i]
    void (*mix)(const double* wet, const double* dry, double w, double* y, std::int64_t n);
    /// y[i] = w·(k·(a[i]·b[i])) + (1 − w)·b[i]: b scaled by a and k, mixed with itself
    void (*mix_product)(const double* a, const double* b, double k, double w, double* y, std::int64_t n);
  };
}

#endif
