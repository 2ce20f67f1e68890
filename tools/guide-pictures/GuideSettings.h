#pragma once
// The settings the user's guide (docs/guide.md) shows and measures: one
// example pair per parameter, the recipes and the factory presets.

#include "tools/ruvo-render/Shaping.h"

#include <string>
#include <vector>

struct GuideSetting {
  const char* key;    // names its figures and pictures
  const char* label;  // as the pictures caption it
  ShaperSettings settings;
};

// Each parameter moved alone from the defaults, for the measured examples.
const std::vector<GuideSetting>& parameter_examples();
// The recipes; each gets a render picture and a curve picture.
const std::vector<GuideSetting>& recipes();
// The factory presets, drawn together.
const std::vector<GuideSetting>& factory_presets();

// A family of curves for one curve parameter, drawn in one picture.
struct CurveFamily {
  const char* key;
  const char* title;
  std::vector<GuideSetting> members;
};
const std::vector<CurveFamily>& curve_families();
