// The LV2 state interface's restore with any bytes, typed as a chunk or
// otherwise, under our key or another: a property that is not exactly the
// state is refused and changes nothing; one that is leaves every parameter
// in range, saves back as it was read (NaN fields keep the earlier value),
// and processing stays finite.

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "tests/effect/ShaperFixture.h"
#include "tests/fuzz/FuzzHost.h"
#include "tests/lv2/LilvHost.h"

namespace {

// One instance for the whole run; every input starts from its defaults.
struct Lv2Session {
  static Lv2Session& Get() {
    static Lv2Session session;
    return session;
  }
  Lv2Session() : fx(host, 44100) {
    if (!fx.Valid()) fuzz::Fail("the plug-in does not instantiate");
    fx.Activate();
    baseline = fx.StateBytes();
    if (baseline.size() != 100) fuzz::Fail("the baseline state is not 100 bytes");
  }
  lv2test::LilvHost host;
  lv2test::Instance fx;
  // The parameters' ranges, from the effect itself.
  std::unique_ptr<RuvoTransientShaper> ranges = MakeShaper();
  std::vector<uint8_t> baseline;
};

double ValueAt(const std::vector<uint8_t>& state, int i) {
  double v;
  std::memcpy(&v, state.data() + 8 * i, 8);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Lv2Session::Get();
  return 0;
}

// One byte picks the type, one the key, the rest is the property's value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Lv2Session& s = Lv2Session::Get();
  lv2test::UridMap& urids = s.host.Urids();
  const LV2_URID chunk = urids.Map(LV2_ATOM__Chunk);
  if (s.fx.RestoreBytes(s.baseline.data(), s.baseline.size(), chunk) != LV2_STATE_SUCCESS)
    fuzz::Fail("the baseline does not restore");

  fuzz::Bytes in(data, size);
  const LV2_URID types[] = {chunk, urids.Map(LV2_ATOM__String), urids.Map(LV2_ATOM__Int), 0};
  const LV2_URID type = in.Pick(types);
  const bool our_key = in.U8() % 4 != 0;
  const LV2_URID key = our_key ? urids.Map(lv2test::kStateKey) : urids.Map("https://harlwick.example/other");
  const std::vector<uint8_t> value = in.Take(in.Left());

  const LV2_State_Status status = s.fx.RestoreBytes(value.data(), value.size(), type, key);
  const std::vector<uint8_t> after = s.fx.StateBytes();
  const bool exact = type == chunk && our_key && value.size() == 100;
  if (!exact) {
    if (status == LV2_STATE_SUCCESS) fuzz::Fail("a property that is not the state was accepted");
    if (after != s.baseline) fuzz::Fail("a refused state changed the plug-in");
    return 0;
  }
  if (status != LV2_STATE_SUCCESS) fuzz::Fail("a state of the right size and type was refused");
  if (after.size() != 100) fuzz::Fail("the state no longer saves");

  // The numbers given, clamped into their ranges; NaNs keep the baseline's.
  for (int i = 0; i < 12; ++i) {
    const IPlugParameter& p = *s.ranges->GetParam(i);
    const double given = ValueAt(value, i);
    const double expected = std::isnan(given) ? ValueAt(s.baseline, i) : std::clamp(given, p.Min(), p.Max());
    if (ValueAt(after, i) != expected) fuzz::Fail("a parameter was not loaded as given");
  }
  int32_t bypass_in, bypass_out;
  std::memcpy(&bypass_in, value.data() + 96, 4);
  std::memcpy(&bypass_out, after.data() + 96, 4);
  if (bypass_out != (bypass_in != 0 ? 1 : 0)) fuzz::Fail("the bypass word was not loaded");

  // The saved state reads back as itself.
  if (s.fx.RestoreBytes(after.data(), after.size(), chunk) != LV2_STATE_SUCCESS || s.fx.StateBytes() != after)
    fuzz::Fail("a saved state does not restore to itself");

  // Whatever was loaded, the next block is finite.
  static const std::vector<float> noise = [] {
    std::vector<float> x(256);
    uint32_t seed = 1;
    for (float& v : x) v = static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 8388608.0f - 1.0f;
    return x;
  }();
  for (float v : s.fx.Process(noise, {256}))
    if (!std::isfinite(v)) fuzz::Fail("a restored state makes processing produce a non-finite sample");
  return 0;
}
