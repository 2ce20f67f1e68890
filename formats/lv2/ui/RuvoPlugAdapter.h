#pragma once
// Adapter for the LV2 UI module: the effect's parameters and editor, with
// every edit sent to the host as a port write.

#include "formats/lv2/ui/IPlugLV2UI.h"

using RuvoPlugAdapter = IPlugLV2UI;

// Defined by the effect: creates the effect instance.
RuvoPlugAdapter* MakePlug(const PlugInstanceInfo& info);
