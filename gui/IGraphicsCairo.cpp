/*
 * Draws the editor's pictures and texts with cairo, straight into the pixel buffer that
 * IGraphicsKit owns. Surface() wraps that buffer on first need, and ScaleChanged() drops the
 * wrapper once the kit has replaced the buffer, so the next drawing wraps the new one. A redraw
 * runs BeginDraw, the controls' image and text calls, then EndDraw; in between, current_ holds one
 * context clipped to the redraw, which the drawing calls share. Outside a redraw they make a
 * context of their own. Text goes through SelectFont, which gets its face from ResolvedFontFace.
 */
#include "gui/IGraphicsCairo.h"

#include <cairo.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <strings.h>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "gui/IEditorDelegate.h"

namespace {

// The drawing libraries allocate when they are loaded (pixman chooses its
// implementations in a load-time constructor) and free nothing when they are
// unloaded, so a host that loads and unloads the module again and again would
// lose that memory each time. Once loaded with the module they stay.
[[maybe_unused]] const bool kDrawingLibrariesPinned =
    dlopen("libcairo.so.2", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;

// Verdana's wide, open proportions are closest among the freely available
// faces in this one, which every fontconfig installation brings along.
constexpr const char* kFallbackFace = "DejaVu Sans";

void SetColor(cairo_t* cr, const IColor& c) {
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

// A cairo context on the surface, or the one of the redraw under way.
class Context {
 public:
  // During a redraw this takes a further reference to its context, so the drawing keeps that
  // redraw's clip. Otherwise it creates a fresh, unclipped context, or holds null when there is no
  // surface either.
  Context(cairo_surface_t* surface, cairo_t* current)
      : cr_(current   ? cairo_reference(current)
            : surface ? cairo_create(surface)
                      : nullptr) {}
  // Drops one reference only: a borrowed context lives on until EndDraw, a fresh one ends here.
  ~Context() {
    if (cr_) cairo_destroy(cr_);
  }
  // A copy would hold the same pointer without a reference of its own and release it twice.
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  cairo_t* get() const { return cr_; }

 private:
  cairo_t* cr_;
};

}  // namespace

const char* ResolvedFontFace(const char* face) {
  static std::mutex mutex;
  // Remembers the answer per face name, so fontconfig is asked once for each. Entries are never
  // erased and map nodes do not move, so the key's characters can be handed out after the lock is
  // released.
  static std::map<std::string, bool> installed;
  if (!face || !*face) return kFallbackFace;
  std::lock_guard lock(mutex);
  auto found = installed.find(face);
  if (found == installed.end()) {
    bool have = false;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(face))) {
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      // Fontconfig answers with the nearest face it has, not only with an exact one, so a match
      // proves nothing until its family name is compared with the one asked for. An alias such as
      // "sans" therefore ends at the fallback face. The family string belongs to match and must be
      // read before match is destroyed.
      if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
          have = strcasecmp(reinterpret_cast<const char*>(family), face) == 0;
        FcPatternDestroy(match);
      }
      FcPatternDestroy(pattern);
    }
    found = installed.emplace(face, have).first;
  }
  return found->second ? found->first.c_str() : kFallbackFace;
}

IGraphicsCairo::IGraphicsCairo(IEditorDelegate* plug, ResourceLookup pictures, int width, int height, int fps)
    : IGraphicsKit(plug, pictures, width, height, fps) {}

IGraphicsCairo::~IGraphicsCairo() {
  // Runs before the base class frees the pixels that the surface points into.
  if (surface_) cairo_surface_destroy(surface_);
}

cairo_surface_t* IGraphicsCairo::Surface() {
  if (surface_) return surface_;
  uint32_t* pixels = MutablePixels();
  if (!pixels) return nullptr;
  // No pixels are copied: cairo writes into the kit's buffer, whose premultiplied ARGB words are
  // the layout of this format.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                                 CAIRO_FORMAT_ARGB32, Width(), Height(), Stride());
  // On failure cairo returns an error surface rather than null, and that has to be destroyed as
  // well. surface_ stays null, so the next call tries again.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  surface_ = surface;
  return surface_;
}

bool IGraphicsCairo::BeginDraw(const IRECT& rect) {
  cairo_surface_t* surface = Surface();
  if (!surface) return false;
  current_ = cairo_create(surface);
  // The clip is in device pixels and holds for all drawing until EndDraw, as calls in between save
  // and restore around their own changes.
  cairo_rectangle(current_, rect.L, rect.T, rect.W(), rect.H());
  cairo_clip(current_);
  return true;
}

