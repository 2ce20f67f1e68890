#pragma once
// The kit's drawing backend on cairo: the offscreen surface wrapped as a
// cairo image surface, pictures composited and text set with fontconfig's
// faces.

#include "gui/IGraphicsKit.h"

struct _cairo_surface;
struct _cairo;

class IGraphicsCairo : public IGraphicsKit {
 public:
  IGraphicsCairo(IEditorDelegate* plug, ResourceLookup pictures, int width, int height, int fps);
  ~IGraphicsCairo() override;

  // The style's face, weight and cell height on a cairo context.
  static void SelectFont(_cairo* cr, const IText& text);
  static double TextWidth(const IText& text, const char* str);

  bool WritePNG(const char* path);

 protected:
  bool DrawDeviceImage(const DecodedImage& image, int sx, int sy, int w, int h, int dx, int dy,
                       const IChannelBlend& blend) override;
  bool DrawDeviceText(const IText& text, const char* str, const IRECT& rect) override;
  bool BeginDraw(const IRECT& rect) override;
  void EndDraw() override;
  // The surface wraps pixels of the old size.
  void ScaleChanged() override;

 private:
  // Cairo wraps the pixels from the first drawing on, so an editor that is
  // never shown never starts the drawing library.
  _cairo_surface* Surface();
  _cairo_surface* surface_ = nullptr;
  _cairo* current_ = nullptr;  // the context of the redraw under way
};

// The face used for a text style: the style's own when the system has it,
// else a sans-serif of similar metrics.
const char* ResolvedFontFace(const char* face);
