#pragma once
// A preset slot: a named copy of the parameter state.

#include "kit/IPlugChunk.h"
#include "kit/IPlugStructs.h"

struct IPlugPreset {
  bool initialized = false;
  FixedText<kPresetNameCapacity> name{"empty"};
  IPlugChunk data;  // parameter-state layout
};
