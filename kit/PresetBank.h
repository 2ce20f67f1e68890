#pragma once
// The preset slots of a plug-in and the bank layout they are saved in: data
// only. A slot's bytes are the plug-in's parameter state; the plug-in base
// makes and loads them, the bank stores them. The caller holds state_lock.

#include <memory>
#include <string>
#include <vector>

#include "kit/IPlugChunk.h"
#include "kit/IPlugPreset.h"

class PresetBank {
 public:
  explicit PresetBank(int slots);
  PresetBank(const PresetBank&) = delete;
  PresetBank& operator=(const PresetBank&) = delete;

  int Count() const { return static_cast<int>(slots_.size()); }
  int Current() const { return current_; }
  void SetCurrent(int index) { current_ = index; }
  const IPlugPreset* Get(int i) const;  // nullptr when out of range
  IPlugPreset* Slot(int i);

  // The first uninitialised slot, nullptr when every slot is in use.
  IPlugPreset* FirstEmpty();
  // Marks slot initialised under name with empty data, for the caller to fill.
  static void Initialize(IPlugPreset& slot, const char* name);
  // "user preset N", one more than the slots already named so.
  std::string NextUserPresetName() const;

  // Per slot: name, initialised flag, then the data when initialised.
  bool Serialize(IPlugChunk* chunk) const;
  // Reads slots while the bytes last. A slot's data has no length of its
  // own: read_state(chunk, pos, data) reads one state at pos into data and
  // answers the position after it (negative when the bytes ran out).
  template <class ReadState>
  int Unserialize(const IPlugChunk* chunk, int pos, ReadState&& read_state);

 private:
  // Name and flag of one slot; answers the position after them.
  int ReadSlotHead(const IPlugChunk& chunk, int pos, IPlugPreset& slot);

  std::vector<std::unique_ptr<IPlugPreset>> slots_;
  int current_ = 0;
};

template <class ReadState>
int PresetBank::Unserialize(const IPlugChunk* chunk, int pos, ReadState&& read_state) {
  if (!chunk) return -1;
  for (size_t i = 0; i < slots_.size() && pos >= 0; ++i) {
    IPlugPreset& slot = *slots_[i];
    pos = ReadSlotHead(*chunk, pos, slot);
    if (pos >= 0 && slot.initialized) pos = read_state(*chunk, pos, slot.data);
  }
  return pos;
}
