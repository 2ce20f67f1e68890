/*
 * Holds the fixed tables of settings that the guide's pictures and figures are made from. Each
 * function builds its table on the first call and returns a reference to that same table from then
 * on, so callers may keep references and pointers into it. The assignments are "Name=value" texts
 * that stay unparsed here; they are resolved when a setting is rendered or its curve is drawn.
 * Keys end up in file names and figure names, so changing one renames the output.
 */
#include "tools/guide-pictures/GuideSettings.h"

namespace {

// Key and label are stored as bare pointers, so they must be string literals or live as long. The
// braces fill GuideSetting and its ShaperSettings by position: reordering fields there changes the
// meaning here.
GuideSetting from_defaults(const char* key, const char* label, std::vector<std::string> assignments) {
  return {key, label, {"", std::move(assignments), false}};
}

}  // namespace

// The defaults must stay first, because the picture writer takes the front entry as the curve to
// compare the recipes with. The two quality entries set Color as well: at its default of 0 there
// is no bump for Quality to narrow.
const std::vector<GuideSetting>& parameter_examples() {
  static const std::vector<GuideSetting> examples = {
      from_defaults("default", "Defaults", {}),
      from_defaults("power-0", "RMS 0 ms", {"Power=0"}),
      from_defaults("power-50", "RMS 50 ms", {"Power=50"}),
      from_defaults("attack-1", "Attack 1 ms", {"Attack=1"}),
      from_defaults("attack-30", "Attack 30 ms", {"Attack=30"}),
      from_defaults("atfrac-50", "At. fraction 50 %", {"Attack Ratio=50"}),
      from_defaults("atfrac-100", "At. fraction 100 %", {"Attack Ratio=100"}),
      from_defaults("release-50", "Release 50 ms", {"Release=50"}),
      from_defaults("relfrac-20", "Rel. fraction 20 %", {"Release Ratio=20"}),
      from_defaults("threshold-40", "Threshold -40 dB", {"Threshold=-40"}),
      from_defaults("threshold-20", "Threshold -20 dB", {"Threshold=-20"}),
      from_defaults("slope-1", "Slope 1", {"Slope=1"}),
      from_defaults("slope-4", "Slope 4", {"Slope=4"}),
      from_defaults("slope-boost", "Slope 0.7", {"Slope=0.7"}),
      from_defaults("slope-half", "Slope 0.5", {"Slope=0.5"}),
      from_defaults("slope-tenth", "Slope 0.1", {"Slope=0.1"}),
      from_defaults("softness-4", "Softness -4", {"Softness=-4"}),
      from_defaults("softness-0", "Softness 0", {"Softness=0"}),
      from_defaults("color-up", "Color 0.5", {"Color=0.5"}),
      from_defaults("color-down", "Color -0.5", {"Color=-0.5"}),
      from_defaults("quality-wide", "Color 0.5, Quality 0.01", {"Color=0.5", "Quality=0.01"}),
      from_defaults("quality-narrow", "Color 0.5, Quality 0.2", {"Color=0.5", "Quality=0.2"}),
      from_defaults("makeup-6", "Make up 6 dB", {"Makeup Gain=6"}),
      from_defaults("drywet-half", "Dry/Wet 0.5", {"Dry/Wet=0.5"}),
  };
  return examples;
}

// The keys share one name space with the examples and presets when figures are printed, so a key
// used twice would give two figures the same name.
const std::vector<GuideSetting>& recipes() {
  static const std::vector<GuideSetting> list = {
      from_defaults("more-attack", "More attack: snare and kick", {"Threshold=-38", "Slope=0.7", "Attack=15"}),
      from_defaults("less-sustain", "Less sustain: drum bus",
                    {"Attack Ratio=100", "Release=60", "Release Ratio=20", "Threshold=-50", "Slope=1.6"}),
      from_defaults("soft-picking", "Softer picking: bass, acoustic guitar",
                    {"Attack=20", "Attack Ratio=20", "Threshold=-38", "Slope=1.6", "Softness=0"}),
      from_defaults("parallel-punch", "Parallel punch", {"Threshold=-42", "Slope=0.5", "Dry/Wet=0.4"}),
      from_defaults("gentle", "Gentle lift", {"Threshold=-35", "Slope=0.8", "Softness=0", "Attack=20"}),
  };
  return list;
}

// These start from a preset chosen by name and change nothing in it, so the assignments are empty.
const std::vector<GuideSetting>& factory_presets() {
  static const std::vector<GuideSetting> list = {
      {"serial", "Serial Shaper", {"Serial Shaper", {}, true}},
      {"parallel", "Parallel Shaper", {"Parallel Shaper", {}, true}},
  };
  return list;
}

// A family should have at most five members, as slope does, because the plot has five colours
// before they repeat. Members without assignments show the defaults; the values in their labels
// and in the titles are plain text and must be updated by hand if the effect's defaults change.
const std::vector<CurveFamily>& curve_families() {
  static const std::vector<CurveFamily> families = {
      {"threshold",
       "Threshold moves the curve along the difference axis (Slope 2)",
       {from_defaults("t-40", "Threshold -40 dB", {"Threshold=-40"}),
        from_defaults("t-30", "Threshold -30 dB (default)", {}),
        from_defaults("t-20", "Threshold -20 dB", {"Threshold=-20"})}},
      {"slope",
       "Slope: below 1 boosts, above 1 cuts what is over the threshold",
       {from_defaults("s-0.5", "Slope 0.5", {"Slope=0.5"}), from_defaults("s-0.8", "Slope 0.8", {"Slope=0.8"}),
        from_defaults("s-1", "Slope 1", {"Slope=1"}), from_defaults("s-2", "Slope 2 (default)", {}),
        from_defaults("s-4", "Slope 4", {"Slope=4"})}},
      {"softness",
       "Softness rounds the knee at the threshold (Slope 2)",
       {from_defaults("k-4", "Softness -4", {"Softness=-4"}), from_defaults("k-2", "Softness -2 (default)", {}),
        from_defaults("k-0", "Softness 0", {"Softness=0"})}},
      {"color",
       "Color adds a bump (+) or a dip (-) at the threshold (Slope 2, Quality 0.1)",
       {from_defaults("c--0.5", "Color -0.5", {"Color=-0.5"}), from_defaults("c-0", "Color 0 (default)", {}),
        from_defaults("c-0.5", "Color 0.5", {"Color=0.5"})}},
      {"quality",
       "Quality sets how narrow the Color bump is (Slope 2, Color 0.5)",
       {from_defaults("q-0.01", "Quality 0.01", {"Color=0.5", "Quality=0.01"}),
        from_defaults("q-0.1", "Quality 0.1", {"Color=0.5"}),
        from_defaults("q-0.2", "Quality 0.2", {"Color=0.5", "Quality=0.2"})}},
  };
  return families;
}
