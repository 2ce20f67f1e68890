// The Windows decoder (WIC, under Wine) against the Linux one (libpng): the
// same PNG bytes must give the same premultiplied words, and the same
// refusals. One Wine run decodes every case; each case reads its result.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "gui/IBitmap.h"
#include "resources/Resources.h"
#include "tests/win/WineRun.h"

namespace {

// Suite setup writes the PNG and BMP inputs, then a tab-separated job list giving each case a
// source, a COM state and an output path, and hands that list to the Windows program. The run's
// exit status stays in a static member, which a test checks before it reads its own output. The
// test then decodes the same source in process and compares outcome, size and pixels, in that
// order. A case's name ties its table row to its output file and its test name.
enum class Expect { kDecoded, kNoResource, kRefused };

// The name becomes both a file name and a gtest parameter name, so it must be unique and hold only
// letters, digits and underscores. Width and height are compared only for kDecoded; the other rows
// leave them 0.
struct Case {
  const char* name;
  const char* source;     // a resource number, or a file the fixture writes
  const char* apartment;  // COM state of the decoding thread: none, sta, mta
  Expect expect;
  int width;
  int height;
};

const Case kCases[] = {
    {"Background", "101", "none", Expect::kDecoded, 1261, 155},
    {"UnipolarStrip", "102", "none", Expect::kDecoded, 78, 1560},
    {"BipolarStrip", "103", "none", Expect::kDecoded, 78, 1482},
    // The same drawn for 1.5 and 2 times the density.
    {"BackgroundAt150", "111", "none", Expect::kDecoded, 1892, 233},
    {"UnipolarStripAt150", "112", "none", Expect::kDecoded, 117, 2340},
    {"BipolarStripAt150", "113", "none", Expect::kDecoded, 117, 2223},
    {"BackgroundAt200", "121", "none", Expect::kDecoded, 2522, 310},
    {"UnipolarStripAt200", "122", "none", Expect::kDecoded, 156, 3120},
    {"BipolarStripAt200", "123", "none", Expect::kDecoded, 156, 2964},
    {"NumberBelowTheImages", "100", "none", Expect::kNoResource, 0, 0},
    {"NumberAboveTheImages", "104", "none", Expect::kNoResource, 0, 0},
    // Every colour value under every alpha: the premultiplication's rounding.
    {"EveryAlphaOnEveryValue", "every-alpha.png", "none", Expect::kDecoded, 256, 256},
    {"OnAnApartmentThread", "every-alpha.png", "sta", Expect::kDecoded, 256, 256},
    {"OnAMultithreadedApartmentThread", "every-alpha.png", "mta", Expect::kDecoded, 256, 256},
    {"GreyWithAlpha", "grey-alpha.png", "none", Expect::kDecoded, 64, 64},
    {"OpaqueRgb", "rgb.png", "none", Expect::kDecoded, 64, 64},
    {"PaletteWithTransparency", "palette.png", "none", Expect::kDecoded, 64, 64},
    {"TruncatedPng", "truncated.png", "none", Expect::kRefused, 0, 0},
    {"EmptyFile", "empty.png", "none", Expect::kRefused, 0, 0},
    {"BitmapOfAnotherFormat", "picture.bmp", "none", Expect::kRefused, 0, 0},
    {"WiderThanTheLimit", "too-wide.png", "none", Expect::kRefused, 0, 0},
    {"RefusedOnAMultithreadedApartmentThread", "truncated.png", "mta", Expect::kRefused, 0, 0},
};

// gtest finds this by argument-dependent lookup; without it a failure would print the struct's raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// What the Windows program writes: outcome, COM state kept, size, pixels.
enum Outcome : uint32_t { kDecoded = 0, kNoResource = 1, kRefused = 2, kRefusedButTouched = 3, kUnreadable = 4 };
constexpr std::size_t kHeaderWords = 4;

std::string Dir() { return winerun::WorkFile("pictures"); }
std::string InDir(const std::string& name) { return Dir() + "/" + name; }
// Tells "101" from "rgb.png"; an empty string is no number, so std::stoi is not given one in
// SourceBytes.
bool IsNumber(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

std::vector<unsigned char> Bytes(const std::string& path) { return winerun::ReadFile<unsigned char>(path); }

// Rows are tightly packed: the stride of 0 lets libpng derive it from width and format. A failed
// ASSERT leaves only this function, and the caller goes on.
void WritePng(const std::string& name, uint32_t format, int width, int height, const std::vector<uint8_t>& pixels,
              const std::vector<uint8_t>& colormap = {}) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.format = format;
  png.width = static_cast<uint32_t>(width);
  png.height = static_cast<uint32_t>(height);
  // Four bytes per entry, so a colormap must be RGBA: 64 bytes make 16 entries.
  png.colormap_entries = static_cast<uint32_t>(colormap.size() / 4);
  ASSERT_TRUE(png_image_write_to_file(&png, InDir(name).c_str(), 0, pixels.data(), 0,
                                      colormap.empty() ? nullptr : colormap.data()))
      << name << ": " << png.message;
}

// The inputs that are not embedded pictures.
void WriteFiles() {
  std::vector<uint8_t> rgba;
  // Alpha is the row and red the column, so the 65536 pixels hold each pair once. Blue wraps
  // modulo 256 but, 7 being odd, still takes every value once per row.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) rgba.insert(rgba.end(), {uint8_t(x), uint8_t(255 - x), uint8_t(x * 7), uint8_t(y)});
  WritePng("every-alpha.png", PNG_FORMAT_RGBA, 256, 256, rgba);

  std::vector<uint8_t> ga, rgb, indexes;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Alpha runs from 3 in the top row to 255 in the bottom one, which is therefore opaque.
      ga.insert(ga.end(), {uint8_t(x * 4), uint8_t(y * 4 + 3)});
      rgb.insert(rgb.end(), {uint8_t(x * 4), uint8_t(y * 4), uint8_t(x ^ y)});
      // Blocks of 8 x 8 pixels: y / 8 * 8 steps by 8, so block rows alternate between indexes 0-7
      // and 8-15. At x 20, y 9 the index is 2 + 8 = 10.
      indexes.push_back(uint8_t((x / 8 + y / 8 * 8) % 16));
    }
  WritePng("grey-alpha.png", PNG_FORMAT_GA, 64, 64, ga);
  WritePng("rgb.png", PNG_FORMAT_RGB, 64, 64, rgb);
  std::vector<uint8_t> colormap;
  // Alpha i * 17 spans the full range: entry 0 is transparent, entry 15 opaque.
  for (int i = 0; i < 16; ++i)
    colormap.insert(colormap.end(), {uint8_t(i * 16), uint8_t(255 - i * 9), 40, uint8_t(i * 17)});
  WritePng("palette.png", PNG_FORMAT_RGBA_COLORMAP, 64, 64, indexes, colormap);

