/*
 * Draws images and single-colour coverage masks onto a 32-bit premultiplied surface in software.
 * Both entry points first cut the target rectangle to the clip and the surface, then walk it row
 * by row with matching source and target pointers. That cut is what keeps the unchecked pointer
 * steps in bounds. Blending works on 8-bit channels with alpha in the top byte.
 */
#include "gui/Composite.h"

#include <algorithm>
#include <cmath>

namespace {

// x · a / 255, rounded as the image backend rounds it.
inline uint32_t Mul(uint32_t x, uint32_t a) {
  // Divides by 255 without a division: for 100 and 200, t is 20128, adding its high part 78 gives
  // 20206, and the shift yields 78 (exactly 78.43).
  const uint32_t t = x * a + 0x80;
  return (t + (t >> 8)) >> 8;
}

inline uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// Premultiplied src over dst, channel by channel, saturating.
inline uint32_t Over(uint32_t src, uint32_t dst) {
  // Half-opaque red 80800000 over white leaves 127 of the white, giving FFFF7F7F. The cap at 255
  // keeps a sum from spilling into the next channel.
  const uint32_t inv = 255 - (src >> 24);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= std::min<uint32_t>(255, Channel(src, shift) + Mul(Channel(dst, shift), inv)) << shift;
  return out;
}

inline uint32_t Scale(uint32_t p, uint32_t a) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) out |= Mul(Channel(p, shift), a) << shift;
  return out;
}

// The weight as the 8-bit mask cairo makes of it (via 16 bits).
inline uint32_t WeightMask(float weight) {
  // Written as a negation so that NaN also counts as zero.
  if (!(weight > 0.0f)) return 0;
  if (weight >= 1.0f) return 255;
  // A weight of 0.5 gives 32767.5, rounds to 32768 and becomes 128.
  return static_cast<uint32_t>(std::lround(weight * 65535.0)) >> 8;
}

// The rectangle (dx, dy, w, h) cut to the surface and clip.
IRECT Target(const PixelSurface& surface, const IRECT& clip, int dx, int dy, int w, int h) {
  return IRECT(dx, dy, dx + w, dy + h).Intersect(clip).Intersect(IRECT(0, 0, surface.width, surface.height));
}

}  // namespace

void CompositeImage(const PixelSurface& surface, const IRECT& clip, const DecodedImage& image, int sx, int sy, int w,
                    int h, int dx, int dy, const IChannelBlend& blend) {
  if (!surface.pixels || image.pixels.empty()) return;
  // Only the part of the source that exists.
  const IRECT source = IRECT(sx, sy, sx + w, sy + h).Intersect(IRECT(0, 0, image.width, image.height));
  // The target moves by whatever was cut from the source: with sx -4 and dx 10, drawing starts at
  // column 14.
  const IRECT r = Target(surface, clip, dx + source.L - sx, dy + source.T - sy, source.W(), source.H());
  if (r.Empty()) return;
  // Clobber replaces target pixels outright, alpha included, and ignores the weight.
  const bool copy = blend.method == IChannelBlend::kBlendClobber;
  const uint32_t mask = WeightMask(blend.weight);
  for (int y = r.T; y < r.B; ++y) {
    // Undoes the offset: target row y reads source row y - dy + sy, and columns work alike.
    const uint32_t* from = &image.pixels[static_cast<size_t>(y - dy + sy) * image.width + (r.L - dx + sx)];
    uint32_t* to = &surface.pixels[static_cast<size_t>(y) * surface.width + r.L];
    for (int x = r.L; x < r.R; ++x, ++from, ++to) {
      if (copy) {
        *to = *from;
      } else {
        const uint32_t src = mask == 255 ? *from : Scale(*from, mask);
        *to = Over(src, *to);
      }
    }
  }
}

void CompositeCoverage(const PixelSurface& surface, const IRECT& clip, const uint8_t* coverage, int w, int h, int dx,
                       int dy, const IColor& color) {
  if (!surface.pixels || !coverage || w <= 0 || h <= 0) return;
  const IRECT r = Target(surface, clip, dx, dy, w, h);
  if (r.Empty()) return;
  auto byte = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  const uint32_t a = byte(color.A);
  // Over expects premultiplied input, so the colour is converted once before the loop; red 255 at
  // alpha 128 is stored as 128.
  const uint32_t premultiplied =
      a << 24 | Mul(byte(color.R), a) << 16 | Mul(byte(color.G), a) << 8 | Mul(byte(color.B), a);
  for (int y = r.T; y < r.B; ++y) {
    // Coverage rows are w bytes long with no padding, whatever part of them is drawn.
    const uint8_t* cover = coverage + static_cast<size_t>(y - dy) * w + (r.L - dx);
    uint32_t* to = &surface.pixels[static_cast<size_t>(y) * surface.width + r.L];
    // Zero coverage leaves the pixel untouched, and full coverage skips the scaling.
    for (int x = r.L; x < r.R; ++x, ++cover, ++to)
      if (*cover) *to = Over(*cover == 255 ? premultiplied : Scale(premultiplied, *cover), *to);
  }
}
