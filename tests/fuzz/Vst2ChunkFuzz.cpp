// effSetChunk with any bytes, as a program (RUVO_FUZZ_BANK 0) or a bank (1).

#include <cstring>

#include "tests/fuzz/FuzzHost.h"

// The target loads one chunk and tests the answer against the effect's state. Whether the chunk
// was taken or refused, the parameters, three indexed program names and a reload of the chunks are
// then checked. Restore must come first, since the snapshots are taken from what it leaves.
RUVO_FUZZ_SESSION(Vst2Session)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr bool kBank = RUVO_FUZZ_BANK != 0;
  fuzz::Vst2Session& session = fuzz::Vst2Session::Get();
  session.Restore();
  vst2test::Effect& effect = session.effect();
  // Both kinds are kept, since refusing a bank or a program may alter neither.
  const std::vector<uint8_t> bank_before = effect.GetChunk(true);
  const std::vector<uint8_t> program_before = effect.GetChunk(false);

  const intptr_t answer = effect.SetChunk(kBank, std::vector<uint8_t>(data, data + size));
  if (answer != 0 && answer != 1) fuzz::Fail("effSetChunk answers neither 0 nor 1");
  if (answer == 0 && (effect.GetChunk(true) != bank_before || effect.GetChunk(false) != program_before))
    fuzz::Fail("a refused chunk changed parameters or programs");
  session.CheckParameters("after effSetChunk");
  for (int i = 0; i < 3; ++i) {
    char name[256];
    name[0] = '\x7f';
    effect.Dispatch(vst2::effGetProgramNameIndexed, i, 0, name);
    if (std::memchr(name, '\0', vst2::kVstMaxProgNameLen) == nullptr) fuzz::Fail("program name without terminator");
  }
  session.CheckChunksReload("after effSetChunk");
  return 0;
}
