#pragma once
// Adapter for hosts without a plug-in interface: the renderer and tests.

#include "formats/offline/IPlugOffline.h"

// Nothing to pass at creation without a host.
struct PlugInstanceInfo {};

using RuvoPlugAdapter = IPlugOffline;

// Defined by the effect: creates the effect instance.
RuvoPlugAdapter* MakePlug(const PlugInstanceInfo& info);
