/*
 * Resizes an image made of a row or column of equal frames by area averaging: a target pixel
 * becomes the weighted mean of the source pixels it covers. ResampleStrip works out the frame
 * sizes, allocates the result and passes the frames one at a time to ResampleFrame, so colours do
 * not bleed between neighbouring frames. Spans supplies the weights of each axis, and their
 * product is a pixel's weight.
 */
#include <algorithm>
#include <cmath>

#include "gui/IBitmap.h"

namespace {

// For each of n target cells over extent source cells: the source cells it
// covers and how much of each.
struct Span {
  int first = 0;
  std::vector<double> weights;
};

std::vector<Span> Spans(int extent, int n) {
  std::vector<Span> spans(static_cast<size_t>(n));
  // Apart from rounding, a cell's weights add up to 1. With extent 3 and n 2 the step is 1.5: cell
  // 0 takes source cells 0 and 1 with weights 2/3 and 1/3, cell 1 takes 1 and 2 with 1/3 and 2/3.
  const double step = static_cast<double>(extent) / n;
  for (int i = 0; i < n; ++i) {
    const double from = i * step, to = (i + 1) * step;
    Span& s = spans[static_cast<size_t>(i)];
    s.first = std::min(extent - 1, static_cast<int>(std::floor(from)));
    // Rounding can carry the end slightly past extent; the first bound keeps the last cell from
    // reading beyond its frame.
    for (int k = s.first; k < extent && k < to; ++k)
      s.weights.push_back((std::min<double>(k + 1, to) - std::max<double>(k, from)) / step);
  }
  return spans;
}

// One frame: w × h source pixels at (sx, sy) onto fw × fh target pixels at (tx, ty).
void ResampleFrame(const DecodedImage& from, int sx, int sy, int w, int h, DecodedImage* to, int tx, int ty, int fw,
                   int fh) {
  const std::vector<Span> xs = Spans(w, fw), ys = Spans(h, fh);
  for (int y = 0; y < fh; ++y) {
    const Span& row = ys[static_cast<size_t>(y)];
    for (int x = 0; x < fw; ++x) {
      const Span& column = xs[static_cast<size_t>(x)];
      double sum[4] = {0, 0, 0, 0};
      for (size_t j = 0; j < row.weights.size(); ++j)
        for (size_t i = 0; i < column.weights.size(); ++i) {
          const uint32_t p = from.pixels[static_cast<size_t>(sy + row.first + static_cast<int>(j)) * from.width + sx +
                                         column.first + static_cast<int>(i)];
          const double weight = row.weights[j] * column.weights[i];
          for (int c = 0; c < 4; ++c) sum[c] += weight * ((p >> (8 * c)) & 0xFF);
        }
      // Premultiplied channels stay at most their alpha.
      uint32_t out = 0;
      const double alpha = std::clamp(std::round(sum[3]), 0.0, 255.0);
      // Alpha is rounded first because it caps the other channels; for c = 3 the cap changes
      // nothing.
      for (int c = 0; c < 4; ++c) out |= static_cast<uint32_t>(std::clamp(std::round(sum[c]), 0.0, alpha)) << (8 * c);
      to->pixels[static_cast<size_t>(ty + y) * to->width + tx + x] = out;
    }
  }
}

}  // namespace

DecodedImage ResampleStrip(const DecodedImage& source, int n, bool frames_are_horizontal, int frame_w, int frame_h) {
  DecodedImage out;
  n = std::max(1, n);
  if (source.pixels.empty() || frame_w <= 0 || frame_h <= 0) return out;
  // Integer division drops leftover pixels: 100 pixels in 3 frames give 33 each, and the last
  // column is unused. More frames than pixels give 0 and so an empty image.
  const int sw = frames_are_horizontal ? source.width / n : source.width;
  const int sh = frames_are_horizontal ? source.height : source.height / n;
  if (sw <= 0 || sh <= 0) return out;
  out.width = frames_are_horizontal ? frame_w * n : frame_w;
  out.height = frames_are_horizontal ? frame_h : frame_h * n;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0u);
  for (int f = 0; f < n; ++f) {
    if (frames_are_horizontal)
      ResampleFrame(source, f * sw, 0, sw, sh, &out, f * frame_w, 0, frame_w, frame_h);
    else
      ResampleFrame(source, 0, f * sh, sw, sh, &out, 0, f * frame_h, frame_w, frame_h);
  }
  return out;
}
