// Bytes become a series of VST2 host calls: parameter sets and texts, chunk
// loads, program changes and names, sample rates, block sizes, speaker
// arrangements, suspend and resume, and blocks of any length with any
// samples through all three processing functions.

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/fuzz/FuzzHost.h"

using namespace vst2;

namespace {

// A byte script drives one effect: each step reads a byte that picks a host call, and further
// bytes give that call its arguments. Process runs the audio calls and tests their output, while
// the other steps change or read parameters, chunks, programs and settings between blocks. Across
// steps, saved holds a program chunk that must load again, and hot turns off the output test until
// a suspend. Restore comes before the first step, and the parameters and chunk reloads are checked
// after the last.
int32_t PickIndex(fuzz::Bytes& in) {
  static const int32_t kIndexes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1, 1 << 30};
  return in.Pick(kIndexes);
}

// One call of a processing function; bit 0 of the layout byte gives a null
// input array, bit 1 a null input buffer. hot: a hot block came since the
// last reset.
void Process(fuzz::Vst2Session& session, fuzz::Bytes& in, int function, bool& hot) {
  static const int32_t kFrames[] = {0, 1, 2, 7, 64, 256, 511, 512, 513, 1024, 4096, -1};
  AEffect* e = session.effect().record();
  const uint8_t kind = in.U8();
  // Kinds 0 to 199 take a listed length: 199 % 12 = 7 gives 512. The rest draw a length from 0 to
  // 5999.
  const int32_t frames = kind < 200 ? kFrames[kind % (sizeof kFrames / sizeof kFrames[0])] : in.U16() % 6000;
  const uint8_t layout = in.U8();
  const std::vector<double> samples = fuzz::MakeSamples(in, frames);
  // Buffers are sized by the samples made, not by frames, which can be -1 and still goes to the
  // effect unchanged.
  const size_t n = samples.size();

  std::vector<double> in64 = samples;
  std::vector<float> in32(n);
  for (size_t i = 0; i < n; ++i) in32[i] = fuzz::ToFloat(samples[i]);
  // The outputs start finite, so a call that leaves them alone passes the test below, and process,
  // which adds to its output, has a defined value to add to.
  std::vector<double> out64(n, 0.25);
  std::vector<float> out32(n, 0.25f);
  double* ins64[] = {(layout & 2) ? nullptr : in64.data()};
  float* ins32[] = {(layout & 2) ? nullptr : in32.data()};
  double* outs64[] = {out64.data()};
  float* outs32[] = {out32.data()};
  const bool null_inputs = layout & 1;

  if (function == 0) {
    e->processDoubleReplacing(e, null_inputs ? nullptr : ins64, outs64, frames);
  } else if (function == 1) {
    e->processReplacing(e, null_inputs ? nullptr : ins32, outs32, frames);
  } else {
    e->process(e, null_inputs ? nullptr : ins32, outs32, frames);
  }

  // What the host delivered: a 32-bit host carries no sample beyond float range.
  const fuzz::Level level = function == 0 ? fuzz::Classify(samples) : fuzz::Classify({in32.begin(), in32.end()});
  if (level == fuzz::Level::kHot) hot = true;
  // Output is tested only for a kAudio block with no hot one since the last suspend. For other
  // blocks the call itself is the test.
  if (level != fuzz::Level::kAudio || hot) return;
  for (size_t i = 0; i < n; ++i) {
    const double y = function == 0 ? out64[i] : out32[i];
    if (!std::isfinite(y)) fuzz::Fail("non-finite output sample for finite input");
  }
}

}  // namespace

