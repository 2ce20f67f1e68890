/*
 * Plays the host side of VST 2.4 so that tests can drive a plug-in binary through its C interface.
 * A module is opened first, its entry point goes to TestHost::Create, and the resulting AEffect is
 * driven by Effect through the dispatcher and the function pointers in the record. Callbacks
 * travel the other way: the static Callback finds the TestHost they belong to, records the call,
 * then answers from the settings in answers. The module must outlive its effects, and the host
 * must outlive them too, since closing an effect can still call back.
 */
#include "tests/vst2/VstTestHost.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>

using namespace vst2;

namespace vst2test {

namespace {
// The host whose entry point call is running; effects made by it carry it
// in their user field from then on.
thread_local TestHost* g_creating_host = nullptr;
}  // namespace

// RTLD_NOW resolves the module's undefined functions at once, so a missing one fails here and not
// in the middle of a test. RTLD_LOCAL keeps its symbols out of the global scope, where modules
// loaded later could bind to them.
LoadedModule::LoadedModule(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Copied into a string straight away, because a later dl call may overwrite the text dlerror
  // points to.
  if (!handle_) error_ = dlerror();
}

LoadedModule::~LoadedModule() {
  if (handle_) dlclose(handle_);
}

// The handle is checked first because dlsym with a null handle can search the whole process and
// find a symbol of some other library.
void* LoadedModule::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

VstPluginMainProc LoadedModule::EntryPoint() const {
  return reinterpret_cast<VstPluginMainProc>(Symbol("VSTPluginMain"));
}

TestHost::TestHost() = default;
TestHost::~TestHost() = default;

AEffect* TestHost::Create(VstPluginMainProc entry, bool null_callback) {
  if (!entry) return nullptr;
  // During the entry call the effect's user field is not set yet, and the callback may get no
  // effect at all, so this thread-local is the only way back to the host. It is cleared afterwards
  // so that a later call without an owner is not credited to this one.
  g_creating_host = this;
  AEffect* effect = entry(null_callback ? nullptr : &TestHost::Callback);
  g_creating_host = nullptr;
  if (effect) effect->user = this;
  return effect;
}

std::vector<HostCall> TestHost::CallsWith(int32_t opcode) const {
  std::vector<HostCall> out;
  for (const HostCall& c : calls)
    if (c.opcode == opcode) out.push_back(c);
  return out;
}

intptr_t TestHost::Callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  // The user field wins over the creating host, so an existing effect that calls back while
  // another is being made still reaches its own host.
  TestHost* host = (effect && effect->user) ? static_cast<TestHost*>(effect->user) : g_creating_host;
  if (!host) return 0;
  // Recorded before answering, so opcodes the host does not know are in the list as well.
  host->calls.push_back(HostCall{opcode, index, value, opt});
  return host->Answer(opcode, index, value, ptr, opt);
}

intptr_t TestHost::Answer(int32_t opcode, int32_t, intptr_t, void* ptr, float) {
  if (answers.nonsense) {
    if ((opcode == audioMasterGetProductString || opcode == audioMasterGetVendorString) && ptr)
      std::memset(ptr, 'X', kVstMaxProductStrLen);
    return answers.nonsense_answer;
  }
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterGetProductString:
      // Cuts a long product name to fit and always terminates it, unlike the nonsense branch
      // above.
      if (ptr) std::snprintf(static_cast<char*>(ptr), kVstMaxProductStrLen, "%s", answers.product.c_str());
      return 1;
    case audioMasterGetVendorVersion:
      return answers.vendor_version;
    case audioMasterGetCurrentProcessLevel:
      return answers.process_level;
    case audioMasterGetTime:
      // The effect gets the address of the host's own struct, so a test can change answers.time
      // between blocks and the next query sees it.
      return answers.give_time ? reinterpret_cast<intptr_t>(&answers.time) : 0;
    case audioMasterProcessEvents: {
      const auto* events = static_cast<const VstEvents*>(ptr);
      for (int i = 0; events && i < events->numEvents; ++i)
        if (events->events[i] && events->events[i]->type == kVstMidiType)
          midi_out.push_back(*reinterpret_cast<const VstMidiEvent*>(events->events[i]));
      return 1;
    }
    default:
      return 0;
  }
}

Effect::Effect(TestHost& host, VstPluginMainProc entry, bool null_callback)
    : effect_(host.Create(entry, null_callback)) {}

Effect::~Effect() { Close(); }

// Clearing the pointer makes a second Close, or the destructor after an explicit one, do nothing.
// The other calls do not check it and must not follow a Close.
void Effect::Close() {
  if (effect_) effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
  effect_ = nullptr;
}

intptr_t Effect::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// The order matters: rate and block size are given while the effect is still switched off, and
// effMainsChanged with 1 comes last. The rate travels in opt, the block size in value.
void Effect::Start(float rate, int block) {
  Dispatch(effOpen);
  Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
  Dispatch(effSetBlockSize, 0, block);
  Dispatch(effMainsChanged, 0, 1);
}

float Effect::Get(int index) { return effect_->getParameter(effect_, index); }
void Effect::Set(int index, float normalized) { effect_->setParameter(effect_, index, normalized); }

