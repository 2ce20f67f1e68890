// effString2Parameter with any text for any index, and the effect's own
// display texts read back.

#include <cstring>
#include <string>

#include "tests/fuzz/FuzzHost.h"

RUVO_FUZZ_SESSION(Vst2Session)

// One byte picks the index, one whether the text is missing, the rest is text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int32_t kIndexes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1, 1 << 30};
  fuzz::Vst2Session& session = fuzz::Vst2Session::Get();
  session.Restore();
  vst2test::Effect& effect = session.effect();
  fuzz::Bytes in(data, size);
  const int32_t index = in.Pick(kIndexes);
  const bool no_text = in.U8() == 0xFF;
  // Hosts pass terminated texts; one that fills the buffer ends at its last byte.
  std::vector<uint8_t> bytes = in.Take(511);
  std::string text(bytes.begin(), bytes.end());

  const std::vector<uint8_t> before = effect.GetChunk(false);
  const intptr_t answer = effect.Dispatch(vst2::effString2Parameter, index, 0, no_text ? nullptr : text.data());
  if (answer != 0 && answer != 1) fuzz::Fail("effString2Parameter answers neither 0 nor 1");
  if ((answer == 0 || no_text) && effect.GetChunk(false) != before) fuzz::Fail("a refused text changed a parameter");
  session.CheckParameters("after effString2Parameter");

  if (index >= 0 && index < fuzz::kParams) {
    const std::string shown = effect.ParamDisplay(index);
    if (effect.StringToParam(index, shown.c_str()) != 1) fuzz::Fail("the display text \"" + shown + "\" is refused");
    const std::string again = effect.ParamDisplay(index);
    if (again != shown) fuzz::Fail("display text \"" + shown + "\" reads back as \"" + again + "\"");
  }
  return 0;
}
