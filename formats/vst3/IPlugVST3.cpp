#include "formats/vst3/IPlugVST3.h"
#include "formats/vst3/Vst3State.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>
#include <string>

#include "formats/vst3/IPlugVST3View.h"
#include "kit/GuardedCall.h"
#include "platform/vst3/Strings.h"

using namespace vst3;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The largest block a host may announce: one scratch buffer is then 128 MiB.
// Anything bigger is a host error, not a block size.
constexpr int32 kMaxBlockFrames = 1 << 24;

SpeakerArrangement ArrangementFor(int channels) {
  switch (channels) {
    case 1: return speaker::kMono;
    case 2: return speaker::kStereo;
    case 3: return speaker::k30Music;
    case 4: return speaker::kAmbi1st;
    case 5: return speaker::k50;
    case 6: return speaker::k51;
    default: return speaker::kEmpty;
  }
}

// Reads a decimal number at the start of text (spaces and a plus sign may
// lead, anything may follow). Infinite and NaN readings count as no number.
bool ReadNumber(const std::string& text, double* value) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p < end && *p == '+') ++p;
  double v = 0.0;
  auto [next, ec] = std::from_chars(p, end, v, std::chars_format::general);
  if (ec != std::errc() || next == p || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// True when an input channel gets no host buffer in this block: it would
// read its scratch buffer, which may still hold an earlier 32-bit block.
// A bus's channel array for one sample type.
template <class Sample>
Sample** Channels(const AudioBusBuffers& bus) {
  if constexpr (std::is_same_v<Sample, double>)
    return bus.channel_buffers64;
  else
    return bus.channel_buffers32;
}

template <class Sample>
bool MissesInputBuffer(const ProcessData& data, int channels) {
  if (channels <= 0) return false;
  if (data.inputs == nullptr || data.num_inputs <= 0 || data.inputs[0].num_channels < channels) return true;
  Sample** buffers = Channels<Sample>(data.inputs[0]);
  for (int c = 0; c < channels; ++c)
    if (buffers == nullptr || buffers[c] == nullptr) return true;
  return false;
}

template <class Sample>
void Silence(ProcessData& data) {
  const size_t frames = static_cast<size_t>(data.num_samples);
  for (int32 b = 0; b < data.num_outputs; ++b) {
    Sample** buffers = Channels<Sample>(data.outputs[b]);
    for (int32 c = 0; buffers != nullptr && c < data.outputs[b].num_channels; ++c)
      if (buffers[c] != nullptr) std::fill_n(buffers[c], frames, Sample(0));
  }
}

ParameterInfo MakeInfo(ParamID id, const char* title, const char* units, int32 step_count,
                       double default_normalized, int32 flags, UnitID unit) {
  ParameterInfo info{};
  info.id = id;
  WidenInto(title, info.title);
  WidenInto("", info.short_title);
  WidenInto(units, info.units);
  info.step_count = step_count;
  info.default_normalized_value = default_normalized;
  info.unit_id = unit;
  info.flags = flags;
  return info;
}

}  // namespace

IPlugVST3::IPlugVST3(const PlugInstanceInfo&, const PlugIdentity& identity)
    : IPlugBase(identity, kInterfaceVST3) {
  SetInputChannelConnections(0, NInChannels(), true);
  SetOutputChannelConnections(0, NOutChannels(), true);
  SetInputBusLabel(0, "Main Input");
  if (IsInst()) {
    for (int pair = 0; 2 * pair < NOutChannels(); ++pair) {
      char label[32];
      std::snprintf(label, sizeof label, "Output %i", pair + 1);
      SetOutputBusLabel(pair, label);
    }
  } else {
    SetOutputBusLabel(0, "Output");
  }
}

IPlugVST3::~IPlugVST3() = default;

IPlugParameter* IPlugVST3::ParamForId(ParamID id) {
  // Identifiers beyond int range are no parameter either.
  return id < static_cast<ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
}

// ---- FUnknown ----

tresult IPlugVST3::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (AnswerInterface<IUnitInfo>(this, iid, obj)) return kResultOk;
  return SingleComponentEffect::queryInterface(iid, obj);
}

