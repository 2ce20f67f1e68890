// What the effect declares to hosts: identity, parameters, presets.

#include "tests/effect/ShaperFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a host should be told about one parameter. The text follows from default and precision: 10
// with precision 1 reads "10.0", and 0 with precision 2 reads "0.00".
struct ParamRow {
  const char* name;
  const char* label;
  double default_value, minimum, maximum, step;
  int precision;
  double shape;
  const char* default_text;
};

// Rows stand in the order of the parameter indexes, because the tests use one index for both this
// table and GetParam. A new or moved parameter needs its row in the same place.
const ParamRow kParams[kNumParams] = {
    {"Power", "ms", 10, 0, 100, 0.1, 1, 2, "10.0"},
    {"Attack", "ms", 10, 1, 100, 0.1, 1, 2, "10.0"},
    {"Attack Ratio", "%", 10, 0.1, 100, 0.1, 1, 1, "10.0"},
    {"Release", "ms", 10, 1, 100, 0.1, 1, 2, "10.0"},
    {"Release Ratio", "%", 100, 0.1, 100, 0.1, 1, 1, "100.0"},
    {"Threshold", "dB", -30, -60, -20, 0.1, 1, 1, "-30.0"},
    {"Slope", "-", 2, 0.1, 10, 0.1, 1, 2, "2.0"},
    {"Softness", "-", -2, -4, 0, 0.1, 1, 2, "-2.0"},
    {"Color", "-", 0, -0.5, 0.5, 0.01, 2, 1, "0.00"},
    {"Quality", "-", 0.1, 0.01, 0.2, 0.01, 2, 1, "0.10"},
    {"Makeup Gain", "dB", 0, 0, 40, 0.1, 1, 1, "0.0"},
    {"Dry/Wet", "-", 1, 0, 1, 0.01, 2, 1, "1.00"},
};

TEST(ShaperIdentity, TellsHostsWhatItIs) {
  auto shaper = MakeShaper();
  EXPECT_STREQ(shaper->GetEffectName(), "RuvoTransientShaper");
  EXPECT_STREQ(shaper->GetProductName(), "");
  EXPECT_STREQ(shaper->GetMfrName(), "Harlwick");
  EXPECT_EQ(shaper->GetEffectVersion(), 0x00010000);
  // The id packs four characters into one integer, the first in the highest byte. Hosts find a
  // plug-in again by this number, so changing it cuts saved projects off from the effect.
  EXPECT_EQ(shaper->GetUniqueID(), 0x52767473);  // 'R' 'v' 't' 's'
  EXPECT_EQ(shaper->GetMfrID(), 0x4877636B);     // 'H' 'w' 'c' 'k'
  EXPECT_EQ(shaper->NParams(), 12);
  EXPECT_EQ(shaper->NPresets(), 2);
  EXPECT_EQ(shaper->NInChannels(), 1);
  EXPECT_EQ(shaper->NOutChannels(), 1);
  EXPECT_TRUE(shaper->LegalIO(1, 1));
  EXPECT_FALSE(shaper->LegalIO(2, 2));
  EXPECT_EQ(shaper->GetLatency(), 0);
  EXPECT_FALSE(shaper->DoesMIDI());
  EXPECT_FALSE(shaper->IsInst());
  EXPECT_FALSE(shaper->DoesStateChunks());
}

TEST(ShaperParameters, AreDefinedAsDoublesWithTheirRangesAndStartAtTheirDefaults) {
  auto shaper = MakeShaper();
  for (int i = 0; i < kNumParams; ++i) {
    SCOPED_TRACE(kParams[i].name);
    const IPlugParameter* p = shaper->GetParam(i);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Type(), kTypeDouble);
    EXPECT_STREQ(p->Name(), kParams[i].name);
    EXPECT_STREQ(p->Label(), kParams[i].label);
    EXPECT_STREQ(p->Group(), "");
    // Range, default and step are compared exactly, which works because both sides come from the
    // same decimal literals. Value is checked next to Default to show that construction leaves
    // every parameter at its default.
    EXPECT_EQ(p->Default(), kParams[i].default_value);
    EXPECT_EQ(p->Value(), kParams[i].default_value);
    EXPECT_EQ(p->Min(), kParams[i].minimum);
    EXPECT_EQ(p->Max(), kParams[i].maximum);
    EXPECT_EQ(p->Step(), kParams[i].step);
    EXPECT_EQ(p->DisplayPrecision(), kParams[i].precision);
    EXPECT_EQ(p->Shape(), kParams[i].shape);
    EXPECT_TRUE(p->Automatable());
    EXPECT_FALSE(p->NegateDisplay());
    EXPECT_EQ(p->NDisplayTexts(), 0);
    EXPECT_EQ(p->DisplayText(), kParams[i].default_text);
  }
  // The index just past the last parameter must give a null pointer instead of a read beyond the
  // list.
  EXPECT_EQ(shaper->GetParam(kNumParams), nullptr);
}

