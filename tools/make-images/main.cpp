// make-images OUTDIR: draws the editor's background and knob strips and
// writes metal.png, uni-small.png and bi-small.png into OUTDIR.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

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

void WriteStrip(MakeImages::KnobKind kind, int frames, const std::string& path) {
  // Frames are stacked vertically: the picture is one frame wide and kFrameSize * frames high.
  MakeImages::Canvas canvas(MakeImages::kFrameSize, MakeImages::kFrameSize * frames);
  MakeImages::PaintKnobStrip(canvas.cr(), kind, frames);
  canvas.WritePng(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-images OUTDIR\n");
    // Exit status 2 means wrong usage; 1 is kept for a failure while drawing or writing.
    return 2;
  }
  const std::string dir = argv[1];
  int status = 0;
  // The canvases live inside this block and WriteStrip, so they are gone before the cache cleanup,
  // which needs all cairo objects released.
  try {
    // Checked before the first picture, so a missing font leaves the existing files untouched.
    RequireBoldFont(MakeImages::kPanelFontFace);
    MakeImages::Canvas panel(MakeImages::kPanelWidth, MakeImages::kPanelHeight);
    MakeImages::PaintMetalPanel(panel.cr());
    panel.WritePng(dir + "/metal.png");
    WriteStrip(MakeImages::KnobKind::kUnipolar, MakeImages::kUnipolarFrames, dir + "/uni-small.png");
    WriteStrip(MakeImages::KnobKind::kBipolar, MakeImages::kBipolarFrames, dir + "/bi-small.png");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-images: %s\n", e.what());
    status = 1;
  }
  // Drop the font caches so leak checkers see a clean exit.
  cairo_debug_reset_static_data();
  // Runs after cairo's reset, because cairo's font caches can still hold fontconfig objects.
  FcFini();
  return status;
}
