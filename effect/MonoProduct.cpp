// The product a mono module makes: its entry points and the effect ask
// MakePlugIdentity which one they are.
#include "effect/RuvoTransientShaperDefinition.h"
#include "kit/IPlugStructs.h"

PlugIdentity MakePlugIdentity() { return MakeMonoPlugIdentity(); }
