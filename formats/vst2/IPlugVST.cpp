#include "formats/vst2/IPlugVST.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "formats/vst2/RuvoPlugAdapter.h"
#include "formats/vst2/Vst2Chunks.h"
#include "formats/vst2/VstAnswers.h"
#include "kit/GuardedCall.h"
#include "kit/HostBlock.h"
#include "kit/HostRules.h"

using namespace vst2;

namespace {

constexpr intptr_t kHostExtensionAnswer = 0xBEEF;
constexpr int32_t kHostExtensionParamText = 7;
// A host's screen scale for the editor: this index and value, the factor in opt.
constexpr int32_t kContentScaleIndex = 0x50726553;   // 'PreS'
constexpr intptr_t kContentScaleValue = 0x41654373;  // 'AeCs'
constexpr int32_t kHostExtensionParamNotDouble = 8;

int32_t SpeakerArrangementType(int channels) {
  switch (channels) {
    case 0:
      return kSpeakerArrEmpty;
    case 1:
      return kSpeakerArrMono;
    case 2:
      return kSpeakerArrStereo;
    default:
      return kSpeakerArrUserDefined;
  }
}

}  // namespace

IPlugVST::IPlugVST(const PlugInstanceInfo& info, const PlugIdentity& identity)
    : IPlugBase(identity, kInterfaceVST2), host_callback_(info.host_callback) {
  effect_.magic = kEffectMagic;
  effect_.dispatcher = &IPlugVST::VSTDispatcher;
  effect_.process = &IPlugVST::VSTProcess;
  effect_.setParameter = &IPlugVST::VSTSetParameter;
  effect_.getParameter = &IPlugVST::VSTGetParameter;
  effect_.processReplacing = &IPlugVST::VSTProcessReplacing;
  effect_.processDoubleReplacing = &IPlugVST::VSTProcessDoubleReplacing;
  effect_.numPrograms = NPresets();
  effect_.numParams = NParams();
  effect_.flags = effFlagsCanReplacing | effFlagsCanDoubleReplacing;
  if (LegalIO(1, -1)) effect_.flags |= effFlagsCanMono;
  effect_.initialDelay = GetLatency();
  effect_.ioRatio = 1.0f;
  effect_.object = this;
  effect_.uniqueID = GetUniqueID();
  effect_.version = GetEffectVersionDecimal();
  SyncChannelCounts();

  SetInputChannelConnections(0, std::min(effect_.numInputs, NInChannels()), true);
  SetOutputChannelConnections(0, std::min(effect_.numOutputs, NOutChannels()), true);
  SetMaxBlockSize(1024);
}

IPlugVST::~IPlugVST() = default;

IPlugVST* IPlugVST::FromEffect(AEffect* effect) {
  if (!effect || effect->magic != kEffectMagic) return nullptr;
  return static_cast<IPlugVST*>(effect->object);
}

void IPlugVST::FinishCreation() {
  std::lock_guard lock(state_lock);
  FillEmptyPresets();
  effect_.numPrograms = std::max(effect_.numPrograms, 1);
}

void IPlugVST::SyncChannelCounts() {
  effect_.numInputs = NInChannels();
  effect_.numOutputs = NOutChannels();
  input_arrangement_.type = SpeakerArrangementType(NInChannels());
  input_arrangement_.numChannels = NInChannels();
  output_arrangement_.type = SpeakerArrangementType(NOutChannels());
  output_arrangement_.numChannels = NOutChannels();
}

// ---- parameters ----

template <typename Change>
bool IPlugVST::ChangeParameter(int index, Change&& change) {
  IPlugParameter* param = GetParam(index);
  const double previous = param->Value();
  const uint32_t changes = param->HostChanges();
  try {
    change(param);
    ParameterValueChanged(index);
    return true;
  } catch (...) {
    param->SetPlainValue(previous);
    param->KeepHostChangesSince(changes + 1);
    GuardedCall([&] { ParameterValueChanged(index); });
    if (IGraphics* gui = GetGUI()) gui->ShowParameterValue(index, param->Value(), false);
    return false;
  }
}

float IPlugVST::VSTGetParameter(AEffect* effect, int32_t index) {
  IPlugVST* plug = FromEffect(effect);
  if (!plug) return 0.0f;
  // The value is atomic: hosts ask from the audio thread, which must not
  // wait for whoever holds the instance lock.
  const IPlugParameter* param = plug->GetParam(index);
  return param ? static_cast<float>(param->NormalizedValue()) : 0.0f;
}

