/*
 * Keeps a row of preset slots and moves parameter state between them and the plug-in. Recall loads
 * a used slot, but turns an unused one into a snapshot of the present state. Unserialize loads
 * each stored state through the live plug-in, so it ends by recalling the current slot.
 */
#include "kit/PresetBank.h"

#include <cstring>
#include <string>

#include "kit/IPlugBase.h"

namespace {
constexpr const char* kUserPresetText = "user preset";
}  // namespace

PresetBank::PresetBank(IPlugBase& plug, int slots) : plug_(plug) {
  for (int i = 0; i < slots; ++i) slots_.push_back(std::make_unique<IPlugPreset>());
}

const IPlugPreset* PresetBank::Get(int i) const {
  return (i >= 0 && i < Count()) ? slots_[static_cast<size_t>(i)].get() : nullptr;
}

bool PresetBank::Add(const char* name, std::span<const double> values) {
  for (auto& slot : slots_) {
    if (slot->initialized) continue;
    slot->initialized = true;
    slot->name.Set(name);
    slot->data.Clear();
    for (int i = 0; i < plug_.NParams(); ++i) {
      const size_t k = static_cast<size_t>(i);
      // Parameters beyond the given values get their defaults: with three parameters and two
      // values, the third does.
      slot->data.PutDouble(k < values.size() ? values[k] : plug_.GetParam(i)->Default());
    }
    return true;
  }
  return false;
}

bool PresetBank::Recall(int index) {
  if (index < 0 || index >= Count()) return false;
  IPlugPreset& slot = *slots_[static_cast<size_t>(index)];
  bool ok;
  if (slot.initialized) {
    ok = plug_.LoadState(&slot.data, 0) > 0;
  } else {
    slot.initialized = true;
    int count = 0;
    for (const auto& p : slots_) {
      // Numbering counts the names holding this text, so with two such slots the new one becomes
      // "user preset 3".
      if (std::strstr(p->name.Get(), kUserPresetText)) ++count;
    }
    const std::string name = std::string(kUserPresetText) + " " + std::to_string(count + 1);
    slot.name.Set(name.c_str());
    // Old bytes (a bank may leave them) must not stay in front of the state.
    slot.data.Clear();
    ok = plug_.SaveState(&slot.data);
  }
  if (ok) {
    current_ = index;
    plug_.PresetsChangedByHost();
    plug_.RefreshEditor();
  }
  return ok;
}

void PresetBank::FillEmpty() {
  for (auto& slot : slots_) {
    if (slot->initialized) continue;
    // Marked as used, so a later Recall loads this state instead of taking a new snapshot.
    slot->initialized = true;
    slot->name.Set("Empty");
    slot->data.Clear();
    plug_.SaveState(&slot->data);
  }
}

void PresetBank::ModifyCurrent(const char* name) {
  if (current_ < 0 || current_ >= Count()) return;
  IPlugPreset& slot = *slots_[static_cast<size_t>(current_)];
  slot.data.Clear();
  plug_.SaveState(&slot.data);
  if (name && *name) slot.name.Set(name);
}

bool PresetBank::Serialize(IPlugChunk* chunk) const {
  if (!chunk) return false;
  for (const auto& slot : slots_) {
    chunk->PutStr(slot->name.Get());
    chunk->PutBool(slot->initialized);
    // No slot count or state length is written, so Unserialize needs a bank with the same number
    // of slots. An unused slot named "empty" takes 4 + 5 + 1 = 10 bytes.
    if (slot->initialized) chunk->PutChunk(slot->data);
  }
  return true;
}

int PresetBank::Unserialize(const IPlugChunk* chunk, int pos) {
  if (!chunk) pos = -1;
  for (size_t i = 0; i < slots_.size() && pos >= 0; ++i) {
    IPlugPreset& slot = *slots_[i];
    std::string name;
    pos = chunk->GetStr(&name, pos);
    if (pos < 0) break;
    slot.name.Set(name.data(), name.size());
    bool initialized = false;
    pos = chunk->GetBool(&initialized, pos);
    if (pos < 0) break;
    slot.initialized = initialized;
    if (initialized) {
      pos = plug_.LoadState(chunk, pos);
      if (pos > 0) {
        // LoadState has put the state into the plug-in; saving it back gives the slot its own
        // bytes, without the rest of the bank.
        slot.data.Clear();
        plug_.SaveState(&slot.data);
      }
    }
  }
  Recall(current_);
  return pos;
}