uint32 IPlugVST3::addRef() { return SingleComponentEffect::addRef(); }
uint32 IPlugVST3::release() { return SingleComponentEffect::release(); }

// ---- IPluginBase ----

tresult IPlugVST3::initialize(FUnknown* context) {
  return GuardedCall(kResultFalse, [&] {
    const tresult result = SingleComponentEffect::initialize(context);
    const ScopedInterface<IHostApplication> host_application(context);
    if (IHostApplication* host = host_application.get()) {
      String128 name{};
      if (host->getName(name) == kResultOk) {
        const std::string narrow = Narrow(name, 127);
        SetHostIdentity(IdentifyHost(narrow.c_str()), 0);
      }
    }
    if (result == kResultOk) {
      RegisterBuses();
      RegisterParameters();
    }
    OnHostIdentified();
    RecallPreset(0);
    return result;
  });
}

void IPlugVST3::RegisterBuses() {
  const int inputs = NInChannels();
  if (inputs >= 1 && inputs <= 6) {
    const char* label = GetInputBusLabel(0);
    audio_inputs_.AddAudio(label ? label : "Main Input", ArrangementFor(inputs), kMain,
                           BusInfo::kDefaultActive);
  }
  if (IsInst()) {
    for (int pair = 0; 2 * pair < NOutChannels(); ++pair) {
      const char* label = GetOutputBusLabel(pair);
      audio_outputs_.AddAudio(label ? label : "Output", speaker::kStereo, kMain, BusInfo::kDefaultActive);
    }
  } else {
    const char* label = GetOutputBusLabel(0);
    audio_outputs_.AddAudio(label ? label : "Output", ArrangementFor(NOutChannels()), kMain,
                            BusInfo::kDefaultActive);
  }
  if (DoesMIDI()) event_inputs_.AddEvent("MIDI Input", 1, kMain, BusInfo::kDefaultActive);
}

void IPlugVST3::RegisterParameters() {
  if (NPresets() > 0)
    parameters_.Add(MakeInfo(kPresetParamId, "Preset", "", NPresets(), 0.0,
                             ParameterInfo::kIsProgramChange, kRootUnitId));
  if (!IsInst())
    parameters_.Add(MakeInfo(kBypassParamId, "Bypass", "", 1, 0.0,
                             ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsBypass,
                             kRootUnitId));
  for (int i = 0; i < NParams(); ++i) {
    const IPlugParameter* p = GetParam(i);
    if (p->Type() == kTypeNone) continue;
    const int32 automate = p->Automatable() ? ParameterInfo::kCanAutomate : 0;
    const UnitID unit = AddParamGroup(p->Group());
    const bool list = p->Type() == kTypeBool || p->Type() == kTypeEnum;
    const int32 steps = list ? std::max(p->NDisplayTexts() - 1, 0) : 0;
    const int32 flags = list ? (ParameterInfo::kIsList | automate) : automate;
    parameters_.Add(MakeInfo(static_cast<ParamID>(i), p->Name(), p->LabelForHost(), steps,
                             p->DefaultNormalized(), flags, unit));
  }
}

// ---- IComponent ----

tresult IPlugVST3::setActive(TBool state) {
  return GuardedCall(kResultFalse, [&] {
    // Activation is not an audio call: waiting here lets the first blocks
    // start with a finished gain table. The lock keeps the wait apart from
    // anything that could start another rebuild.
    if (state != 0) {
      Lock lock(state_lock);
      WaitForBackgroundWork();
    }
    OnActivate(state != 0);
    return kResultOk;
  });
}

// ---- IAudioProcessor ----

tresult IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 num_ins,
                                      SpeakerArrangement* outputs, int32 num_outs) {
  return GuardedCall(kResultFalse, [&] {
    Lock lock(state_lock);
    SetInputChannelConnections(0, NInChannels(), false);
    SetOutputChannelConnections(0, NOutChannels(), false);
    const int in = (inputs != nullptr && num_ins > 0) ? SpeakerCount(inputs[0]) : 0;
    const int out = (outputs != nullptr && num_outs > 0) ? SpeakerCount(outputs[0]) : 0;
    if (!LegalIO(in, out)) return kResultFalse;
    if (Bus* bus = audio_inputs_.At(0); bus != nullptr && bus->channel_count != in)
      audio_inputs_.ReplaceAudio(0, "Input", ArrangementFor(in), kMain, BusInfo::kDefaultActive);
    if (Bus* bus = audio_outputs_.At(0); bus != nullptr && bus->channel_count != out)
      audio_outputs_.ReplaceAudio(0, "Output", ArrangementFor(out), kMain, BusInfo::kDefaultActive);
    return num_ins == 1 ? kResultTrue : kResultFalse;
  });
}

