// make-images OUTDIR: draws the editor's background and knob strips and
// writes metal.png, uni-small.png and bi-small.png into OUTDIR.
#include <cstdio>
#include <exception>
#include <string>

#include "tools/make-images/KnobStrip.h"
#include "tools/make-images/Layout.h"
#include "tools/make-images/MetalPanel.h"
#include "tools/make-images/Raster.h"

namespace {

void WriteStrip(MakeImages::KnobKind kind, int frames, const std::string& path) {
  MakeImages::Canvas canvas(MakeImages::kFrameSize, MakeImages::kFrameSize * frames);
  MakeImages::PaintKnobStrip(canvas.cr(), kind, frames);
  canvas.WritePng(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-images OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  try {
    MakeImages::Canvas panel(MakeImages::kPanelWidth, MakeImages::kPanelHeight);
    MakeImages::PaintMetalPanel(panel.cr());
    panel.WritePng(dir + "/metal.png");
    WriteStrip(MakeImages::KnobKind::kUnipolar, MakeImages::kUnipolarFrames, dir + "/uni-small.png");
    WriteStrip(MakeImages::KnobKind::kBipolar, MakeImages::kBipolarFrames, dir + "/bi-small.png");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-images: %s\n", e.what());
    return 1;
  }
  return 0;
}
