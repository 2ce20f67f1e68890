// Bytes become a series of VST3 host calls: parameter queues, controller
// edits, state loads, preset recalls, bus arrangements, set-ups with
// nonsense rates and block sizes, activation, and blocks of any length with
// any samples in either sample size and odd bus layouts.

#include <cmath>
#include <limits>

#include "tests/fuzz/FuzzHost.h"

using namespace vst3;

namespace {

// Input bytes become up to 64 host steps against one effect, in whatever order they come, even one
// a real host would not use. Automation, preset and bypass steps only queue points in changes; the
// next Process step delivers them and empties the queue. The flag hot turns off the output test
// after a hot block until a set-up is accepted, and saved holds a state that must load again
// unchanged. The helpers read from the same bytes as the main loop, so reading more or fewer in
// one shifts the meaning of all that follows.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bytes below 250 choose one of the 16 listed identifiers, so 239 % 16 = 15 gives kBypassId; from
// 250 up, the identifier is any 32-bit number.
ParamID PickId(fuzz::Bytes& in) {
  static const ParamID kIds[] = {
      0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFFFFFFFF, fuzz::kPresetId, fuzz::kBypassId};
  const uint8_t kind = in.U8();
  return kind < 250 ? kIds[kind % (sizeof kIds / sizeof kIds[0])] : in.U32();
}

int32 PickFrames(fuzz::Bytes& in) {
  static const int32 kFrames[] = {0, 1, 2, 7, 64, 256, 511, 512, 513, 1024, 4096};
  const uint8_t kind = in.U8();
  return kind < 200 ? kFrames[kind % (sizeof kFrames / sizeof kFrames[0])] : in.U16() % 6000;
}

// One process call. Bits of the layout byte: no input bus, two input
// channels, no output bus, two output buses, null channel arrays, a block
// marked offline; inputs and outputs of either size. hot: a hot block came
// since the last reset.
void Process(fuzz::Vst3Session& session, fuzz::Bytes& in, int32 sample_size, testhost::ParameterChanges* changes,
             bool& hot) {
  const int32 frames = PickFrames(in);
  const uint8_t layout = in.U8();
  const std::vector<double> samples = fuzz::MakeSamples(in, frames);
  const size_t n = samples.size();

  // Both input channels carry the same samples, so classifying one of them below covers the block.
  std::vector<double> in64[2] = {samples, samples};
  std::vector<float> in32[2];
  for (auto& channel : in32) {
    channel.resize(n);
    for (size_t i = 0; i < n; ++i) channel[i] = fuzz::ToFloat(samples[i]);
  }
  std::vector<double> out64[4];
  std::vector<float> out32[4];
  for (auto& channel : out64) channel.assign(n, 0.25);
  for (auto& channel : out32) channel.assign(n, 0.25f);

  double* in_ptr64[2] = {in64[0].data(), in64[1].data()};
  float* in_ptr32[2] = {in32[0].data(), in32[1].data()};
  double* out_ptr64[4] = {out64[0].data(), out64[1].data(), out64[2].data(), out64[3].data()};
  float* out_ptr32[4] = {out32[0].data(), out32[1].data(), out32[2].data(), out32[3].data()};
  const bool null_arrays = layout & 16;

  AudioBusBuffers input{};
  input.num_channels = (layout & 2) ? 2 : 1;
  AudioBusBuffers outputs[2]{};
  for (int b = 0; b < 2; ++b) outputs[b].num_channels = 2 - b;
  if (sample_size == kSample64) {
    input.channel_buffers64 = null_arrays ? nullptr : in_ptr64;
    outputs[0].channel_buffers64 = null_arrays ? nullptr : out_ptr64;
    // The second bus uses the arrays from index 2 on, so the two buses never share a buffer; it
    // keeps its pointers even when the layout asks for null arrays.
    outputs[1].channel_buffers64 = out_ptr64 + 2;
  } else {
    input.channel_buffers32 = null_arrays ? nullptr : in_ptr32;
    outputs[0].channel_buffers32 = null_arrays ? nullptr : out_ptr32;
    outputs[1].channel_buffers32 = out_ptr32 + 2;
  }
  outputs[0].num_channels = 1;

  ProcessData data{};
  data.process_mode = (layout & 32) ? kOffline : kRealtime;
  data.symbolic_sample_size = sample_size;
  data.num_samples = frames;
  data.num_inputs = (layout & 1) ? 0 : 1;
  data.inputs = (layout & 1) ? nullptr : &input;
  // Bit 2 wins over bit 3: a layout of 12 gives no output bus. Count and pointer go together, so a
  // bus is never announced with a null pointer.
  data.num_outputs = (layout & 4) ? 0 : (layout & 8) ? 2 : 1;
  data.outputs = (layout & 4) ? nullptr : outputs;
  data.input_parameter_changes = changes;
  session.effect().processor->process(data);

  // What the host delivered: a 32-bit host carries no sample beyond float range.
  const fuzz::Level level =
      sample_size == kSample64 ? fuzz::Classify(samples) : fuzz::Classify({in32[0].begin(), in32[0].end()});
  if (level == fuzz::Level::kHot) hot = true;
  if (level != fuzz::Level::kAudio || hot) return;
  // All four channels are tested; those the effect was not given still hold 0.25 and pass.
  for (int c = 0; c < 4; ++c)
    for (size_t i = 0; i < n; ++i) {
      const double y = sample_size == kSample64 ? out64[c][i] : out32[c][i];
      if (!std::isfinite(y)) fuzz::Fail("non-finite output sample for finite input, channel " + std::to_string(c));
    }
}

// Answers whether the setup was taken (which resets the effect).
bool SetupProcessing(fuzz::Vst3Session& session, fuzz::Bytes& in) {
  static const double kRates[] = {44100, 48000, 96000,        8000,         1,     0.5,    0, -44100, kNaN,
                                  kInf,  1e9,   2147483647.0, 2147483648.0, 1e300, 22050.5};
  static const int32 kBlocks[] = {
      512, 1, 0, -1, 64, 4096, 7, 1 << 16, (1 << 24) + 1, std::numeric_limits<int32>::max()};
  static const int32 kSizes[] = {kSample64, kSample32, 2, -1};
  static const int32 kModes[] = {kRealtime, kPrefetch, kOffline, 7};
  // A braced list is evaluated left to right, so the bytes are read as mode, sample size, block
  // size and rate whatever the compiler.
  ProcessSetup setup{in.Pick(kModes), in.Pick(kSizes), in.Pick(kBlocks), in.Pick(kRates)};
  return session.effect().processor->setupProcessing(setup) == kResultOk;
}

// For counts = 0x85 (133): 133 % 3 = 1 input, 44 % 3 = 2 outputs, and bit 7 passes null arrays
// with those counts.
void SetBusArrangements(fuzz::Vst3Session& session, fuzz::Bytes& in) {
  static const SpeakerArrangement kArrangements[] = {speaker::kMono, speaker::kStereo,       speaker::kEmpty,
                                                     speaker::k51,   ~SpeakerArrangement(0), speaker::kAmbi1st};
  SpeakerArrangement ins[2] = {in.Pick(kArrangements), in.Pick(kArrangements)};
  SpeakerArrangement outs[2] = {in.Pick(kArrangements), in.Pick(kArrangements)};
  const uint8_t counts = in.U8();
  const int32 num_ins = counts % 3;
  const int32 num_outs = (counts / 3) % 3;
  const bool null_arrays = counts & 0x80;
  session.effect().processor->setBusArrangements(null_arrays ? nullptr : ins, num_ins, null_arrays ? nullptr : outs,
                                                 num_outs);
}

}  // namespace

