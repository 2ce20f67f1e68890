#include "kit/IPlugBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/Denormals.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Reads an optionally signed decimal integer as "%d" does, saturating instead
// of overflowing. Answers false when no digit is there.
bool ReadInt(const char*& p, int32_t* value) {
  const char* q = p;
  while (*q == ' ' || (*q >= '\t' && *q <= '\r')) ++q;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = (*q++ == '-');
  if (*q < '0' || *q > '9') return false;
  int64_t v = 0;
  for (; *q >= '0' && *q <= '9'; ++q) v = std::min<int64_t>(v * 10 + (*q - '0'), INT32_MAX + 1LL);
  if (negative) v = -v;
  *value = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  p = q;
  return true;
}

struct HostName {
  const char* text;
  int id;
};

// Tested in this order: the first text contained in the name wins.
constexpr HostName kHostNames[] = {
    {"cubase", 3},      {"reaper", 1},     {"nuendo", 4},
    {"cakewalk", 5},    {"samplitude", 8}, {"fruity", 7},
    {"live", 9},        {"melodyne", 12},  {"vstmanlib", 13},
    {"aulab", 14},      {"garageband", 22}, {"forte", 15},
    {"chainer", 16},    {"audition", 17},  {"orion", 18},
    {"sawstudio", 20},  {"logic", 21},     {"digital", 23},
    {"audiomulch", 25}, {"presonus", 26},  {"vst3plugintesthost", 27},
    {"protools", 2},    {"ardour", 28},    {"standalone", 24},
};

constexpr const char* kUserPresetText = "user preset";

void ConvertToDouble(const float* in, double* out, int frames) {
  for (int i = 0; i < frames; ++i) out[i] = static_cast<double>(in[i]);
}

double*& Slot(InputChannel& ch) { return *ch.source; }
double*& Slot(OutputChannel& ch) { return *ch.destination; }

// Points the channel back at its scratch buffer and forgets host memory.
template <class Channel>
void Detach(Channel& ch) {
  Slot(ch) = ch.scratch.data();
  ch.host32 = nullptr;
  ch.host64 = nullptr;
}

// Calls fn(channel) for every existing channel in [first, first + count).
template <class Channel, class Fn>
void ForRange(std::vector<std::unique_ptr<Channel>>& channels, int first, int count, Fn fn) {
  const int64_t end =
      std::min<int64_t>(static_cast<int64_t>(first) + count, static_cast<int64_t>(channels.size()));
  for (int64_t i = std::max(first, 0); i < end; ++i) fn(*channels[static_cast<size_t>(i)]);
}

// Calls fn(channel, host buffer) for the connected channels of the range; the
// next host buffer is taken only for a connected channel.
template <class Channel, class Buffer, class Fn>
void ForConnected(std::vector<std::unique_ptr<Channel>>& channels, int first, int count,
                  Buffer** buffers, Fn fn) {
  int next = 0;
  ForRange(channels, first, count, [&](Channel& ch) {
    if (ch.connected) fn(ch, buffers ? buffers[next++] : nullptr);
  });
}

template <class Channel>
void SetConnections(std::vector<std::unique_ptr<Channel>>& channels, int first, int count,
                    bool connected) {
  ForRange(channels, first, count, [&](Channel& ch) {
    ch.connected = connected;
    if (!connected) Detach(ch);
  });
}

