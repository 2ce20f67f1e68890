#include "ruvo/SampleLoops.h"

namespace Ruvo
{
#if defined(__x86_64__) || defined(__i386__)
  bool processor_has_avx512f()
  {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
  }

  bool processor_has_avx2()
  {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
  }

  bool processor_has_avx()
  {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
  }
#else
  bool processor_has_avx512f()
  {
    return false;
  }

  bool processor_has_avx2()
  {
    return false;
  }

  bool processor_has_avx()
  {
    return false;
  }
#endif

  namespace
  {
    struct Copy
    {
      [[gnu::always_inline]] static void run(const double* x, double* y, std::int64_t n)
      {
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
        for(std::int64_t i = 0; i < n; ++i)
        {
          y[i] = a[i] + b[i];
        }
      }
    };

    struct Multiply
    {
      [[gnu::always_inline]] static void run(const double* a, const double* b, double* y, std::int64_t n)
      {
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
        const double d = 1 - w;
        for(std::int64_t i = 0; i < n; ++i)
        {
          y[i] = w * wet[i] + d * dry[i];
        }
      }
    };

    template<typename Loop, typename... Args>
    void plain(Args... args)
    {
      Loop::run(args...);
    }

#if defined(__x86_64__) || defined(__i386__)
    template<typename Loop, typename... Args>
    [[gnu::target("avx2")]] void wide(Args... args)
    {
      Loop::run(args...);
    }

    // Without the preference the compiler keeps to four samples here too.
    template<typename Loop, typename... Args>
    [[gnu::target("avx512f,prefer-vector-width=512")]] void widest(Args... args)
    {
      Loop::run(args...);
    }
#endif
  }

  namespace
  {
    using Copied = void (*)(const double*, double*, std::int64_t);
    using Pair = void (*)(const double*, const double*, double*, std::int64_t);
    using Scaled = void (*)(const double*, double, double*, std::int64_t);
    using Mixed = void (*)(const double*, const double*, double, double*, std::int64_t);
  }

  SampleLoops SampleLoops::baseline()
  {
    // The compiler turns the baseline copy into a call of the library's own.
    return {static_cast<Copied>(plain<Copy>), static_cast<Scaled>(plain<Scale>), static_cast<Pair>(plain<Add>),
            static_cast<Pair>(plain<Multiply>), static_cast<Mixed>(plain<Mix>)};
  }

  SampleLoops SampleLoops::for_this_processor()
  {
#if defined(__x86_64__) || defined(__i386__)
    if(processor_has_avx512f())
    {
      return {static_cast<Copied>(widest<Copy>), static_cast<Scaled>(widest<Scale>), static_cast<Pair>(widest<Add>),
              static_cast<Pair>(widest<Multiply>), static_cast<Mixed>(widest<Mix>)};
    }
    if(processor_has_avx2())
    {
      return {static_cast<Copied>(wide<Copy>), static_cast<Scaled>(wide<Scale>), static_cast<Pair>(wide<Add>),
              static_cast<Pair>(wide<Multiply>), static_cast<Mixed>(wide<Mix>)};
    }
#endif
    return baseline();
  }
}