RUVO_FUZZ_SESSION(Vst3Session)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Vst3Session& session = fuzz::Vst3Session::Get();
  session.Restore();
  testhost::Effect& effect = session.effect();
  fuzz::Bytes in(data, size);
  testhost::ParameterChanges changes;
  bool has_changes = false;
  bool hot = false;
  // Set before the first step, so case 6 has a valid state even if case 5 never ran.
  std::vector<uint8_t> saved = session.SaveState();

  for (int step = 0; step < 64 && !in.Empty(); ++step) {
    switch (in.U8() % 14) {
      case 0:
      case 1: {
        // Without queued points the block gets a null pointer instead of an empty list.
        testhost::ParameterChanges* pending = has_changes ? &changes : nullptr;
        Process(session, in, in.U8() & 1 ? kSample32 : kSample64, pending, hot);
        // Points are delivered once; left in place they would go out again with the next block.
        changes = testhost::ParameterChanges();
        has_changes = false;
        break;
      }
      case 2: {  // automation points for the next block
        const ParamID id = PickId(in);
        // One to three points for one identifier. Offsets are any 32-bit number, so they may be
        // negative, out of order or beyond the block.
        const int points = 1 + in.U8() % 3;
        for (int p = 0; p < points; ++p) changes.Add(id, static_cast<int32>(in.U32()), in.Normalized());
        has_changes = true;
        break;
      }
      case 3:  // the host's editing thread
        effect.controller->setParamNormalized(PickId(in), in.Normalized());
        break;
      case 4: {
        const std::vector<uint8_t> bytes = in.Take(in.U8());
        session.LoadState(bytes);
        session.CheckParameters("after loading random bytes");
        break;
      }
      case 5:
        saved = session.SaveState();
        session.CheckStateReloads("during the sequence");
        break;
      case 6:
        if (session.LoadState(saved) != kResultOk) fuzz::Fail("a state saved earlier is refused");
        if (session.SaveState() != saved) fuzz::Fail("a state saved earlier reloads to another state");
        break;
      case 7:  // a preset recall through the program-change parameter
        changes.Add(fuzz::kPresetId, 0, in.Normalized());
        has_changes = true;
        break;
      case 8:
        SetBusArrangements(session, in);
        break;
      case 9:
        // A refused set-up resets nothing, so hot stays as it was.
        if (SetupProcessing(session, in)) hot = false;
        break;
      case 10:
        // Activation is not tracked: a Process step may follow either state.
        effect.component->setActive(in.U8() & 1);
        break;
      case 11: {
        const uint8_t b = in.U8();
        // For b = 142: type 1, direction 47 % 3 = 2, index 15 % 4 - 1 = 2, and bit 7 switches it
        // on. The index starts at -1.
        effect.component->activateBus(b % 3, (b / 3) % 3, static_cast<int32>((b / 9) % 4) - 1, (b & 0x80) != 0);
        break;
      }
      case 12: {  // a host's text round trip
        const ParamID id = PickId(in);
        String128 text{};
        if (effect.controller->getParamStringByValue(id, in.Normalized(), text) == kResultOk) {
          ParamValue n = 0.0;
          // The range test is negated so that NaN, for which both comparisons are false, also
          // fails. A text the effect refuses ends the check.
          if (effect.controller->getParamValueByString(id, text, n) == kResultOk && !(n >= 0.0 && n <= 1.0))
            fuzz::Fail("shown text read back outside [0, 1]");
        }
        break;
      }
      case 13: {  // bypass
        changes.Add(fuzz::kBypassId, 0, in.Normalized());
        has_changes = true;
        break;
      }
    }
  }
  session.CheckParameters("after the sequence");
  session.CheckStateReloads("after the sequence");
  return 0;
}
