// The linked stereo shaper: one detector for all channels, the mono
// shaper's parameters, presets and state, and on dual-mono input the mono
// shaper's output bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/effect/ShaperFixture.h"

namespace {

using Settings = std::vector<std::pair<int, double>>;

// One configuration to compare under: the sample rate goes to Setup, and the settings are
// (parameter index, plain value) pairs laid over the defaults in list order. An empty list leaves
// the defaults as they are.
struct SettingsCase {
  const char* name;
  double rate;
  Settings settings;
};

const SettingsCase kSettingsCases[] = {
    {"defaults", 44100.0, {}},
    {"attack boost", 44100.0, {{kSlope, 0.7}, {kThreshold, -38}}},
    {"parallel with make-up", 48000.0, {{kDryWet, 0.5}, {kMakeupGain, 6}, {kSlope, 4}}},
    {"slow power, soft knee, colour",
     96000.0,
     {{kPower, 50}, {kSoftness, -0.5}, {kColor, 0.3}, {kQuality, 0.02}, {kAttack, 30}}},
    {"power off, fast envelopes",
     44100.0,
     {{kPower, 0}, {kAttack, 1}, {kRelease, 1}, {kAttackRatio, 100}, {kReleaseRatio, 0.1}}},
};

// Returns void because ASSERT_TRUE needs it. A refused value ends this helper at once, skipping
// the later settings and the wait, but the calling test runs on with the failure recorded. The
// wait lets the gain table settle, so two instances given the same settings are not compared while
// one is still rebuilding.
void Apply(RuvoTransientShaper& shaper, const Settings& settings) {
  for (const auto& [index, value] : settings) ASSERT_TRUE(shaper.SetParameterValue(index, value));
  shaper.WaitForBackgroundWork();
}

// Takes ownership and hands it back, so a shaper can be made and set up in one expression.
std::unique_ptr<RuvoTransientShaper> Configured(std::unique_ptr<RuvoTransientShaper> shaper, const Settings& settings) {
  Apply(*shaper, settings);
  return shaper;
}

std::vector<float> ToFloat(const std::vector<double>& x) { return std::vector<float>(x.begin(), x.end()); }

// Bit patterns, so that -0 against +0 or two NaNs are told apart.
template <class Sample>
void ExpectSameBits(const std::vector<Sample>& actual, const std::vector<Sample>& expected) {
  // Fatal, because the loop below indexes both vectors by the size of the first.
  ASSERT_EQ(actual.size(), expected.size());
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < actual.size(); ++i) {
    // The counter is bumped only on a mismatch, so the position is stored just once: mismatches at
    // samples 5 and 9 give a count of 2 and a first of 5.
    if (std::memcmp(&actual[i], &expected[i], sizeof(Sample)) != 0 && differing++ == 0) first = i;
  }
  EXPECT_EQ(differing, 0u) << "first at sample " << first << ": " << actual[first] << " against " << expected[first];
}

// The largest |20·log10| of a gain over the signal.
double LargestGainDb(const std::vector<double>& gain) {
  // Boost and cut count alike: gains of 2 and 0.5 both give about 6.02 dB. A gain of 0 gives
  // infinity, while a NaN is passed over because std::max keeps its first argument. An empty
  // signal gives 0.
  double largest = 0.0;
  for (double g : gain) largest = std::max(largest, std::abs(20.0 * std::log10(g)));
  return largest;
}

TEST(StereoShaper, IdenticalChannelsGiveTheMonoOutputBitForBitInBothSamplePaths) {
  const std::vector<double> x = DrumLikeSignal();
  const std::vector<float> xf = ToFloat(x);
  // The sizes repeat until the 8820 samples are used up: one cycle covers 4709, then 64, 1 and 511
  // reach 5285, and the next 4096 is cut to the 3535 that remain. 4096 is also the maximum block
  // the shapers are opened with, so a larger entry would break that set-up.
  const std::vector<int> blocks = {64, 1, 511, 4096, 37};
  for (const SettingsCase& c : kSettingsCases) {
    SCOPED_TRACE(c.name);
    auto mono = Configured(MakeOpenedShaper(c.rate), c.settings);
    auto stereo = Configured(MakeOpenedLinkedShaper(2, c.rate), c.settings);
    const std::vector<double> mono64 = Render64(*mono, x, blocks);
    const auto stereo64 = RenderChannels<double>(*stereo, {x, x}, blocks);
    for (int ch = 0; ch < 2; ++ch) {
      SCOPED_TRACE(testing::Message() << "64-bit, channel " << ch);
      ExpectSameBits(stereo64[ch], mono64);
    }
    // Both are reset so that the 32-bit pass does not carry on from whatever the 64-bit pass left
    // behind.
    mono->Reset();
    stereo->Reset();
    const std::vector<float> mono32 = Render32(*mono, xf, 300);
    const auto stereo32 = RenderChannels<float>(*stereo, {xf, xf}, {300});
    for (int ch = 0; ch < 2; ++ch) {
      SCOPED_TRACE(testing::Message() << "32-bit, channel " << ch);
      ExpectSameBits(stereo32[ch], mono32);
    }
  }
}

