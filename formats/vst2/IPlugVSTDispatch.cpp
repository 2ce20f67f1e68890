#include "formats/vst2/IPlugVST.h"
#include "formats/vst2/VstAnswers.h"

#include <mutex>

#include "kit/GuardedCall.h"

using namespace vst2;

namespace {

// Opcodes that run without the instance lock (the audio thread never waits
// for it anyway, but other host threads do): the editor's (drawing, picture
// decoding and window work; a knob move takes the lock itself for the
// change), texts that read parameter values (atomic) or fixed names, a chunk
// save, which makes its memory first and then locks for the copy alone, a
// chunk load, which copies the host's bytes first and then locks for the
// load alone, a block size, whose scratch memory is made before the lock is
// taken, and activation, which locks for the change and waits for the gain
// table after.
bool RunsWithoutInstanceLock(int32_t opcode) {
  switch (opcode) {
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
    case effEditIdle:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effCanBeAutomated:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
    case effGetVendorVersion:
    case effVendorSpecific:
    case effCanDo:
    case effGetVstVersion:
    case effIdentify:
    case effGetChunk:
    case effSetChunk:
    case effSetBlockSize:
    case effMainsChanged:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The dispatcher: one function per concern, each answering the opcodes it
// knows and nothing for the others.

intptr_t IPlugVST::VSTDispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  IPlugVST* plug = FromEffect(effect);
  if (!plug) return 0;
  if (opcode == effClose) {
    // Wait for a call (or a block) still running on another thread, then
    // let go of the locks before they are destroyed with the plug-in.
    { const SetupHold hold = plug->HoldForSetup(); }
    delete plug;
    return 0;
  }
  return GuardedCall(intptr_t{0}, [&] {
    if (RunsWithoutInstanceLock(opcode)) return plug->Dispatch({opcode, index, value, ptr, opt});
    std::lock_guard lock(plug->state_lock);
    return plug->Dispatch({opcode, index, value, ptr, opt});
  });
}

intptr_t IPlugVST::Dispatch(const DispatchCall& call) {
  using Concern = std::optional<intptr_t> (IPlugVST::*)(const DispatchCall&);
  static constexpr Concern kConcerns[] = {&IPlugVST::DispatchSetup,      &IPlugVST::DispatchPrograms,
                                          &IPlugVST::DispatchParameters, &IPlugVST::DispatchEditor,
                                          &IPlugVST::DispatchIdentity,   &IPlugVST::DispatchMidi};
  for (Concern concern : kConcerns)
    if (const std::optional<intptr_t> answer = (this->*concern)(call)) return *answer;
  return 0;  // effSetBypass and the rest: this module keeps no bypass
}

// Programs and chunks.
std::optional<intptr_t> IPlugVST::DispatchPrograms(const DispatchCall& call) {
  const auto [opcode, index, value, ptr, opt] = call;
  switch (opcode) {
    case effSetProgram:
      if (!DoesStateChunks()) ModifyCurrentPreset();
      RecallPreset(AsIndex(value));
      return 0;
    case effGetProgram:
      return GetCurrentPresetIdx();
    case effSetProgramName:
      if (ptr) {
        char name[kProgramNameOut];
        CopyText(name, sizeof(name), static_cast<const char*>(ptr));
        ModifyCurrentPreset(name);
        PresetsChangedByHost();
      }
      return 0;
    case effGetProgramName:
      if (ptr) CopyText(static_cast<char*>(ptr), kProgramNameOut, PresetName(GetCurrentPresetIdx()));
      return 0;
    case effGetProgramNameIndexed:
      if (!ptr) return 0;
      CopyText(static_cast<char*>(ptr), kProgramNameOut, PresetName(index));
      return static_cast<char*>(ptr)[0] != '\0' ? 1 : 0;
    case effGetChunk:
      return GetChunk(index == 0, ptr);
    case effSetChunk:
      return SetChunk(index == 0, ptr, value);
    default:
      return std::nullopt;
  }
}

// Parameter texts and changes.
std::optional<intptr_t> IPlugVST::DispatchParameters(const DispatchCall& call) {
  const auto [opcode, index, value, ptr, opt] = call;
  switch (opcode) {
    case effGetParamLabel:
      if (const IPlugParameter* p = GetParam(index); p && ptr) {
        CopyText(static_cast<char*>(ptr), kParamTextOut, p->LabelForHost());
      }
      return 0;
    case effGetParamDisplay:
      if (const IPlugParameter* p = GetParam(index); p && ptr) {
        p->DisplayText(p->Value(), false, static_cast<char*>(ptr), kParamTextOut);
      }
      return 0;
    case effGetParamName:
      if (const IPlugParameter* p = GetParam(index); p && ptr) {
        CopyText(static_cast<char*>(ptr), kParamTextOut, p->Name());
      }
      return 0;
    case effCanBeAutomated:
      return 1;
    case effString2Parameter:
      return String2Parameter(index, static_cast<const char*>(ptr));
    case effVendorSpecific:
      return VendorSpecific(index, value, ptr, opt);
    default:
      return std::nullopt;
  }
}

// Set-up: open, rate, block size, activation, channels.
std::optional<intptr_t> IPlugVST::DispatchSetup(const DispatchCall& call) {
  const auto [opcode, index, value, ptr, opt] = call;
  switch (opcode) {
    case effOpen: {
      const SetupHold hold = HoldForSetup();
      HostSpecificInit();
      ApplyAllParameters();
      return 0;
    }
    case effSetSampleRate:
      SetSampleRateChecked(opt);
      return 0;
    case effSetBlockSize:
      SetBlockSizeChecked(value);
      return 0;
    case effMainsChanged: {
      {
        // Changes made while suspended reach the effect here, so the wait
        // below covers the gain table they ask for.
        const SetupHold hold = HoldForSetup();
        OnActivate(value != 0);
        ApplyMarkedChanges();
        if (value == 0) Reset();
        SetProcessingActive(value != 0);
      }
      // Background work started by open and set-up ends before the first
      // block, so a host's output does not depend on thread timing from the
      // start (hosts resume on their main thread). The wait holds no lock.
      if (value != 0) WaitForBackgroundWork();
      return 0;
    }
    case effGetInputProperties:
      return GetPinProperties(true, index, ptr);
    case effGetOutputProperties:
      return GetPinProperties(false, index, ptr);
    case effProcessVarIo:
      return 0;
    case effSetSpeakerArrangement: {
      const SetupHold hold = HoldForSetup();
      SetSpeakerArrangement(true, reinterpret_cast<const VstSpeakerArrangement*>(value));
      SetSpeakerArrangement(false, static_cast<const VstSpeakerArrangement*>(ptr));
      return 1;
    }
    case effGetSpeakerArrangement:
      if (value) *reinterpret_cast<VstSpeakerArrangement**>(value) = &input_arrangement_;
      if (ptr) *static_cast<VstSpeakerArrangement**>(ptr) = &output_arrangement_;
      return 1;
    case effGetTailSize:
      return GetTailSize();
    case effIdle:
      return 0;
    default:
      return std::nullopt;
  }
}

// The editor window.
std::optional<intptr_t> IPlugVST::DispatchEditor(const DispatchCall& call) {
  const auto [opcode, index, value, ptr, opt] = call;
  switch (opcode) {
    case effEditGetRect:
      if (!ptr || !GetGUI()) return 0;
      *static_cast<ERect**>(ptr) = &edit_rect_;
      return 1;
    case effEditOpen:
      if (!GetGUI() || !GetGUI()->OpenWindow(ptr)) return 0;
      // The window may have taken the desktop's scale.
      EditorSizeChanged();
      OnGUIOpen();
      return 1;
    case effEditClose:
      if (!GetGUI()) return 0;
      OnGUIClose();
      GetGUI()->CloseWindow();
      return 1;
    case effEditIdle:
      // No run loop in these hosts: the idle call handles the window's
      // events and redraws.
      if (IGraphics* gui = GetGUI()) {
        gui->ProcessEvents();
        gui->OnTimer();
      }
      return 0;
    default:
      return std::nullopt;
  }
}

// What the effect is and can do.
std::optional<intptr_t> IPlugVST::DispatchIdentity(const DispatchCall& call) {
  const auto [opcode, index, value, ptr, opt] = call;
  switch (opcode) {
    case effIdentify:
      return kIdentifyAnswer;
    case effGetPlugCategory:
      return IsInst() ? kPlugCategSynth : kPlugCategEffect;
    case effGetEffectName:
      if (!ptr) return 0;
      CopyText(static_cast<char*>(ptr), kEffectNameOut, GetEffectName());
      return 1;
    case effGetVendorString:
      if (!ptr) return 0;
      CopyText(static_cast<char*>(ptr), kVendorTextOut, GetMfrName());
      return 1;
    case effGetProductString:
      if (!ptr) return 0;
      CopyText(static_cast<char*>(ptr), kVendorTextOut, GetProductName());
      return 1;
    case effGetVendorVersion:
      return GetEffectVersionDecimal();
    case effCanDo:
      return VSTCanDo(static_cast<const char*>(ptr));
    case effGetVstVersion:
      return kVstVersion;
    default:
      return std::nullopt;
  }
}

// Events and key names: this effect neither takes nor sends MIDI, but the
// interface requires an answer; kept for a plug-in that does.
std::optional<intptr_t> IPlugVST::DispatchMidi(const DispatchCall& call) {
  const auto [opcode, index, value, ptr, opt] = call;
  switch (opcode) {
    case effProcessEvents:
      if (!ptr) return 0;
      ProcessEvents(static_cast<const VstEvents*>(ptr));
      return 1;
    case effGetMidiKeyName:
      if (ptr) {
        auto* key = static_cast<MidiKeyName*>(ptr);
        key->keyName[0] = '\0';
        MidiNoteName(key->thisKeyNumber, key->keyName, sizeof(key->keyName));
      }
      return 0;
    default:
      return std::nullopt;
  }
}
