/*
 * Plays the host's side of the plug-in interface for tests: loads a module, creates an effect from
 * its factory, prepares it and pushes audio through it. The usual order is a Module, then
 * CreateEffect, Prepare and one of the process helpers, which all end in ProcessArrays. The
 * stream, parameter and handler objects are what the plug-in calls back into while it runs.
 * Process calls share the effect's running state, so the order of blocks matters. An Effect must
 * be destroyed before its Module, since its references are released through code in the loaded
 * library.
 */
#include "tests/vst3/TestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testhost {

std::string ModulePath() { return RUVO_VST3_MODULE_PATH; }
std::string StereoModulePath() { return RUVO_VST3_STEREO_MODULE_PATH; }

// On each failure the constructor returns early with factory_ still null and the reason in error_,
// so callers test factory() or error() instead of catching an exception. RTLD_NOW makes unresolved
// symbols fail here and not at a first call later.
Module::Module(const std::string& path) {
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    error_ = dlerror();
    return;
  }
  auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(library_, "ModuleEntry"));
  exit_ = reinterpret_cast<ModuleExitProc>(dlsym(library_, "ModuleExit"));
  auto get_factory = reinterpret_cast<GetFactoryProc>(dlsym(library_, "GetPluginFactory"));
  if (entry == nullptr || exit_ == nullptr || get_factory == nullptr) {
    error_ = "missing entry point";
    return;
  }
  if (!entry(library_)) {
    error_ = "ModuleEntry refused";
    // The destructor calls exit_ when it is set, and a module that refused entry must not get the
    // matching exit call.
    exit_ = nullptr;
    return;
  }
  factory_ = get_factory();
  if (factory_ == nullptr) error_ = "no factory";
}

Module::~Module() {
  // The factory's code lives in the library, so its reference goes first, then the module's exit
  // runs, and the library is unmapped last.
  if (factory_ != nullptr) factory_->release();
  if (exit_ != nullptr) exit_();
  if (library_ != nullptr) dlclose(library_);
}

void* Module::Symbol(const char* name) const { return library_ ? dlsym(library_, name) : nullptr; }

tresult HostApplication::getName(String128 name) {
  size_t n = std::min<size_t>(name_.size(), 127);
  // Going through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
  // 0x00E9, not 0xFFE9. The cap of 127 leaves room for the terminator in the 128 units.
  for (size_t i = 0; i < n; ++i) name[i] = static_cast<char16_t>(static_cast<unsigned char>(name_[i]));
  name[n] = 0;
  return kResultOk;
}

tresult MemoryStream::read(void* buffer, int32 num_bytes, int32* num_bytes_read) {
  if (num_bytes_read != nullptr) *num_bytes_read = 0;
  if (fail_reads) return kResultFalse;
  if (buffer == nullptr || num_bytes < 0) return kInvalidArgument;
  int64_t available = static_cast<int64_t>(bytes_.size()) - pos_;
  if (deliver_limit >= 0) available = std::min<int64_t>(available, deliver_limit - pos_);
  // A short read still succeeds, and the caller learns of it from the count. With 10 bytes,
  // position 4, deliver_limit 6 and 8 bytes requested, available goes from 6 to 2 and n is 2. A
  // position past the end gives a negative figure, clamped to 0.
  const int64_t n = std::clamp<int64_t>(available, 0, num_bytes);
  if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  if (num_bytes_read != nullptr) *num_bytes_read = static_cast<int32>(n);
  return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 num_bytes, int32* num_bytes_written) {
  if (num_bytes_written != nullptr) *num_bytes_written = 0;
  if (fail_writes) return kResultFalse;
  if (buffer == nullptr || num_bytes < 0) return kInvalidArgument;
  const size_t end = static_cast<size_t>(pos_) + static_cast<size_t>(num_bytes);
  // Writing overwrites in place and grows the buffer only when needed. After a seek past the end
  // the gap is filled with zeros: 4 bytes, position 6 and a write of 2 give 8 bytes, with bytes 4
  // and 5 zero.
  if (bytes_.size() < end) bytes_.resize(end);
  std::memcpy(bytes_.data() + pos_, buffer, static_cast<size_t>(num_bytes));
  pos_ = static_cast<int64_t>(end);
  if (num_bytes_written != nullptr) *num_bytes_written = num_bytes;
  return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  // A mode other than set or current counts from the end. Positions beyond the end are accepted,
  // negative ones are refused and leave the position unchanged.
  int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? pos_ : static_cast<int64_t>(bytes_.size());
  if (base + pos < 0) return kInvalidArgument;
  pos_ = base + pos;
  if (result != nullptr) *result = pos_;
  return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
  if (pos == nullptr) return kInvalidArgument;
  *pos = pos_;
  return kResultOk;
}