  WritePng("too-wide.png", PNG_FORMAT_RGBA, 16385, 1, std::vector<uint8_t>(16385 * 4, 0x80));

  const EmbeddedResource* metal = FindEmbeddedResource(kBackgroundResourceId);
  ASSERT_NE(metal, nullptr);
  // The first half keeps the PNG signature, so a decoder has to notice the missing data itself.
  winerun::WriteFile(InDir("truncated.png"), std::vector<unsigned char>(metal->data, metal->data + metal->size / 2));
  winerun::WriteFile(InDir("empty.png"), std::vector<unsigned char>());

  // A 1 x 1 picture in 24-bit BMP, a format the imaging component also reads.
  const std::vector<unsigned char> bmp = {
      'B',  'M',  58, 0, 0,    0,    0, 0, 0, 0, 54, 0, 0, 0,                                          // file header
      40,   0,    0,  0, 1,    0,    0, 0, 1, 0, 0,  0, 1, 0, 24, 0, 0,    0,    0,    0, 4, 0, 0, 0,  // info header
      0x13, 0x0B, 0,  0, 0x13, 0x0B, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0x20, 0x40, 0x80, 0};  // one pixel, padded
  winerun::WriteFile(InDir("picture.bmp"), bmp);
}

class WindowsPictures : public ::testing::TestWithParam<Case> {
 public:
  static void SetUpTestSuite() {
    // Outputs of an earlier run must go, or a case the program never wrote could pass on a stale
    // file.
    std::filesystem::remove_all(Dir());
    std::filesystem::create_directories(Dir());
    WriteFiles();
    std::ofstream jobs(InDir("jobs.txt"));
    for (const Case& c : kCases) {
      // Resource numbers pass unchanged; files become drive Z: paths that the Windows program can
      // open.
      const std::string source = IsNumber(c.source) ? c.source : winerun::WinePath(InDir(c.source));
      jobs << source << '\t' << c.apartment << '\t' << winerun::WinePath(InDir(std::string(c.name) + ".out")) << '\n';
    }
    // Flushes the list to disk before the other process reads it.
    jobs.close();
    wine_status_ = winerun::RunUnderWine(RUVO_WIN_PICTURES, {winerun::WinePath(InDir("jobs.txt"))});
  }

