/*
 * Turns raw fuzz bytes into numbers and sample blocks, and keeps one VST3 and one VST2 instance
 * alive to run them through. Each session's constructor saves the fresh effect's state as a
 * baseline, and Restore brings the instance back to it, reloading only when the current state
 * differs. The check methods read state back out of the plug-in and test it against the shared
 * range table, then save, reload and compare the bytes. A broken expectation ends in Fail, which
 * aborts the process, so the checks return nothing and their callers have no error path.
 */
#include "tests/fuzz/FuzzHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace fuzz {

// ---- bytes ----

uint8_t Bytes::U8() { return Empty() ? 0 : data_[pos_++]; }

uint16_t Bytes::U16() {
  // The low byte is read in its own statement because the operands of | have no fixed evaluation
  // order. Bytes 34 12 (hex) give 0x1234; a lone 34 gives 0x0034.
  const uint16_t low = U8();
  return static_cast<uint16_t>(low | (U8() << 8));
}

uint32_t Bytes::U32() {
  const uint32_t low = U16();
  return low | (static_cast<uint32_t>(U16()) << 16);
}

double Bytes::F64() {
  const uint64_t bits = U32() | (static_cast<uint64_t>(U32()) << 32);
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

float Bytes::F32() {
  const uint32_t bits = U32();
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

std::vector<uint8_t> Bytes::Take(size_t n) {
  // Clamping to Left() keeps pos_ from passing size_; at the end of the input the result is an
  // empty vector.
  n = std::min(n, Left());
  std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
  pos_ += n;
  return out;
}

double Bytes::Normalized() {
  static const double kOdd[] = {0.0,
                                1.0,
                                0.5,
                                -0.25,
                                1.5,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                1e-300,
                                1.0 - 1e-16};
  // Of the 256 values, 200 give a position in [0, 1] with both ends reachable (0/65535 and
  // 65535/65535), 40 pick a table entry and 16 take raw double bits.
  const uint8_t kind = U8();
  if (kind < 200) return U16() / 65535.0;
  if (kind < 240) return Pick(kOdd);
  return F64();
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", message.c_str());
  // abort() need not flush streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

// ---- samples ----

std::vector<double> MakeSamples(Bytes& in, int frames) {
  std::vector<double> out(static_cast<size_t>(std::max(frames, 0)), 0.0);
  const uint8_t kind = in.U8() % 4;
  if (kind == 0) return out;
  if (kind == 2) {
    // Each sample uses eight bytes; once the input runs out the rest of the block is silence.
    for (double& x : out) x = in.Empty() ? 0.0 : in.F64();
    return out;
  }
  // The largest amplitude, 255 / 64 = 3.98, stays below the 4.0 limit in Classify, so a plain tone
  // is always kAudio.
  const double amplitude = in.U8() / 64.0;  // up to about +12 dB
  const double step = 0.001 + in.U8() / 256.0;
  for (size_t i = 0; i < out.size(); ++i) {
    // The decay restarts every 997 samples, from 1 down to about 0.00025, so a long block holds
    // several sharp attacks.
    const double decay = std::exp(-static_cast<double>(i % 997) / 120.0);
    out[i] = amplitude * decay * std::sin(static_cast<double>(i) * step);
  }
  if (kind == 3 && !out.empty()) {
    static const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      1e200,
                                      -1e300,
                                      std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::denorm_min(),
                                      -0.0,
                                      1e150};
    // Since C++17 the right side of an assignment is evaluated first, so the byte choosing the
    // value is consumed before the two choosing the position.
    out[in.U16() % out.size()] = in.Pick(kSpecial);
  }
  return out;
}

Level Classify(const std::vector<double>& samples) {
  Level level = Level::kAudio;
  for (double x : samples) {
    // A hot sample decides at once and outranks NaN or infinity wherever they stand: {NaN, 5.0} is
    // kHot, {NaN, 1.0} is kNonFinite.
    if (std::isfinite(x) && std::abs(x) > 4.0) return Level::kHot;
    if (!std::isfinite(x)) level = Level::kNonFinite;
  }
  return level;
}

float ToFloat(double x) {
  // Casting a finite double beyond float's range is undefined behaviour, so infinity is produced
  // explicitly: -1e300 becomes -infinity. NaN and infinities go straight to the cast.
  if (std::isfinite(x) && std::abs(x) > std::numeric_limits<float>::max())
    return static_cast<float>(std::copysign(std::numeric_limits<double>::infinity(), x));
  return static_cast<float>(x);
}

// ---- parameters ----

const Range kRanges[kParams] = {
    {0, 100},  {1, 100}, {0.1, 100},  {1, 100},    {0.1, 100}, {-60, -20},
    {0.1, 10}, {-4, 0},  {-0.5, 0.5}, {0.01, 0.2}, {0, 40},    {0, 1},
};

void CheckPlainValues(const uint8_t* bytes, size_t size, const char* where) {
  if (size < kParams * sizeof(double)) Fail(std::string(where) + ": state shorter than the parameters");
  for (int i = 0; i < kParams; ++i) {
    double v;
    // Copied rather than read through a double pointer, since the bytes need not be aligned for
    // double.
    std::memcpy(&v, bytes + i * sizeof(double), sizeof v);
    // isfinite has to be tested too, because NaN compares false against both limits and would
    // pass.
    if (!std::isfinite(v) || v < kRanges[i].minimum || v > kRanges[i].maximum) {
      char text[160];
      std::snprintf(text, sizeof text, "%s: parameter %d holds %.17g outside [%g, %g]", where, i, v, kRanges[i].minimum,
                    kRanges[i].maximum);
      Fail(text);
    }
  }
}

// ---- VST3 ----

using namespace vst3;

template <class Sample>
tresult ProcessRealtime(testhost::Effect& effect, const std::vector<Sample>& in, std::vector<Sample>& out,
                        IParameterChanges* changes) {
  if constexpr (sizeof(Sample) == 8)
    return testhost::Process64(effect, in, out, changes, kRealtime);
  else
    return testhost::Process32(effect, in, out, changes, kRealtime);
}

// The template body is visible only in this source file, so other files can link against just
// these two sample types.
template tresult ProcessRealtime(testhost::Effect&, const std::vector<float>&, std::vector<float>&, IParameterChanges*);
template tresult ProcessRealtime(testhost::Effect&, const std::vector<double>&, std::vector<double>&,
                                 IParameterChanges*);

Vst3Session& Vst3Session::Get() {
  static Vst3Session session;
  return session;
}

Vst3Session::Vst3Session() {
  if (!module_.error().empty()) Fail("VST3 module: " + module_.error());
  effect_ = testhost::CreateEffect(module_, &host_);
  if (!effect_.processor || !effect_.controller) Fail("VST3 effect not created");
  // CheckPlainValues relies on kRanges, so both ends of each parameter are compared exactly with
  // the plug-in's before any input runs.
  for (int i = 0; i < kParams; ++i) {
    const ParamID id = static_cast<ParamID>(i);
    if (effect_.controller->normalizedParamToPlain(id, 0.0) != kRanges[i].minimum ||
        effect_.controller->normalizedParamToPlain(id, 1.0) != kRanges[i].maximum)
      Fail("VST3 parameter " + std::to_string(i) + " has another range than the checks assume");
  }
  // Must come before Restore, which compares the current state with baseline_ and may load it.
  baseline_ = SaveState();
  if (baseline_.empty()) Fail("VST3 getState failed on a fresh effect");
  Restore();
}

Vst3Session::~Vst3Session() {
  // The component is deactivated, then terminated, and its handle replaced while host_ and module_
  // still exist; members are destroyed only after this body.
  effect_.component->setActive(0);
  effect_.component->terminate();
  effect_ = testhost::Effect();
}

void Vst3Session::Restore() {
  ProcessSetup setup{kRealtime, kSample64, 512, 44100.0};
  if (effect_.processor->setupProcessing(setup) != kResultOk) Fail("VST3 baseline setupProcessing refused");
  SpeakerArrangement mono = speaker::kMono;
  effect_.processor->setBusArrangements(&mono, 1, &mono, 1);
  effect_.component->activateBus(kAudio, kInput, 0, 1);
  effect_.component->activateBus(kAudio, kOutput, 0, 1);
  // Loading starts a gain table rebuild: only when the last input changed something.
  if (SaveState() != baseline_ && LoadState(baseline_) != kResultOk) Fail("VST3 baseline state refused");
  // A silent 32-bit block fills the input scratch buffer, so no input sees
  // what an earlier one left there.
  const std::vector<float> silence(512, 0.0f);
  std::vector<float> out;
  ProcessRealtime(effect_, silence, out);
}

std::vector<uint8_t> Vst3Session::SaveState() { return testhost::SaveState(effect_); }

tresult Vst3Session::LoadState(const std::vector<uint8_t>& bytes) {
  testhost::MemoryStream stream(bytes);
  return effect_.controller->setState(&stream);
}

void Vst3Session::CheckParameters(const char* where) {
  const std::vector<uint8_t> state = SaveState();
  // Twelve doubles and one 32-bit integer: 12 * 8 + 4 = 100 bytes.
  if (state.size() != kParams * sizeof(double) + sizeof(int32_t))
    Fail(std::string(where) + ": VST3 state of " + std::to_string(state.size()) + " bytes");
  CheckPlainValues(state.data(), state.size(), where);
  for (int i = 0; i < kParams; ++i) {
    const double n = effect_.controller->getParamNormalized(static_cast<ParamID>(i));
    // Written as a negated range test so that NaN fails as well.
    if (!(n >= 0.0 && n <= 1.0)) Fail(std::string(where) + ": normalised position out of [0, 1]");
  }
  const double bypass = effect_.controller->getParamNormalized(kBypassId);
  if (bypass != 0.0 && bypass != 1.0) Fail(std::string(where) + ": bypass neither 0 nor 1");
}

void Vst3Session::CheckStateReloads(const char* where) {
  const std::vector<uint8_t> saved = SaveState();
  if (LoadState(saved) != kResultOk) Fail(std::string(where) + ": a saved VST3 state is refused");
  // Comparing bytes also catches a load that reports success but alters a value.
  if (SaveState() != saved) Fail(std::string(where) + ": a saved VST3 state reloads to another state");
}

// ---- VST2 ----

Vst2Session& Vst2Session::Get() {
  static Vst2Session session;
  return session;
}

Vst2Session::Vst2Session() : module_(vst2test::ModulePath()) {
  if (!module_.Loaded()) Fail("VST2 module: " + module_.Error());
  // Set before the effect is created, so a query made during construction already gets this
  // answer.
  host_.answers.process_level = vst2::kVstProcessLevelRealtime;
  // Created only after the module is known to have loaded, because it needs the entry point. The
  // session owns it.
  effect_ = new vst2test::Effect(host_, module_.EntryPoint());
  if (!*effect_) Fail("VST2 effect not created");
  effect_->Start(44100.0f, 512);
  baseline_bank_ = effect_->GetChunk(true);
  if (baseline_bank_.empty()) Fail("VST2 bank chunk of a fresh effect is empty");
  Restore();
}

Vst2Session::~Vst2Session() {
  // Deleted in the body, so the effect goes before the host_ and module_ it was built from.
  delete effect_;
  effect_ = nullptr;
}

void Vst2Session::Restore() {
  host_.ClearCalls();
  vst2test::Effect& e = *effect_;
  vst2::VstSpeakerArrangement in{}, out{};
  in.type = out.type = vst2::kSpeakerArrMono;
  in.numChannels = out.numChannels = 1;
  // The input arrangement travels as an integer in the value argument, the output one through the
  // pointer.
  e.Dispatch(vst2::effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out);
  e.Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
  e.Dispatch(vst2::effSetBlockSize, 0, 512);
  // A silent 32-bit block fills the input scratch buffer, so no input sees
  // what an earlier one left there.
  e.ProcessReplacing(std::vector<float>(512, 0.0f));
  // Loading starts a gain table rebuild: only when the last input changed something.
  if (e.Dispatch(vst2::effGetProgram) == 0 && e.GetChunk(true) == baseline_bank_) return;
  // Reached when another program is selected or the bank bytes differ from the baseline.
  e.Dispatch(vst2::effSetProgram, 0, 0);
  if (e.SetChunk(true, baseline_bank_) != 1) Fail("VST2 baseline bank refused");
}

void Vst2Session::CheckParameters(const char* where) {
  const std::vector<uint8_t> program = effect_->GetChunk(false);
  if (program.size() != 8 + kParams * sizeof(double))
    Fail(std::string(where) + ": VST2 program chunk of " + std::to_string(program.size()) + " bytes");
  // The parameter values start after the first 8 bytes, so a full chunk is 8 + 96 = 104 bytes.
  CheckPlainValues(program.data() + 8, program.size() - 8, where);
  for (int i = 0; i < kParams; ++i) {
    const float n = effect_->Get(i);
    if (!(n >= 0.0f && n <= 1.0f)) Fail(std::string(where) + ": getParameter out of [0, 1]");
  }
}

void Vst2Session::CheckChunksReload(const char* where) {
  // The program chunk is tried first, then the bank; each is reloaded over the state it was just
  // saved from, so a passing check leaves that chunk unchanged.
  for (bool bank : {false, true}) {
    const std::vector<uint8_t> saved = effect_->GetChunk(bank);
    if (saved.empty()) Fail(std::string(where) + ": empty chunk");
    if (effect_->SetChunk(bank, saved) != 1)
      Fail(std::string(where) + (bank ? ": a saved bank is refused" : ": a saved program is refused"));
    if (effect_->GetChunk(bank) != saved)
      Fail(std::string(where) +
           (bank ? ": a saved bank reloads to another bank" : ": a saved program reloads to another program"));
  }
}

}  // namespace fuzz
