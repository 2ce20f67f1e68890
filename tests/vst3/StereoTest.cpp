// The linked stereo module beside the mono one: its own class, stereo
// buses, the mono module's output on each channel for identical channels,
// one gain for both channels, and the mono module's state bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/vst3/HostParameters.h"
#include "tests/vst3/TestHost.h"

using namespace testhost;

namespace {

// Checks the stereo module against the mono one, loaded side by side in one process. Class
// identity and bus negotiation are tested on the stereo module's factory and processor. The audio
// tests send settings as queue points through Render and compare channels with the mono output or
// with each other. The last test moves a saved state from a mono instance to the stereo one. An
// instance has to be prepared with the stereo arrangement before it gets two channels, and each
// test terminates the extra instances it creates.
const uint8_t kStereoClassId[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                    'H',  'w',  'c',  'k',  'R',  'v',  't',  '2'};

// Holds both modules but creates just the stereo effect, and leaves it unprepared: a test that
// processes audio with it calls Prepare first, with its own block size.
class StereoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(stereo_module.error(), "");
    ASSERT_EQ(mono_module.error(), "");
    stereo = CreateEffect(stereo_module, &host);
    ASSERT_TRUE(stereo.component && stereo.processor && stereo.controller);
  }
  // googletest calls TearDown even when an assertion in SetUp failed, so the component may still
  // be null here.
  void TearDown() override {
    if (stereo.component) stereo.component->terminate();
  }
  // Members are destroyed in reverse order, so `stereo` goes before the host and the module it was
  // created from. Keep the modules declared above it.
  Module stereo_module{StereoModulePath()};
  Module mono_module;
  HostApplication host;
  Effect stereo;
};

TEST_F(StereoTest, FactoryListsOneStereoClassOfItsOwn) {
  IPluginFactory* factory = stereo_module.factory();
  ASSERT_EQ(factory->countClasses(), 1);
  EXPECT_EQ(ClassId(factory), std::vector<uint8_t>(kStereoClassId, kStereoClassId + 16));
  EXPECT_NE(ClassId(factory), ClassId(mono_module.factory()));
  PClassInfo info{};
  ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
  EXPECT_STREQ(info.name, "RuvoTransientShaper Stereo");
  EXPECT_STREQ(info.category, "Audio Module Class");
  // The mono class is no class of this module.
  void* obj = nullptr;
  const std::vector<uint8_t> mono_id = ClassId(mono_module.factory());
  // The mono id is a valid class id, but of another module, so this factory must refuse it with
  // kNoInterface.
  EXPECT_EQ(factory->createInstance(reinterpret_cast<const char*>(mono_id.data()), IComponent::iid.data, &obj),
            kNoInterface);
}

// The cases run on one processor in sequence. After each proposal, accepted or refused, both
// directions must report stereo, so a refusal can't leave one bus changed.
TEST_F(StereoTest, StereoBusesAcceptStereoAndKeepStereoOtherwise) {
  for (BusDirection dir : {kInput, kOutput}) {
    BusInfo info{};
    ASSERT_EQ(stereo.component->getBusInfo(kAudio, dir, 0, info), kResultOk);
    EXPECT_EQ(info.channel_count, 2);
  }
  SpeakerArrangement mono = speaker::kMono, two = speaker::kStereo, surround = speaker::k51;
  struct Case {
    const char* what;
    SpeakerArrangement* ins;
    SpeakerArrangement* outs;
    tresult expected;
  } cases[] = {
      {"stereo", &two, &two, kResultTrue},           {"mono", &mono, &mono, kResultFalse},
      {"mono to stereo", &mono, &two, kResultFalse}, {"stereo to mono", &two, &mono, kResultFalse},
      {"5.1", &surround, &surround, kResultFalse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stereo.processor->setBusArrangements(c.ins, 1, c.outs, 1), c.expected) << c.what;
    // A refused proposal leaves the stereo buses for the host to adapt to.
    for (BusDirection dir : {kInput, kOutput}) {
      // Starts at 0, which is not the stereo arrangement, so a call that reports success without
      // writing a value fails the check.
      SpeakerArrangement arrangement = 0;
      ASSERT_EQ(stereo.processor->getBusArrangement(dir, 0, arrangement), kResultOk);
      EXPECT_EQ(arrangement, speaker::kStereo) << c.what;
    }
  }
}

// The settings as queue points of the first block.
struct Setting {
  const char* what;
  // Parameter id and normalised value; an empty list leaves the defaults in place.
  std::vector<std::pair<ParamID, double>> points;
};

// The one-sided hit test picks the attack boost as kSettings[1], so new entries belong at the end.
const Setting kSettings[] = {
    {"defaults", {}},
    {"attack boost", {{kThreshold, 0.55}, {6, 0.06}, {0, 0.3}}},
    {"colour, softness, make-up", {{8, 0.8}, {7, 0.2}, {10, 0.15}, {1, 0.4}}},
    {"parallel", {{kDryWet, 0.5}, {3, 0.7}, {4, 0.2}}},
};