tresult ValueQueue::getPoint(int32 index, int32& sample_offset, ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kResultFalse;
  sample_offset = points_[static_cast<size_t>(index)].first;
  value = points_[static_cast<size_t>(index)].second;
  return kResultOk;
}

// Points stay in the order of the calls and are not sorted by offset, so callers add them in the
// order the plug-in should see.
tresult ValueQueue::addPoint(int32 sample_offset, ParamValue value, int32& index) {
  index = getPointCount();
  points_.emplace_back(sample_offset, value);
  return kResultOk;
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || index >= getParameterCount()) return nullptr;
  return queues_[static_cast<size_t>(index)].get();
}

// Keeps one queue per id: a known id gets its existing queue back. The queues are held by pointer,
// so those handed out earlier stay valid when the vector grows; this object still owns them.
IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  for (size_t i = 0; i < queues_.size(); ++i)
    if (queues_[i]->getParameterId() == id) {
      index = static_cast<int32>(i);
      return queues_[i].get();
    }
  index = getParameterCount();
  queues_.push_back(std::make_unique<ValueQueue>(id));
  return queues_.back().get();
}

void ParameterChanges::Add(ParamID id, int32 offset, ParamValue value) {
  int32 index = 0;
  addParameterData(id, index)->addPoint(offset, value, index);
}

tresult RecordingHandler::beginEdit(ParamID id) {
  calls.push_back({'b', id, 0.0});
  return kResultOk;
}
tresult RecordingHandler::performEdit(ParamID id, ParamValue value) {
  calls.push_back({'p', id, value});
  return kResultOk;
}
tresult RecordingHandler::endEdit(ParamID id) {
  calls.push_back({'e', id, 0.0});
  return kResultOk;
}
tresult RecordingHandler::restartComponent(int32 flags) {
  // A restart has no parameter, so id is 0 and the flags travel in the value field.
  calls.push_back({'r', 0, static_cast<double>(flags)});
  return kResultOk;
}

// Looks only at the first class the factory lists, and gives an empty vector when there is no
// factory or it refuses.
std::vector<uint8_t> ClassId(IPluginFactory* factory) {
  PClassInfo info{};
  if (factory == nullptr || factory->getClassInfo(0, &info) != kResultOk) return {};
  return std::vector<uint8_t>(info.cid, info.cid + 16);
}

Effect CreateEffect(const Module& module, HostApplication* host) {
  Effect effect;
  if (module.factory() == nullptr) return effect;
  const std::vector<uint8_t> cid = ClassId(module.factory());
  void* obj = nullptr;
  if (module.factory()->createInstance(reinterpret_cast<const char*>(cid.data()), IComponent::iid.data, &obj) !=
      kResultOk)
    return effect;
  // The reference that createInstance handed out is adopted without another addRef, so the Ptr's
  // release balances it. The other interfaces are queried from the component, each holding a
  // reference of its own.
  effect.component = Ptr<IComponent>(static_cast<IComponent*>(obj));
  effect.component->initialize(host);
  effect.processor = Ptr<IAudioProcessor>::Query(effect.component.get());
  effect.controller = Ptr<IEditController>::Query(effect.component.get());
  effect.units = Ptr<IUnitInfo>::Query(effect.component.get());
  return effect;
}

// The result is that of setupProcessing alone. Activation comes last, once the sample size, block
// limit and arrangement have been passed on.
tresult Prepare(Effect& effect, double rate, int32 max_block, int32 sample_size, int32 mode,
                SpeakerArrangement arrangement) {
  ProcessSetup setup{mode, sample_size, max_block, rate};
  const tresult result = effect.processor->setupProcessing(setup);
  SpeakerArrangement in = arrangement, out = arrangement;
  effect.processor->setBusArrangements(&in, 1, &out, 1);
  effect.component->setActive(1);
  return result;
}

