/*
 * One table drives the parameter setup, so a range or default is changed in its row and not in
 * code. The identities build on each other: mono fills in every field set here, stereo copies it
 * and overrides three, and the linked one copies stereo and replaces only the channel layout. A
 * field changed in the mono identity therefore reaches them all.
 */
#include "effect/RuvoTransientShaperDefinition.h"

#include <string>

#include "kit/IPlugBase.h"

namespace {

struct ParamDefinition {
  const char* name;
  const char* label;
  double default_value, minimum, maximum, step, shape;
};

// Rows are matched to RuvoParam by position alone, so both must be reordered together.
const ParamDefinition kParamDefinitions[kNumParams] = {
    {"Power", "ms", 10, 0, 100, 0.1, 2},
    {"Attack", "ms", 10, 1, 100, 0.1, 2},
    {"Attack Ratio", "%", 10, 0.1, 100, 0.1, 1},
    {"Release", "ms", 10, 1, 100, 0.1, 2},
    {"Release Ratio", "%", 100, 0.1, 100, 0.1, 1},
    {"Threshold", "dB", -30, -60, -20, 0.1, 1},
    {"Slope", "-", 2, 0.1, 10, 0.1, 2},
    {"Softness", "-", -2, -4, 0, 0.1, 2},
    {"Color", "-", 0, -0.5, 0.5, 0.01, 1},
    {"Quality", "-", 0.1, 0.01, 0.2, 0.01, 1},
    {"Makeup Gain", "dB", 0, 0, 40, 0.1, 1},
    {"Dry/Wet", "-", 1, 0, 1, 0.01, 1},
};

}  // namespace

void DefineShaperParameters(IPlugBase& plug) {
  for (int i = 0; i < kNumParams; ++i) {
    const ParamDefinition& d = kParamDefinitions[i];
    IPlugParameter* param = plug.GetParam(i);
    param->InitDouble(d.name, d.default_value, d.minimum, d.maximum, d.step, d.label);
    if (d.shape != 1) param->SetShape(d.shape);
  }
  // Values follow RuvoParam order. This preset equals the table's defaults; the next differs only
  // in its last value, Dry/Wet at 0.5.
  plug.AddPreset("Serial Shaper", {10, 10, 10, 10, 100, -30, 2, -2, 0, 0.1, 0, 1});
  plug.AddPreset("Parallel Shaper", {10, 10, 10, 10, 100, -30, 2, -2, 0, 0.1, 0, 0.5});
}

PlugIdentity MakeMonoPlugIdentity() {
  PlugIdentity id;
  id.effect_name = "RuvoTransientShaper";
  id.product_name = "";
  id.manufacturer_name = "Harlwick";
  id.version = 0x00010000;
  id.unique_code = FourCC("Rvts");
  id.manufacturer_code = FourCC("Hwck");
  id.parameter_count = kNumParams;
  id.channel_config = "1-1";
  id.preset_count = kNumPresets;
  id.latency = 0;
  id.receives_midi = false;
  id.keeps_own_state_chunks = false;
  id.instrument = false;
  return id;
}

PlugIdentity MakeStereoPlugIdentity() {
  PlugIdentity id = MakeMonoPlugIdentity();
  id.effect_name = "RuvoTransientShaper Stereo";
  id.unique_code = FourCC("Rvt2");
  id.channel_config = "2-2";
  return id;
}

PlugIdentity MakeLinkedPlugIdentity(int channels) {
  // Zero and negative counts also land here.
  if (channels < 2) return MakeMonoPlugIdentity();
  PlugIdentity id = MakeStereoPlugIdentity();
  // 6 channels give "6-6", still under the stereo name and code.
  id.channel_config = std::to_string(channels) + "-" + std::to_string(channels);
  return id;
}
