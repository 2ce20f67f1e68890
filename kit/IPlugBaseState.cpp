// The plug-in base's presets and state: the slots it recalls and stores,
// the parameter-state layout and the VST2 chunk header.

#include <mutex>

#include "kit/IPlugBase.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
}  // namespace

// ---------------------------------------------------------------- presets

const IPlugPreset* IPlugBase::GetPreset(int i) const { return presets_.Get(i); }

// Fills the first uninitialised slot and answers false when none is left. Values are plain, as
// Default() is. Missing ones come from the defaults and surplus ones are ignored: with three
// parameters and {0.5}, the slot holds 0.5, then the defaults of parameters 1 and 2.
bool IPlugBase::AddPreset(const char* name, std::span<const double> values) {
  Lock lock(state_lock);
  IPlugPreset* slot = presets_.FirstEmpty();
  if (!slot) return false;
  PresetBank::Initialize(*slot, name);
  for (int i = 0; i < NParams(); ++i) {
    const size_t k = static_cast<size_t>(i);
    slot->data.PutDouble(k < values.size() ? values[k] : GetParam(i)->Default());
  }
  return true;
}

bool IPlugBase::AddPreset(const char* name, std::initializer_list<double> values) {
  return AddPreset(name, std::span<const double>(values.begin(), values.size()));
}

bool IPlugBase::RecallPreset(int index) {
  Lock lock(state_lock);
  IPlugPreset* slot = presets_.Slot(index);
  if (!slot) return false;
  bool ok;
  if (slot->initialized) {
    // LoadState answers a read position, so 0 counts as a failure just as a negative result does.
    ok = LoadState(&slot->data, 0) > 0;
  } else {
    // An empty slot becomes a user preset holding the live state.
    PresetBank::Initialize(*slot, presets_.NextUserPresetName().c_str());
    ok = SaveState(&slot->data);
  }
  // The current index moves only on success; after a failed recall, ModifyCurrentPreset still
  // targets the slot that was current before.
  if (ok) {
    presets_.SetCurrent(index);
    PresetsChangedByHost();
    RefreshEditor();
  }
  return ok;
}

void IPlugBase::FillEmptyPresets() {
  Lock lock(state_lock);
  // Terminates because Initialize marks the slot, so the next FirstEmpty moves past it whatever
  // SaveState answers.
  while (IPlugPreset* slot = presets_.FirstEmpty()) {
    PresetBank::Initialize(*slot, "Empty");
    SaveState(&slot->data);
  }
}

const char* IPlugBase::PresetName(int index) const {
  const IPlugPreset* p = GetPreset(index);
  return p ? p->name.Get() : "";
}

void IPlugBase::ModifyCurrentPreset(const char* name) {
  Lock lock(state_lock);
  IPlugPreset* slot = presets_.Slot(presets_.Current());
  if (!slot) return;
  // Cleared first so that the new state does not end up behind the old bytes.
  slot->data.Clear();
  SaveState(&slot->data);
  if (name && *name) slot->name.Set(name);
}

// ---------------------------------------------------------------- state

bool IPlugBase::SerializeParams(IPlugChunk* chunk) {
  if (!chunk) return false;
  Lock lock(state_lock);
  // The layout carries no count or index: parameter i is simply the i-th double, so the order of
  // params_ is part of the saved format.
  for (const auto& p : params_) chunk->PutDouble(p->Value());
  return chunk->Size() > 0;
}

// With three parameters and bytes for only one, parameter 0 is loaded, parameter 1 becomes 0
// clamped into its range, parameter 2 keeps its value and the answer is -1.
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
  Lock lock(state_lock);
  return presets_.Serialize(chunk);
}

int IPlugBase::UnserializePresets(const IPlugChunk* chunk, int pos) {
  Lock lock(state_lock);
  // A slot's state is loaded, then kept as the live state saves it.
  pos = presets_.Unserialize(chunk, pos, [this](const IPlugChunk& bank, int at, IPlugChunk& data) {
    at = LoadState(&bank, at);
    if (at > 0) {
      data.Clear();
      SaveState(&data);
    }
    return at;
  });
  // Each saved state passed through the live parameters above, so the current preset is loaded
  // again; otherwise the last slot read would stay live. This takes state_lock a second time,
  // which needs the recursive mutex.
  RecallPreset(presets_.Current());
  return pos;
}

// Clears the chunk, so it has to run before any state is appended.
void IPlugBase::WriteChunkHeader(IPlugChunk* chunk) {
  if (!chunk) return;
  chunk->Clear();
  chunk->PutInt32(kChunkMagic);
  chunk->PutInt32(kChunkVersion);
}

// Answers the version, or 0 without a valid header. A wrong or missing magic leaves *pos
// untouched, so the caller can still read from the same place; a cut-off version sets it to -1.
int IPlugBase::ReadChunkHeader(const IPlugChunk* chunk, int* pos) {
  if (!chunk || !pos || *pos < 0) return 0;
  int32_t magic = 0;
  const int after_magic = chunk->GetInt32(&magic, *pos);
  if (after_magic < 0 || magic != kChunkMagic) return 0;
  int32_t version = 0;
  *pos = chunk->GetInt32(&version, after_magic);
  return *pos < 0 ? 0 : version;
}