tresult IPlugVST3::canProcessSampleSize(int32 symbolic_sample_size) {
  return symbolic_sample_size == kSample32 || symbolic_sample_size == kSample64 ? kResultOk : kResultFalse;
}

uint32 IPlugVST3::getLatencySamples() { return static_cast<uint32>(std::max(GetLatency(), 0)); }
uint32 IPlugVST3::getTailSamples() { return static_cast<uint32>(std::max(GetTailSize(), 0)); }

tresult IPlugVST3::setupProcessing(ProcessSetup& setup) {
  if (setup.symbolic_sample_size != kSample32 && setup.symbolic_sample_size != kSample64) return kResultFalse;
  // The filters run at the integer part of the rate: one that truncates to
  // 0 would make every later block fail, one beyond 32 bits cannot be held.
  // Refuse both and keep the old rate.
  const double rate = setup.sample_rate;
  if (!std::isfinite(rate) || rate < 1.0 || rate >= static_cast<double>(std::numeric_limits<int32>::max()))
    return kResultFalse;
  if (setup.max_samples_per_block <= 0 || setup.max_samples_per_block > kMaxBlockFrames) return kResultFalse;

  // The scratch memory is made outside the lock (it takes the lock for the
  // swap alone); the rest is one step under it.
  const int old_block = GetBlockSize();
  try {
    SetMaxBlockSize(setup.max_samples_per_block);
  } catch (...) {
    return kResultFalse;
  }
  Lock lock(state_lock);
  const double old_rate = GetSampleRate();
  const bool old_bypass = IsBypassed();
  try {
    SetSampleRate(rate);
    SetBypassed(false);
    Reset();
    setup_ = setup;
    return kResultOk;
  } catch (...) {
    GuardedCall([&] {
      SetSampleRate(old_rate);
      SetBypassed(old_bypass);
      SetMaxBlockSize(old_block);
      Reset();
    });
    return kResultFalse;
  }
}

tresult IPlugVST3::process(ProcessData& data) {
  Lock lock(state_lock);
  try {
    if (data.process_context != nullptr) context_ = *data.process_context;
    ApplyParameterChanges(data.input_parameter_changes);
    if (DoesMIDI()) ApplyEvents(data.input_events);
    // Offline, a block never depends on how far a table rebuild got. Some
    // hosts set up for real time and mark only the blocks of a bounce.
    if (setup_.process_mode == kOffline || data.process_mode == kOffline) WaitForBackgroundWork();
    if (data.symbolic_sample_size != kSample32 && data.symbolic_sample_size != kSample64) return kResultFalse;
    ProcessAudio(data);
    return kResultOk;
  } catch (...) {
    SilenceOutputs(data);
    return kResultFalse;
  }
}

void IPlugVST3::ApplyParameterChanges(IParameterChanges* changes) {
  if (changes == nullptr) return;
  const int32 count = changes->getParameterCount();
  for (int32 q = 0; q < count; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr) continue;
    const int32 points = queue->getPointCount();
    int32 offset = 0;
    ParamValue value = 0.0;
    // Only the last point counts: the change holds for the whole block.
    if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk) continue;
    if (!std::isfinite(value)) continue;
    const ParamID id = queue->getParameterId();
    if (id == kBypassParamId) {
      SetBypassed(value > 0.5);
    } else if (id == kPresetParamId) {
      RecallPreset(TruncToInt(value * NPresets()));
    } else if (IPlugParameter* param = ParamForId(id)) {
      const int index = static_cast<int>(id);
      param->SetNormalizedValue(value);
      if (IGraphics* editor = GetGUI()) editor->ShowParameterValue(index, value, true);
      ParameterChanged(index);
    }
  }
}