std::string Effect::Text(int32_t opcode, int32_t index, intptr_t value, float opt) {
  char buffer[256];
  std::memset(buffer, 0x7F, sizeof(buffer));
  Dispatch(opcode, index, value, buffer, opt);
  // A result of 256 means no zero byte was found. An effect that leaves the buffer untouched
  // therefore also gives the marker, not an empty string.
  const size_t len = strnlen(buffer, sizeof(buffer));
  return len == sizeof(buffer) ? std::string("<unterminated>") : std::string(buffer, len);
}

intptr_t Effect::StringToParam(int index, const char* text) {
  return Dispatch(effString2Parameter, index, 0, const_cast<char*>(text));
}

intptr_t Effect::CanDo(const char* text) { return Dispatch(effCanDo, 0, 0, const_cast<char*>(text)); }

std::vector<uint8_t> Effect::GetChunk(bool bank) {
  void* data = nullptr;
  // Index 1 asks for the current program, 0 for the whole bank. The effect stores the address of
  // its own memory in data, so the bytes are copied out before another call can change them.
  const intptr_t size = Dispatch(effGetChunk, bank ? 0 : 1, 0, &data);
  if (size <= 0 || !data) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t Effect::SetChunk(bool bank, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy = bytes;  // the host's memory, not the effect's
  return Dispatch(effSetChunk, bank ? 0 : 1, static_cast<intptr_t>(copy.size()), copy.data());
}

std::vector<float> Effect::Process32(AEffectProcessProc process, const std::vector<float>& in, float preset_output) {
  std::vector<float> input = in;
  // The preset value shows how the effect writes: a replacing call must leave none of the 12345
  // behind, while an accumulating one must add its output to the preset.
  std::vector<float> output(in.size(), preset_output);
  float* ins[] = {input.data()};
  float* outs[] = {output.data()};
  process(effect_, ins, outs, static_cast<int32_t>(in.size()));
  return output;
}

std::vector<float> Effect::ProcessReplacing(const std::vector<float>& in) {
  return Process32(effect_->processReplacing, in, 12345.0f);
}

std::vector<float> Effect::ProcessAccumulating(const std::vector<float>& in, float preset_output) {
  return Process32(effect_->process, in, preset_output);
}

std::vector<double> Effect::ProcessDouble(const std::vector<double>& in) {
  std::vector<double> input = in;
  std::vector<double> output(in.size(), 12345.0);
  double* ins[] = {input.data()};
  double* outs[] = {output.data()};
  effect_->processDoubleReplacing(effect_, ins, outs, static_cast<int32_t>(in.size()));
  return output;
}

template <class Sample>
std::vector<std::vector<Sample>> Effect::ProcessChannels(const std::vector<std::vector<Sample>>& in) {
  std::vector<std::vector<Sample>> input = in;
  // All channels must be as long as the first, whose length sets the frame count, and there must
  // be as many as the effect has inputs and outputs.
  std::vector<std::vector<Sample>> output(in.size(), std::vector<Sample>(in.empty() ? 0 : in[0].size(), 12345));
  std::vector<Sample*> ins, outs;
  for (size_t c = 0; c < in.size(); ++c) {
    ins.push_back(input[c].data());
    outs.push_back(output[c].data());
  }
  const auto frames = static_cast<int32_t>(output.empty() ? 0 : output[0].size());
  // The branch must be settled at compile time, since the pointers for one sample type do not
  // convert to those the other function takes.
  if constexpr (sizeof(Sample) == 8)
    effect_->processDoubleReplacing(effect_, ins.data(), outs.data(), frames);
  else
    effect_->processReplacing(effect_, ins.data(), outs.data(), frames);
  return output;
}
// The template body is visible only in this file, so the two sample types tests use are
// instantiated here for the linker.
template std::vector<std::vector<float>> Effect::ProcessChannels(const std::vector<std::vector<float>>&);
template std::vector<std::vector<double>> Effect::ProcessChannels(const std::vector<std::vector<double>>&);

const char* ModulePath() { return RUVO_VST2_MODULE_PATH; }
const char* StereoModulePath() { return RUVO_VST2_STEREO_MODULE_PATH; }

std::vector<float> ClickSignal(int frames, uint32_t seed) {
  std::vector<float> out(static_cast<size_t>(frames));
  uint32_t state = seed;
  for (int i = 0; i < frames; ++i) {
    // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same noise on each
    // run.
    state = state * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^24 lie in [0, 1), which becomes noise from -0.005 up to just
    // under 0.005.
    const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.01;
    const int since_click = i % 2205;  // a click every 50 ms at 44.1 kHz
    // Each click starts at zero because sin(0) is 0, then rings and decays. Frame 2210 is 5 frames
    // into the second click: 0.8 * exp(-5/60) * sin(1.5) is about 0.73.
    const double click = 0.8 * std::exp(-since_click / 60.0) * std::sin(since_click * 0.3);
    out[static_cast<size_t>(i)] = static_cast<float>(click + noise);
  }
  return out;
}

}  // namespace vst2test
