/*
 * Presents the plug-in base to a VST3 host as a single object that is both processor and edit
 * controller. Construction sets up channel connections and bus labels, and initialize then
 * identifies the host, publishes buses and parameters from that state and recalls preset 0.
 * setupProcessing takes the rate and block size, and setActive pushes pending changes into the
 * effect before audio starts. Both change shared state under a SetupHold but keep slow work, such
 * as making memory or waiting for a table, outside it. In the other direction, edits go to the
 * host's component handler, while tempo and position come from the stored context_.
 */
#include "formats/vst3/IPlugVST3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "formats/vst3/IPlugVST3View.h"
#include "kit/GuardedCall.h"
#include "kit/HostRules.h"
#include "platform/vst3/Strings.h"

using namespace vst3;

namespace {

// Picks one fixed layout per channel count, so buses are described by count alone: a host that
// proposes some other four-channel layout still gets the first-order ambisonic one. Counts outside
// 1 to 6 give the empty arrangement.
SpeakerArrangement ArrangementFor(int channels) {
  switch (channels) {
    case 1:
      return speaker::kMono;
    case 2:
      return speaker::kStereo;
    case 3:
      return speaker::k30Music;
    case 4:
      return speaker::kAmbi1st;
    case 5:
      return speaker::k50;
    case 6:
      return speaker::k51;
    default:
      return speaker::kEmpty;
  }
}

// A step count of 0 marks a continuous parameter and n marks n + 1 distinct values, as VST3
// defines it. The default is normalized, 0 to 1.
ParameterInfo MakeInfo(ParamID id, const char* title, const char* units, int32 step_count, double default_normalized,
                       int32 flags, UnitID unit) {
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

// applied_ gets one slot per parameter and is sized only here, so the base constructor must
// already have fixed NParams(). The slots get their starting values from RecordAppliedValues in
// initialize.
IPlugVST3::IPlugVST3(const PlugInstanceInfo&, const PlugIdentity& identity)
    : IPlugBase(identity, kInterfaceVST3), applied_(std::make_unique<std::atomic<double>[]>(NParams())) {
  SetInputChannelConnections(0, NInChannels(), true);
  SetOutputChannelConnections(0, NOutChannels(), true);
  SetInputBusLabel(0, "Main Input");
  // Instruments only (never this effect): one stereo output per channel pair.
  if (IsInst()) {
    // The loop tests the first channel of the pair, so four outputs give "Output 1" and "Output
    // 2", and three outputs also give two pairs.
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

// A parameter's id is its index in the base. The comparison is unsigned, so a huge id fails the
// test instead of turning into a negative index.
IPlugParameter* IPlugVST3::ParamForId(ParamID id) {
  // Identifiers beyond int range are no parameter either.
  return id < static_cast<ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
}

// ---- FUnknown ----

tresult IPlugVST3::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  // Unit information is answered here first; other interfaces are left to the component base.
  if (AnswerInterface<IUnitInfo>(this, iid, obj)) return kResultOk;
  return SingleComponentEffect::queryInterface(iid, obj);
}

// Forwarded so that all interfaces of this object share the component base's one reference count.
uint32 IPlugVST3::addRef() { return SingleComponentEffect::addRef(); }
uint32 IPlugVST3::release() { return SingleComponentEffect::release(); }

// ---- IPluginBase ----

tresult IPlugVST3::initialize(FUnknown* context) {
  return GuardedCall(kResultFalse, [&] {
    const tresult result = SingleComponentEffect::initialize(context);
    // The context need not offer IHostApplication; the host then simply stays unidentified. This
    // interface gives a name but no version, hence the 0 passed below.
    const ScopedInterface<IHostApplication> host_application(context);
    if (IHostApplication* host = host_application.get()) {
      String128 name{};
      if (host->getName(name) == kResultOk) {
        // A String128 has 128 units; reading at most 127 leaves out the one meant for the
        // terminator.
        const std::string narrow = Narrow(name, 127);
        SetHostIdentity(IdentifyHost(narrow.c_str()), 0);
      }
    }
    if (result == kResultOk) {
      RegisterBuses();
      RegisterParameters();
    }
    OnHostIdentified();
    // The preset is recalled before the values are recorded, so applied_ starts out matching
    // preset 0.
    RecallPreset(0);
    RecordAppliedValues();
    return result;
  });
}

void IPlugVST3::RegisterBuses() {
  const int inputs = NInChannels();
  // With no inputs, or more than ArrangementFor can describe, no input bus is published.
  if (inputs >= 1 && inputs <= 6) {
    const char* label = GetInputBusLabel(0);
    audio_inputs_.AddAudio(label ? label : "Main Input", ArrangementFor(inputs), kMain, BusInfo::kDefaultActive);
  }
  // Instruments only (never this effect), as in the constructor.
  if (IsInst()) {
    for (int pair = 0; 2 * pair < NOutChannels(); ++pair) {
      const char* label = GetOutputBusLabel(pair);
      audio_outputs_.AddAudio(label ? label : "Output", speaker::kStereo, kMain, BusInfo::kDefaultActive);
    }
  } else {
    const char* label = GetOutputBusLabel(0);
    audio_outputs_.AddAudio(label ? label : "Output", ArrangementFor(NOutChannels()), kMain, BusInfo::kDefaultActive);
  }
  // Only for a plug-in that takes MIDI (not this effect).
  if (DoesMIDI()) event_inputs_.AddEvent("MIDI Input", 1, kMain, BusInfo::kDefaultActive);
}

void IPlugVST3::RegisterParameters() {
  if (NPresets() > 0)
    parameters_.Add(
        MakeInfo(kPresetParamId, "Preset", "", NPresets(), 0.0, ParameterInfo::kIsProgramChange, kRootUnitId));
  if (!IsInst())
    parameters_.Add(MakeInfo(kBypassParamId, "Bypass", "", 1, 0.0,
                             ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsBypass,
                             kRootUnitId));
  for (int i = 0; i < NParams(); ++i) {
    const IPlugParameter* p = GetParam(i);
    // Skipped parameters leave a gap in the ids, since the id stays the index i: if number 2 has
    // no type, the host sees 0, 1 and 3. Don't take a position in the host's list for an id.
    if (p->Type() == kTypeNone) continue;
    const int32 automate = p->Automatable() ? ParameterInfo::kCanAutomate : 0;
    const UnitID unit = AddParamGroup(p->Group());
    const bool list = p->Type() == kTypeBool || p->Type() == kTypeEnum;
    // Steps are one less than the texts: a switch with two texts has 1 step, a list of five has 4.
    // The max turns the -1 of a list without texts into 0.
    const int32 steps = list ? std::max(p->NDisplayTexts() - 1, 0) : 0;
    const int32 flags = list ? (ParameterInfo::kIsList | automate) : automate;
    parameters_.Add(
        MakeInfo(static_cast<ParamID>(i), p->Name(), p->LabelForHost(), steps, p->DefaultNormalized(), flags, unit));
  }
}

// ---- IComponent ----

tresult IPlugVST3::setActive(TBool state) {
  return GuardedCall(kResultFalse, [&] {
    // Activation is not an audio call: waiting here lets the first blocks
    // start with a finished gain table. The wait holds no lock, so an audio
    // thread already running never waits behind it; a rebuild another
    // thread starts meanwhile is waited for too.
    {
      // Changes made while inactive (and those a stream that starts over
      // still had timed) reach the effect first, so the wait covers the gain
      // table they ask for.
      const SetupHold hold = HoldForSetup();
      if (state != 0) {
        // Timed changes are applied before the position returns to zero, because their times
        // belong to the stream that has ended.
        ApplyTimedChangesNow();
        stream_position_ = 0;
      }
      ApplyMarkedChanges();
      SetProcessingActive(state != 0);
    }
    if (state != 0) WaitForBackgroundWork();
    // Called with the hold released and, on activation, after the wait, so the effect's own hook
    // does not run under the lock.
    OnActivate(state != 0);
    return kResultOk;
  });
}

// ---- IAudioProcessor ----

tresult IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 num_ins, SpeakerArrangement* outputs,
                                      int32 num_outs) {
  return GuardedCall(kResultFalse, [&] {
    const SetupHold hold = HoldForSetup();
    SetInputChannelConnections(0, NInChannels(), false);
    SetOutputChannelConnections(0, NOutChannels(), false);
    // Only the first bus of each direction counts. A missing array or a count of 0 is taken as
    // zero channels, and LegalIO decides whether that is allowed.
    const int in = (inputs != nullptr && num_ins > 0) ? SpeakerCount(inputs[0]) : 0;
    const int out = (outputs != nullptr && num_outs > 0) ? SpeakerCount(outputs[0]) : 0;
    if (!LegalIO(in, out)) return kResultFalse;
    // A bus is replaced only when its channel count changes, so a different layout with the same
    // count keeps the present bus. At(0) gives null where no bus was registered.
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

// Clamped before the cast, as -1 would otherwise read as 4294967295 samples.
uint32 IPlugVST3::getLatencySamples() { return static_cast<uint32>(std::max(GetLatency(), 0)); }
uint32 IPlugVST3::getTailSamples() { return static_cast<uint32>(std::max(GetTailSize(), 0)); }

tresult IPlugVST3::setupProcessing(ProcessSetup& setup) {
  if (setup.symbolic_sample_size != kSample32 && setup.symbolic_sample_size != kSample64) return kResultFalse;
  // A rate or block size the kit does not accept is refused and the old
  // set-up kept.
  const double rate = setup.sample_rate;
  if (!AcceptsSampleRate(rate) || !AcceptsBlockSize(setup.max_samples_per_block)) return kResultFalse;

  // The scratch memory is made outside the lock (it takes the lock for the
  // swap alone); the rest is one step under it.
  const int old_block = GetBlockSize();
  try {
    SetMaxBlockSize(setup.max_samples_per_block);
  } catch (...) {
    // Rate, bypass and setup_ are still untouched here, so none of them needs restoring.
    return kResultFalse;
  }
  const SetupHold hold = HoldForSetup();
  const double old_rate = GetSampleRate();
  const bool old_bypass = IsBypassed();
  try {
    SetSampleRate(rate);
    // A new set-up starts with bypass off. The base's flag and controller_bypass_ are changed
    // together, here and in the rollback, so processor and controller agree.
    SetBypassed(false);
    controller_bypass_.store(false);
    // Reset comes after the new rate is in place, so whatever it derives from the rate is right.
    Reset();
    ApplyTimedChangesNow();
    stream_position_ = 0;
    // Stored last: if a step above throws, setup_ still describes the old set-up, and
    // IsRenderingOffline goes on reading the old process mode.
    setup_ = setup;
    return kResultOk;
  } catch (...) {
    // Restoring can itself throw, for instance when memory runs out, so it is guarded and the host
    // still gets a plain refusal.
    GuardedCall([&] {
      SetSampleRate(old_rate);
      SetBypassed(old_bypass);
      controller_bypass_.store(old_bypass);
      SetMaxBlockSize(old_block);
      Reset();
    });
    return kResultFalse;
  }
}

// ---- hooks of the plug-in base ----

void IPlugVST3::BeginHostEdit(int index) {
  // The handler is null until the host sets one; edits made before that are not reported. The
  // index serves directly as the id, as in RegisterParameters.
  if (IComponentHandler* handler = component_handler()) handler->beginEdit(static_cast<ParamID>(index));
}

void IPlugVST3::NotifyHostOfEdit(int index, double normalized) {
  if (IComponentHandler* handler = component_handler()) handler->performEdit(static_cast<ParamID>(index), normalized);
}

void IPlugVST3::EndHostEdit(int index) {
  if (IComponentHandler* handler = component_handler()) handler->endEdit(static_cast<ParamID>(index));
}

bool IPlugVST3::PopupHostContextMenuForParam(int index, int x, int y) {
  IComponentHandler* handler = component_handler();
  // The host ties its menu to a plug-in view, so one must be open; the front one is the view added
  // earliest.
  if (handler == nullptr || views_.empty()) return false;
  // Context menus are an optional host interface, so an older handler may lack it. The scoped
  // pointer gives up its reference on each return path.
  const ScopedInterface<IComponentHandler3> handler3(handler);
  if (handler3.get() == nullptr) return false;
  const ParamID id = static_cast<ParamID>(index);
  IContextMenu* menu = handler3.get()->createContextMenu(views_.front(), &id);
  if (menu == nullptr) return false;
  const bool shown = menu->popup(x, y) == kResultOk;
  // createContextMenu hands over a reference, which is given back here once the result of popup
  // has been read.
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
  // These assignments replace whatever the caller had in the fields, unlike an adapter that fills
  // in valid ones only.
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
  // Without an open view the request is dropped.
  if (!views_.empty()) views_.front()->RequestResize(width, height);
}

void IPlugVST3::SetLatency(int samples) {
  // The base stores the value first, because a host may call getLatencySamples from within
  // restartComponent.
  IPlugBase::SetLatency(samples);
  if (IComponentHandler* handler = component_handler()) handler->restartComponent(kLatencyChanged);
}

// The list holds plain pointers and owns nothing, so a view has to be removed before it is
// destroyed.
void IPlugVST3::AddView(IPlugVST3View* view) { views_.push_back(view); }

void IPlugVST3::RemoveView(IPlugVST3View* view) {
  // Removing a view that is not in the list does nothing; the order of the others is kept, so the
  // front stays the oldest.
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}
