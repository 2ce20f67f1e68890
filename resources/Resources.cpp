#include "resources/Resources.h"

#include <array>

#ifdef _WIN32
#include "resources/ModuleInstance.h"
#else
// Defined in the sources generated from resources/img at build time.
namespace EmbeddedData {
#define RUVO_EMBEDDED(symbol)          \
  extern const unsigned char symbol[]; \
  extern const std::size_t symbol##_size;
RUVO_EMBEDDED(metal_png)
RUVO_EMBEDDED(uni_small_png)
RUVO_EMBEDDED(bi_small_png)
RUVO_EMBEDDED(metal_150_png)
RUVO_EMBEDDED(uni_small_150_png)
RUVO_EMBEDDED(bi_small_150_png)
RUVO_EMBEDDED(metal_200_png)
RUVO_EMBEDDED(uni_small_200_png)
RUVO_EMBEDDED(bi_small_200_png)
#undef RUVO_EMBEDDED
}  // namespace EmbeddedData
#endif

namespace {

struct NumberedResource {
  int id;
  EmbeddedResource resource;
};

// Three pictures in three sets (scales 1, 1.5 and 2).
constexpr int kResourceCount = 3 * kResourceSetCount;
using ResourceTable = std::array<NumberedResource, kResourceCount>;

constexpr const char* kNames[kResourceCount] = {
    "resources/img/metal.png",     "resources/img/uni-small.png",     "resources/img/bi-small.png",
    "resources/img/metal-150.png", "resources/img/uni-small-150.png", "resources/img/bi-small-150.png",
    "resources/img/metal-200.png", "resources/img/uni-small-200.png", "resources/img/bi-small-200.png",
};

// The number of the k-th picture: 101 … 103, then the same for each set.
constexpr int IdOf(int k) { return kBackgroundResourceId + k % 3 + kResourceSetStep * (k / 3); }

#ifdef _WIN32

// A resource of type "PNG" stays mapped for the life of the module; a
// missing one gives no data.
NumberedResource Load(HMODULE module, int id, const char* name) {
  NumberedResource entry{id, {nullptr, 0, name}};
  if (!module) return entry;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
  if (!found) return entry;
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(module, found);
  if (bytes && size > 0) entry.resource = {static_cast<const unsigned char*>(bytes), size, name};
  return entry;
}

ResourceTable MakeTable() {
  const HMODULE module = win32::ResourceModule();
  ResourceTable table;
  for (int k = 0; k < kResourceCount; ++k) table[k] = Load(module, IdOf(k), kNames[k]);
  return table;
}

#else

// Sizes are read at run time: they live in other translation units.
ResourceTable MakeTable() {
  using namespace EmbeddedData;
  const unsigned char* const data[kResourceCount] = {metal_png,     uni_small_png,     bi_small_png,
                                                     metal_150_png, uni_small_150_png, bi_small_150_png,
                                                     metal_200_png, uni_small_200_png, bi_small_200_png};
  const std::size_t sizes[kResourceCount] = {metal_png_size,     uni_small_png_size,     bi_small_png_size,
                                             metal_150_png_size, uni_small_150_png_size, bi_small_150_png_size,
                                             metal_200_png_size, uni_small_200_png_size, bi_small_200_png_size};
  ResourceTable table;
  for (int k = 0; k < kResourceCount; ++k) table[k] = {IdOf(k), {data[k], sizes[k], kNames[k]}};
  return table;
}

#endif

// Built once, on first use, by whichever thread gets there first.
const ResourceTable& Table() {
  static const ResourceTable table = MakeTable();
  return table;
}

}  // namespace

const EmbeddedResource* FindEmbeddedResource(int id) {
  for (const NumberedResource& entry : Table())
    if (entry.id == id && entry.resource.data) return &entry.resource;
  return nullptr;
}
