/*
 * Compares the images embedded in the program with a fixed table of ids, names and pixel sizes.
 * Each table row runs through three tests: lookup by id, decoding as a PNG, and a byte comparison
 * with the file in the source tree. A further test asks for ids outside the table and expects
 * null. The names are relative to RUVO_SOURCE_DIR, which the build must define.
 */
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "resources/Resources.h"
#include "tests/resources/DecodedPng.h"

namespace {

struct ExpectedImage {
  int id;
  const char* name;
  int width;
  int height;
};

// Ids 111 to 113 are 1.5 times the size of 101 to 103, with halves rounded up, and 121 to 123 are
// twice the size: 1261 x 155 becomes 1892 x 233 and 2522 x 310.
const ExpectedImage kImages[] = {
    {101, "resources/img/metal.png", 1261, 155},         {102, "resources/img/uni-small.png", 78, 1560},
    {103, "resources/img/bi-small.png", 78, 1482},       {111, "resources/img/metal-150.png", 1892, 233},
    {112, "resources/img/uni-small-150.png", 117, 2340}, {113, "resources/img/bi-small-150.png", 117, 2223},
    {121, "resources/img/metal-200.png", 2522, 310},     {122, "resources/img/uni-small-200.png", 156, 3120},
    {123, "resources/img/bi-small-200.png", 156, 2964},
};

// A file that cannot be opened gives an empty vector, not an error, so the caller has to check for
// that.
std::vector<unsigned char> ReadCommittedFile(const std::string& name) {
  std::ifstream in(std::string(RUVO_SOURCE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExpectedImage.
void PrintTo(const ExpectedImage& image, std::ostream* os) { *os << image.name; }

class EmbeddedImage : public ::testing::TestWithParam<ExpectedImage> {};

TEST_P(EmbeddedImage, IsFoundByNumberUnderItsFileName) {
  const ExpectedImage& expected = GetParam();
  const EmbeddedResource* resource = FindEmbeddedResource(expected.id);
  ASSERT_NE(resource, nullptr);
  EXPECT_STREQ(resource->name, expected.name);
  ASSERT_NE(resource->data, nullptr);
  EXPECT_GT(resource->size, 0u);
}

TEST_P(EmbeddedImage, DecodesAsRgbaPngOfItsSize) {
  const ExpectedImage& expected = GetParam();
  const EmbeddedResource* resource = FindEmbeddedResource(expected.id);
  ASSERT_NE(resource, nullptr);
  const DecodedPng png = DecodePng(resource->data, resource->size);
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.width, expected.width);
  EXPECT_EQ(png.height, expected.height);
  EXPECT_TRUE(png.stored_with_alpha);
}

TEST_P(EmbeddedImage, HoldsExactlyTheCommittedFile) {
  const ExpectedImage& expected = GetParam();
  const EmbeddedResource* resource = FindEmbeddedResource(expected.id);
  ASSERT_NE(resource, nullptr);
  const std::vector<unsigned char> committed = ReadCommittedFile(expected.name);
  ASSERT_FALSE(committed.empty()) << "cannot read " << expected.name;
  const std::vector<unsigned char> embedded(resource->data, resource->data + resource->size);
  // Comparing inside EXPECT_TRUE keeps a failure to two sizes instead of a dump of the vectors.
  EXPECT_TRUE(embedded == committed) << "embedded " << embedded.size() << " bytes, file " << committed.size()
                                     << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Resources, EmbeddedImage, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<ExpectedImage>& info) {
                           // Test name suffixes must be unique and free of slashes and dots, so
                           // the id serves and not the path: Id101.
                           return "Id" + std::to_string(info.param.id);
                         });

TEST(FindEmbeddedResource, AnswersNoneForNumbersWithoutAResource) {
  for (int id : {0, -1, 1, 100, 104, 105, 110, 114, 124, 131, 201, -101, INT_MIN, INT_MAX})
    EXPECT_EQ(FindEmbeddedResource(id), nullptr) << "id " << id;
}

}  // namespace