namespace {
// One block of the given channel arrays.
template <class Sample>
tresult ProcessArrays(Effect& effect, Sample** in, Sample** out, int32 channels, int32 frames,
                      IParameterChanges* changes, int32 mode) {
  AudioBusBuffers in_bus{};
  AudioBusBuffers out_bus{};
  in_bus.num_channels = channels;
  out_bus.num_channels = channels;
  // The sample type picks both the buffer pointer and the symbolic size, so the two cannot
  // disagree. It must match the size given to Prepare.
  if constexpr (sizeof(Sample) == 8) {
    in_bus.channel_buffers64 = in;
    out_bus.channel_buffers64 = out;
  } else {
    in_bus.channel_buffers32 = in;
    out_bus.channel_buffers32 = out;
  }
  ProcessData data{};
  data.process_mode = mode;
  data.symbolic_sample_size = sizeof(Sample) == 8 ? kSample64 : kSample32;
  data.num_samples = frames;
  data.num_inputs = 1;
  data.num_outputs = 1;
  data.inputs = &in_bus;
  data.outputs = &out_bus;
  data.input_parameter_changes = changes;
  return effect.processor->process(data);
}

template <class Sample>
tresult ProcessBlock(Effect& effect, const std::vector<Sample>& in, std::vector<Sample>& out,
                     IParameterChanges* changes, int32 mode) {
  // Output starts at -7, so frames the effect leaves unwritten stand out from real audio.
  out.assign(in.size(), Sample(-7));
  Sample* in_ptr = const_cast<Sample*>(in.data());
  Sample* out_ptr = out.data();
  return ProcessArrays(effect, &in_ptr, &out_ptr, 1, static_cast<int32>(in.size()), changes, mode);
}
}  // namespace

template <class Sample>
tresult ProcessChannels(Effect& effect, const std::vector<std::vector<Sample>>& in,
                        std::vector<std::vector<Sample>>& out, IParameterChanges* changes, int32 mode) {
  // The first channel sets the frame count, so the others must be at least as long. No channels
  // means a call with zero frames.
  const size_t frames = in.empty() ? 0 : in[0].size();
  out.assign(in.size(), std::vector<Sample>(frames, Sample(-7)));
  std::vector<Sample*> in_ptrs, out_ptrs;
  for (size_t c = 0; c < in.size(); ++c) {
    in_ptrs.push_back(const_cast<Sample*>(in[c].data()));
    out_ptrs.push_back(out[c].data());
  }
  return ProcessArrays(effect, in_ptrs.data(), out_ptrs.data(), static_cast<int32>(in.size()),
                       static_cast<int32>(frames), changes, mode);
}
// The template's body is in this source file, so other sources can link only the types
// instantiated here.
template tresult ProcessChannels<double>(Effect&, const std::vector<std::vector<double>>&,
                                         std::vector<std::vector<double>>&, IParameterChanges*, int32);
template tresult ProcessChannels<float>(Effect&, const std::vector<std::vector<float>>&,
                                        std::vector<std::vector<float>>&, IParameterChanges*, int32);

tresult Process64(Effect& effect, const std::vector<double>& in, std::vector<double>& out, IParameterChanges* changes,
                  int32 mode) {
  return ProcessBlock(effect, in, out, changes, mode);
}

tresult Process32(Effect& effect, const std::vector<float>& in, std::vector<float>& out, IParameterChanges* changes,
                  int32 mode) {
  return ProcessBlock(effect, in, out, changes, mode);
}

std::vector<double> Render64(Effect& effect, const std::vector<double>& in, int block) {
  std::vector<double> result;
  std::vector<double> out;
  // The last block may be short: 1000 frames in blocks of 512 run as 512 and 488. block must be
  // positive, or start would not advance.
  for (size_t start = 0; start < in.size(); start += static_cast<size_t>(block)) {
    const size_t end = std::min(in.size(), start + static_cast<size_t>(block));
    std::vector<double> piece(in.begin() + static_cast<long>(start), in.begin() + static_cast<long>(end));
    Process64(effect, piece, out);
    result.insert(result.end(), out.begin(), out.end());
  }
  return result;
}

std::vector<double> Drums(int frames, double rate) {
  std::vector<double> signal(static_cast<size_t>(frames));
  // Eight bursts a second: at 44100 the period is 5512 frames. The lower bound of 1 keeps the
  // modulo below from dividing by zero at rates under 8.
  const int period = std::max(1, static_cast<int>(rate / 8));
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i % period) / rate;
    // The burst restarts each period as t returns to 0, while the quiet sine follows i and runs
    // on, so successive bursts are not identical.
    const double v = 0.8 * std::exp(-t * 30.0) * std::sin(2.0 * M_PI * 180.0 * t) + 0.05 * std::sin(i * 0.37);
    signal[static_cast<size_t>(i)] = static_cast<double>(static_cast<float>(v));  // exact in 32 bits
  }
  return signal;
}

std::vector<uint8_t> SaveState(Effect& effect) {
  MemoryStream stream;
  if (effect.controller->getState(&stream) != kResultOk) return {};
  return stream.bytes();
}

std::string Text(const char16_t* text) {
  std::string out;
  // Stops at a zero or after 128 units, and keeps only the low byte of each, so it suits plain
  // ASCII text.
  for (int i = 0; i < 128 && text[i] != 0; ++i) out.push_back(static_cast<char>(text[i]));
  return out;
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace testhost
