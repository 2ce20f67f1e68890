// What the VST2 adapter asks of its host: edits, time, MIDI out, who the
// host is, and what the effect answers to the host's can-do questions.

#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

#include "formats/vst2/IPlugVST.h"
#include "formats/vst2/VstAnswers.h"

using namespace vst2;

namespace {

// VST2 reports versions as major * 10000 + minor * 100 + revision; the base
// keeps 0xMMMMmmrr. Answers 0 for a number that is no such version.
int32_t HostVersionWord(intptr_t decimal) {
  // The upper bound keeps major at 32767 or less, so the shift by 16 stays inside a positive
  // int32_t. For example 12345 splits into 1, 23 and 45 and becomes 0x0001172D.
  if (decimal < 0 || decimal >= 32768 * 10000) return 0;
  const auto major = static_cast<int32_t>(decimal / 10000);
  const auto minor = static_cast<int32_t>(decimal % 10000 / 100);
  const auto revision = static_cast<int32_t>(decimal % 100);
  return major << 16 | minor << 8 | revision;
}

}  // namespace

intptr_t IPlugVST::HostCall(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  // Without a callback each question gets 0, which the callers below take as no time record or as
  // MIDI not sent.
  if (!host_callback_) return 0;
  return host_callback_(&effect_, opcode, index, value, ptr, opt);
}

// Begin and end bracket the automate calls of one gesture, so the host can record a knob drag as a
// single edit.
void IPlugVST::BeginHostEdit(int index) { HostCall(audioMasterBeginEdit, index); }

void IPlugVST::NotifyHostOfEdit(int index, double normalized) {
  HostCall(audioMasterAutomate, index, 0, nullptr, static_cast<float>(normalized));
}

void IPlugVST::EndHostEdit(int index) { HostCall(audioMasterEndEdit, index); }

void IPlugVST::InformHostOfProgramChange() { HostCall(audioMasterUpdateDisplay); }

bool IPlugVST::IsRenderingOffline() { return HostCall(audioMasterGetCurrentProcessLevel) == kVstProcessLevelOffline; }

// The request mask tells the host which fields the caller wants, but it may fill fewer, so callers
// check the record's flags before they read a field. The record is the host's memory: read it at
// once and do not keep the pointer.
const VstTimeInfo* IPlugVST::HostTimeInfo(int32_t request) {
  // The answer is an address; small or misaligned numbers are a host's
  // "true" or garbage, not a time record.
  const auto address = static_cast<uintptr_t>(HostCall(audioMasterGetTime, 0, request));
  if (address < 4096 || address % alignof(VstTimeInfo) != 0) return nullptr;
  return reinterpret_cast<const VstTimeInfo*>(address);
}

int IPlugVST::GetSamplePos() {
  const VstTimeInfo* t = HostTimeInfo(0);
  // Written as !(x >= 0.0) so that NaN is refused too. The upper test comes before the cast
  // because converting a double beyond int range is undefined. A position of 99.6 becomes 100.1
  // and is cut to 100.
  if (!t || !(t->samplePos >= 0.0) || t->samplePos + 0.5 >= static_cast<double>(INT_MAX)) return 0;
  return static_cast<int>(t->samplePos + 0.5);
}

double IPlugVST::GetTempo() {
  const VstTimeInfo* t = HostTimeInfo(kVstTempoValid);
  if (!t || !(t->flags & kVstTempoValid) || !std::isfinite(t->tempo) || t->tempo < 0.0) return 0.0;
  return t->tempo;
}

void IPlugVST::GetTimeSig(int& numerator, int& denominator) {
  // Zero for both means no signature is known; the two are replaced together or not at all.
  numerator = denominator = 0;
  const VstTimeInfo* t = HostTimeInfo(kVstTimeSigValid);
  if (t && (t->flags & kVstTimeSigValid) && t->timeSigNumerator >= 0 && t->timeSigDenominator >= 0) {
    numerator = t->timeSigNumerator;
    denominator = t->timeSigDenominator;
  }
}