void IPlugVST3::ApplyEvents(IEventList* events) {
  if (events == nullptr) return;
  const int32 count = events->getEventCount();
  for (int32 i = 0; i < count; ++i) {
    Event e{};
    if (events->getEvent(i, e) != kResultOk) continue;
    IMidiMsg msg;
    msg.offset = e.sample_offset;
    if (e.type == Event::kNoteOnEvent) {
      msg.status = static_cast<uint8_t>(0x90 | (e.note_on.channel & 0x0F));
      msg.data1 = static_cast<uint8_t>(e.note_on.pitch & 0x7F);
      msg.data2 = static_cast<uint8_t>(std::clamp(TruncToInt(e.note_on.velocity * 127.0), 0, 127));
    } else if (e.type == Event::kNoteOffEvent) {
      msg.status = static_cast<uint8_t>(0x80 | (e.note_off.channel & 0x0F));
      msg.data1 = static_cast<uint8_t>(e.note_off.pitch & 0x7F);
      msg.data2 = 0;
    } else {
      continue;
    }
    ProcessMidiMsg(msg);
  }
}

void IPlugVST3::ProcessAudio(ProcessData& data) {
  if (data.num_samples <= 0) return;  // a flush: parameters only
  // The block says what its buffers hold; trusting the setup instead would
  // write doubles into float buffers.
  if (data.symbolic_sample_size == kSample64)
    ProcessAudioAs<double>(data);
  else
    ProcessAudioAs<float>(data);
}

template <class Sample>
void IPlugVST3::ProcessAudioAs(ProcessData& data) {
  const int frames = data.num_samples;
  // An input the host serves no buffer reads silence, not what an earlier
  // block converted into its scratch buffer.
  if (MissesInputBuffer<Sample>(data, NInChannels())) ZeroScratchBuffers();

  const bool has_input = data.inputs != nullptr && data.num_inputs > 0;
  if (has_input) {
    const AudioBusBuffers& bus = data.inputs[0];
    const int connected = std::clamp(bus.num_channels, 0, NInChannels());
    SetInputChannelConnections(0, connected, true);
    SetInputChannelConnections(connected, NInChannels() - connected, false);
    AttachInputBuffers(0, connected, Channels<Sample>(bus), frames);
  } else {
    SetInputChannelConnections(0, NInChannels(), false);
  }

  SetOutputChannelConnections(0, NOutChannels(), false);
  if (data.outputs != nullptr) {
    int first = 0;
    for (int32 b = 0; b < data.num_outputs && first < NOutChannels(); ++b) {
      const AudioBusBuffers& bus = data.outputs[b];
      const int channels = std::clamp(bus.num_channels, 0, NOutChannels() - first);
      const Bus* announced = audio_outputs_.At(b);
      if (announced != nullptr && announced->active) {
        SetOutputChannelConnections(first, channels, true);
        AttachOutputBuffers(first, channels, Channels<Sample>(bus));
      }
      first += channels;
    }
  }
  ProcessBuffers<Sample>(frames, IsBypassed() ? BlockRun::kPassThrough : BlockRun::kProcess);
}

void IPlugVST3::SilenceOutputs(ProcessData& data) {
  if (data.outputs == nullptr || data.num_samples <= 0) return;
  if (data.symbolic_sample_size == kSample64)
    Silence<double>(data);
  else if (data.symbolic_sample_size == kSample32)
    Silence<float>(data);
}

// ---- IEditController ----

tresult IPlugVST3::GetControllerState(IBStream* state) {
  if (state == nullptr) return kResultFalse;
  return GuardedCall(kResultFalse, [&] {
    // The state is taken under the lock; the host's stream, which may be a
    // slow file, is written without it.
    IPlugChunk chunk;
    if (!SaveVST3State(*this, &chunk) || chunk.Size() == 0) return kResultFalse;
    int32 written = 0;
    if (state->write(chunk.Data(), chunk.Size(), &written) != kResultOk || written != chunk.Size())
      return kResultFalse;
    return kResultOk;
  });
}

