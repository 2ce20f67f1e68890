#pragma once
// The host's features, looked up by URI.

#include <cstring>

#include <lv2/core/lv2.h>

// The data of the feature named uri, nullptr when the host did not offer it.
inline void* FindLV2Feature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i)
    if (features[i]->URI && std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  return nullptr;
}
