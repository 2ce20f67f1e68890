// The controller side of the VST3 adapter: state streams, parameter texts
// and values, the editor view and the units.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "formats/vst3/IPlugVST3.h"
#include "formats/vst3/IPlugVST3View.h"
#include "formats/vst3/Vst3State.h"
#include "kit/GuardedCall.h"
#include "kit/HostRules.h"
#include "platform/vst3/Strings.h"

using namespace vst3;

// Saves through SaveVST3State, the same call SetControllerState uses to learn how many bytes to
// expect, so both directions share one layout.
tresult IPlugVST3::GetControllerState(IBStream* state) {
  if (state == nullptr) return kResultFalse;
  return GuardedCall(kResultFalse, [&] {
    // The state is taken under the lock; the host's stream, which may be a
    // slow file, is written without it.
    IPlugChunk chunk;
    // An empty chunk counts as a failure, so the host is not told that a state of zero bytes was
    // saved.
    if (!SaveVST3State(*this, &chunk) || chunk.Size() == 0) return kResultFalse;
    int32 written = 0;
    // A short write fails as well: if the stream takes 60 of 100 bytes, the host must not keep the
    // truncated state as a good one.
    if (state->write(chunk.Data(), chunk.Size(), &written) != kResultOk || written != chunk.Size()) return kResultFalse;
    return kResultOk;
  });
}

// Works in three steps: save the current state to learn its size, read the stream into a buffer of
// that size, then load the buffer under state_lock. The reading has to stay ahead of the lock.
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
    // A stream may deliver in pieces: with 100 bytes expected, reads of 60 and 40 fill the buffer.
    // An error or an empty read ends the loop early, and the load then gets the smaller total.
    // Bytes beyond the expected size stay unread.
    while (total < received.Size()) {
      int32 got = 0;
      const tresult r = state->read(received.Data() + total, received.Size() - total, &got);
      if (r != kResultOk || got <= 0) break;
      // Caps the count the host reports at the room that was left, so total cannot pass the end of
      // the buffer.
      total += std::min(got, received.Size() - total);
    }
    // All values at once, and the controller's Bypass with them, in one
    // step under the lock.
    std::lock_guard<std::recursive_mutex> lock(state_lock);
    const bool loaded = LoadVST3State(*this, received.Data(), total);
    // Runs whether or not the load succeeded, so applied_ matches the parameters as they now
    // stand. ChangesAppliedValue compares later queue points against these values.
    RecordAppliedValues();
    controller_bypass_.store(IsBypassed());
    return loaded ? kResultOk : kResultFalse;
  });
}

// Formats the value passed in, not the parameter's current one, so a host can label any position
// without moving the parameter. The preset and bypass identifiers have no parameter behind them
// and are refused.
tresult IPlugVST3::getParamStringByValue(ParamID id, ParamValue value_normalized, String128 string) {
  if (string == nullptr) return kResultFalse;
  const IPlugParameter* p = ParamForId(id);
  if (p == nullptr) return kResultFalse;
  return GuardedCall(kResultFalse, [&] {
    char text[128] = "";
    p->DisplayText(value_normalized, true, text, sizeof text);
    WidenInto(text, string);
    return kResultOk;
  });
}

// Every refusal returns before value_normalized is written, so the caller's value stays as it was.
tresult IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& value_normalized) {
  if (string == nullptr) return kResultFalse;
  return GuardedCall(kResultFalse, [&] {
    const std::string text = Narrow(string, 128);
    // The match is exact and case-sensitive: "on" gives 1.0, while "On" or "1" is refused.
    if (id == kBypassParamId) {
      if (text == "off")
        value_normalized = 0.0;
      else if (text == "on")
        value_normalized = 1.0;
      else
        return kResultFalse;
      return kResultOk;
    }
    const std::optional<double> value = ReadHostNumber(text);
    // Preset text is read as a position from 0 to 1, not as a preset number: "0.5" gives 0.5 and
    // "3" is clamped to 1.0. Without presets the identifier falls through and is refused below.
    if (id == kPresetParamId && NPresets() > 0) {
      if (!value) return kResultFalse;
      value_normalized = std::clamp(*value, 0.0, 1.0);
      return kResultOk;
    }
    const IPlugParameter* p = ParamForId(id);
    if (p == nullptr || !value) return kResultFalse;
    // The typed number is in plain units, so it is clamped to the parameter's range before the
    // conversion.
    value_normalized = p->ToNormalized(std::clamp(*value, p->Min(), p->Max()));
    return kResultOk;
  });
}

// Bypass switches strictly above 0.5, as in setParamNormalized and ApplyParameterChanges: exactly
// 0.5 is off. The preset position passes through unchanged.
ParamValue IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue value_normalized) {
  if (id == kBypassParamId) return value_normalized > 0.5 ? 1.0 : 0.0;
  const IPlugParameter* p = ParamForId(id);
  return p != nullptr ? p->FromNormalized(value_normalized) : value_normalized;
}

ParamValue IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plain_value) {
  const IPlugParameter* p = ParamForId(id);
  return p != nullptr ? p->ToNormalized(plain_value) : plain_value;
}

// Bypass comes from the controller's own copy, so a host reads back what it set even before a
// block has switched the audio path. The preset identifier has no stored value and reads as 0.0.
ParamValue IPlugVST3::getParamNormalized(ParamID id) {
  if (id == kBypassParamId) return controller_bypass_.load() ? 1.0 : 0.0;
  const IPlugParameter* p = ParamForId(id);
  return p != nullptr ? p->NormalizedValue() : 0.0;
}

// Bypass changes just the controller's copy here; the audio path follows when a block's queue
// brings the point. For a parameter, applied_ is deliberately left alone: if 0.2 was applied last
// and 0.7 is set here, a queued 0.7 still differs from 0.2, so the processor applies it.
tresult IPlugVST3::setParamNormalized(ParamID id, ParamValue value) {
  if (id == kBypassParamId) {
    controller_bypass_.store(value > 0.5);
    return kResultOk;
  }
  IPlugParameter* p = ParamForId(id);
  if (p == nullptr) return kResultFalse;
  p->SetNormalizedValue(value);
  return kResultOk;
}

// Each successful call makes a new view, which takes its own reference on the plug-in.
IPlugView* IPlugVST3::createView(FIDString name) {
  if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
  return GuardedCall<IPlugView*>(nullptr, [&] { return new IPlugVST3View(this); });
}

// ---- IUnitInfo ----

int32 IPlugVST3::getUnitCount() { return NParamGroups() + 1; }

// Unit 0 is the root and each parameter group is a unit directly below it. A unit's identifier
// equals its index, so unit 1 is group 0.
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

// The list's identifier is the preset parameter's own, which is also what getProgramName checks
// for.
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
