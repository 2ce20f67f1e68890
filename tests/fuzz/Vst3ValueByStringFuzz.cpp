// getParamValueByString with any text for any identifier, and the texts
// the effect itself shows read back.

#include <cmath>
#include <cstring>

#include "tests/fuzz/FuzzHost.h"

using namespace vst3;

RUVO_FUZZ_SESSION(Vst3Session)

// One byte picks the identifier, the rest are 16-bit characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ParamID kIds[] = {
      0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFFFFFFFF, fuzz::kPresetId, fuzz::kBypassId};
  fuzz::Vst3Session& session = fuzz::Vst3Session::Get();
  fuzz::Bytes in(data, size);
  const ParamID id = in.Pick(kIds);
  // A host's String128; filled to the end it has no terminator.
  String128 text{};
  for (int i = 0; i < 128 && in.Left() >= 2; ++i) text[i] = static_cast<TChar>(in.U16());

  IEditController* controller = session.effect().controller.get();
  const std::vector<uint8_t> before = session.SaveState();
  ParamValue n = -7.0;
  const tresult result = controller->getParamValueByString(id, text, n);
  if (session.SaveState() != before) fuzz::Fail("reading a text changed the state");
  if (result != kResultOk) return 0;
  if (!(n >= 0.0 && n <= 1.0)) fuzz::Fail("text read as a position outside [0, 1]");
  if (id == fuzz::kBypassId && n != 0.0 && n != 1.0) fuzz::Fail("bypass text read as neither 0 nor 1");
  if (id < fuzz::kParams) {
    const double plain = controller->normalizedParamToPlain(id, n);
    if (!(plain >= fuzz::kRanges[id].minimum && plain <= fuzz::kRanges[id].maximum))
      fuzz::Fail("text read as a plain value out of range");
    // What the effect shows for that position reads back.
    String128 shown{};
    if (controller->getParamStringByValue(id, n, shown) != kResultOk) fuzz::Fail("no text for a position");
    ParamValue again = -7.0;
    if (controller->getParamValueByString(id, shown, again) != kResultOk)
      fuzz::Fail("the effect's own text \"" + testhost::Text(shown) + "\" does not read back");
    String128 shown_again{};
    controller->getParamStringByValue(id, again, shown_again);
    if (testhost::Text(shown) != testhost::Text(shown_again))
      fuzz::Fail("text \"" + testhost::Text(shown) + "\" reads back as \"" + testhost::Text(shown_again) + "\"");
  }
  return 0;
}
