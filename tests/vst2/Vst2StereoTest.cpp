// The linked stereo VST2 module beside the mono one: its own unique ID and
// name, two inputs and two outputs, the mono module's output on each
// channel for identical channels, and the mono module's chunks.

#include <gtest/gtest.h>

#include <memory>

#include "tests/vst2/VstTestHost.h"

using namespace vst2;
using namespace vst2test;

namespace {

// The static is built on the first call and unloaded only at process exit, so each Effect in these
// tests is closed while the module code its record points into is still mapped.
LoadedModule& StereoModule() {
  static LoadedModule loaded(StereoModulePath());
  return loaded;
}
LoadedModule& MonoModule() {
  static LoadedModule loaded(ModulePath());
  return loaded;
}

// Both modules are loaded in the same process; a failed load stops the test here with the loader's
// message, before an entry point is asked for.
class Vst2StereoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StereoModule().Loaded()) << StereoModule().Error();
    ASSERT_TRUE(MonoModule().Loaded()) << MonoModule().Error();
  }
  TestHost host;
};

TEST_F(Vst2StereoTest, RecordDescribesTheStereoProduct) {
  Effect stereo(host, StereoModule().EntryPoint()), mono(host, MonoModule().EntryPoint());
  const AEffect* e = stereo.record();
  // Four characters packed with the first in the top byte: 'R' 0x52, 'v' 0x76, 't' 0x74 and '2'
  // 0x32 give 0x52767432.
  EXPECT_EQ(e->uniqueID, ('R' << 24) | ('v' << 16) | ('t' << 8) | '2');
  EXPECT_NE(e->uniqueID, mono.record()->uniqueID);
  EXPECT_EQ(e->numInputs, 2);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->numParams, 12);
  EXPECT_EQ(e->numPrograms, 2);
  // can-replace and can-double-replace, but not can-mono: both channels or none.
  EXPECT_EQ(e->flags & ~effFlagsHasEditor, 0x1010);
  EXPECT_EQ(stereo.Text(effGetEffectName), "RuvoTransientShaper Stereo");
  EXPECT_EQ(stereo.Text(effGetVendorString), "Harlwick");
}

template <class Sample>
void ExpectTheMonoOutputOnBothChannels(TestHost& host) {
  // Normalised parameter values, set on both effects.
  const std::pair<const char*, std::vector<std::pair<int, float>>> settings[] = {
      {"defaults", {}},
      {"attack boost", {{5, 0.55f}, {6, 0.06f}, {0, 0.3f}}},
      {"parallel, colour", {{11, 0.5f}, {8, 0.8f}, {10, 0.15f}}},
  };
  // With a click every 2205 frames, 6000 frames hold three, starting at 0, 2205 and 4410.
  const std::vector<float> clicks = ClickSignal(6000);
  const std::vector<Sample> signal(clicks.begin(), clicks.end());
  for (const auto& [what, values] : settings) {
    // New effects for each setting, so no signal history or parameter value carries over from the
    // setting before.
    Effect two(host, StereoModule().EntryPoint()), one(host, MonoModule().EntryPoint());
    for (Effect* e : {&two, &one}) {
      e->Start();
      for (const auto& [index, value] : values) e->Set(index, value);
    }
    const auto both = two.ProcessChannels<Sample>({signal, signal});
    const auto alone = one.ProcessChannels<Sample>({signal});
    // Compared with no tolerance: a rounding difference in a single sample fails the test.
    EXPECT_EQ(both[0], alone[0]) << what << ", " << sizeof(Sample) * 8 << " bit";
    EXPECT_EQ(both[1], alone[0]) << what << ", " << sizeof(Sample) * 8 << " bit";
  }
}

TEST_F(Vst2StereoTest, IdenticalChannelsGiveTheMonoModulesOutputBitForBit) {
  ExpectTheMonoOutputOnBothChannels<float>(host);
  ExpectTheMonoOutputOnBothChannels<double>(host);
}

TEST_F(Vst2StereoTest, ChunksAreTheMonoModulesAndLoadAcrossProducts) {
  Effect stereo(host, StereoModule().EntryPoint()), mono(host, MonoModule().EntryPoint());
  for (bool bank : {false, true}) EXPECT_EQ(stereo.GetChunk(bank), mono.GetChunk(bank)) << bank;
  // Only the mono effect is changed, so the stereo one can match it below only by taking the
  // values from the chunk.
  mono.Set(5, 0.3f);
  mono.Set(11, 0.6f);
  for (bool bank : {false, true}) {
    ASSERT_NE(stereo.SetChunk(bank, mono.GetChunk(bank)), 0) << bank;
    EXPECT_EQ(stereo.GetChunk(bank), mono.GetChunk(bank)) << bank;
  }
}

}  // namespace
