// Placeholder until the imaging-component decoder lands: no picture decodes.
#include "platform/graphics/IBitmap.h"

bool DecodePng(const unsigned char*, std::size_t, DecodedImage*) { return false; }
