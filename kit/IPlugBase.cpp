/*
 * Builds an instance's fixed data from its identity record and answers lookups of parameters,
 * channel configurations, groups and bus labels. The default hooks copy audio through and save,
 * load and compare state by way of the parameter serialisation. An edit from the editor stores the
 * value, tells the host and then calls ParameterValueChanged, without taking state_lock here;
 * attaching and refreshing the editor do take it. Applying all parameters goes through marks in
 * graph_, which its next owner picks up.
 */
#include "kit/IPlugBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Reads an optionally signed decimal integer as "%d" does, saturating instead
// of overflowing. Answers false when no digit is there.
bool ReadInt(const char*& p, int32_t* value) {
  // Works on a copy of p, so a failed read leaves the caller's position and *value as they were.
  const char* q = p;
  while (*q == ' ' || (*q >= '\t' && *q <= '\r')) ++q;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = (*q++ == '-');
  if (*q < '0' || *q > '9') return false;
  int64_t v = 0;
  // The cap of 2147483648 keeps v * 10 far inside 64 bits however many digits follow. Being one
  // above INT32_MAX, it lets "-2147483648" come out exact, while "2147483648" is clamped to
  // 2147483647.
  for (; *q >= '0' && *q <= '9'; ++q) v = std::min<int64_t>(v * 10 + (*q - '0'), INT32_MAX + 1LL);
  if (negative) v = -v;
  *value = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  p = q;
  return true;
}

