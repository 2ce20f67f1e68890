/*
 * Supplies tables of element-wise loops compiled for several instruction sets, so that a caller
 * picks one table and then calls through plain function pointers. Each loop is written once, as a
 * struct with a static run, and forced inline into an entry function per instruction set, whose
 * target attribute decides which instructions the compiler may use. loops_of gathers those entries
 * into a table, of maps a set to its table, and for_this_processor asks the processor which set to
 * request. On architectures other than x86 just the baseline table exists.
 */
#include "ruvo/SampleLoops.h"

namespace Ruvo
{
#if defined(__x86_64__) || defined(__i386__)
  InstructionSet widest_instruction_set()
  {
    // Fills in the processor data that the support queries read; a call from a static initializer
    // could otherwise come before the runtime has done so.
    __builtin_cpu_init();
    // AVX2 is required too, so that a processor reported as avx512 can also run the avx2 copy, as
    // the order of the enum promises.
    if(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2"))
    {
      return InstructionSet::avx512;
    }
    return __builtin_cpu_supports("avx2") ? InstructionSet::avx2 : InstructionSet::baseline;
  }

  bool processor_has_avx()
  {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
  }
#else
  InstructionSet widest_instruction_set()
  {
    return InstructionSet::baseline;
  }

  bool processor_has_avx()
  {
    return false;
  }
#endif

  // Each loop unrolled by four: an AVX-512 copy then takes a block of 32
  // samples in one pass, without its loop's overhead per vector.
  namespace
  {
    struct Copy
    {
      // Inlining gives the body its caller's target; as a separate function it would be compiled
      // for the baseline, and the wide copies would gain nothing.
      [[gnu::always_inline]] static void run(const double* x, double* y, std::int64_t n)
      {
#pragma GCC unroll 4
        for(std::int64_t i = 0; i < n; ++i)
        {
          y[i] = x[i];
        }
      }
    };

    struct Scale
    {
      [[gnu::always_inline]] static void run(const double* x, double k, double* y, std::int64_t n)
      {
#pragma GCC unroll 4
        for(std::int64_t i = 0; i < n; ++i)
        {
          y[i] = k * x[i];
        }
      }
    };

    struct Add
    {
      [[gnu::always_inline]] static void run(const double* a, const double* b, double* y, std::int64_t n)
      {
#pragma GCC unroll 4
        for(std::int64_t i = 0; i < n; ++i)
        {
          y[i] = a[i] + b[i];
        }
      }
    };

    struct Subtract
    {
      [[gnu::always_inline]] static void run(const double* a, const double* b, double* y, std::int64_t n)
      {
#pragma GCC unroll 4
        for(std::int64_t i = 0; i < n; ++i)
        {
          y[i] = a[i] - b[i];
        }
      }
    };

    struct ScaledProduct
    {
      [[gnu::always_inline]] static void run(const double* a, const double* b, double k, double* y, std::int64_t n)
      {
#pragma GCC unroll 4
        for(std::int64_t i = 0; i < n; ++i)
        {
          // The parentheses fix the order of rounding: (k * a[i]) * b[i] can differ in the last
          // bit.
          y[i] = k * (a[i] * b[i]);
        }
      }
    };

    struct Multiply
    {
      [[gnu::always_inline]] static void run(const double* a, const double* b, double* y, std::int64_t n)
      {
#pragma GCC unroll 4
        for(std::int64_t i = 0; i < n; ++i)
        {
          y[i] = a[i] * b[i];
        }
      }
    };

    struct Mix
    {
      [[gnu::always_inline]] static void run(const double* wet, const double* dry, double w, double* y, std::int64_t n)
      {
        // At w = 0.25 the dry weight is 0.75, so wet 4 and dry 8 give 1 + 6 = 7.
        const double d = 1 - w;
#pragma GCC unroll 4
        for(std::int64_t i = 0; i < n; ++i)
        {
          y[i] = w * wet[i] + d * dry[i];
        }
      }
    };

    struct MixProduct
    {
      [[gnu::always_inline]] static void run(const double* a, const double* b, double k, double w, double* y,
                                             std::int64_t n)
      {
        const double d = 1 - w;
#pragma GCC unroll 4
        for(std::int64_t i = 0; i < n; ++i)
        {
          // With a = 0.5, k = 1, b = 3 and w = 0.25 this gives 0.25 * 1.5 + 0.75 * 3 = 2.625.
          y[i] = w * (k * (a[i] * b[i])) + d * b[i];
        }
      }
    };

    // One entry per instruction set, a loop's copy for it compiled into each.
    struct Plain
    {
      template<typename Loop, typename... Args>
      static void run(Args... args)
      {
        Loop::run(args...);
      }
    };

#if defined(__x86_64__) || defined(__i386__)
    struct Wide
    {
      template<typename Loop, typename... Args>
      [[gnu::target("avx2")]] static void run(Args... args)
      {
        Loop::run(args...);
      }
    };

    // Without the preference g++ keeps to four samples here too; clang (the
    // fuzzing build) knows only the set in this attribute.
#if defined(__clang__)
#define RUVO_WIDEST_TARGET "avx512f"
#else
#define RUVO_WIDEST_TARGET "avx512f,prefer-vector-width=512"
#endif
    struct Widest
    {
      template<typename Loop, typename... Args>
      [[gnu::target(RUVO_WIDEST_TARGET)]] static void run(Args... args)
      {
        Loop::run(args...);
      }
    };
#undef RUVO_WIDEST_TARGET
#endif

    using Copied = void (*)(const double*, double*, std::int64_t);
    using Pair = void (*)(const double*, const double*, double*, std::int64_t);
    using Scaled = void (*)(const double*, double, double*, std::int64_t);
    using Mixed = void (*)(const double*, const double*, double, double*, std::int64_t);
    using MixedProduct = void (*)(const double*, const double*, double, double, double*, std::int64_t);

    template<typename Set>
    SampleLoops loops_of()
    {
      // The order must match the member order in SampleLoops. Add, subtract and multiply share one
      // pointer type, as do scaled_product and mix, so swapping two of them would still compile
      // and silently compute the wrong result. Each cast also selects the Args of the run
      // template.
      return {
          static_cast<Copied>(&Set::template run<Copy>),   static_cast<Scaled>(&Set::template run<Scale>),
          static_cast<Pair>(&Set::template run<Add>),      static_cast<Pair>(&Set::template run<Subtract>),
          static_cast<Pair>(&Set::template run<Multiply>), static_cast<Mixed>(&Set::template run<ScaledProduct>),
          static_cast<Mixed>(&Set::template run<Mix>),     static_cast<MixedProduct>(&Set::template run<MixProduct>)};
    }
  }

  SampleLoops SampleLoops::of(InstructionSet set)
  {
#if defined(__x86_64__) || defined(__i386__)
    switch(set)
    {
      case InstructionSet::avx512:
        return loops_of<Widest>();
      case InstructionSet::avx2:
        return loops_of<Wide>();
      case InstructionSet::baseline:
        // Leaves the switch for the plain table, which also serves a value outside the enum.
        break;
    }
#endif
    (void)set;
    return loops_of<Plain>();
  }

  SampleLoops SampleLoops::baseline()
  {
    return of(InstructionSet::baseline);
  }

  SampleLoops SampleLoops::for_this_processor()
  {
    return of(widest_instruction_set());
  }
}