void IGraphicsCairo::EndDraw() {
  if (!current_) return;
  cairo_destroy(current_);
  current_ = nullptr;
  // Completes any drawing cairo still holds back, because the pixels are read directly afterwards.
  cairo_surface_flush(surface_);
}

void IGraphicsCairo::ScaleChanged() {
  if (!surface_) return;
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
}

bool IGraphicsCairo::DrawDeviceImage(const DecodedImage& image, int sx, int sy, int w, int h, int dx, int dy,
                                     const IChannelBlend& blend) {
  if (!Surface() || image.pixels.empty()) return false;
  Context context(surface_, current_);
  cairo_t* cr = context.get();
  // The cached pixels are only read.
  cairo_surface_t* source =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels.data())),
                                          CAIRO_FORMAT_ARGB32, image.width, image.height, image.width * 4);
  cairo_save(cr);
  cairo_rectangle(cr, dx, dy, w, h);
  cairo_clip(cr);
  // Places the whole strip so that its pixel (sx, sy) falls on (dx, dy). With sy = 128 and dy = 10
  // the strip starts at -118, and its row 128 lands on row 10. The clip set above hides the
  // neighbouring frames.
  cairo_set_source_surface(cr, source, dx - sx, dy - sy);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  if (blend.method == IChannelBlend::kBlendClobber) {
    // Replaces the surface's pixels, alpha included, instead of blending. Painting with this
    // operator affects everything inside the clip, so the clip to w × h is what protects the rest
    // of the surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
  } else {
    cairo_paint_with_alpha(cr, blend.weight);
  }
  cairo_restore(cr);
  cairo_surface_destroy(source);
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

void IGraphicsCairo::SelectFont(_cairo* cr, const IText& text) {
  cairo_select_font_face(cr, ResolvedFontFace(text.font),
                         text.style == IText::kStyleItalic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         text.style == IText::kStyleBold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // The size is the cell height (ascent plus descent), not the em size.
  cairo_set_font_size(cr, 100.0);
  cairo_font_extents_t extents;
  cairo_font_extents(cr, &extents);
  // Measures the cell at size 100 and scales from there. If it is 116 high and text.size is 12,
  // the font size becomes 1200 / 116, about 10.3, whose cell is about 12 high. A face that reports
  // no height takes text.size as it is.
  const double cell = extents.ascent + extents.descent;
  cairo_set_font_size(cr, cell > 0 ? 100.0 * text.size / cell : text.size);
  if (text.quality != IText::kQualityDefault) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(
        options, text.quality == IText::kQualityNonAntiAliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
  }
}

bool IGraphicsCairo::DrawDeviceText(const IText& text, const char* str, const IRECT& rect) {
  if (!str || !Surface()) return false;
  if (!*str) return true;
  Context context(surface_, current_);
  cairo_t* cr = context.get();
  cairo_save(cr);
  SelectFont(cr, text);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, str, &extents);
  // Near alignment starts at rect.L. The others are rounded to whole pixels: centring a 21 wide
  // text in a width of 50 gives floor(14.5) = 14. A text wider than rect sticks out on both sides
  // when centred.
  double x = rect.L;
  if (text.align == IText::kAlignCenter)
    x = rect.L + std::floor((rect.W() - extents.x_advance) / 2.0);
  else if (text.align == IText::kAlignFar)
    x = rect.R - std::ceil(extents.x_advance);
  SetColor(cr, text.color);
  // Cairo places text by its baseline, so the ascent is added to bring the cell's top to rect.T.
  cairo_move_to(cr, x, rect.T + std::round(font.ascent));
  cairo_show_text(cr, str);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_restore(cr);
  return ok;
}

double IGraphicsCairo::TextWidth(const IText& text, const char* str) {
  // Measuring needs a context but no editor surface, so a 1 × 1 scratch image serves. The result
  // is the advance, the same measure DrawDeviceText aligns by, and it is in the pixels text.size
  // is given in.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  SelectFont(cr, text);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, str ? str : "", &extents);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return extents.x_advance;
}

bool IGraphicsCairo::WritePNG(const char* path) {
  cairo_surface_t* surface = Surface();
  return surface && path && cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
}
