// The software compositor, which backends without cairo draw with, gives the
// very pixels cairo gives for the same pictures.

#include <cairo.h>
#include <gtest/gtest.h>

#include <vector>

#include "gui/Composite.h"
#include "gui/IGraphicsCairo.h"
#include "resources/Resources.h"

namespace {

constexpr int kW = 1261;
constexpr int kH = 155;

// Reads kW * kH pixels as one run, so it relies on rows of exactly kW pixels with no padding
// between them.
std::vector<uint32_t> Copy(const IGraphicsKit& g) { return std::vector<uint32_t>(g.Pixels(), g.Pixels() + kW * kH); }

// Compares whole 32-bit pixels with no tolerance, so a channel off by one counts. b must hold at
// least a.size() pixels.
int Differing(const std::vector<uint32_t>& a, const uint32_t* b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

}  // namespace

TEST(SoftwareCompositor, LaysStripFramesOverTheBackgroundAsCairoDoes) {
  const IChannelBlend alpha{IChannelBlend::kBlendNone, 1.0f};
  const IChannelBlend half{IChannelBlend::kBlendNone, 0.5f};
  const IChannelBlend copy{IChannelBlend::kBlendClobber, 1.0f};
  struct Case {
    int strip;
    int frames;
    int frame;
    // Frames are 78 by 78: at -30, -20 only the lower right 48 by 58 pixels land on the surface,
    // at 1220, 100 only the upper left 41 by 55.
    int x, y;  // where the frame goes; some lie partly off the surface
    IChannelBlend blend;
  } cases[] = {
      {kUnipolarStripResourceId, 20, 1, 27, 40, alpha},    {kUnipolarStripResourceId, 20, 11, 130, 40, alpha},
      {kUnipolarStripResourceId, 20, 20, 1057, 40, alpha}, {kBipolarStripResourceId, 19, 1, 851, 40, alpha},
      {kBipolarStripResourceId, 19, 10, 1160, 40, alpha},  {kBipolarStripResourceId, 19, 19, -30, -20, alpha},
      {kUnipolarStripResourceId, 20, 5, 1220, 100, alpha}, {kBipolarStripResourceId, 19, 7, 300, 40, half},
      {kUnipolarStripResourceId, 20, 3, 500, 60, copy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "strip " << c.strip << " frame " << c.frame << " at " << c.x << "," << c.y
                                    << " weight " << c.blend.weight << " method " << c.blend.method);
    // A new surface for each case keeps earlier frames from showing under a later one.
    IGraphicsCairo cairo(nullptr, FindEmbeddedBytes, kW, kH, 25);
    cairo.AttachBackground(kBackgroundResourceId, "resources/img/metal.png");
    cairo.DrawDirty();
    // Copied before DrawBitmap changes cairo's surface, so both compositors start from the same
    // background.
    std::vector<uint32_t> ours = Copy(cairo);
    const IBitmap strip = LoadIBitmap(FindEmbeddedBytes, c.strip, c.frames);
    ASSERT_NE(strip.Image(), nullptr);
    ASSERT_TRUE(cairo.DrawBitmap(strip, IRECT(c.x, c.y, c.x + 78, c.y + 78), c.frame, c.blend));
    CompositeImage(PixelSurface{ours.data(), kW, kH}, IRECT(0, 0, kW, kH), *strip.Image(), 0,
                   FrameOffset(strip.H, c.frame, c.frames), 78, 78, c.x, c.y, c.blend);
    EXPECT_EQ(Differing(ours, cairo.Pixels()), 0);
  }
}

TEST(SoftwareCompositor, KeepsToItsClip) {
  IGraphicsCairo cairo(nullptr, FindEmbeddedBytes, kW, kH, 25);
  cairo.AttachBackground(kBackgroundResourceId, "resources/img/metal.png");
  cairo.DrawDirty();
  const std::vector<uint32_t> before = Copy(cairo);
  std::vector<uint32_t> ours = before;
  const IBitmap strip = LoadIBitmap(FindEmbeddedBytes, kUnipolarStripResourceId, 20);
  // Lies wholly within the frame, which spans 27 to 105 across and 40 to 118 down, so a compositor
  // that ignored the clip would touch pixels outside it.
  const IRECT clip(40, 50, 60, 70);
  CompositeImage(PixelSurface{ours.data(), kW, kH}, clip, *strip.Image(), 0, FrameOffset(strip.H, 20, 20), 78, 78, 27,
                 40, IChannelBlend{});
  int changed_outside = 0, changed_inside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool differs = ours[y * kW + x] != before[y * kW + x];
      (clip.Contains(x, y) ? changed_inside : changed_outside) += differs;
    }
  EXPECT_EQ(changed_outside, 0);
  // Without this, drawing nothing at all would pass.
  EXPECT_GT(changed_inside, 0);
}

TEST(SoftwareCompositor, PaintsCoverageInAColourAsCairoMasksDo) {
  // Every coverage level over the brushed background, in three colours.
  const int w = 256, h = 4;
  // Each row of 256 holds every level once, shifted by 37 per row: row 1 starts at 37 and wraps to
  // 0 at x = 219. A level thus meets a different background column in each row.
  std::vector<uint8_t> coverage(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) coverage[y * w + x] = static_cast<uint8_t>((x + 37 * y) & 0xFF);
  // The third colour has an alpha of 200, so coverage and colour alpha must be combined.
  const IColor colours[] = {kWhite, kBlack, IColor{255, 128, 64, 200}};
  for (const IColor& colour : colours) {
    SCOPED_TRACE(testing::Message() << colour.R << "," << colour.G << "," << colour.B);
    IGraphicsCairo reference(nullptr, FindEmbeddedBytes, kW, kH, 25);
    reference.AttachBackground(kBackgroundResourceId, "resources/img/metal.png");
    reference.DrawDirty();
    std::vector<uint32_t> ours = Copy(reference);

    // Wraps the reference's own pixels without copying them, so the mask is painted straight into
    // what reference.Pixels() returns.
    cairo_surface_t* target =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(reference.Pixels())),
                                            CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
    // Cairo sets the row stride of A8 data, which may exceed the width, hence the copy row by row.
    // The mask surface borrows mask_bytes, which must outlive it.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    std::vector<unsigned char> mask_bytes(stride * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) mask_bytes[y * stride + x] = coverage[y * w + x];
    cairo_surface_t* mask = cairo_image_surface_create_for_data(mask_bytes.data(), CAIRO_FORMAT_A8, w, h, stride);
    cairo_t* cr = cairo_create(target);
    // Cairo takes components from 0 to 1, not multiplied by alpha: 200 becomes about 0.784.
    cairo_set_source_rgba(cr, colour.R / 255.0, colour.G / 255.0, colour.B / 255.0, colour.A / 255.0);
    cairo_mask_surface(cr, mask, 500, 120);
    cairo_destroy(cr);
    cairo_surface_destroy(mask);
    // Completes any pending drawing into the shared pixels before they are compared.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);

    CompositeCoverage(PixelSurface{ours.data(), kW, kH}, IRECT(0, 0, kW, kH), coverage.data(), w, h, 500, 120, colour);
    EXPECT_EQ(Differing(ours, reference.Pixels()), 0);
  }
}
