#pragma once
// What the fuzz targets share: a reader that turns bytes into host
// arguments, sample blocks, the checks every input must pass, and one
// instance of each module that lives for the whole run (creating one costs a
// gain table; each input starts from the same baseline instead).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/vst2/VstTestHost.h"
#include "tests/vst3/TestHost.h"

// Loads the module and creates its instance before the first input, so
// libFuzzer sees the module's coverage from the start.
#define RUVO_FUZZ_SESSION(Session)                     \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { \
    fuzz::Session::Get();                              \
    return 0;                                          \
  }

namespace fuzz {

// Reads the input front to back; past its end every read gives zeros.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return pos_ >= size_; }
  size_t Left() const { return Empty() ? 0 : size_ - pos_; }
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  double F64();  // raw bits: any double, NaN and infinities included
  float F32();
  // Up to n bytes.
  std::vector<uint8_t> Take(size_t n);
  // One entry of a table, chosen by the next byte.
  template <class T, size_t N>
  T Pick(const T (&table)[N]) {
    return table[U8() % N];
  }
  // A normalised position: mostly in [0, 1], sometimes nonsense.
  double Normalized();

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Stops the run with a message: libFuzzer keeps the input as a finding.
[[noreturn]] void Fail(const std::string& message);

// A block of samples: silence, a tone, raw sample bits, or a tone with one
// NaN, infinity, huge or denormal sample somewhere.
std::vector<double> MakeSamples(Bytes& in, int frames);
// What a block's input allows to be said about its output.
enum class Level {
  // Finite and within +12 dBFS: the output must be finite.
  kAudio,
  // Audio with a NaN or infinity in it: the filters start afresh after the
  // block, so the next audio block must give finite output again.
  kNonFinite,
  // Finite samples far above audio level: the effect's gain (+40 dB of
  // make-up, and an expansion that direct mode does not bound while a table
  // rebuilds) may exceed the sample format, and the envelopes keep that level
  // for seconds. Nothing is checked until the next reset.
  kHot,
};
Level Classify(const std::vector<double>& samples);
// The float a 32-bit host would carry (out-of-range values become infinite).
float ToFloat(double x);

// Plain ranges of the twelve parameters, by index.
struct Range {
  double minimum, maximum;
};
inline constexpr int kParams = 12;
extern const Range kRanges[kParams];

// Each of the 12 plain values stored as little-endian doubles at bytes is
// finite and within its range.
void CheckPlainValues(const uint8_t* bytes, size_t size, const char* where);

// ---- VST3 ----

inline constexpr vst3::ParamID kPresetId = 0x70727374;
inline constexpr vst3::ParamID kBypassId = 0x62706173;

// One mono block through process, marked realtime (blocks marked offline
// wait for every gain table rebuild); Sample is float or double.
template <class Sample>
vst3::tresult ProcessRealtime(testhost::Effect& effect, const std::vector<Sample>& in, std::vector<Sample>& out,
                              vst3::IParameterChanges* changes = nullptr);

class Vst3Session {
 public:
  static Vst3Session& Get();
  // Set up as a host would, state and bypass back to the defaults.
  void Restore();
  testhost::Effect& effect() { return effect_; }
  std::vector<uint8_t> SaveState();
  vst3::tresult LoadState(const std::vector<uint8_t>& bytes);
  // Parameter values in range, normalised positions in [0, 1].
  void CheckParameters(const char* where);
  // The saved state loads back and saves to the same bytes.
  void CheckStateReloads(const char* where);

 private:
  Vst3Session();
  ~Vst3Session();

  testhost::Module module_;
  testhost::HostApplication host_;
  testhost::Effect effect_;
  std::vector<uint8_t> baseline_;
};

// ---- VST2 ----

class Vst2Session {
 public:
  static Vst2Session& Get();
  // Program 0, factory bank, mono, 44.1 kHz, 512 frames, resumed.
  void Restore();
  vst2test::Effect& effect() { return *effect_; }
  vst2test::TestHost& host() { return host_; }
  // Parameter values in range, getParameter in [0, 1].
  void CheckParameters(const char* where);
  // Program and bank chunks load back and save to the same bytes.
  void CheckChunksReload(const char* where);

 private:
  Vst2Session();
  ~Vst2Session();

  vst2test::LoadedModule module_;
  vst2test::TestHost host_;
  vst2test::Effect* effect_ = nullptr;
  std::vector<uint8_t> baseline_bank_;
};

}  // namespace fuzz
