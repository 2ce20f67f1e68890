/*
 * Decodes a PNG held in memory through libpng's simplified API, reporting failure through ok and
 * error rather than by throwing.
 */
#include "tests/resources/DecodedPng.h"

#include <png.h>

DecodedPng DecodePng(const unsigned char* data, std::size_t size) {
  DecodedPng out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    out.error = image.message;
    return out;
  }
  // Read before the next line overwrites format with the layout requested for output.
  out.stored_with_alpha = image.format == PNG_FORMAT_RGBA;
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    out.error = image.message;
    png_image_free(&image);
    return out;
  }
  out.ok = true;
  return out;
}
