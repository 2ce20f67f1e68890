#pragma once

#include <cairo.h>

namespace MakeImages {

enum class KnobKind {
  kUnipolar,  // lit arc grows from the start of the travel
  kBipolar,   // lit arc grows from the top to either side
};

// Paints `frames` knob frames of kFrameSize square at a screen scale,
// stacked vertically with frame 1 (the lowest value) at the top, onto a
// transparent surface.
void PaintKnobStrip(cairo_t* cr, KnobKind kind, int frames, double scale);

}  // namespace MakeImages
