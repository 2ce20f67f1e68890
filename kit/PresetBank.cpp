/*
 * Owns a fixed set of preset slots and writes them to a bank one after another. ReadSlotHead reads
 * back the name and flag in the order Serialize writes them, so the two must change together.
 * State bytes are opaque here and are supplied by the caller after Initialize.
 */
#include "kit/PresetBank.h"

#include <cstring>

namespace {
constexpr const char* kUserPresetText = "user preset";
}  // namespace

PresetBank::PresetBank(int slots) {
  // Each slot has its own allocation; a count of 0 or less gives an empty bank.
  for (int i = 0; i < slots; ++i) slots_.push_back(std::make_unique<IPlugPreset>());
}

const IPlugPreset* PresetBank::Get(int i) const {
  return (i >= 0 && i < Count()) ? slots_[static_cast<size_t>(i)].get() : nullptr;
}

IPlugPreset* PresetBank::Slot(int i) {
  return (i >= 0 && i < Count()) ? slots_[static_cast<size_t>(i)].get() : nullptr;
}

IPlugPreset* PresetBank::FirstEmpty() {
  for (auto& slot : slots_)
    if (!slot->initialized) return slot.get();
  return nullptr;
}

void PresetBank::Initialize(IPlugPreset& slot, const char* name) {
  slot.initialized = true;
  slot.name.Set(name);
  // Old bytes (a bank may leave them) must not stay in front of the state.
  slot.data.Clear();
}

// Counts names containing the text anywhere, not the highest number: two such slots give "user
// preset 3".
std::string PresetBank::NextUserPresetName() const {
  int count = 0;
  for (const auto& p : slots_)
    if (std::strstr(p->name.Get(), kUserPresetText)) ++count;
  return std::string(kUserPresetText) + " " + std::to_string(count + 1);
}

bool PresetBank::Serialize(IPlugChunk* chunk) const {
  if (!chunk) return false;
  for (const auto& slot : slots_) {
    chunk->PutStr(slot->name.Get());
    chunk->PutBool(slot->initialized);
    // Written without a length, so a reader can find the next slot only by parsing this state.
    if (slot->initialized) chunk->PutChunk(slot->data);
  }
  return true;
}

int PresetBank::ReadSlotHead(const IPlugChunk& chunk, int pos, IPlugPreset& slot) {
  std::string name;
  pos = chunk.GetStr(&name, pos);
  if (pos < 0) return pos;
  // The saved name may be longer than the field; this form cuts it to fit.
  slot.name.Set(name.data(), name.size());
  bool initialized = false;
  pos = chunk.GetBool(&initialized, pos);
  if (pos < 0) return pos;
  slot.initialized = initialized;
  return pos;
}