// Writes just the fields the host marks valid and whose numbers are usable; the others keep what
// the caller put there, so info must hold sensible defaults beforehand. Without a time record
// nothing is written, the transport flags included.
void IPlugVST::GetTime(ITimeInfo* info) {
  if (!info) return;
  const VstTimeInfo* t =
      HostTimeInfo(kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid);
  if (!t) return;
  auto usable = [](double v) { return std::isfinite(v) && v >= 0.0; };
  // The sample position has no valid flag in VST2, so its value is the only test.
  if (usable(t->samplePos)) info->sample_pos = t->samplePos;
  if ((t->flags & kVstTempoValid) && usable(t->tempo)) info->tempo = t->tempo;
  if ((t->flags & kVstPpqPosValid) && usable(t->ppqPos)) info->ppq_pos = t->ppqPos;
  if ((t->flags & kVstBarsValid) && usable(t->barStartPos)) info->last_bar = t->barStartPos;
  // Both ends must be usable, or a new start could be paired with an old end.
  if ((t->flags & kVstCyclePosValid) && usable(t->cycleStartPos) && usable(t->cycleEndPos)) {
    info->cycle_start = t->cycleStartPos;
    info->cycle_end = t->cycleEndPos;
  }
  if ((t->flags & kVstTimeSigValid) && t->timeSigNumerator > 0 && t->timeSigDenominator > 0) {
    info->numerator = t->timeSigNumerator;
    info->denominator = t->timeSigDenominator;
  }
  if ((t->flags & kVstClockValid) && t->samplesToNextClock >= 0) {
    info->samples_to_next_clock = t->samplesToNextClock;
  }
  info->transport_is_running = (t->flags & kVstTransportPlaying) != 0;
  info->transport_cycle = (t->flags & kVstTransportCycleActive) != 0;
}

// The event and its list live on this stack frame, so the host can use them only until the call
// returns. An answer of 1 counts as sent.
bool IPlugVST::SendMidiMsg(const IMidiMsg& msg) {
  VstMidiEvent event{};
  event.type = kVstMidiType;
  event.byteSize = sizeof(VstMidiEvent);
  event.deltaFrames = msg.offset;
  event.midiData[0] = static_cast<char>(msg.status);
  event.midiData[1] = static_cast<char>(msg.data1);
  event.midiData[2] = static_cast<char>(msg.data2);
  VstEvents events{};
  events.numEvents = 1;
  events.events[0] = reinterpret_cast<VstEvent*>(&event);
  return HostCall(audioMasterProcessEvents, 0, 0, &events) == 1;
}

void IPlugVST::HostSpecificInit() {
  if (host_initialized_) return;
  // Set before the host is called, so a host that calls back into this function from one of the
  // questions below returns at once.
  host_initialized_ = true;

  if (GetHost() == static_cast<int>(HostId::kNotAsked)) {
    char product[kHostProductCapacity] = {};
    HostCall(audioMasterGetProductString, 0, 0, product);
    product[kHostProductCapacity - 1] = '\0';  // a host may forget the terminator
    if (product[0] != '\0') {
      const int32_t version = HostVersionWord(HostCall(audioMasterGetVendorVersion));
      SetHostIdentity(IdentifyHost(product), version);
    }
  }

  // These hosts only serve stereo plug-ins.
  switch (static_cast<HostId>(GetHost())) {
    case HostId::kForte:
    case HostId::kAudition:
    case HostId::kOrion:
    case HostId::kSawStudio:
      SetInputChannelConnections(2, NInChannels() - 2, false);
      SetOutputChannelConnections(2, NOutChannels() - 2, true);
      break;
    default:
      break;
  }
  SyncChannelCounts();
  OnHostIdentified();
}

void IPlugVST::AttachEditor(IGraphics* editor) {
  // The base takes the editor first, since GetGUI() below has to find it.
  IPlugBase::AttachEditor(editor);
  if (GetGUI()) {
    effect_.flags |= effFlagsHasEditor;
    EditorSizeChanged();
  }
}

bool IPlugVST::SetEditorScale(float scale) {
  IGraphics* gui = GetGUI();
  if (!gui || !gui->SetScale(scale)) return false;
  EditorSizeChanged();
  return true;
}

void IPlugVST::EditorSizeChanged() {
  IGraphics* gui = GetGUI();
  if (!gui) return;
  const ERect rect{0, 0, static_cast<int16_t>(gui->Height()), static_cast<int16_t>(gui->Width())};
  // Compared before edit_rect_ is overwritten. The rectangle is updated even with the window
  // closed, because effEditGetRect hands out its address; the host is asked to resize only an open
  // window.
  const bool changed = rect.right != edit_rect_.right || rect.bottom != edit_rect_.bottom;
  edit_rect_ = rect;
  if (changed && gui->WindowIsOpen()) HostCall(audioMasterSizeWindow, gui->Width(), gui->Height());
}

intptr_t IPlugVST::VSTCanDo(const char* text) const {
  if (!text) return 0;
  // The scan is bounded, so a text without a terminator is not read past kHostTextScan characters.
  const std::string_view s(text, strnlen(text, kHostTextScan));
  if (s == "receiveVstTimeInfo") return 1;
  if (s == "sendVstEvents" || s == "sendVstMidiEvent" || s == "receiveVstEvents" || s == "receiveVstMidiEvent") {
    return DoesMIDI() ? 1 : 0;
  }
  if (s == "hasCockosExtensions" || s == "hasCockosViewAsConfig") return kHostExtensionCanDo;
  // In VST2 0 means "don't know"; a definite no would be -1.
  return 0;
}