RUVO_FUZZ_SESSION(Vst2Session)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const float kRates[] = {44100.0f,
                                 48000.0f,
                                 8000.0f,
                                 1.0f,
                                 0.5f,
                                 0.0f,
                                 -44100.0f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 1e10f,
                                 2147483648.0f,
                                 192000.0f};
  static const intptr_t kBlocks[] = {512, 1, 0, -5, 64, 4096, 1 << 20, (1 << 20) + 1, intptr_t(1) << 40, 7};
  static const int32_t kChannels[] = {0, 1, 2, 8, -1, std::numeric_limits<int32_t>::max()};
  fuzz::Vst2Session& session = fuzz::Vst2Session::Get();
  session.Restore();
  vst2test::Effect& effect = session.effect();
  AEffect* e = effect.record();
  fuzz::Bytes in(data, size);
  // Taken right after Restore, so case 7 has a valid program even when case 6 never ran.
  std::vector<uint8_t> saved = effect.GetChunk(false);
  char text[512];
  bool hot = false;

  for (int step = 0; step < 64 && !in.Empty(); ++step) {
    switch (in.U8() % 15) {
      case 0:
      case 1:
      case 2:
        Process(session, in, in.U8() % 3, hot);
        break;
      case 3: {  // automation or an editor-style change
        const int32_t index = PickIndex(in);
        e->setParameter(e, index, fuzz::ToFloat(in.Normalized()));
        break;
      }
      case 4: {
        const int32_t index = PickIndex(in);
        const std::vector<uint8_t> bytes = in.Take(in.U8() % 40);
        // At most 39 bytes are taken, so the terminator fits in text. An empty vector may have a
        // null data pointer, which memcpy must not get even for length 0.
        if (!bytes.empty()) std::memcpy(text, bytes.data(), bytes.size());
        text[bytes.size()] = '\0';
        effect.StringToParam(index, text);
        break;
      }
      case 5: {
        const bool bank = in.U8() & 1;
        // Up to 510 bytes. The answer is not tested, as random bytes may be taken or refused; the
        // parameters must be valid either way.
        effect.SetChunk(bank, in.Take(in.U8() * 2));
        session.CheckParameters("after loading random bytes");
        break;
      }
      case 6:
        saved = effect.GetChunk(false);
        session.CheckChunksReload("during the sequence");
        break;
      case 7:
        // Parameters, programs and settings may have changed since the save; the chunk must still
        // be accepted.
        if (effect.SetChunk(false, saved) != 1) fuzz::Fail("a program saved earlier is refused");
        break;
      case 8: {
        static const intptr_t kPrograms[] = {0, 1, 2, -1, intptr_t(1) << 40};
        effect.Dispatch(effSetProgram, 0, in.Pick(kPrograms));
        break;
      }
      case 9: {
        const std::vector<uint8_t> bytes = in.Take(in.U8() % 64);
        if (!bytes.empty()) std::memcpy(text, bytes.data(), bytes.size());
        text[bytes.size()] = '\0';
        effect.Dispatch(effSetProgramName, 0, 0, text);
        break;
      }
      case 10:
        effect.Dispatch(effSetSampleRate, 0, 0, nullptr, in.Pick(kRates));
        break;
      case 11:
        effect.Dispatch(effSetBlockSize, 0, in.Pick(kBlocks));
        break;
      case 12: {
        const intptr_t on = in.U8() & 1;
        effect.Dispatch(effMainsChanged, 0, on);
        if (!on) hot = false;  // suspending resets
        break;
      }
      case 13: {
        VstSpeakerArrangement input{}, output{};
        input.numChannels = in.Pick(kChannels);
        output.numChannels = in.Pick(kChannels);
        const uint8_t which = in.U8();
        // VST2 passes the input arrangement as an address in the integer argument. Bits 0 and 1
        // leave out input and output independently.
        effect.Dispatch(effSetSpeakerArrangement, 0, (which & 1) ? 0 : reinterpret_cast<intptr_t>(&input),
                        (which & 2) ? nullptr : &output);
        break;
      }
      case 14: {  // the texts a host shows
        const int32_t index = PickIndex(in);
        // With no zero byte left in text, a terminator found below was written by one of the three
        // calls.
        std::memset(text, 0x7F, sizeof text);
        effect.Dispatch(effGetParamDisplay, index, 0, text);
        effect.Dispatch(effVendorSpecific, 7, index, text, fuzz::ToFloat(in.Normalized()));
        effect.Dispatch(effGetProgramName, 0, 0, text);
        if (std::memchr(text, '\0', sizeof text) == nullptr) fuzz::Fail("text without terminator");
        break;
      }
    }
  }
  session.CheckParameters("after the sequence");
  session.CheckChunksReload("after the sequence");
  return 0;
}
