/*
 * Derives a product's LV2 names from one space-free stem, so "RuvoTransientShaper Stereo" gives
 * "RuvoTransientShaperStereo.lv2", and keeps this module's own set after the first request.
 */
#include "formats/lv2/LV2Uris.h"

#include "kit/IPlugStructs.h"

LV2Names LV2NamesFor(const std::string& effect_name) {
  std::string stem;
  for (char c : effect_name)
    if (c != ' ') stem += c;
  const std::string uri = "https://harlwick.example/plugins/" + stem;
  return LV2Names{uri,           uri + "#ui",  uri + "#state", uri + "/presets#",
                  stem + ".lv2", stem + ".so", stem + "UI.so", stem + ".ttl"};
}

const LV2Names& ProductLV2Names() {
  static const LV2Names names = LV2NamesFor(MakePlugIdentity().effect_name);
  return names;
}
