#pragma once
// The adapter the effect derives from in the VST3 module.

#include "formats/vst3/IPlugVST3.h"

using RuvoPlugAdapter = IPlugVST3;

// Defined by the effect: creates the effect instance.
RuvoPlugAdapter* MakePlug(const PlugInstanceInfo& info);
