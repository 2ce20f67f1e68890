#pragma once
// The editor's pictures, compiled into the module and looked up by number.

#include <cstddef>

struct EmbeddedResource {
  const unsigned char* data;
  std::size_t size;
  const char* name;  // its file name; the extension names the format
};

// PNG images with an alpha channel.
constexpr int kBackgroundResourceId = 101;     // 1261 x 155, one frame
constexpr int kUnipolarStripResourceId = 102;  // 78 x 1560, 20 frames of 78 x 78
constexpr int kBipolarStripResourceId = 103;   // 78 x 1482, 19 frames of 78 x 78
// The same pictures drawn for screens at 1.5 and 2 times the density: each
// picture's number plus 10 and plus 20 (the editor kit looks for them so).
constexpr int kResourceSetStep = 10;
constexpr int kResourceSetCount = 3;

// The resource with this number, or nullptr when there is none.
const EmbeddedResource* FindEmbeddedResource(int id);

// The same as bytes, in the form the editor kit's ResourceLookup takes.
inline bool FindEmbeddedBytes(int id, const unsigned char** data, std::size_t* size) {
  const EmbeddedResource* r = FindEmbeddedResource(id);
  if (!r) return false;
  *data = r->data;
  *size = r->size;
  return true;
}