// What a linked shaper did to a hit on one channel (-1: none) over a quiet
// pad on the others, a block at a time, with the gain each block applied.
struct LinkedRun {
  // Indexed by channel, then sample; the gain has one entry per sample, common to all channels.
  std::vector<std::vector<double>> inputs, outputs;
  std::vector<double> gain;
};

LinkedRun RunOneSidedHit(int channels, int hit_channel) {
  auto shaper = Configured(MakeOpenedLinkedShaper(channels), {{kSlope, 0.7}, {kThreshold, -38}});
  const std::vector<double> hits = DrumLikeSignal();
  LinkedRun run;
  for (int c = 0; c < channels; ++c) {
    std::vector<double> pad(hits.size());
    // Each channel's pad has its own frequency, a multiple of 0.013 radians per sample, so equal
    // gains cannot come from equal inputs. The peak of 0.01 is -40 dB.
    for (size_t i = 0; i < pad.size(); ++i) pad[i] = 0.01 * std::sin(0.013 * (c + 1) * static_cast<double>(i));
    run.inputs.push_back(c == hit_channel ? hits : pad);
  }
  run.outputs.resize(channels);
  const size_t block = 128;
  for (size_t done = 0; done < hits.size(); done += block) {
    const size_t n = std::min(block, hits.size() - done);
    std::vector<std::vector<double>> piece;
    for (const auto& in : run.inputs) piece.emplace_back(in.begin() + done, in.begin() + done + n);
    // A piece is never longer than the block size given, so this makes exactly one Process call
    // and the gain read below belongs to the whole piece. The last piece has 116 samples. The
    // shaper is not reset between pieces, so its state runs on through the signal.
    const auto out = RenderChannels<double>(*shaper, piece, {static_cast<int>(block)});
    for (int c = 0; c < channels; ++c) run.outputs[c].insert(run.outputs[c].end(), out[c].begin(), out[c].end());
    // Copied before the next piece is processed, since the stage's output is read again for each
    // block.
    const double* g = shaper->GainCurveStage().get_output_block(0);
    run.gain.insert(run.gain.end(), g, g + n);
  }
  return run;
}

}  // namespace

// Every channel gets the common gain at every sample (make-up 0 dB and full
// wet, so each output is exactly gain × input), and a hit on any channel
// moves that gain by decibels against the pad alone.
TEST(StereoShaper, OneSidedHitGivesEveryChannelTheSameGainAtEverySample) {
  for (int channels : {2, 3, 5}) {
    // Rendered with the same channel count, so that the hit is the only difference between the two
    // runs.
    const LinkedRun pad_only = RunOneSidedHit(channels, -1);
    for (int hit_channel : {0, channels - 1}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, hit on " << hit_channel);
      const LinkedRun run = RunOneSidedHit(channels, hit_channel);
      for (int c = 0; c < channels; ++c) {
        size_t differing = 0;
        // Exact comparison on purpose: a single multiplication rounds the same way here as in the
        // effect. A NaN counts as differing, but -0 equals +0, unlike in ExpectSameBits.
        for (size_t i = 0; i < run.gain.size(); ++i) differing += run.outputs[c][i] != run.gain[i] * run.inputs[c][i];
        EXPECT_EQ(differing, 0u) << "channel " << c;
      }
      std::vector<double> change(run.gain.size());
      // Dividing takes out the gain the pad receives by itself. The 3 dB limit below means a
      // factor of about 1.41, up or down, at one sample at least.
      for (size_t i = 0; i < change.size(); ++i) change[i] = run.gain[i] / pad_only.gain[i];
      EXPECT_GT(LargestGainDb(change), 3.0);
    }
  }
}

