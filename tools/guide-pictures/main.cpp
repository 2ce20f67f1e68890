// guide-pictures: draws the pictures of docs/guide.md and prints the figures
// it quotes, from renders of the demo's drum hits.
//
//   guide-pictures DIR        write every picture into DIR (docs/guide)
//   guide-pictures --figures  print the measured figures, "NAME VALUE" a line

#include "tools/guide-pictures/CurvePlot.h"
#include "tools/guide-pictures/GuideSettings.h"
#include "tools/guide-pictures/HitMeasures.h"
#include "tools/ruvo-render/Plot.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Shared by the excerpt, the renders and the measurements; times in ms come out right only if all
// three use the same rate.
constexpr int kRate = 44100;
constexpr int kBlock = 512;
// Differences at which the figures quote the curve, dB full scale.
constexpr double kCurvePoints[] = {-40, -30, -20, -10};

std::vector<double> render(const std::vector<double>& input, const GuideSetting& s) {
  return shape_signal(input, kRate, kBlock, false, resolve_settings(s.settings, nullptr));
}

// Prints lines named by setting, then hit and measure, such as attack-1.kick.peak_db, followed by
// the setting's curve figures, such as attack-1.curve@-30.
void print_figures() {
  const std::vector<double> input = guide_excerpt(kRate);
  // Pointers to the tables, which live until the program ends, so no table is copied.
  for (const auto* list : {&parameter_examples(), &recipes(), &factory_presets()})
    for (const GuideSetting& s : *list) {
      for (const Figure& f : measure_hits(input, render(input, s), kRate))
        std::printf("%s.%s %.6f\n", s.key, f.name.c_str(), f.value);
      const StaticCurve curve(resolve_settings(s.settings, nullptr));
      std::printf("%s.curve_peak_db %.6f\n", s.key, curve.curve_peak_db());
      for (double d : kCurvePoints) std::printf("%s.curve@%.0f %.6f\n", s.key, d, curve.applied_gain_db(d));
    }
}

// Writes the default curve, then two pictures per recipe, two for the presets and one per curve
// family. A failure throws and leaves the pictures already written in place.
void write_pictures(const fs::path& dir) {
  // An existing directory is no error.
  fs::create_directories(dir);
  const std::vector<double> input = guide_excerpt(kRate);
  const GuideSetting& defaults = parameter_examples().front();
  // Kept for the whole function, since the recipes' curve pictures below point to it as their grey
  // reference.
  const StaticCurve default_curve(resolve_settings(defaults.settings, nullptr));
  write_curve_png(dir / "curve-default.png", "The default curve (Serial Shaper)",
                  {{"Defaults: Threshold -30 dB, Slope 2, Softness -2", &default_curve, false}});

  for (const GuideSetting& r : recipes()) {
    write_plot_png(dir / ("recipe-" + std::string(r.key) + ".png"), input, {{r.label, render(input, r)}}, kRate);
    const StaticCurve curve(resolve_settings(r.settings, nullptr));
    write_curve_png(dir / ("curve-" + std::string(r.key) + ".png"), std::string(r.label) + ": its curve",
                    {{"Defaults", &default_curve, true}, {r.label, &curve, false}});
  }

  std::vector<PlotTrace> traces;
  std::vector<StaticCurve> curves;
  curves.reserve(factory_presets().size());
  for (const GuideSetting& p : factory_presets()) {
    traces.push_back({p.label, render(input, p)});
    curves.emplace_back(resolve_settings(p.settings, nullptr));
  }
  write_plot_png(dir / "presets.png", input, traces, kRate);
  std::vector<CurveLine> preset_lines;
  // Pointers into curves are taken only once it is full, because growing the vector could move its
  // elements and leave the pointers dangling. Curves and presets are in the same order, so one
  // index fits both.
  for (size_t i = 0; i < curves.size(); ++i) preset_lines.push_back({factory_presets()[i].label, &curves[i], false});
  write_curve_png(dir / "curve-presets.png", "The factory presets' curves", preset_lines);

  for (const CurveFamily& family : curve_families()) {
    // Declared inside the loop but outside the lines, so the curves outlive the drawing that
    // points to them and are freed before the next family.
    std::vector<StaticCurve> members;
    members.reserve(family.members.size());
    std::vector<CurveLine> lines;
    for (const GuideSetting& m : family.members) members.emplace_back(resolve_settings(m.settings, nullptr));
    for (size_t i = 0; i < members.size(); ++i) lines.push_back({family.members[i].label, &members[i], false});
    write_curve_png(dir / ("family-" + std::string(family.key) + ".png"), family.title, lines);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong number of arguments becomes an empty string and is handled like a missing one: usage
  // on stderr and exit code 2. Asking for help prints to stdout and returns 0.
  const std::string arg = argc == 2 ? argv[1] : "";
  if (arg.empty() || arg == "--help") {
    std::fputs("usage: guide-pictures DIR | guide-pictures --figures\n", arg.empty() ? stderr : stdout);
    return arg.empty() ? 2 : 0;
  }
  try {
    // Any other argument is taken as the directory to write to.
    if (arg == "--figures")
      print_figures();
    else
      write_pictures(arg);
  } catch (const std::exception& e) {
    // Reached, for example, when a curve picture cannot be written.
    std::fprintf(stderr, "guide-pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