 protected:
  // Static because gtest builds a new fixture object for each test, while the Wine run happens
  // once.
  static int wine_status_;
};
// Nonzero until the run has finished, so an unset status cannot pass for success.
int WindowsPictures::wine_status_ = -1;

// The same bytes through the Linux decoder.
std::vector<unsigned char> SourceBytes(const Case& c) {
  if (!IsNumber(c.source)) return Bytes(InDir(c.source));
  const EmbeddedResource* r = FindEmbeddedResource(std::stoi(c.source));
  // An unknown number gives no bytes; the kNoResource cases ignore what DecodePng makes of them.
  return r ? std::vector<unsigned char>(r->data, r->data + r->size) : std::vector<unsigned char>();
}

TEST_P(WindowsPictures, DecodeToTheLinuxDecodersWords) {
  const Case& c = GetParam();
  ASSERT_EQ(wine_status_, 0) << "the Windows program failed under Wine";
  const std::vector<uint32_t> words = winerun::ReadFile<uint32_t>(InDir(std::string(c.name) + ".out"));
  // A missing file reads as an empty vector, so this guards the header accesses below.
  ASSERT_GE(words.size(), kHeaderWords) << "no result";
  EXPECT_EQ(words[1], 1u) << "the decoding thread's COM state changed";

  const std::vector<unsigned char> bytes = SourceBytes(c);
  DecodedImage linux_image;
  const bool linux_decoded = DecodePng(bytes.data(), bytes.size(), &linux_image);

  switch (c.expect) {
    case Expect::kNoResource:
      // The unqualified name is the Outcome value; Expect is scoped, so the two do not clash.
      EXPECT_EQ(words[0], kNoResource);
      EXPECT_EQ(FindEmbeddedResource(std::stoi(c.source)), nullptr);
      return;
    case Expect::kRefused:
      EXPECT_EQ(words[0], kRefused) << "3: refused but the image was changed";
      EXPECT_FALSE(linux_decoded);
      return;
    case Expect::kDecoded:
      break;
  }
  ASSERT_EQ(words[0], kDecoded);
  ASSERT_TRUE(linux_decoded);
  EXPECT_EQ(static_cast<int>(words[2]), c.width);
  EXPECT_EQ(static_cast<int>(words[3]), c.height);
  ASSERT_EQ(linux_image.width, c.width);
  ASSERT_EQ(linux_image.height, c.height);
  // Keeps the pixel loop in bounds: a 64 x 64 picture needs 4 + 4096 = 4100 words.
  ASSERT_EQ(words.size(), kHeaderWords + linux_image.pixels.size());
  std::size_t differing = 0, first = 0;
  // Counts mismatches and remembers the first, so a bad picture yields one message instead of
  // thousands.
  for (std::size_t i = 0; i < linux_image.pixels.size(); ++i)
    if (words[kHeaderWords + i] != linux_image.pixels[i] && differing++ == 0) first = i;
  // The index unfolds by width: 130 in a 64-wide picture is x 2, y 2.
  EXPECT_EQ(differing, 0u) << "first at x " << first % c.width << ", y " << first / c.width << ": Windows 0x"
                           << std::hex << words[kHeaderWords + first] << ", Linux 0x" << linux_image.pixels[first];
}

INSTANTIATE_TEST_SUITE_P(UnderWine, WindowsPictures, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
