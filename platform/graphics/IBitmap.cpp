/*
 * Turns embedded PNG resources into premultiplied ARGB pixels and keeps one decoded copy per
 * resource id. LoadIBitmap reads just the PNG header, so a bitmap has its size before anything is
 * decoded; CachedImage decodes at the first request and hands out the same pointer afterwards. One
 * mutex guards both the map and the decode counter. The frame helpers pick a 1-based frame from a
 * value and find its pixel offset in the strip.
 */
#include "platform/graphics/IBitmap.h"

#include <png.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "resources/Resources.h"

bool DecodePng(const unsigned char* data, std::size_t size, DecodedImage* image) {
  if (!data || size == 0 || !image) return false;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) return false;
  // BGRA bytes are the native layout of an ARGB word on this little-endian
  // platform.
  png.format = PNG_FORMAT_BGRA;
  const uint64_t count = static_cast<uint64_t>(png.width) * png.height;
  // The limit bounds the buffer to 16384 * 16384 words, 1 GiB. The read state has to be freed here
  // because png_image_finish_read never runs.
  if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
    png_image_free(&png);
    return false;
  }
  std::vector<uint32_t> pixels(count);
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  // Cairo expects colour premultiplied by alpha. Adding 127 rounds to nearest: c = 200 with a =
  // 128 gives 25727 / 255 = 100.
  for (uint32_t& p : pixels) {
    const uint32_t a = p >> 24;
    if (a == 255) continue;
    auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
    p = (a << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
  }
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->pixels = std::move(pixels);
  return true;
}

bool PngSize(const unsigned char* data, std::size_t size, int* width, int* height) {
  if (!data || size == 0) return false;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) return false;
  *width = static_cast<int>(png.width);
  *height = static_cast<int>(png.height);
  png_image_free(&png);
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

// The lock is held through the decode, so two threads can't decode the same id twice. Entries are
// never removed, which keeps returned pointers valid.
const DecodedImage* CachedImage(int id) {
  ImageCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  auto found = cache.images.find(id);
  if (found != cache.images.end()) return found->second.get();
  std::unique_ptr<DecodedImage> image;
  if (const EmbeddedResource* r = FindResource(id)) {
    image = std::make_unique<DecodedImage>();
    if (DecodePng(r->data, r->size, image.get()))
      ++cache.decodes;
    else
      image.reset();
  }
  return cache.images.emplace(id, std::move(image)).first->second.get();
}

int CachedImageDecodeCount() {
  ImageCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  return cache.decodes;
}

IBitmap LoadIBitmap(int id, int n, bool frames_are_horizontal) {
  IBitmap bitmap;
  bitmap.N = n < 1 ? 1 : n;
  bitmap.frames_are_horizontal = frames_are_horizontal;
  const EmbeddedResource* r = FindResource(id);
  int width = 0, height = 0;
  if (r && PngSize(r->data, r->size, &width, &height)) {
    bitmap.id = id;
    bitmap.W = width;
    bitmap.H = height;
  }
  return bitmap;
}

int FrameForValue(double value, int n) {
  if (n <= 1 || std::isnan(value)) return 1;
  // With n = 5, a value of 0.4 gives 1 + trunc(2.1) = 3. Values outside 0 to 1 end at the first or
  // last frame.
  const double i = 1.0 + std::trunc(0.5 + value * (n - 1));
  return i < 1.0 ? 1 : i > n ? n : static_cast<int>(i);
}

int FrameOffset(int extent, int frame, int n) {
  if (n < 1) return 0;
  // Rounding per frame spreads an uneven division: extent 101 with n = 4 puts frame 3 at 51.
  return static_cast<int>(std::trunc(0.5 + static_cast<double>(extent) * (frame - 1) / n));
}
