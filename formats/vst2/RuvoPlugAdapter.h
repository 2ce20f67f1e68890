#pragma once
// Adapter for the VST 2.4 module.

#include "formats/vst2/IPlugVST.h"

// What VSTPluginMain hands to the new plug-in.
struct PlugInstanceInfo {
  vst2::audioMasterCallback host_callback = nullptr;
};

using RuvoPlugAdapter = IPlugVST;

// Defined by the effect: creates the effect instance.
RuvoPlugAdapter* MakePlug(const PlugInstanceInfo& info);
