#pragma once

#include <cairo.h>

namespace MakeImages {

// Paints the editor background: brushed dark metal, the title at the top left
// and each knob's caption under its column. Opaque everywhere.
void PaintMetalPanel(cairo_t* cr);

}  // namespace MakeImages
