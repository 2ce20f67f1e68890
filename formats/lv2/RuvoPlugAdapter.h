#pragma once
// Adapter for the LV2 plug-in module.

#include "formats/lv2/IPlugLV2.h"

using RuvoPlugAdapter = IPlugLV2;

// Defined by the effect: creates the effect instance.
RuvoPlugAdapter* MakePlug(const PlugInstanceInfo& info);
