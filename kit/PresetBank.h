#pragma once
// The preset slots of a plug-in and the bank layout they are saved in. A
// slot's data is the plug-in's parameter state; the bank reads and writes it
// through the plug-in's SaveState and LoadState. The caller holds state_lock.

#include <memory>
#include <span>
#include <vector>

#include "kit/IPlugChunk.h"
#include "kit/IPlugPreset.h"

class IPlugBase;

class PresetBank {
 public:
  PresetBank(IPlugBase& plug, int slots);
  PresetBank(const PresetBank&) = delete;
  PresetBank& operator=(const PresetBank&) = delete;

  int Count() const { return static_cast<int>(slots_.size()); }
  int Current() const { return current_; }
  const IPlugPreset* Get(int i) const;  // nullptr when out of range

  // The first uninitialised slot gets name and one value per parameter
  // (missing values take the default); false when no slot is free.
  bool Add(const char* name, std::span<const double> values);
  // Loads an initialised slot, or turns an empty one into "user preset N"
  // holding the live state; on success it becomes the current slot.
  bool Recall(int index);
  void FillEmpty();
  // Stores the live state into the current slot; a non-empty name renames it.
  void ModifyCurrent(const char* name);

  // Per slot: name, initialised flag, then the data when initialised.
  bool Serialize(IPlugChunk* chunk) const;
  // Reads slots while the bytes last, then recalls the current slot.
  int Unserialize(const IPlugChunk* chunk, int pos);

 private:
  IPlugBase& plug_;
  std::vector<std::unique_ptr<IPlugPreset>> slots_;
  int current_ = 0;
};
