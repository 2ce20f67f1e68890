/*
 * Decodes a PNG held in memory into premultiplied ARGB words through libpng's simplified API; the
 * caller's image is written only on success.
 */
#include <png.h>

#include "gui/IBitmap.h"

bool DecodePng(const unsigned char* data, std::size_t size, DecodedImage* image) {
  if (!data || size == 0 || !image) return false;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) return false;
  // BGRA bytes are the native layout of an ARGB word on this little-endian
  // platform.
  png.format = PNG_FORMAT_BGRA;
  const uint64_t count = static_cast<uint64_t>(png.width) * png.height;
  // Checked before the pixels are allocated, which limits them to 1 GiB. Leaving early requires
  // freeing libpng's state by hand.
  if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
    png_image_free(&png);
    return false;
  }
  std::vector<uint32_t> pixels(count);
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  Premultiply(pixels);
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->pixels = std::move(pixels);
  return true;
}
