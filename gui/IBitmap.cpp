/*
 * Finds the size of PNG pictures, keeps their decoded pixels for the whole process and works out
 * which frame of a strip to show. LoadIBitmap reads only the header, so a strip knows its size
 * before anything is decoded; CachedImage does the decoding when an id is first asked for. The
 * cache and its counter share one mutex.
 */
#include "gui/IBitmap.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

void Premultiply(std::vector<uint32_t>& pixels) {
  for (uint32_t& p : pixels) {
    const uint32_t a = p >> 24;
    if (a == 255) continue;
    // Rounds to nearest: 200 at alpha 128 is (25600 + 127) / 255 = 100. Alpha 255 would give every
    // channel back unchanged, which is why such pixels are skipped.
    auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
    p = (a << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
  }
}

bool PngSize(const unsigned char* data, std::size_t size, int* width, int* height) {
  // The signature, then the header chunk: its length 13 and "IHDR", then
  // the width and the height as big-endian words.
  static constexpr unsigned char kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                             0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  // 24 bytes cover the 16 compared here and the two 4-byte words read below.
  if (!data || size < 24 || !std::equal(std::begin(kStart), std::end(kStart), data)) return false;
  auto word = [data](int at) {
    return static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16 |
           static_cast<uint32_t>(data[at + 2]) << 8 | data[at + 3];
  };
  const uint32_t w = word(16), h = word(20);
  // Larger values would not fit an int. The outputs are written only on success.
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

namespace {

struct ImageCache {
  std::mutex mutex;
  // A failed decode is remembered as nullptr so it is not retried.
  std::map<int, std::unique_ptr<DecodedImage>> images;
  int decodes = 0;
};

ImageCache& Cache() {
  static ImageCache cache;
  return cache;
}

}  // namespace

const DecodedImage* CachedImage(ResourceLookup lookup, int id) {
  ImageCache& cache = Cache();
  // Held through the lookup and the decode, so threads asking for the same new id decode it once
  // and the others wait.
  std::lock_guard lock(cache.mutex);
  auto found = cache.images.find(id);
  if (found != cache.images.end()) return found->second.get();
  std::unique_ptr<DecodedImage> image;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  if (lookup && lookup(id, &data, &size)) {
    image = std::make_unique<DecodedImage>();
    if (DecodePng(data, size, image.get()))
      ++cache.decodes;
    else
      image.reset();
  }
  // A missing resource is stored as nullptr too. The pointer outlives the lock because entries are
  // never erased and each image has its own allocation.
  return cache.images.emplace(id, std::move(image)).first->second.get();
}

int CachedImageDecodeCount() {
  ImageCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  return cache.decodes;
}

IBitmap LoadIBitmap(ResourceLookup lookup, int id, int n, bool frames_are_horizontal) {
  IBitmap bitmap;
  // At least one frame, since the frame sizes divide by N.
  bitmap.N = n < 1 ? 1 : n;
  bitmap.frames_are_horizontal = frames_are_horizontal;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  int width = 0, height = 0;
  if (lookup && lookup(id, &data, &size) && PngSize(data, size, &width, &height)) {
    bitmap.lookup = lookup;
    bitmap.id = id;
    bitmap.W = width;
    bitmap.H = height;
  }
  return bitmap;
}

int FrameForValue(double value, int n) {
  if (n <= 1 || std::isnan(value)) return 1;
  // With n = 5, a value of 0.5 gives 1 + trunc(2.5) = 3. The limits are applied to the double,
  // before the cast, so a huge value cannot overflow the int.
  const double i = 1.0 + std::trunc(0.5 + value * (n - 1));
  return i < 1.0 ? 1 : i > n ? n : static_cast<int>(i);
}

int FrameOffset(int extent, int frame, int n) {
  if (n < 1) return 0;
  // Frames count from 1. For 100 pixels in 3 frames the offsets are 0, 33 and 67, so the rounding
  // error does not add up along the strip.
  return static_cast<int>(std::trunc(0.5 + static_cast<double>(extent) * (frame - 1) / n));
}