void IPlugVST::VSTSetParameter(AEffect* effect, int32_t index, float value) {
  IPlugVST* plug = FromEffect(effect);
  // Positions outside [0, 1] are clamped; a position that is no number is ignored.
  if (!plug || std::isnan(value)) return;
  const double n = std::clamp(static_cast<double>(value), 0.0, 1.0);
  GuardedCall([&] {
    IPlugParameter* param = plug->GetParam(index);
    if (!param) return;
    // Hosts without a state chunk keep what getParameter answered, a float;
    // handing it back restores the value it was read from, not a neighbour.
    if (value == static_cast<float>(param->NormalizedValue())) return;
    if (IGraphics* gui = plug->GetGUI()) gui->ShowParameterValue(index, n, true);
    // Hosts automate from the audio thread, which must not wait: the value
    // is stored at once (getParameter answers it) and the effect hears of it
    // at the next block.
    param->SetNormalizedByHost(n);
    plug->ParameterValueChangedNoWait(index);
  });
}

intptr_t IPlugVST::String2Parameter(int index, const char* text) {
  IPlugParameter* param = GetParam(index);
  if (!param) return 0;
  if (!text) return 1;

  double v = 0.0;
  if (param->NDisplayTexts() > 0) {
    const std::string_view given(text, strnlen(text, kHostTextScan));
    bool found = false;
    for (int k = 0; k < param->NDisplayTexts() && !found; ++k) {
      int value = 0;
      const char* entry = param->DisplayTextAt(k, &value);
      if (entry && given == entry) {
        v = value;
        found = true;
      }
    }
    if (!found) return 0;
  } else {
    // A text with no finite number in it changes nothing.
    const std::optional<double> number = ReadHostNumber(std::string_view(text, strnlen(text, kHostTextScan)));
    if (!number) return 0;
    v = *number;
    if (param->NegateDisplay()) v = -v;
  }

  if (IGraphics* gui = GetGUI()) gui->ShowParameterValue(index, v, false);
  return ChangeParameter(index, [v](IPlugParameter* p) { p->SetPlainByHost(v); }) ? 1 : 0;
}

// ---- set-up ----

bool IPlugVST::SetSampleRateChecked(double rate) {
  if (!AcceptsSampleRate(rate)) return false;
  const SetupHold hold = HoldForSetup();
  const double previous = GetSampleRate();
  try {
    SetSampleRate(rate);
    Reset();
    return true;
  } catch (...) {
    SetSampleRate(previous);
    GuardedCall([&] { Reset(); });
    return false;
  }
}

bool IPlugVST::SetBlockSizeChecked(intptr_t frames) {
  if (!AcceptsBlockSize(frames)) return false;
  const int previous = GetBlockSize();
  try {
    SetMaxBlockSize(static_cast<int>(frames));
    const SetupHold hold = HoldForSetup();
    Reset();
    return true;
  } catch (...) {
    GuardedCall([&] {
      SetMaxBlockSize(previous);
      const SetupHold hold = HoldForSetup();
      Reset();
    });
    return false;
  }
}

// ---- state ----

namespace {
// Room made for a chunk before the instance lock is taken: this effect's
// bank is a few hundred bytes, and a grown one keeps twice its last size.
int ChunkRoom(const IPlugChunk& chunk) { return std::max(4096, 2 * chunk.Size()); }
}  // namespace

intptr_t IPlugVST::GetChunk(bool bank, void* ptr) {
  if (!ptr) return 0;
  // The host's buffers have a lock of their own, which the audio thread
  // never takes; the save holds the instance lock only to copy into memory
  // made before.
  std::lock_guard hold(chunk_buffers_lock_);
  IPlugChunk& chunk = bank ? bank_chunk_ : program_chunk_;
  chunk.Reserve(ChunkRoom(chunk));
  const bool ok = bank ? SaveBankChunk(*this, &chunk) : SaveProgramChunk(*this, &chunk);
  if (!ok || chunk.Size() <= 0) return 0;
  *static_cast<void**>(ptr) = chunk.Data();
  return chunk.Size();
}

intptr_t IPlugVST::SetChunk(bool bank, const void* data, intptr_t size) {
  if (!data || size <= 0 || size > kMaxChunkSize) return 0;
  // A buffer of its own: the host may hand back the very bytes it got from
  // effGetChunk, and those stay valid for it.
  IPlugChunk incoming;
  incoming.Assign(data, static_cast<int>(size));
  // A chunk that cannot be read leaves parameters and programs as they
  // were; the copies of them get their memory before the lock.
  IPlugChunk live_params;
  IPlugChunk live_presets;
  live_params.Reserve(ChunkRoom(incoming));
  live_presets.Reserve(ChunkRoom(incoming));

  // One step under the lock: blocks meanwhile keep the parameters they have
  // and take the whole chunk with the first block after it.
  std::lock_guard lock(state_lock);
  // A host may change a value from its audio thread during the load; that
  // change outlives a refused chunk.
  const std::vector<uint32_t> host_changes = HostChangeCounts();
  SerializeParams(&live_params);
  SerializePresets(&live_presets);

  const int pos = bank ? LoadBankChunk(*this, &incoming) : LoadProgramChunk(*this, &incoming);
  if (pos >= 0) return 1;
  UnserializePresets(&live_presets, 0);
  UnserializeParams(&live_params, 0);
  KeepHostChangesSince(host_changes);
  ApplyAllParameters();
  RefreshEditor();
  return 0;
}

