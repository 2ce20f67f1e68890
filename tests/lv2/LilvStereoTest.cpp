// The linked stereo bundle in our lilv host: two audio ports a side, for
// different channels the offline linked shaper's output (what
// ruvo-render --link --float computes), for identical channels the mono
// bundle's output on each, the mono state bytes, and its own presets.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <string>

#include "formats/vst3/Vst3State.h"
#include "tests/lv2/Lv2Fixture.h"

using namespace lv2test;

namespace {

class LilvStereo : public ::testing::Test {
 protected:
  LilvHost mono_host;
  LilvHost stereo_host{kStereoBundle, kStereoPluginUri};
  const std::vector<float> left = Signal();
  // The same drums later and softer, over the left's quiet end.
  std::vector<float> right = [this] {
    std::vector<float> r(left.size());
    for (size_t i = 0; i < r.size(); ++i) r[i] = 0.5f * left[(i + 3000) % left.size()];
    return r;
  }();
};

TEST_F(LilvStereo, TwoAudioPortsEachWay) {
  for (const char* symbol : {"in_1", "in_2", "out_1", "out_2"}) EXPECT_NO_THROW(stereo_host.PortIndex(symbol));
  EXPECT_EQ(stereo_host.NumPorts(), mono_host.NumPorts() + 2);
}

TEST_F(LilvStereo, RendersLikeTheOfflineLinkedShaperAndLikeMonoForIdenticalChannels) {
  for (const std::vector<Setting>& settings : {std::vector<Setting>{}, kThreeSettings}) {
    Instance two(stereo_host, 44100), one(mono_host, 44100);
    for (Instance* fx : {&two, &one}) {
      Apply(*fx, settings);
      fx->Activate();
    }
    const auto both = two.ProcessChannels({left, left});
    const auto alone = one.ProcessChannels({left});
    EXPECT_TRUE(SameBits(both[0], alone[0])) << settings.size() << " settings";
    EXPECT_TRUE(SameBits(both[1], alone[0])) << settings.size() << " settings";

    Instance linked(stereo_host, 44100);
    Apply(linked, settings);
    linked.Activate();
    auto reference_shaper = MakeOpenedLinkedShaper(2, 44100.0, 512);
    for (const Setting& s : settings) reference_shaper->SetParameterValue(s.index, s.value);
    reference_shaper->WaitForBackgroundWork();
    const auto reference = RenderChannels<float>(*reference_shaper, {left, right}, {512});
    const auto out = linked.ProcessChannels({left, right});
    EXPECT_TRUE(SameBits(out[0], reference[0]) && SameBits(out[1], reference[1])) << settings.size() << " settings";
  }
}

TEST_F(LilvStereo, StateIsTheMonoBundlesAndPresetsAreItsOwn) {
  Instance two(stereo_host, 44100), one(mono_host, 44100);
  EXPECT_EQ(two.StateBytes(), one.StateBytes());
  const std::map<std::string, std::string> presets = stereo_host.Presets();
  ASSERT_EQ(presets.size(), 2u);
  for (const auto& [label, uri] : presets)
    EXPECT_EQ(uri.rfind(std::string(kStereoPluginUri) + "/presets#", 0), 0u) << label << " " << uri;
}

// The bundle's UI module, found through the plug-in's UIs as hosts find it:
// the stereo editor's own URI, and it serves the stereo plug-in alone.
TEST_F(LilvStereo, TheUiModuleIsTheStereoPlugInsAndRefusesTheMonoOne) {
  LilvUIs* uis = lilv_plugin_get_uis(stereo_host.Plugin());
  std::string binary;
  LILV_FOREACH(uis, i, uis) {
    char* file = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(lilv_uis_get(uis, i))), nullptr);
    binary = file;
    lilv_free(file);
  }
  lilv_uis_free(uis);
  ASSERT_NE(binary.find("RuvoTransientShaperStereo.lv2/RuvoTransientShaperStereoUI.so"), std::string::npos) << binary;
  void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
  ASSERT_NE(entry, nullptr);
  const LV2UI_Descriptor* descriptor = entry(0);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(std::string(descriptor->URI), std::string(kStereoPluginUri) + "#ui");
  EXPECT_EQ(entry(1), nullptr);
  LV2UI_Widget widget = nullptr;
  const LV2_Feature* no_features[] = {nullptr};
  EXPECT_EQ(descriptor->instantiate(descriptor, kPluginUri, kStereoBundle, nullptr, nullptr, &widget, no_features),
            nullptr);
  dlclose(library);
}

}  // namespace
