#pragma once

#include <cairo.h>

namespace MakeImages {

// The lettering's font family; its bold face must be installed.
inline constexpr const char* kPanelFontFace = "DejaVu Sans";

// Paints the editor background at a screen scale (the surface is the
// panel's size times it): brushed dark metal, the title at the top left and
// each knob's caption under its column. Opaque everywhere.
void PaintMetalPanel(cairo_t* cr, double scale);

}  // namespace MakeImages