TEST(ShaperPresets, SerialShaperIsTheDefaultsAndParallelShaperOnlyHalvesDryWet) {
  auto shaper = MakeShaper();
  ASSERT_STREQ(shaper->PresetName(0), "Serial Shaper");
  ASSERT_STREQ(shaper->PresetName(1), "Parallel Shaper");

  for (int slot = 0; slot < 2; ++slot) {
    const IPlugPreset* preset = shaper->GetPreset(slot);
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(preset->initialized);
    // A preset holds its values as doubles back to back, 12 * 8 = 96 bytes. Parameter i starts at
    // byte 8 * i, so Dry/Wet, the last one, starts at byte 88.
    ASSERT_EQ(preset->data.Size(), 8 * kNumParams);
    for (int i = 0; i < kNumParams; ++i) {
      double v = 0;
      preset->data.GetDouble(&v, 8 * i);
      const double expected = (slot == 1 && i == kDryWet) ? 0.5 : kParams[i].default_value;
      EXPECT_EQ(v, expected) << "slot " << slot << " parameter " << kParams[i].name;
    }
  }

  // Registering the presets changed no value; recalling them moves only Dry/Wet.
  ASSERT_TRUE(shaper->RecallPreset(1));
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(shaper->GetParam(i)->Value(), i == kDryWet ? 0.5 : kParams[i].default_value) << kParams[i].name;
  // Recalling has to reach the filter as well as the parameter, so the graph is read here too. The
  // later recall of slot 0 must bring it back to 1.
  EXPECT_EQ(shaper->DryWetStage().get_dry_wet(), 0.5);
  ASSERT_TRUE(shaper->RecallPreset(0));
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(shaper->GetParam(i)->Value(), kParams[i].default_value);
  EXPECT_EQ(shaper->DryWetStage().get_dry_wet(), 1.0);
  // Only slots 0 and 1 exist; a recall past them reports failure.
  EXPECT_FALSE(shaper->RecallPreset(2));
}

TEST(ShaperParameters, NormalizedPositionsFollowEachShape) {
  auto shaper = MakeShaper();
  // The shape is an exponent on the normalised position: plain = min + position^shape * (max -
  // min). Attack has shape 2, so 0.5 becomes 0.25 and gives 25.75, and Power likewise gives 0.25 *
  // 100 = 25. Attack Ratio and Threshold have shape 1 and stay linear.
  struct Case {
    int index;
    double normalized;
    double plain;
  } cases[] = {
      {kAttack, 0.5, 25.75},       // 1 + 0.25 * 99
      {kAttackRatio, 0.5, 50.05},  // 0.1 + 0.5 * 99.9
      {kPower, 0.5, 25.0},        {kThreshold, 0.0, -60.0}, {kThreshold, 1.0, -20.0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(shaper->SetParameterNormalized(c.index, c.normalized));
    EXPECT_DOUBLE_EQ(shaper->GetParam(c.index)->Value(), c.plain) << kParams[c.index].name << " at " << c.normalized;
  }
}

TEST(ShaperParameters, ThresholdAboveMinus20dBIsClampedThere) {
  auto shaper = MakeOpenedShaper();
  // The range ends at -20, so 0 dB is out of it, yet the call succeeds and stores the nearest
  // allowed value. The filter must get the clamped one as well: 10^(-20/10) = 0.01.
  ASSERT_TRUE(shaper->SetParameterValue(kThreshold, 0.0));
  EXPECT_EQ(shaper->GetParam(kThreshold)->Value(), -20.0);
  EXPECT_DOUBLE_EQ(shaper->GainCurveStage().get_threshold(), 0.01);
}

}  // namespace