TEST(StereoShaper, SharesTheMonoParametersPresetsAndStateBytes) {
  auto mono = MakeOpenedShaper();
  auto stereo = MakeOpenedLinkedShaper(2);
  ASSERT_EQ(stereo->NParams(), mono->NParams());
  for (int i = 0; i < mono->NParams(); ++i) {
    const IPlugParameter& m = *mono->GetParam(i);
    const IPlugParameter& s = *stereo->GetParam(i);
    SCOPED_TRACE(m.Name());
    EXPECT_STREQ(s.Name(), m.Name());
    EXPECT_STREQ(s.Label(), m.Label());
    EXPECT_EQ(s.Default(), m.Default());
    EXPECT_EQ(s.Min(), m.Min());
    EXPECT_EQ(s.Max(), m.Max());
    EXPECT_EQ(s.Step(), m.Step());
    EXPECT_EQ(s.Shape(), m.Shape());
    for (double n : {0.0, 0.37, 1.0}) EXPECT_EQ(s.DisplayText(n, true), m.DisplayText(n, true));
  }
  ASSERT_EQ(stereo->NPresets(), mono->NPresets());
  for (int p = 0; p < mono->NPresets(); ++p) {
    EXPECT_STREQ(stereo->PresetName(p), mono->PresetName(p));
    const IPlugChunk& m = mono->GetPreset(p)->data;
    const IPlugChunk& s = stereo->GetPreset(p)->data;
    // Copied into vectors so that lengths and contents are compared rather than pointers.
    EXPECT_EQ(std::vector<uint8_t>(s.Data(), s.Data() + s.Size()), std::vector<uint8_t>(m.Data(), m.Data() + m.Size()));
  }

  // Only the mono shaper is edited, so the stereo one can match its bytes only by loading them.
  const Settings edits = {{kThreshold, -41.5}, {kSlope, 0.7}, {kDryWet, 0.25}};
  Apply(*mono, edits);
  const std::vector<uint8_t> mono_state = mono->SaveStateBytes();
  EXPECT_EQ(stereo->SaveStateBytes().size(), mono_state.size());
  ASSERT_TRUE(stereo->LoadStateBytes(mono_state.data(), static_cast<int>(mono_state.size())));
  EXPECT_EQ(stereo->SaveStateBytes(), mono_state);
  // The banks are compared after the load, when both instances hold the same edited state.
  IPlugChunk mono_bank, stereo_bank;
  ASSERT_TRUE(mono->SerializePresets(&mono_bank));
  ASSERT_TRUE(stereo->SerializePresets(&stereo_bank));
  EXPECT_EQ(std::vector<uint8_t>(stereo_bank.Data(), stereo_bank.Data() + stereo_bank.Size()),
            std::vector<uint8_t>(mono_bank.Data(), mono_bank.Data() + mono_bank.Size()));
}

TEST(StereoShaper, HasItsOwnIdentityAndTwoChannelsEachWay) {
  // Never set up: the identity and channel counts are read straight after construction.
  auto mono = MakeShaper();
  auto stereo = MakeOpenedLinkedShaper(2);
  EXPECT_STREQ(stereo->GetEffectName(), "RuvoTransientShaper Stereo");
  EXPECT_EQ(stereo->GetUniqueID(), FourCC("Rvt2"));
  EXPECT_NE(stereo->GetUniqueID(), mono->GetUniqueID());
  EXPECT_EQ(stereo->GetMfrID(), mono->GetMfrID());
  EXPECT_STREQ(stereo->GetMfrName(), mono->GetMfrName());
  EXPECT_EQ(stereo->GetEffectVersion(), mono->GetEffectVersion());
  EXPECT_EQ(stereo->NInChannels(), 2);
  EXPECT_EQ(stereo->NOutChannels(), 2);
  EXPECT_FALSE(stereo->LegalIO(1, 1));
  EXPECT_EQ(mono->NInChannels(), 1);
  EXPECT_EQ(mono->NOutChannels(), 1);
  const PlugIdentity linked2 = MakeLinkedPlugIdentity(2);
  EXPECT_EQ(linked2.unique_code, FourCC("Rvt2"));
  // The identity for one linked channel must describe the same layout as the mono product.
  EXPECT_EQ(MakeLinkedPlugIdentity(1).channel_config, MakePlugIdentity().channel_config);
  EXPECT_EQ(MakeLinkedPlugIdentity(5).channel_config, "5-5");
}