tresult IPlugVST3::SetControllerState(IBStream* state) {
  if (state == nullptr) return kResultFalse;
  return GuardedCall(kResultFalse, [&] {
    IPlugChunk expected;
    if (!SaveVST3State(*this, &expected) || expected.Size() == 0) return kResultFalse;
    // Take what the stream delivers, up to the size of our own state, with
    // no lock held: the audio thread must not wait for the host's I/O.
    IPlugChunk received;
    received.Resize(expected.Size());
    int total = 0;
    while (total < received.Size()) {
      int32 got = 0;
      const tresult r = state->read(received.Data() + total, received.Size() - total, &got);
      if (r != kResultOk || got <= 0) break;
      total += std::min(got, received.Size() - total);
    }
    // A value the stream cut off keeps its live value instead of mixing
    // the bytes of two doubles.
    const int value_bytes = expected.Size() - static_cast<int>(sizeof(int32_t));
    if (total < value_bytes) total -= total % static_cast<int>(sizeof(double));
    // All values at once, in one step under the lock.
    return LoadVST3State(*this, received.Data(), total) ? kResultOk : kResultFalse;
  });
}

tresult IPlugVST3::getParamStringByValue(ParamID id, ParamValue value_normalized, String128 string) {
  if (string == nullptr) return kResultFalse;
  const IPlugParameter* p = ParamForId(id);
  if (p == nullptr) return kResultFalse;
  return GuardedCall(kResultFalse, [&] {
    char text[128];
    p->DisplayText(value_normalized, true, text, sizeof text);
    WidenInto(text, string);
    return kResultOk;
  });
}

tresult IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& value_normalized) {
  if (string == nullptr) return kResultFalse;
  return GuardedCall(kResultFalse, [&] {
    const std::string text = Narrow(string, 128);
    if (id == kBypassParamId) {
      if (text == "off") value_normalized = 0.0;
      else if (text == "on") value_normalized = 1.0;
      else return kResultFalse;
      return kResultOk;
    }
    double value = 0.0;
    if (id == kPresetParamId && NPresets() > 0) {
      if (!ReadNumber(text, &value)) return kResultFalse;
      value_normalized = std::clamp(value, 0.0, 1.0);
      return kResultOk;
    }
    const IPlugParameter* p = ParamForId(id);
    if (p == nullptr || !ReadNumber(text, &value)) return kResultFalse;
    value_normalized = p->ToNormalized(std::clamp(value, p->Min(), p->Max()));
    return kResultOk;
  });
}

ParamValue IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue value_normalized) {
  if (id == kBypassParamId) return value_normalized > 0.5 ? 1.0 : 0.0;
  const IPlugParameter* p = ParamForId(id);
  return p != nullptr ? p->FromNormalized(value_normalized) : value_normalized;
}

ParamValue IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plain_value) {
  const IPlugParameter* p = ParamForId(id);
  return p != nullptr ? p->ToNormalized(plain_value) : plain_value;
}

ParamValue IPlugVST3::getParamNormalized(ParamID id) {
  if (id == kBypassParamId) return IsBypassed() ? 1.0 : 0.0;
  const IPlugParameter* p = ParamForId(id);
  return p != nullptr ? p->NormalizedValue() : 0.0;
}

tresult IPlugVST3::setParamNormalized(ParamID id, ParamValue value) {
  IPlugParameter* p = ParamForId(id);
  if (p == nullptr) return kResultFalse;
  p->SetNormalizedValue(value);
  return kResultOk;
}

IPlugView* IPlugVST3::createView(FIDString name) {
  if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
  return GuardedCall<IPlugView*>(nullptr, [&] { return new IPlugVST3View(this); });
}

// ---- IUnitInfo ----

int32 IPlugVST3::getUnitCount() { return NParamGroups() + 1; }

tresult IPlugVST3::getUnitInfo(int32 unit_index, UnitInfo& info) {
  if (unit_index == 0) {
    info.id = kRootUnitId;
    info.parent_unit_id = kNoParentUnitId;
    WidenInto("Root Unit", info.name);
    info.program_list_id = kNoProgramListId;
    return kResultOk;
  }
  const char* group = GetParamGroupName(unit_index - 1);
  if (unit_index < 0 || group == nullptr) return kResultFalse;
  info.id = unit_index;
  info.parent_unit_id = kRootUnitId;
  WidenInto(group, info.name);
  info.program_list_id = kNoProgramListId;
  return kResultOk;
}

