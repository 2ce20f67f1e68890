/*
 * Holds what the painters share and turns their drawing into PNG files. A Canvas is built at a
 * pixel size, drawn on through its context, then read back and encoded. Gradient ownership passes
 * along the calls: WithStops() returns the pattern it was given, and the FillCircle() that takes a
 * pattern releases it.
 */
#include "tools/make-images/Raster.h"

#include "tools/make-images/Layout.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace MakeImages {

// Halves round away from zero: the panel height 155 at scale 1.5 is 232.5 and becomes 233. Size
// surfaces and their pixels both through this, so they agree.
int ScaledLength(int length, double scale) { return static_cast<int>(std::lround(length * scale)); }

double NoiseSource::Next() {
  // xorshift64*: fixed across compilers and standard libraries.
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  // The top 53 bits fit a double exactly; divided by 2^52 they lie in [0, 2), less 1 in [-1, 1). A
  // zero state would stay zero, hence the constructor's replacement of a zero seed.
  const std::uint64_t bits = (state_ * 2685821657736338717ull) >> 11;
  return static_cast<double>(bits) / static_cast<double>(1ull << 52) - 1.0;
}

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
  // cairo_create() on a failed surface gives a context in an error state, so this check covers
  // both.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot create a drawing surface");
}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void Canvas::WritePng(const std::string& path) const {
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);

  // Cairo keeps premultiplied native-endian ARGB; PNG wants straight RGBA.
  std::vector<png_byte> rgba(static_cast<std::size_t>(width_) * height_ * 4);
  for (int y = 0; y < height_; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width_; ++x) {
      const std::uint32_t p = row[x];
      const unsigned a = p >> 24;
      png_byte* out = &rgba[(static_cast<std::size_t>(y) * width_ + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const unsigned v = (p >> (16 - 8 * c)) & 0xff;
        // Divides the alpha back out, rounding to nearest: value 64 at alpha 128 gives (16320 +
        // 64) / 128 = 128. Alpha 0 would divide by zero and becomes black.
        out[c] = static_cast<png_byte>(a ? (v * 255 + a / 2) / a : 0);
      }
      out[3] = static_cast<png_byte>(a);
    }
  }

  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("cannot encode " + path);
  }
  // libpng reports errors by jumping back here. The buffer and file exist before this point, so
  // the throw releases them; keep objects with destructors out of the code below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot encode " + path);
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < height_; ++y) png_write_row(png, &rgba[static_cast<std::size_t>(y) * width_ * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // A full disk may show only when the buffered bytes go out, and the result of the later fclose()
  // is dropped.
  if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + path);
}

cairo_pattern_t* WithStops(cairo_pattern_t* gradient, std::initializer_list<ColorStop> stops) {
  for (const ColorStop& s : stops)
    cairo_pattern_add_color_stop_rgba(gradient, s.offset, s.red, s.green, s.blue, s.alpha);
  return gradient;
}

void SetSourceRgb(cairo_t* cr, unsigned rgb, double alpha) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha);
}

void FillCircle(cairo_t* cr, double x, double y, double radius, cairo_pattern_t* pattern) {
  cairo_set_source(cr, pattern);
  cairo_arc(cr, x, y, radius, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_pattern_destroy(pattern);
}

void FillCircle(cairo_t* cr, double x, double y, double radius, unsigned rgb, double alpha) {
  SetSourceRgb(cr, rgb, alpha);
  cairo_arc(cr, x, y, radius, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
}

}  // namespace MakeImages