// ---- channels and events ----

intptr_t IPlugVST::GetPinProperties(bool input, int index, void* ptr) const {
  const int count = input ? NInChannels() : NOutChannels();
  if (!ptr || index < 0 || index >= count) return 0;
  // Only the named fields are written: the reserved tail is the host's.
  auto* props = static_cast<VstPinProperties*>(ptr);
  props->flags = kVstPinIsActive;
  if (index % 2 == 0 && index < count - 1) props->flags |= kVstPinIsStereo;
  props->arrangementType = kSpeakerArrMono;
  props->shortLabel[0] = '\0';
  const std::string& label = input ? GetInputChannel(index)->label : GetOutputChannel(index)->label;
  if (!label.empty()) {
    CopyText(props->label, sizeof(props->label), label.c_str());
  } else {
    std::snprintf(props->label, sizeof(props->label), input ? "Input %d" : "Output %d", index + 1);
  }
  return 1;
}

void IPlugVST::SetSpeakerArrangement(bool input, const VstSpeakerArrangement* arrangement) {
  if (!arrangement) return;
  const int count = input ? NInChannels() : NOutChannels();
  const int n = std::clamp(arrangement->numChannels, 0, count);
  if (input) {
    SetInputChannelConnections(0, n, true);
    SetInputChannelConnections(n, count - n, false);
  } else {
    SetOutputChannelConnections(0, n, true);
    SetOutputChannelConnections(n, count - n, false);
  }
}

void IPlugVST::ProcessEvents(const VstEvents* events) {
  for (int32_t i = 0; i < events->numEvents; ++i) {
    const VstEvent* event = events->events[i];
    if (!event) continue;
    if (event->type == kVstMidiType) {
      const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
      IMidiMsg msg;
      msg.offset = midi->deltaFrames;
      msg.status = static_cast<uint8_t>(midi->midiData[0]);
      msg.data1 = static_cast<uint8_t>(midi->midiData[1]);
      msg.data2 = static_cast<uint8_t>(midi->midiData[2]);
      ProcessMidiMsg(msg);
    } else if (event->type == kVstSysExType) {
      const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(event);
      ISysEx msg;
      msg.offset = sysex->deltaFrames;
      if (sysex->dumpBytes > 0 && sysex->sysexDump) {
        msg.size = sysex->dumpBytes;
        msg.data = reinterpret_cast<const uint8_t*>(sysex->sysexDump);
      }
      ProcessSysEx(msg);
    }
  }
}

intptr_t IPlugVST::VendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
  const IPlugParameter* param = GetParam(AsIndex(value));
  if (index == kHostExtensionParamText && ptr) {
    // The text of a normalised position.
    if (param) param->DisplayText(opt, true, static_cast<char*>(ptr), kParamTextOut);
    return kHostExtensionAnswer;
  }
  if (index == kHostExtensionParamNotDouble && param) {
    return param->Type() != kTypeDouble ? kHostExtensionAnswer : 0;
  }
  if (index == kContentScaleIndex && value == kContentScaleValue) return SetEditorScale(opt) ? 1 : 0;
  return 0;
}

// ---- processing ----

void IPlugVST::VSTProcess(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
  if (IPlugVST* plug = FromEffect(effect)) plug->Process(inputs, outputs, frames, BlockRun::kAccumulate);
}

void IPlugVST::VSTProcessReplacing(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
  if (IPlugVST* plug = FromEffect(effect)) plug->Process(inputs, outputs, frames, BlockRun::kProcess);
}

void IPlugVST::VSTProcessDoubleReplacing(AEffect* effect, double** inputs, double** outputs, int32_t frames) {
  if (IPlugVST* plug = FromEffect(effect)) plug->Process(inputs, outputs, frames, BlockRun::kProcess);
}

template <class Sample>
void IPlugVST::Process(Sample** inputs, Sample** outputs, int32_t frames, BlockRun run) {
  // The speaker arrangement decides the connections; the host's arrays hold
  // one buffer per channel.
  const SingleBusBlock<Sample> call(*this, inputs, outputs, frames, run, false);
  RunHostBlock(
      *this, call.block, BlockWait::kNever,
      [&](AudioBlock&) {
        if (DoesMIDI()) HostCall(audioMasterWantMidi, 0, 1);  // never for this effect
      },
      [&] { return IsRenderingOffline(); });
}
