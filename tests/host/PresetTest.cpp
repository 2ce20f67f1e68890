// Preset slots: factory presets, recall, user presets, filling and modifying.

#include <gtest/gtest.h>

#include <string>

#include "TestPlug.h"
#include "formats/vst2/Vst2Chunks.h"

namespace {

using host_test::Defaults;
using host_test::TestPlug;

// Checks how preset slots store, recall and overwrite parameter values. A slot's data is a run of
// 8-byte doubles, which StoredValue reads directly, so parameter 4 sits at byte 32. The tests keep
// the live value behind GetParam apart from the copy in a slot, and move one to see whether the
// other follows. Recall copies slot to live when the slot is initialised, and live to slot when it
// is not.
double StoredValue(const IPlugBase& plug, int slot, int index) {
  double v = -999;
  plug.GetPreset(slot)->data.GetDouble(&v, index * 8);
  return v;
}

TEST(Presets, FactoryPresetsHoldTheirValuesAndDefaultsEqualPresetZero) {
  TestPlug plug;
  ASSERT_EQ(plug.NPresets(), kNumPresets);
  EXPECT_STREQ(plug.PresetName(0), "Serial Shaper");
  EXPECT_STREQ(plug.PresetName(1), "Parallel Shaper");
  EXPECT_STREQ(plug.PresetName(2), "");
  EXPECT_STREQ(plug.PresetName(-1), "");
  for (int i = 0; i < kNumParams; ++i) {
    EXPECT_EQ(StoredValue(plug, 0, i), plug.GetParam(i)->Value()) << i;
    // Preset 1 may differ from the defaults in kDryWet alone; the recall test below relies on
    // that.
    EXPECT_EQ(StoredValue(plug, 1, i), i == kDryWet ? 0.5 : Defaults()[i]) << i;
  }
  EXPECT_EQ(plug.GetPreset(0)->data.Size(), host_test::kStateBytes);
}

TEST(Presets, AddPresetStoresValuesUnclampedAndFailsWhenFull) {
  TestPlug plug("1-1", 3);
  EXPECT_STREQ(plug.PresetName(2), "empty");
  EXPECT_FALSE(plug.GetPreset(2)->initialized);
  EXPECT_TRUE(plug.AddPreset("Wild", {500, 1, 2}));  // the rest take defaults
  EXPECT_EQ(StoredValue(plug, 2, 0), 500);
  EXPECT_EQ(StoredValue(plug, 2, 2), 2);
  EXPECT_EQ(StoredValue(plug, 2, kThreshold), Defaults()[kThreshold]);
  EXPECT_EQ(plug.GetPreset(2)->data.Size(), host_test::kStateBytes);
  // The first AddPreset took slot 2, the last free one, so this call has nowhere to go and must
  // leave "Wild" in place.
  EXPECT_FALSE(plug.AddPreset("No room", {}));
  EXPECT_STREQ(plug.PresetName(2), "Wild");
  EXPECT_EQ(plug.GetParam(kPower)->Value(), 10) << "adding changes no parameter";
}

TEST(Presets, RecallParallelShaperChangesOnlyDryWet) {
  TestPlug plug;
  auto* editor = plug.AttachRecordingEditor();
  editor->shown.clear();
  plug.changed.clear();
  EXPECT_TRUE(plug.RecallPreset(1));
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 1);
  std::vector<double> expected = Defaults();
  expected[kDryWet] = 0.5;
  EXPECT_EQ(plug.Values(), expected);
  // Recall notifies for all twelve parameters, although only one value differs from before.
  EXPECT_EQ(plug.changed.size(), static_cast<size_t>(kNumParams));
  EXPECT_EQ(editor->shown.size(), static_cast<size_t>(kNumParams));
}

TEST(Presets, RecallOutOfRangeAnswersFalseAndChangesNothing) {
  TestPlug plug;
  // Moves kPower off its default of 10, so a refused recall that still loaded slot 0 would show.
  plug.GetParam(kPower)->SetPlainValue(3);
  for (int index : {2, -1, 1000}) {
    plug.changed.clear();
    EXPECT_FALSE(plug.RecallPreset(index));
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);
    EXPECT_TRUE(plug.changed.empty());
    EXPECT_EQ(plug.GetParam(kPower)->Value(), 3);
  }
}

