#pragma once

#include <cairo.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace MakeImages {

// A reproducible noise source, so a rerun writes the same pictures.
class NoiseSource {
 public:
  explicit NoiseSource(std::uint64_t seed) : state_(seed ? seed : 1) {}
  // Uniform in [-1, 1).
  double Next();

 private:
  std::uint64_t state_;
};

// Owns one cairo image surface and its drawing context.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }

  // Always 8-bit RGBA, also for an opaque picture (the editor expects an
  // alpha channel). Throws std::runtime_error when the file cannot be written.
  void WritePng(const std::string& path) const;

 private:
  int width_;
  int height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

struct ColorStop {
  double offset, red, green, blue, alpha;
};

// Adds the stops to a gradient and returns it.
cairo_pattern_t* WithStops(cairo_pattern_t* gradient, std::initializer_list<ColorStop> stops);

void SetSourceRgb(cairo_t* cr, unsigned rgb, double alpha = 1.0);

// Fills a disc; the pattern overload takes the pattern over.
void FillCircle(cairo_t* cr, double x, double y, double radius, cairo_pattern_t* pattern);
void FillCircle(cairo_t* cr, double x, double y, double radius, unsigned rgb, double alpha = 1.0);

}  // namespace MakeImages
