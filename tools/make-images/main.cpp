// make-images OUTDIR: draws the editor's background and knob strips for
// each screen scale and writes metal.png, uni-small.png and bi-small.png
// (scale 1) and the same names with -150 and -200 (scales 1.5 and 2) into
// OUTDIR.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "tools/make-images/KnobStrip.h"
#include "tools/make-images/Layout.h"
#include "tools/make-images/MetalPanel.h"
#include "tools/make-images/Raster.h"

namespace {

// Cairo silently substitutes a missing font; refuse instead, so regenerated
// pictures never change their lettering unnoticed.
void RequireBoldFont(const char* family) {
  // Asks fontconfig for the family in bold and then checks what came back, because a match is a
  // nearest choice rather than a proof that the font exists.
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
  // Both substitution steps must run before FcFontMatch, which expects a pattern completed by the
  // configuration and the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* found = nullptr;
  int weight = 0;
  // The family must be equal to the letter and the weight at least bold. A substitute family or a
  // regular cut of the right family fails here.
  const bool ok = match && FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch &&
                  std::string(reinterpret_cast<const char*>(found)) == family &&
                  FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch && weight >= FC_WEIGHT_BOLD;
  // The found string belongs to the match, so the comparison above has to be finished before this
  // release.
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  if (!ok) throw std::runtime_error(std::string("the font \"") + family + "\" in bold is not installed");
}

void WriteStrip(MakeImages::KnobKind kind, int frames, double scale, const std::string& path) {
  const int size = MakeImages::ScaledLength(MakeImages::kFrameSize, scale);
  MakeImages::Canvas canvas(size, size * frames);
  MakeImages::PaintKnobStrip(canvas.cr(), kind, frames, scale);
  canvas.WritePng(path);
}

// "" for scale 1, "-150" for 1.5.
std::string ScaleSuffix(double scale) {
  if (scale == 1.0) return "";
  return "-" + std::to_string(static_cast<int>(std::lround(scale * 100)));
}

void WriteSet(const std::string& dir, double scale) {
  using namespace MakeImages;
  const std::string suffix = ScaleSuffix(scale);
  Canvas panel(ScaledLength(kPanelWidth, scale), ScaledLength(kPanelHeight, scale));
  PaintMetalPanel(panel.cr(), scale);
  panel.WritePng(dir + "/metal" + suffix + ".png");
  WriteStrip(KnobKind::kUnipolar, kUnipolarFrames, scale, dir + "/uni-small" + suffix + ".png");
  WriteStrip(KnobKind::kBipolar, kBipolarFrames, scale, dir + "/bi-small" + suffix + ".png");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-images OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  int status = 0;
  try {
    RequireBoldFont(MakeImages::kPanelFontFace);
    for (double scale : MakeImages::kScales) WriteSet(dir, scale);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-images: %s\n", e.what());
    status = 1;
  }
  // Drop the font caches so leak checkers see a clean exit.
  cairo_debug_reset_static_data();
  FcFini();
  return status;
}