int32 IPlugVST3::getProgramListCount() { return 0; }

tresult IPlugVST3::getProgramListInfo(int32 list_index, ProgramListInfo& info) {
  if (list_index != 0) return kResultFalse;
  info.id = static_cast<ProgramListID>(kPresetParamId);
  WidenInto("Factory Presets", info.name);
  info.program_count = NPresets();
  return kResultOk;
}

tresult IPlugVST3::getProgramName(ProgramListID list_id, int32 program_index, String128 name) {
  if (list_id != static_cast<ProgramListID>(kPresetParamId) || name == nullptr) return kResultFalse;
  WidenInto(PresetName(program_index), name);
  return kResultOk;
}

tresult IPlugVST3::getProgramInfo(ProgramListID, int32, CString, String128) { return kNotImplemented; }
tresult IPlugVST3::hasProgramPitchNames(ProgramListID, int32) { return kNotImplemented; }
tresult IPlugVST3::getProgramPitchName(ProgramListID, int32, int16, String128) { return kNotImplemented; }
UnitID IPlugVST3::getSelectedUnit() { return kRootUnitId; }
tresult IPlugVST3::selectUnit(UnitID) { return kNotImplemented; }
tresult IPlugVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) { return kNotImplemented; }
tresult IPlugVST3::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

// ---- hooks of the plug-in base ----

void IPlugVST3::BeginHostEdit(int index) {
  if (IComponentHandler* handler = component_handler()) handler->beginEdit(static_cast<ParamID>(index));
}

void IPlugVST3::NotifyHostOfEdit(int index, double normalized) {
  if (IComponentHandler* handler = component_handler())
    handler->performEdit(static_cast<ParamID>(index), normalized);
}

void IPlugVST3::EndHostEdit(int index) {
  if (IComponentHandler* handler = component_handler()) handler->endEdit(static_cast<ParamID>(index));
}

bool IPlugVST3::PopupHostContextMenuForParam(int index, int x, int y) {
  IComponentHandler* handler = component_handler();
  if (handler == nullptr || views_.empty()) return false;
  const ScopedInterface<IComponentHandler3> handler3(handler);
  if (handler3.get() == nullptr) return false;
  const ParamID id = static_cast<ParamID>(index);
  IContextMenu* menu = handler3.get()->createContextMenu(views_.front(), &id);
  if (menu == nullptr) return false;
  const bool shown = menu->popup(x, y) == kResultOk;
  menu->release();
  return shown;
}

bool IPlugVST3::IsRenderingOffline() { return setup_.process_mode == kOffline; }
int IPlugVST3::GetSamplePos() { return static_cast<int>(context_.project_time_samples); }
double IPlugVST3::GetTempo() { return context_.tempo; }

void IPlugVST3::GetTimeSig(int& numerator, int& denominator) {
  numerator = context_.time_sig_numerator;
  denominator = context_.time_sig_denominator;
}

void IPlugVST3::GetTime(ITimeInfo* info) {
  if (info == nullptr) return;
  info->sample_pos = static_cast<double>(context_.project_time_samples);
  info->tempo = context_.tempo;
  info->ppq_pos = context_.project_time_music;
  info->last_bar = context_.bar_position_music;
  info->cycle_start = context_.cycle_start_music;
  info->cycle_end = context_.cycle_end_music;
  info->numerator = context_.time_sig_numerator;
  info->denominator = context_.time_sig_denominator;
  info->samples_to_next_clock = context_.samples_to_next_clock;
  info->transport_is_running = (context_.state & ProcessContext::kPlaying) != 0;
  info->transport_cycle = (context_.state & ProcessContext::kCycleActive) != 0;
}

void IPlugVST3::ResizeGraphics(int width, int height) {
  if (!views_.empty()) views_.front()->RequestResize(width, height);
}

void IPlugVST3::SetLatency(int samples) {
  IPlugBase::SetLatency(samples);
  if (IComponentHandler* handler = component_handler()) handler->restartComponent(kLatencyChanged);
}

void IPlugVST3::AddView(IPlugVST3View* view) { views_.push_back(view); }

void IPlugVST3::RemoveView(IPlugVST3View* view) {
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}
