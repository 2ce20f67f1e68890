#pragma once
// Compositing onto the kit's premultiplied ARGB surface in software, with the
// 8-bit rounding of cairo's image backend, so a backend without cairo gives
// the same pixels for the same pictures.

#include <cstdint>

#include "gui/IBitmap.h"
#include "gui/IGraphicsStructs.h"

// A surface the compositor writes: width × height words, row after row.
struct PixelSurface {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

// The w × h pixels of image at (sx, sy) onto the surface at (dx, dy), within
// clip: copied for kBlendClobber, else laid over what is there at the
// blend's weight. Parts outside the image, the surface or clip are skipped.
void CompositeImage(const PixelSurface& surface, const IRECT& clip, const DecodedImage& image, int sx, int sy, int w,
                    int h, int dx, int dy, const IChannelBlend& blend);

// Text or any shape given as coverage (0 … 255, w × h bytes, row after row)
// painted in color at (dx, dy), within clip.
void CompositeCoverage(const PixelSurface& surface, const IRECT& clip, const uint8_t* coverage, int w, int h, int dx,
                       int dy, const IColor& color);
