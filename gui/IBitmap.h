#pragma once
// Images of the editor: decoded pixels held by a process-wide cache keyed by
// resource number, and the bitmap strips that controls copy.

#include <cstddef>
#include <cstdint>
#include <vector>

// Premultiplied ARGB pixels, one 32-bit word each, rows stacked top down.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// Straight ARGB words to premultiplied ones, (c · a + 127) / 255: the one
// rounding every platform's decoder uses, so all give the same words.
void Premultiply(std::vector<uint32_t>& pixels);

// Decodes a PNG from memory; answers false (image untouched) on any fault.
bool DecodePng(const unsigned char* data, std::size_t size, DecodedImage* image);

// Where the editor finds its pictures: the bytes of resource id, or false
// when there is none.
using ResourceLookup = bool (*)(int id, const unsigned char** data, std::size_t* size);

// The image lookup finds under id, decoded on first use and kept for the
// life of the process (a process has one set of pictures, so the cache is
// keyed by id); nullptr when there is no such resource or it does not
// decode. Safe to call from any thread.
const DecodedImage* CachedImage(ResourceLookup lookup, int id);
// How many images the cache has decoded so far (each once).
int CachedImageDecodeCount();

// Pictures drawn for high-density screens: the picture of resource id drawn
// at kPictureSetScales[k] is resource id + k · kPictureSetIdStep (k = 0 is
// the picture itself).
inline constexpr double kPictureSetScales[] = {1.0, 1.5, 2.0};
inline constexpr int kPictureSetCount = 3;
inline constexpr int kPictureSetIdStep = 10;

// A strip of n frames (stacked, or side by side) resampled frame by frame to
// frames of frame_w × frame_h, each target pixel the area average of the
// source pixels it covers, so no frame bleeds into the next.
DecodedImage ResampleStrip(const DecodedImage& source, int n, bool frames_are_horizontal, int frame_w, int frame_h);

// Reads only the header: width and height; false when it is no PNG.
bool PngSize(const unsigned char* data, std::size_t size, int* width, int* height);

// A strip of frames over a cached image (not owned). The pixels are decoded
// when first drawn, so a plug-in whose editor never shows decodes nothing.
// A control that paints a picture of its own points `pixels` at it instead.
struct IBitmap {
  ResourceLookup lookup = nullptr;
  int id = 0;  // resource number; 0 for none
  int W = 0;
  int H = 0;
  int N = 1;  // frame count
  bool frames_are_horizontal = false;
  const DecodedImage* pixels = nullptr;

  int FrameWidth() const { return frames_are_horizontal ? W / N : W; }
  int FrameHeight() const { return frames_are_horizontal ? H : H / N; }
  // nullptr when the image is missing or does not decode.
  const DecodedImage* Image() const { return pixels ? pixels : id ? CachedImage(lookup, id) : nullptr; }
};

// Loads resource id as a strip of n frames; an image that is missing gives a
// strip with no image and zero size.
IBitmap LoadIBitmap(ResourceLookup lookup, int id, int n = 1, bool frames_are_horizontal = false);

// Frame 1 … n shown at a normalised value: 1 + trunc(0.5 + value · (n − 1)),
// clamped to the strip.
int FrameForValue(double value, int n);
// First row (or column) of frame i of a strip of extent pixels.
int FrameOffset(int extent, int frame, int n);