// Sends one block with the setting's points at sample 0 and returns the channel `channel_out`,
// which must be a valid index into the output. When `all` is given, it receives a copy of every
// output channel.
template <class Sample>
std::vector<Sample> Render(Effect& effect, const std::vector<std::vector<Sample>>& in, const Setting& setting,
                           int channel_out, std::vector<std::vector<Sample>>* all = nullptr) {
  ParameterChanges changes;
  for (const auto& [id, value] : setting.points) changes.Add(id, 0, value);
  std::vector<std::vector<Sample>> out;
  // The ASSERT macros need a function returning void, so a failure is recorded here and the render
  // goes on.
  EXPECT_EQ(ProcessChannels(effect, in, out, &changes), kResultOk) << setting.what;
  if (all) *all = out;
  return out[static_cast<size_t>(channel_out)];
}

// Feeds one signal to both stereo inputs and to a mono instance, then compares the outputs
// exactly. Run for double and for float, it covers 4 settings * 2 sample sizes = 8 renders of each
// module.
template <class Sample>
void ExpectTheMonoOutputOnBothChannels(Module& stereo_module, Module& mono_module, HostApplication& host) {
  const std::vector<double> drums = Drums(4096);
  const std::vector<Sample> signal(drums.begin(), drums.end());
  const int32 size = sizeof(Sample) == 8 ? kSample64 : kSample32;
  for (const Setting& setting : kSettings) {
    // Fresh instances for each setting, since points persist: the Dry/Wet of 0.5 from one setting
    // would otherwise carry into whatever ran next.
    Effect two = CreateEffect(stereo_module, &host), one = CreateEffect(mono_module, &host);
    ASSERT_EQ(Prepare(two, 44100.0, 4096, size, kOffline, speaker::kStereo), kResultOk);
    ASSERT_EQ(Prepare(one, 44100.0, 4096, size), kResultOk);
    std::vector<std::vector<Sample>> both;
    Render<Sample>(two, {signal, signal}, setting, 0, &both);
    const std::vector<Sample> mono = Render<Sample>(one, {signal}, setting, 0);
    EXPECT_EQ(both[0], mono) << setting.what << ", " << sizeof(Sample) * 8 << " bit";
    EXPECT_EQ(both[1], mono) << setting.what << ", " << sizeof(Sample) * 8 << " bit";
    two.component->terminate();
    one.component->terminate();
  }
}

TEST_F(StereoTest, IdenticalChannelsGiveTheMonoModulesOutputBitForBit) {
  ExpectTheMonoOutputOnBothChannels<double>(stereo_module, mono_module, host);
  ExpectTheMonoOutputOnBothChannels<float>(stereo_module, mono_module, host);
}

// The gain is recovered as output divided by input at the same index, which relies on the effect
// adding no delay. The channels get different signals, so equal quotients mean that one gain was
// applied to both.
TEST_F(StereoTest, AHitOnOneSideGivesBothChannelsTheSameGain) {
  ASSERT_EQ(Prepare(stereo, 44100.0, 8192, kSample64, kOffline, speaker::kStereo), kResultOk);
  // A steady quiet tone on both sides, hits on the left alone.
  const std::vector<double> hits = Drums(8192);
  std::vector<double> left(8192), right(8192);
  for (size_t i = 0; i < left.size(); ++i) {
    const double pad = 0.02 * std::sin(0.05 * static_cast<double>(i));
    left[i] = pad + hits[i];
    right[i] = pad;
  }
  std::vector<std::vector<double>> out;
  Render<double>(stereo, {left, right}, kSettings[1], 0, &out);
  size_t compared = 0;
  double largest_gain = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    // Near a zero crossing the quotient magnifies rounding errors, so samples under 0.001 on
    // either side are left out.
    if (std::fabs(left[i]) < 1e-3 || std::fabs(right[i]) < 1e-3) continue;
    const double gain_left = out[0][i] / left[i], gain_right = out[1][i] / right[i];
    // The tolerance is relative: at a gain of 2 the sides may differ by 2e-12.
    EXPECT_NEAR(gain_left, gain_right, 1e-12 * gain_left) << "sample " << i;
    largest_gain = std::max(largest_gain, gain_left);
    ++compared;
  }
  // Guards against a loop that skipped nearly everything and so proved nothing; over 4000 of the
  // 8192 samples must have been compared.
  EXPECT_GT(compared, 4000u);
  EXPECT_GT(largest_gain, 1.5);  // the setting boosts the hits, on both sides
}

TEST_F(StereoTest, StateBytesAreTheMonoModulesAndLoadAcrossProducts) {
  Effect one = CreateEffect(mono_module, &host);
  // Both instances are still at their defaults here, so this compares the layout and the default
  // values.
  EXPECT_EQ(SaveState(stereo), SaveState(one));
  ParameterChanges changes;
  // 0.3 and 0.6 differ from the defaults of 0.75 and 1.0, so the final comparison fails unless the
  // load really changes the stereo instance.
  changes.Add(kThreshold, 0, 0.3);
  changes.Add(kDryWet, 0, 0.6);
  ASSERT_EQ(Prepare(one, 44100.0, 64), kResultOk);
  std::vector<double> in = Drums(64), out;
  ASSERT_EQ(Process64(one, in, out, &changes), kResultOk);
  MemoryStream stream(SaveState(one));
  // The stereo effect has not been prepared in this test; a state must load without that.
  ASSERT_EQ(stereo.controller->setState(&stream), kResultOk);
  EXPECT_EQ(SaveState(stereo), SaveState(one));
  one.component->terminate();
}

}  // namespace
