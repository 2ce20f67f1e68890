#include "resources/Resources.h"

#include <array>

// Defined in the sources generated from resources/img at build time.
namespace EmbeddedData {
extern const unsigned char metal_png[];
extern const std::size_t metal_png_size;
extern const unsigned char uni_small_png[];
extern const std::size_t uni_small_png_size;
extern const unsigned char bi_small_png[];
extern const std::size_t bi_small_png_size;
}  // namespace EmbeddedData

namespace {

struct NumberedResource {
  int id;
  EmbeddedResource resource;
};

// Sizes are read at run time: they live in other translation units.
const std::array<NumberedResource, 3>& Table() {
  static const std::array<NumberedResource, 3> table = {{
      {kBackgroundResourceId,
       {EmbeddedData::metal_png, EmbeddedData::metal_png_size, "resources/img/metal.png"}},
      {kUnipolarStripResourceId,
       {EmbeddedData::uni_small_png, EmbeddedData::uni_small_png_size, "resources/img/uni-small.png"}},
      {kBipolarStripResourceId,
       {EmbeddedData::bi_small_png, EmbeddedData::bi_small_png_size, "resources/img/bi-small.png"}},
  }};
  return table;
}

}  // namespace

const EmbeddedResource* FindEmbeddedResource(int id) {
  for (const NumberedResource& entry : Table())
    if (entry.id == id) return &entry.resource;
  return nullptr;
}
