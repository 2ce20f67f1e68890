#pragma once
// The state a VST3 host stores: the parameter state, then an int32 bypass
// word (1 when bypassed). Each call holds the plug-in's state_lock.

#include "kit/IPlugBase.h"

// Bytes of the state: 8 per parameter and the bypass word.
int VST3StateSize(const IPlugBase& plug);
// The same layout from the parameters' atomic values, with no lock taken,
// for hosts that save while a block runs. Clears chunk first.
void SaveVST3StateLockFree(const IPlugBase& plug, IPlugChunk* chunk);
// Clears chunk first; false (and an empty chunk) when SaveState fails.
bool SaveVST3State(IPlugBase& plug, IPlugChunk* chunk);
// Loads from the bytes a host stream delivered: the parameter state over a
// copy of the live one, then the bypass word. Answers false when the state
// is empty or the bypass word is missing (parameters are loaded anyway).
bool LoadVST3State(IPlugBase& plug, const void* data, int size);