// Output i gets input i where there is one, silence otherwise.
template <class Sample>
void CopyInputsOrSilence(Sample** inputs, Sample** outputs, int n_in, int n_out, int frames) {
  // A negative frame count must stop here: cast to size_t it would become a huge byte count.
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

namespace {
// The widest configuration decides how many channel records there are.
IOConfig WidestConfig(const std::vector<IOConfig>& configs) {
  // Each direction takes its own maximum, so "1-2 2-1" gives 2 inputs and 2 outputs, a pair
  // neither configuration has.
  IOConfig widest{0, 0};
  for (const IOConfig& c : configs) {
    widest.inputs = std::max(widest.inputs, c.inputs);
    widest.outputs = std::max(widest.outputs, c.outputs);
  }
  return widest;
}
}  // namespace

// channels_ is sized from io_configs_, so io_configs_ has to stay declared before it in the class:
// members are initialised in declaration order, whatever the order of this list.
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
      latency_(identity.latency),
      presets_(std::max(identity.preset_count, 0)),
      graph_(identity.parameter_count),
      channels_(WidestConfig(io_configs_).inputs, WidestConfig(io_configs_).outputs) {
  for (int i = 0; i < std::max(identity.parameter_count, 0); ++i) params_.push_back(std::make_unique<IPlugParameter>());
}

IPlugBase::~IPlugBase() {
  // The editor goes first: it may still look at the parameters.
  editor_.reset();
}

// ---------------------------------------------------------------- default hooks

void IPlugBase::Reset() { Lock lock(state_lock); }

// Waits while another thread holds state_lock and changes nothing; the mutex is recursive, so a
// caller that already holds it gets through.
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

// Saves the present state into a fresh chunk and compares it byte for byte with the given one from
// pos on; whatever follows that stretch is not looked at.
bool IPlugBase::CompareState(const IPlugChunk* chunk, int pos) {
  if (!chunk) return false;
  IPlugChunk live;
  SaveState(&live);
  if (pos < 0 || static_cast<int64_t>(pos) + live.Size() > chunk->Size()) return false;
  return live.Size() == 0 || std::memcmp(chunk->Data() + pos, live.Data(), static_cast<size_t>(live.Size())) == 0;
}

void IPlugBase::SetParameterFromEditor(int index, double normalized) {
  IPlugParameter* p = GetParam(index);
  // A position that is no number changes nothing and is not sent on.
  if (!p || std::isnan(normalized)) return;
  // The value is atomic. The host hears of it with no lock held: what it
  // does with the news takes its own time, and the audio thread must not
  // wait for that.
  p->SetNormalizedByHost(normalized);
  NotifyHostOfEdit(index, normalized);
  ParameterValueChanged(index);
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
  // Handing in the editor already held must do nothing: the reset below would destroy it and keep
  // the dead pointer.
  if (!editor || editor == editor_.get()) return;
  // The editor gets its values and is prepared before it is stored, and state_lock keeps
  // RefreshEditor out until then. Storing it takes ownership and destroys an earlier one.
  for (int i = 0; i < NParams(); ++i) editor->ShowParameterValue(i, params_[i]->NormalizedValue(), true);
  editor->PrepareDraw();
  editor_.reset(editor);
}

// An unknown index answers false and leaves the output unwritten, as in the two calls below, so
// the answer must be checked first.
bool IPlugBase::EditorToNormalized(int index, double plain, double* normalized) const {
  const IPlugParameter* param = GetParam(index);
  if (!param) return false;
  *normalized = param->ToNormalized(plain);
  return true;
}

bool IPlugBase::EditorDisplayText(int index, std::string* text) const {
  const IPlugParameter* param = GetParam(index);
  if (!param) return false;
  *text = param->DisplayText();
  return true;
}

bool IPlugBase::EditorEntryFormat(int index, ParamEntryFormat* format) const {
  const IPlugParameter* param = GetParam(index);
  if (!param) return false;
  format->numeric_only = param->Type() == kTypeDouble;
  format->negate = param->NegateDisplay();
  format->value = param->Value();
  format->precision = param->DisplayPrecision();
  return true;
}

// The lock keeps AttachEditor from replacing the editor during the loop. Plain values go with
// false here, normalized ones with true there.
void IPlugBase::RefreshEditor() {
  Lock lock(state_lock);
  if (!editor_) return;
  for (int i = 0; i < NParams(); ++i) editor_->ShowParameterValue(i, params_[i]->Value(), false);
}

// ---------------------------------------------------------------- identity

int IPlugBase::GetEffectVersionDecimal() const {
  // The fields are 16, 8 and 8 bits wide from the top: 0x00010203 splits into 1, 2 and 3 and gives
  // 10203.
  const int major = (version_ >> 16) & 0xFFFF;
  const int minor = (version_ >> 8) & 0xFF;
  const int revision = version_ & 0xFF;
  return major * 10000 + minor * 100 + revision;
}

void IPlugBase::GetEffectVersionStr(char* out, size_t size) const {
  if (!out || size == 0) return;
  CopyText(out, size, VersionText(version_).c_str());
}

void IPlugBase::SetHostIdentity(int host_id, int host_version) {
  host_id_ = static_cast<HostId>(host_id);
  host_version_ = host_version;
}

// ---------------------------------------------------------------- channel configuration

std::vector<IOConfig> IPlugBase::ParseChannelConfig(const char* text) {
  // "1-1 2-2" gives the pairs 1, 1 and 2, 2. Each pass adds an entry, so null or empty text still
  // yields one, and a count that cannot be read keeps its initial value.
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
    // A negative count matches anything, but both halves must fit the same entry: with "1-1 2-2",
    // LegalIO(-1, 2) is true and LegalIO(1, 2) false.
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
  // The marks must be set before the attempt to apply them; those still set afterwards wait for
  // the next block's ApplyMarkedChanges.
  graph_.MarkAll();
  ApplyWhileInactive();
}

// Group numbers start at 1, as 0 means no name was given, while GetParamGroupName counts from 0:
// group 1 has its name at index 0.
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
  // Labels may arrive in any order: naming bus 2 first makes empty entries for 0 and 1. The limit
  // above keeps this growth to 65 entries.
  if (labels.size() <= static_cast<size_t>(bus)) labels.resize(static_cast<size_t>(bus) + 1);
  labels[static_cast<size_t>(bus)] = label ? std::string(label, BoundedLength(label, kNameCapacity - 1)) : "";
}

// Null means the bus lies beyond the last one labelled; a skipped bus below it answers an empty
// string.
const char* GetLabel(const std::vector<std::string>& labels, int bus) {
  if (bus < 0 || static_cast<size_t>(bus) >= labels.size()) return nullptr;
  return labels[static_cast<size_t>(bus)].c_str();
}
}  // namespace

void IPlugBase::SetInputBusLabel(int bus, const char* label) { SetLabel(input_bus_labels_, bus, label); }
void IPlugBase::SetOutputBusLabel(int bus, const char* label) { SetLabel(output_bus_labels_, bus, label); }
const char* IPlugBase::GetInputBusLabel(int bus) const { return GetLabel(input_bus_labels_, bus); }
const char* IPlugBase::GetOutputBusLabel(int bus) const { return GetLabel(output_bus_labels_, bus); }
