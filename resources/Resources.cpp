#include "resources/Resources.h"

#include <array>

#ifdef _WIN32
#include "resources/ModuleInstance.h"
#else
// Defined in the sources generated from resources/img at build time.
namespace EmbeddedData {
extern const unsigned char metal_png[];
extern const std::size_t metal_png_size;
extern const unsigned char uni_small_png[];
extern const std::size_t uni_small_png_size;
extern const unsigned char bi_small_png[];
extern const std::size_t bi_small_png_size;
}  // namespace EmbeddedData
#endif

namespace {

struct NumberedResource {
  int id;
  EmbeddedResource resource;
};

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

std::array<NumberedResource, 3> MakeTable() {
  const HMODULE module = win32::ResourceModule();
  return {{
      Load(module, kBackgroundResourceId, "resources/img/metal.png"),
      Load(module, kUnipolarStripResourceId, "resources/img/uni-small.png"),
      Load(module, kBipolarStripResourceId, "resources/img/bi-small.png"),
  }};
}

#else

// Sizes are read at run time: they live in other translation units.
std::array<NumberedResource, 3> MakeTable() {
  return {{
      {kBackgroundResourceId, {EmbeddedData::metal_png, EmbeddedData::metal_png_size, "resources/img/metal.png"}},
      {kUnipolarStripResourceId,
       {EmbeddedData::uni_small_png, EmbeddedData::uni_small_png_size, "resources/img/uni-small.png"}},
      {kBipolarStripResourceId,
       {EmbeddedData::bi_small_png, EmbeddedData::bi_small_png_size, "resources/img/bi-small.png"}},
  }};
}

#endif

// Built once, on first use, by whichever thread gets there first.
const std::array<NumberedResource, 3>& Table() {
  static const std::array<NumberedResource, 3> table = MakeTable();
  return table;
}

}  // namespace

const EmbeddedResource* FindEmbeddedResource(int id) {
  for (const NumberedResource& entry : Table())
    if (entry.id == id && entry.resource.data) return &entry.resource;
  return nullptr;
}
