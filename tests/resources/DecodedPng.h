#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A PNG decoded to 8-bit straight RGBA, for looking at pixels in tests.
struct DecodedPng {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  bool stored_with_alpha = false;  // the file itself is 8-bit RGBA
  std::vector<std::uint8_t> rgba;

  const std::uint8_t* Pixel(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

DecodedPng DecodePng(const unsigned char* data, std::size_t size);