TEST(Presets, UninitialisedSlotsBecomeNumberedUserPresetsOfLiveState) {
  TestPlug plug("1-1", 4);  // slots 2 and 3 are empty
  plug.GetParam(kReleaseRatio)->SetPlainValue(50);
  plug.changed.clear();
  // Slot 3 holds no state yet, so recalling it writes the live values into it instead of loading
  // any.
  EXPECT_TRUE(plug.RecallPreset(3));
  EXPECT_STREQ(plug.PresetName(3), "user preset 1");
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 3);
  EXPECT_TRUE(plug.changed.empty()) << "parameters do not change";
  EXPECT_EQ(plug.GetParam(kReleaseRatio)->Value(), 50);
  EXPECT_EQ(StoredValue(plug, 3, 4), 50);
  EXPECT_EQ(plug.GetPreset(3)->data.Size(), host_test::kStateBytes);
  EXPECT_TRUE(plug.RecallPreset(2));
  // The number counts user presets by name, not by slot: slot 3 already took 1, so slot 2 gets 2.
  EXPECT_STREQ(plug.PresetName(2), "user preset 2");
  // Recalling an initialised user preset loads it.
  plug.GetParam(kReleaseRatio)->SetPlainValue(1);
  EXPECT_TRUE(plug.RecallPreset(3));
  EXPECT_EQ(plug.GetParam(kReleaseRatio)->Value(), 50);
}

TEST(Presets, UserPresetCountIncludesTheSlotsOwnOldName) {
  TestPlug plug("1-1", 3);
  // A bank may leave a slot uninitialised under a user-preset name.
  IPlugChunk bank;
  ASSERT_TRUE(plug.SerializePresets(&bank));
  IPlugChunk edited;
  IPlugBase::WriteChunkHeader(&edited);
  // SerializePresets writes no header, so one goes first; without it the load would take the bytes
  // for a single program.
  edited.PutChunk(bank);
  // Rewrite the third record: name "my user preset", flag 0.
  edited.Resize(8 + host_test::SlotBytes(plug.PresetName(0)) + host_test::SlotBytes(plug.PresetName(1)));
  edited.PutStr("my user preset");
  edited.PutBool(false);
  // A record with flag 0 ends after the flag, so the load finishes without any state for slot 2.
  EXPECT_GE(LoadBankChunk(plug, &edited), 0);
  EXPECT_FALSE(plug.GetPreset(2)->initialized);
  EXPECT_TRUE(plug.RecallPreset(2));
  // The old name "my user preset" is itself counted when the slot is renamed, hence 2 although no
  // other user preset exists.
  EXPECT_STREQ(plug.PresetName(2), "user preset 2");
}

TEST(Presets, FillEmptyPresetsStoresLiveStateAsEmpty) {
  TestPlug plug("1-1", 4);
  plug.GetParam(kQuality)->SetPlainValue(0.2);
  plug.FillEmptyPresets();
  for (int slot : {2, 3}) {
    EXPECT_TRUE(plug.GetPreset(slot)->initialized);
    // The capital E tells a filled slot from an untouched one, which is named "empty".
    EXPECT_STREQ(plug.PresetName(slot), "Empty");
    EXPECT_EQ(StoredValue(plug, slot, 9), 0.2);
  }
  EXPECT_STREQ(plug.PresetName(0), "Serial Shaper");
  EXPECT_EQ(StoredValue(plug, 0, 9), 0.1);

  TestPlug full;
  IPlugChunk before, after;
  full.SerializePresets(&before);
  full.FillEmptyPresets();
  full.SerializePresets(&after);
  EXPECT_TRUE(before == after) << "two factory slots: nothing changes";
}

TEST(Presets, ModifyCurrentPresetStoresLiveStateAndOptionalName) {
  TestPlug plug;
  plug.RecallPreset(1);
  plug.GetParam(kPower)->SetPlainValue(20);
  plug.ModifyCurrentPreset();
  EXPECT_STREQ(plug.PresetName(1), "Parallel Shaper");
  EXPECT_EQ(StoredValue(plug, 1, 0), 20);
  EXPECT_EQ(plug.GetPreset(1)->data.Size(), host_test::kStateBytes);
  // An empty name works like no name: the state is stored and the old name stays.
  plug.ModifyCurrentPreset("");
  EXPECT_STREQ(plug.PresetName(1), "Parallel Shaper");
  plug.ModifyCurrentPreset("Host Name Of 24 Chars...");
  EXPECT_STREQ(plug.PresetName(1), "Host Name Of 24 Chars...");
  const std::string longer(300, 'p');
  plug.ModifyCurrentPreset(longer.c_str());
  // One place of the capacity goes to the terminating zero, so 300 characters are cut to capacity
  // minus one.
  EXPECT_EQ(std::string(plug.PresetName(1)), std::string(kPresetNameCapacity - 1, 'p'));
  EXPECT_STREQ(plug.PresetName(0), "Serial Shaper");
}

TEST(Presets, NoSlotsMeansNothingToRecallOrModify) {
  TestPlug plug("1-1", 0);
  EXPECT_FALSE(plug.RecallPreset(0));
  plug.ModifyCurrentPreset("x");
  plug.FillEmptyPresets();
  EXPECT_EQ(plug.NPresets(), 0);
  IPlugChunk bank;
  EXPECT_TRUE(SaveBankChunk(plug, &bank));
  // With no slots the bank is just its 8-byte header, and loading it ends right there.
  EXPECT_EQ(bank.Size(), 8);
  EXPECT_EQ(LoadBankChunk(plug, &bank), 8);
}

}  // namespace