// Output i gets input i where there is one, silence otherwise.
template <class Sample>
void CopyInputsOrSilence(Sample** inputs, Sample** outputs, int n_in, int n_out, int frames) {
  if (!outputs || frames <= 0) return;
  const size_t bytes = static_cast<size_t>(frames) * sizeof(Sample);
  for (int i = 0; i < n_out; ++i) {
    Sample* out = outputs[i];
    if (!out) continue;
    const Sample* in = (inputs && i < n_in) ? inputs[i] : nullptr;
    if (!in) {
      std::memset(out, 0, bytes);
    } else if (in != out) {
      // A plain loop: the library's block copy is several times slower for
      // audio-sized blocks on some machines. Host buffers are the same or apart.
      for (int k = 0; k < frames; ++k) out[k] = in[k];
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- construction

IPlugBase::IPlugBase(const PlugIdentity& identity, int interface_kind)
    : io_configs_(ParseChannelConfig(identity.channel_config.c_str())),
      effect_name_(identity.effect_name.c_str()),
      product_name_(identity.product_name.c_str()),
      mfr_name_(identity.manufacturer_name.c_str()),
      unique_id_(identity.unique_code),
      mfr_id_(identity.manufacturer_code),
      version_(identity.version),
      interface_kind_(interface_kind),
      keeps_state_chunks_(identity.keeps_own_state_chunks),
      instrument_(identity.instrument),
      receives_midi_(identity.receives_midi),
      latency_(identity.latency) {
  int n_in = 0, n_out = 0;
  for (const IOConfig& c : io_configs_) {
    n_in = std::max(n_in, c.inputs);
    n_out = std::max(n_out, c.outputs);
  }
  for (int i = 0; i < std::max(identity.parameter_count, 0); ++i)
    params_.push_back(std::make_unique<IPlugParameter>());
  for (int i = 0; i < std::max(identity.preset_count, 0); ++i)
    presets_.push_back(std::make_unique<IPlugPreset>());

  // The pointer arrays never change size: channel records point into them.
  input_ptrs_.assign(static_cast<size_t>(n_in), nullptr);
  output_ptrs_.assign(static_cast<size_t>(n_out), nullptr);
  for (int i = 0; i < n_in; ++i) {
    auto ch = std::make_unique<InputChannel>();
    ch->source = &input_ptrs_[static_cast<size_t>(i)];
    inputs_.push_back(std::move(ch));
  }
  for (int i = 0; i < n_out; ++i) {
    auto ch = std::make_unique<OutputChannel>();
    ch->destination = &output_ptrs_[static_cast<size_t>(i)];
    outputs_.push_back(std::move(ch));
  }
}

IPlugBase::~IPlugBase() {
  // The editor goes first: it may still look at the parameters.
  editor_.reset();
}

// ---------------------------------------------------------------- default hooks

void IPlugBase::Reset() { Lock lock(state_lock); }

void IPlugBase::ParameterChanged(int) { Lock lock(state_lock); }

void IPlugBase::OnActivate(bool) { Lock lock(state_lock); }

void IPlugBase::ProcessBlock(double** inputs, double** outputs, int frames) {
  CopyInputsOrSilence(inputs, outputs, NInChannels(), NOutChannels(), frames);
}

void IPlugBase::ProcessSingleReplacing(float** inputs, float** outputs, int frames) {
  CopyInputsOrSilence(inputs, outputs, NInChannels(), NOutChannels(), frames);
}

void IPlugBase::ProcessMidiMsg(const IMidiMsg& msg) { SendMidiMsg(msg); }

bool IPlugBase::MidiNoteName(int, char* name, int size) {
  if (name && size > 0) name[0] = '\0';
  return false;
}

bool IPlugBase::SaveState(IPlugChunk* chunk) { return SerializeParams(chunk); }

int IPlugBase::LoadState(const IPlugChunk* chunk, int pos) { return UnserializeParams(chunk, pos); }

bool IPlugBase::CompareState(const IPlugChunk* chunk, int pos) {
  if (!chunk) return false;
  IPlugChunk live;
  SaveState(&live);
  if (pos < 0 || static_cast<int64_t>(pos) + live.Size() > chunk->Size()) return false;
  return live.Size() == 0 || std::memcmp(chunk->Data() + pos, live.Data(),
                                         static_cast<size_t>(live.Size())) == 0;
}

void IPlugBase::SetParameterFromEditor(int index, double normalized) {
  IPlugParameter* p = GetParam(index);
  // A position that is no number changes nothing and is not sent on.
  if (!p || std::isnan(normalized)) return;
  // The value is atomic. The host hears of it with no lock held: what it
  // does with the news takes its own time, and the audio thread must not
  // wait for that.
  p->SetNormalizedValue(normalized);
  NotifyHostOfEdit(index, normalized);
  Lock lock(state_lock);
  ParameterChanged(index);
}

void IPlugBase::GetTimeSig(int& numerator, int& denominator) {
  numerator = 0;
  denominator = 0;
}

void IPlugBase::GetTime(ITimeInfo* info) {
  if (info) *info = ITimeInfo{};
}

void IPlugBase::AttachEditor(IGraphics* editor) {
  Lock lock(state_lock);
  if (!editor || editor == editor_.get()) return;
  for (int i = 0; i < NParams(); ++i) editor->ShowParameterValue(i, params_[i]->NormalizedValue(), true);
  editor->PrepareDraw();
  editor_.reset(editor);
}

void IPlugBase::RefreshEditor() {
  Lock lock(state_lock);
  if (!editor_) return;
  for (int i = 0; i < NParams(); ++i) editor_->ShowParameterValue(i, params_[i]->Value(), false);
}

// ---------------------------------------------------------------- identity

int IPlugBase::GetEffectVersionDecimal() const {
  const int major = (version_ >> 16) & 0xFFFF;
  const int minor = (version_ >> 8) & 0xFF;
  const int revision = version_ & 0xFF;
  return major * 10000 + minor * 100 + revision;
}

void IPlugBase::GetEffectVersionStr(char* out, size_t size) const {
  if (!out || size == 0) return;
  std::string text = std::to_string((version_ >> 16) & 0xFFFF) + "." +
                     std::to_string((version_ >> 8) & 0xFF) + "." + std::to_string(version_ & 0xFF);
  CopyText(out, size, text.c_str());
}

void IPlugBase::SetHostIdentity(int host_id, int host_version) {
  host_id_ = host_id;
  host_version_ = host_version;
}

int IPlugBase::IdentifyHost(const char* name) {
  if (!name) return 0;
  char lower[256];
  const size_t n = BoundedLength(name, 255);
  for (size_t i = 0; i < n; ++i) {
    const char c = name[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  lower[n] = '\0';
  for (const HostName& h : kHostNames) {
    if (std::strstr(lower, h.text)) return h.id;
  }
  return 0;
}

// ---------------------------------------------------------------- channel configuration

std::vector<IOConfig> IPlugBase::ParseChannelConfig(const char* text) {
  std::vector<IOConfig> configs;
  const char* p = text ? text : "";
  for (;;) {
    IOConfig c;
    const char* q = p;
    if (ReadInt(q, &c.inputs) && *q == '-') {
      ++q;
      ReadInt(q, &c.outputs);
    }
    configs.push_back(c);
    const char* space = std::strchr(p, ' ');
    if (!space) break;
    p = space + 1;
  }
  return configs;
}

const IOConfig* IPlugBase::GetIOConfig(int i) const {
  if (i < 0 || i >= NIOConfigs()) return nullptr;
  return &io_configs_[static_cast<size_t>(i)];
}

bool IPlugBase::LegalIO(int inputs, int outputs) const {
  for (const IOConfig& c : io_configs_) {
    if ((inputs < 0 || inputs == c.inputs) && (outputs < 0 || outputs == c.outputs)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- parameters

IPlugParameter* IPlugBase::GetParam(int index) {
  if (index < 0 || index >= NParams()) return nullptr;
  return params_[static_cast<size_t>(index)].get();
}

const IPlugParameter* IPlugBase::GetParam(int index) const {
  if (index < 0 || index >= NParams()) return nullptr;
  return params_[static_cast<size_t>(index)].get();
}

void IPlugBase::ApplyAllParameters() {
  Lock lock(state_lock);
  for (int i = 0; i < NParams(); ++i) ParameterChanged(i);
}

int IPlugBase::AddParamGroup(const char* name) {
  if (!name || !*name) return 0;
  for (size_t i = 0; i < param_groups_.size(); ++i) {
    if (param_groups_[i] == name) return static_cast<int>(i) + 1;
  }
  param_groups_.emplace_back(name, BoundedLength(name, kParamTextCapacity - 1));
  return NParamGroups();
}

const char* IPlugBase::GetParamGroupName(int i) const {
  if (i < 0 || i >= NParamGroups()) return nullptr;
  return param_groups_[static_cast<size_t>(i)].c_str();
}

// ---------------------------------------------------------------- bus labels

namespace {
void SetLabel(std::vector<std::string>& labels, int bus, const char* label) {
  if (bus < 0 || bus > 64) return;
  if (labels.size() <= static_cast<size_t>(bus)) labels.resize(static_cast<size_t>(bus) + 1);
  labels[static_cast<size_t>(bus)] = label ? std::string(label, BoundedLength(label, kNameCapacity - 1)) : "";
}

const char* GetLabel(const std::vector<std::string>& labels, int bus) {
  if (bus < 0 || static_cast<size_t>(bus) >= labels.size()) return nullptr;
  return labels[static_cast<size_t>(bus)].c_str();
}
}  // namespace

void IPlugBase::SetInputBusLabel(int bus, const char* label) { SetLabel(input_bus_labels_, bus, label); }
void IPlugBase::SetOutputBusLabel(int bus, const char* label) { SetLabel(output_bus_labels_, bus, label); }
const char* IPlugBase::GetInputBusLabel(int bus) const { return GetLabel(input_bus_labels_, bus); }
const char* IPlugBase::GetOutputBusLabel(int bus) const { return GetLabel(output_bus_labels_, bus); }

// ---------------------------------------------------------------- presets

const IPlugPreset* IPlugBase::GetPreset(int i) const {
  if (i < 0 || i >= NPresets()) return nullptr;
  return presets_[static_cast<size_t>(i)].get();
}

bool IPlugBase::AddPreset(const char* name, std::span<const double> values) {
  Lock lock(state_lock);
  for (auto& slot : presets_) {
    if (slot->initialized) continue;
    slot->initialized = true;
    slot->name.Set(name);
    slot->data.Clear();
    for (int i = 0; i < NParams(); ++i) {
      const size_t k = static_cast<size_t>(i);
      slot->data.PutDouble(k < values.size() ? values[k] : params_[k]->Default());
    }
    return true;
  }
  return false;
}

bool IPlugBase::AddPreset(const char* name, std::initializer_list<double> values) {
  return AddPreset(name, std::span<const double>(values.begin(), values.size()));
}

bool IPlugBase::RecallPreset(int index) {
  Lock lock(state_lock);
  if (index < 0 || index >= NPresets()) return false;
  IPlugPreset& slot = *presets_[static_cast<size_t>(index)];
  bool ok;
  if (slot.initialized) {
    ok = LoadState(&slot.data, 0) > 0;
  } else {
    slot.initialized = true;
    int count = 0;
    for (const auto& p : presets_) {
      if (std::strstr(p->name.Get(), kUserPresetText)) ++count;
    }
    const std::string name = std::string(kUserPresetText) + " " + std::to_string(count + 1);
    slot.name.Set(name.c_str());
    // Old bytes (a bank may leave them) must not stay in front of the state.
    slot.data.Clear();
    ok = SaveState(&slot.data);
  }
  if (ok) {
    current_preset_ = index;
    PresetsChangedByHost();
    RefreshEditor();
  }
  return ok;
}

void IPlugBase::FillEmptyPresets() {
  Lock lock(state_lock);
  for (auto& slot : presets_) {
    if (slot->initialized) continue;
    slot->initialized = true;
    slot->name.Set("Empty");
    slot->data.Clear();
    SaveState(&slot->data);
  }
}

const char* IPlugBase::PresetName(int index) const {
  const IPlugPreset* p = GetPreset(index);
  return p ? p->name.Get() : "";
}

void IPlugBase::ModifyCurrentPreset(const char* name) {
  Lock lock(state_lock);
  if (current_preset_ < 0 || current_preset_ >= NPresets()) return;
  IPlugPreset& slot = *presets_[static_cast<size_t>(current_preset_)];
  slot.data.Clear();
  SaveState(&slot.data);
  if (name && *name) slot.name.Set(name);
}

// ---------------------------------------------------------------- state

bool IPlugBase::SerializeParams(IPlugChunk* chunk) {
  if (!chunk) return false;
  Lock lock(state_lock);
  for (const auto& p : params_) chunk->PutDouble(p->Value());
  return chunk->Size() > 0;
}

int IPlugBase::UnserializeParams(const IPlugChunk* chunk, int pos) {
  Lock lock(state_lock);
  for (int i = 0; i < NParams() && pos >= 0; ++i) {
    double v = 0.0;
    pos = chunk ? chunk->GetDouble(&v, pos) : -1;
    if (pos < 0) v = 0.0;
    params_[static_cast<size_t>(i)]->SetPlainValue(v);  // NaN keeps the value
  }
  ApplyAllParameters();
  return pos;
}

bool IPlugBase::SerializePresets(IPlugChunk* chunk) {
  if (!chunk) return false;
  Lock lock(state_lock);
  for (const auto& slot : presets_) {
    chunk->PutStr(slot->name.Get());
    chunk->PutBool(slot->initialized);
    if (slot->initialized) chunk->PutChunk(slot->data);
  }
  return true;
}

int IPlugBase::UnserializePresets(const IPlugChunk* chunk, int pos) {
  Lock lock(state_lock);
  if (!chunk) pos = -1;
  for (size_t i = 0; i < presets_.size() && pos >= 0; ++i) {
    IPlugPreset& slot = *presets_[i];
    std::string name;
    pos = chunk->GetStr(&name, pos);
    if (pos < 0) break;
    slot.name.Set(name.data(), name.size());
    bool initialized = false;
    pos = chunk->GetBool(&initialized, pos);
    if (pos < 0) break;
    slot.initialized = initialized;
    if (initialized) {
      pos = LoadState(chunk, pos);
      if (pos > 0) {
        slot.data.Clear();
        SaveState(&slot.data);
      }
    }
  }
  RecallPreset(current_preset_);
  return pos;
}

void IPlugBase::WriteChunkHeader(IPlugChunk* chunk) {
  if (!chunk) return;
  chunk->Clear();
  chunk->PutInt32(kChunkMagic);
  chunk->PutInt32(kChunkVersion);
}

int IPlugBase::ReadChunkHeader(const IPlugChunk* chunk, int* pos) {
  if (!chunk || !pos || *pos < 0) return 0;
  int32_t magic = 0;
  const int after_magic = chunk->GetInt32(&magic, *pos);
  if (after_magic < 0 || magic != kChunkMagic) return 0;
  int32_t version = 0;
  *pos = chunk->GetInt32(&version, after_magic);
  return *pos < 0 ? 0 : version;
}

bool IPlugBase::SaveVST3State(IPlugChunk* chunk) {
  if (!chunk) return false;
  Lock lock(state_lock);
  chunk->Clear();
  if (!SaveState(chunk)) {
    chunk->Clear();
    return false;
  }
  chunk->PutInt32(IsBypassed() ? 1 : 0);
  return true;
}

bool IPlugBase::LoadVST3State(const void* data, int size) {
  Lock lock(state_lock);
  if (!data || size < 0) size = 0;
  IPlugChunk state;
  SaveState(&state);
  const int state_size = state.Size();
  if (state_size == 0) return false;
  // Bytes the host did not deliver keep the live values; a value cut in the
  // middle is not delivered either, rather than half old and half new.
  const int covered = size >= state_size ? state_size : size / 8 * 8;
  if (covered > 0) std::memcpy(state.Data(), data, static_cast<size_t>(covered));
  LoadState(&state, 0);
  if (size - state_size < 4) return false;
  int32_t word = 0;
  std::memcpy(&word, static_cast<const uint8_t*>(data) + state_size, sizeof word);
  SetBypassed(word != 0);
  RefreshEditor();
  return true;
}

bool IPlugBase::SaveProgramChunk(IPlugChunk* chunk) {
  if (!chunk) return false;
  Lock lock(state_lock);
  WriteChunkHeader(chunk);
  return SaveState(chunk);
}

bool IPlugBase::SaveBankChunk(IPlugChunk* chunk) {
  if (!chunk) return false;
  Lock lock(state_lock);
  WriteChunkHeader(chunk);
  ModifyCurrentPreset();
  return SerializePresets(chunk);
}

int IPlugBase::LoadProgramChunk(const IPlugChunk* chunk) {
  Lock lock(state_lock);
  int pos = 0;
  ReadChunkHeader(chunk, &pos);
  pos = LoadState(chunk, pos);
  ModifyCurrentPreset();
  if (pos >= 0) RefreshEditor();
  return pos;
}

int IPlugBase::LoadBankChunk(const IPlugChunk* chunk) {
  Lock lock(state_lock);
  int pos = 0;
  const int version = ReadChunkHeader(chunk, &pos);
  if (version < kChunkVersion) return LoadProgramChunk(chunk);
  pos = UnserializePresets(chunk, pos);
  if (pos >= 0) RefreshEditor();
  return pos;
}

// ---------------------------------------------------------------- channel buffers

void IPlugBase::SetInputChannelConnections(int first, int count, bool connected) {
  SetConnections(inputs_, first, count, connected);
}

void IPlugBase::SetOutputChannelConnections(int first, int count, bool connected) {
  SetConnections(outputs_, first, count, connected);
}

bool IPlugBase::IsInChannelConnected(int i) const {
  return i >= 0 && i < NInChannels() && inputs_[static_cast<size_t>(i)]->connected;
}

bool IPlugBase::IsOutChannelConnected(int i) const {
  return i >= 0 && i < NOutChannels() && outputs_[static_cast<size_t>(i)]->connected;
}

const InputChannel* IPlugBase::GetInputChannel(int i) const {
  return (i >= 0 && i < NInChannels()) ? inputs_[static_cast<size_t>(i)].get() : nullptr;
}

const OutputChannel* IPlugBase::GetOutputChannel(int i) const {
  return (i >= 0 && i < NOutChannels()) ? outputs_[static_cast<size_t>(i)].get() : nullptr;
}

double* IPlugBase::InputSlot(int i) const {
  return (i >= 0 && i < NInChannels()) ? input_ptrs_[static_cast<size_t>(i)] : nullptr;
}

double* IPlugBase::OutputSlot(int i) const {
  return (i >= 0 && i < NOutChannels()) ? output_ptrs_[static_cast<size_t>(i)] : nullptr;
}

void IPlugBase::SetMaxBlockSize(int n) {
  if (n < 0) return;
  // New scratch memory is made before the lock is taken and the old memory
  // freed after it is let go: the audio thread waits for the swap alone.
  const size_t size = static_cast<size_t>(n);
  std::vector<std::vector<double>> memory(inputs_.size() + outputs_.size());
  if (n != GetBlockSize())
    for (auto& m : memory) m.assign(size, 0.0);
  Lock lock(state_lock);
  if (n == GetBlockSize()) return;
  size_t k = 0;
  // Resizing moves the scratch memory: every slot goes back to it.
  auto adopt = [&](auto& ch) {
    std::vector<double>& fresh = memory[k++];
    if (fresh.size() != size) fresh.assign(size, 0.0);  // the size changed meanwhile
    ch->scratch.swap(fresh);
    Detach(*ch);
  };
  for (auto& ch : inputs_) adopt(ch);
  for (auto& ch : outputs_) adopt(ch);
  block_size_ = n;
}

void IPlugBase::ZeroScratchBuffers() {
  Lock lock(state_lock);
  for (auto& ch : inputs_) std::fill(ch->scratch.begin(), ch->scratch.end(), 0.0);
  for (auto& ch : outputs_) std::fill(ch->scratch.begin(), ch->scratch.end(), 0.0);
}

void IPlugBase::AttachInputBuffers(int first, int count, float** buffers, int frames) {
  DenormalsGuard guard;
  Lock lock(state_lock);
  // The scratch buffer holds one block; longer blocks convert piece by piece.
  const int convert = std::clamp(frames, 0, GetBlockSize());
  ForConnected(inputs_, first, count, buffers, [&](InputChannel& ch, const float* host) {
    Detach(ch);
    ch.host32 = host;
    if (host) ConvertToDouble(host, ch.scratch.data(), convert);
  });
}

void IPlugBase::AttachInputBuffers(int first, int count, double** buffers) {
  Lock lock(state_lock);
  ForConnected(inputs_, first, count, buffers, [&](InputChannel& ch, double* host) {
    Detach(ch);
    ch.host64 = host;
    if (host) Slot(ch) = host;
  });
}

void IPlugBase::AttachOutputBuffers(int first, int count, float** buffers) {
  Lock lock(state_lock);
  ForConnected(outputs_, first, count, buffers, [&](OutputChannel& ch, float* host) {
    Detach(ch);
    ch.host32 = host;
  });
}

void IPlugBase::AttachOutputBuffers(int first, int count, double** buffers) {
  Lock lock(state_lock);
  ForConnected(outputs_, first, count, buffers, [&](OutputChannel& ch, double* host) {
    Detach(ch);
    ch.host64 = host;
    if (host) Slot(ch) = host;
  });
}

void IPlugBase::ProcessBuffers64(int frames) { RunBuffers(RunMode::k64, false, frames); }
void IPlugBase::ProcessBuffers32(int frames) { RunBuffers(RunMode::k32, false, frames); }
void IPlugBase::ProcessBuffersAccumulating(int frames) { RunBuffers(RunMode::kAccumulate, false, frames); }
void IPlugBase::PassThroughBuffers64(int frames) { RunBuffers(RunMode::k64, true, frames); }
void IPlugBase::PassThroughBuffers32(int frames) { RunBuffers(RunMode::k32, true, frames); }

void IPlugBase::PassThroughBlock(double** inputs, double** outputs, int frames) {
  IPlugBase::ProcessBlock(inputs, outputs, frames);
}

void IPlugBase::RunBuffers(RunMode mode, bool pass_through, int frames) {
  DenormalsGuard guard;
  Lock lock(state_lock);
  const int block = GetBlockSize();
  if (frames > 0) {
    if (block > 0) {
      // A host that passes more frames than it announced gets the block in
      // pieces that fit the scratch buffers instead of an overrun.
      for (int offset = 0; offset < frames; offset += block)
        RunPiece(mode, pass_through, offset, std::min(block, frames - offset), offset == 0);
    } else {
      // No scratch memory yet: nothing can run, the host reads silence.
      for (auto& ch : outputs_) {
        if (!ch->connected) continue;
        if (ch->host64 && mode == RunMode::k64)
          std::fill(ch->host64, ch->host64 + frames, 0.0);
        if (ch->host32 && mode == RunMode::k32)
          std::fill(ch->host32, ch->host32 + frames, 0.0f);
      }
    }
  }
  // Host memory is only valid for this block: no slot keeps pointing at it.
  for (auto& ch : inputs_) Detach(*ch);
  for (auto& ch : outputs_) Detach(*ch);
}

void IPlugBase::RunPiece(RunMode mode, bool pass_through, int offset, int frames,
                         bool first_piece) {
  for (auto& ch : inputs_) {
    if (ch->host32) {
      if (!first_piece) ConvertToDouble(ch->host32 + offset, ch->scratch.data(), frames);
      *ch->source = ch->scratch.data();
    } else if (ch->host64) {
      *ch->source = const_cast<double*>(ch->host64) + offset;
    }
  }
  for (auto& ch : outputs_) {
    if (ch->host64) *ch->destination = ch->host64 + offset;
  }

  if (pass_through)
    PassThroughBlock(input_ptrs_.data(), output_ptrs_.data(), frames);
  else
    ProcessBlock(input_ptrs_.data(), output_ptrs_.data(), frames);

  if (mode == RunMode::k64) return;
  for (auto& ch : outputs_) {
    if (!ch->connected || !ch->host32) continue;
    const double* result = *ch->destination;
    float* host = ch->host32 + offset;
    if (mode == RunMode::kAccumulate) {
      for (int i = 0; i < frames; ++i) host[i] += static_cast<float>(result[i]);
    } else {
      for (int i = 0; i < frames; ++i) host[i] = static_cast<float>(result[i]);
    }
  }
}
