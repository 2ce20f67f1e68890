// The product a stereo module makes: "RuvoTransientShaper Stereo", one
// linked detector for both channels. The same effect and entry points as
// the mono module; only this identity differs.
#include "effect/RuvoTransientShaperDefinition.h"
#include "kit/IPlugStructs.h"

PlugIdentity MakePlugIdentity() { return MakeStereoPlugIdentity(); }
