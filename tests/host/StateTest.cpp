// The saved-state byte layouts and loading of short, malformed and hostile
// states, programs and banks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "TestPlug.h"
#include "formats/vst2/Vst2Chunks.h"
#include "formats/vst3/Vst3State.h"

namespace {

using host_test::AppendDouble;
using host_test::AppendInt32;
using host_test::Bytes;
using host_test::ChunkOf;
using host_test::Defaults;
using host_test::FactoryBankBytes;
using host_test::kStateBytes;
using host_test::kVst3StateBytes;
using host_test::SlotBytes;
using host_test::TestPlug;

// Pins down the saved bytes and what loading does with damaged ones. The parameter state is twelve
// raw doubles, 96 bytes; VST3 adds a 4-byte bypass word, a program puts an 8-byte header in front,
// and a bank follows that header with a name, flag and state per slot. Layout tests compare saved
// bytes with ones built by hand, and loading tests feed built, cut or random bytes to a fresh
// TestPlug. Loaders report the end position or -1, or a bool for VST3 and offline state, and
// parameters must stay inside their ranges whatever the result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<uint8_t> StateBytes(const std::vector<double>& values) {
  std::vector<uint8_t> bytes;
  // Values go in unchecked and in list order, so a short list makes a short state and NaN or
  // infinity passes through to the loader.
  for (double v : values) AppendDouble(bytes, v);
  return bytes;
}

// Every parameter is a number inside its range.
void ExpectSane(const TestPlug& plug, const char* what) {
  for (int i = 0; i < plug.NParams(); ++i) {
    const IPlugParameter* p = plug.GetParam(i);
    // NaN would fail the two range checks as well, since ordered comparisons with it are false;
    // this check names the cause.
    EXPECT_FALSE(std::isnan(p->Value())) << what << " param " << i;
    EXPECT_GE(p->Value(), p->Min()) << what << " param " << i;
    EXPECT_LE(p->Value(), p->Max()) << what << " param " << i;
  }
}

TEST(StateLayout, DefaultVst3StateIsTwelveDoublesAndBypassWord) {
  TestPlug plug;
  IPlugChunk chunk;
  ASSERT_TRUE(SaveVST3State(plug, &chunk));
  std::vector<uint8_t> expected = StateBytes(Defaults());
  // The bypass word is 4 bytes, which makes the whole state 96 + 4 = 100 bytes.
  AppendInt32(expected, 0);
  EXPECT_EQ(Bytes(chunk), expected);
  ASSERT_EQ(chunk.Size(), kVst3StateBytes);
  // These are the bytes of 10.0, kPower's default, lowest byte first. They fix the byte order,
  // which the comparison above cannot do because StateBytes copies doubles in the machine's own
  // order.
  const uint8_t start[8] = {0, 0, 0, 0, 0, 0, 0x24, 0x40};
  EXPECT_EQ(std::memcmp(chunk.Data(), start, 8), 0);
  plug.SetBypassed(true);
  ASSERT_TRUE(SaveVST3State(plug, &chunk));  // clears before writing
  ASSERT_EQ(chunk.Size(), kVst3StateBytes);
  // Byte 96 is the low byte of the bypass word, right after the last double.
  EXPECT_EQ(chunk.Data()[kStateBytes], 1);
}

TEST(StateLayout, ProgramChunkIsHeaderThenParameterState) {
  TestPlug plug;
  IPlugChunk chunk;
  // Leftover content must vanish: SaveProgramChunk has to clear the chunk, or the header would not
  // be at byte 0.
  chunk.PutStr("stale");
  ASSERT_TRUE(SaveProgramChunk(plug, &chunk));
  // Four bytes of magic, then the version 0x00010000, lowest byte first.
  std::vector<uint8_t> expected = {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00};
  const std::vector<uint8_t> state = StateBytes(Defaults());
  expected.insert(expected.end(), state.begin(), state.end());
  EXPECT_EQ(Bytes(chunk), expected);
  EXPECT_EQ(chunk.Size(), 8 + kStateBytes);
}

TEST(StateLayout, BankChunkHoldsNamesFlagsAndSlotStates) {
  TestPlug plug;
  IPlugChunk chunk;
  ASSERT_TRUE(SaveBankChunk(plug, &chunk));
  ASSERT_EQ(chunk.Size(), FactoryBankBytes());
  std::vector<uint8_t> expected = {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00};
  for (int slot = 0; slot < kNumPresets; ++slot) {
    const std::string name = plug.PresetName(slot);
    // The name is stored as a length and its characters, without a terminating zero. "Serial
    // Shaper" gives a record of 4 + 13 + 1 + 96 = 114 bytes and "Parallel Shaper" one of 116, so
    // the bank is 8 + 114 + 116 = 238 bytes.
    AppendInt32(expected, static_cast<int32_t>(name.size()));
    expected.insert(expected.end(), name.begin(), name.end());
    expected.push_back(1);
    const std::vector<uint8_t> state = StateBytes(host_test::PresetValues(slot));
    expected.insert(expected.end(), state.begin(), state.end());
  }
  EXPECT_EQ(Bytes(chunk), expected);
}

TEST(StateLayout, UninitialisedSlotsWriteNoState) {
  TestPlug plug("1-1", 3);  // slot 2 stays "empty"
  IPlugChunk chunk;
  ASSERT_TRUE(plug.SerializePresets(&chunk));
  // The third record is only length, "empty" and flag: 4 + 5 + 1 = 10 bytes. No header is counted,
  // since SerializePresets does not write one.
  EXPECT_EQ(chunk.Size(), SlotBytes(plug.PresetName(0)) + SlotBytes(plug.PresetName(1)) + (4 + 5 + 1));
  TestPlug none("1-1", 0);
  IPlugChunk empty;
  EXPECT_TRUE(none.SerializePresets(&empty));
  EXPECT_EQ(empty.Size(), 0);
}

TEST(ChunkHeader, ReadsVersionOrLeavesPositionWithoutMagic) {
  IPlugChunk with;
  IPlugBase::WriteChunkHeader(&with);
  int pos = 0;
  EXPECT_EQ(IPlugBase::ReadChunkHeader(&with, &pos), 0x00010000);
  EXPECT_EQ(pos, 8);

  const IPlugChunk without = ChunkOf(StateBytes({1, 2}));
  pos = 0;
  // Without the magic the position stays at 0, so the caller can read the same bytes as plain
  // parameter state.
  EXPECT_EQ(IPlugBase::ReadChunkHeader(&without, &pos), 0);
  EXPECT_EQ(pos, 0);

  IPlugChunk magic_only;
  magic_only.PutInt32(kChunkMagic);
  // Only half of the version follows the magic. The answer is 0 as for a missing header, so the
  // position of -1 is what tells the two apart.
  magic_only.PutBytes("\x01\x00", 2);
  pos = 0;
  EXPECT_EQ(IPlugBase::ReadChunkHeader(&magic_only, &pos), 0);
  EXPECT_EQ(pos, -1);

  IPlugChunk empty;
  pos = 0;
  EXPECT_EQ(IPlugBase::ReadChunkHeader(&empty, &pos), 0);
  EXPECT_EQ(pos, 0);
}

TEST(UnserializeParams, ShortStateSetsCoveredZeroesNextKeepsRest) {
  TestPlug plug;
  // Starting from the maximum lets the three outcomes be told apart: loaded, zeroed and left
  // alone.
  for (int i = 0; i < kNumParams; ++i) plug.GetParam(i)->SetPlainValue(plug.GetParam(i)->Max());
  plug.changed.clear();
  // Two whole values and a cut third one.
  std::vector<uint8_t> bytes = StateBytes({50, 60});
  bytes.insert(bytes.end(), {1, 2, 3});
  const IPlugChunk chunk = ChunkOf(bytes);
  // Of the 19 bytes, 16 hold two values. The third value cannot be read in full, so it becomes 0
  // before clamping, and the position turns to -1 for the rest.
  EXPECT_EQ(plug.UnserializeParams(&chunk, 0), -1);
  EXPECT_EQ(plug.GetParam(kPower)->Value(), 50);
  EXPECT_EQ(plug.GetParam(kAttack)->Value(), 60);
  EXPECT_EQ(plug.GetParam(kAttackRatio)->Value(), 0.1);  // 0 clamped to Attack Ratio's minimum
  for (int i = 3; i < kNumParams; ++i) EXPECT_EQ(plug.GetParam(i)->Value(), plug.GetParam(i)->Max()) << i;
  // Notifications come for all parameters, including those the short state did not reach.
  EXPECT_EQ(plug.changed.size(), static_cast<size_t>(kNumParams));
}

TEST(UnserializeParams, FullStateAdvancesByEightPerParameter) {
  TestPlug plug;
  std::vector<uint8_t> bytes = {9, 9, 9};
  const std::vector<uint8_t> state = StateBytes(Defaults());
  bytes.insert(bytes.end(), state.begin(), state.end());
  const IPlugChunk chunk = ChunkOf(bytes);
  // Reading starts after the three filler bytes and ends at 3 + 96 = 99.
  EXPECT_EQ(plug.UnserializeParams(&chunk, 3), 3 + kStateBytes);
  // A position of -1 from an earlier failed read is passed on, so a chain of reads keeps its
  // failure.
  EXPECT_EQ(plug.UnserializeParams(&chunk, -1), -1);
}

TEST(UnserializeParams, NaNKeepsValueInfinityAndOutOfRangeClamp) {
  TestPlug plug;
  std::vector<double> values = Defaults();
  values[kPower] = kNaN;
  values[kAttack] = kInf;
  values[kAttackRatio] = -kInf;
  values[kThreshold] = 0;  // above Threshold's maximum of -20
  values[kSlope] = -kNaN;
  values[kDryWet] = 7;
  const IPlugChunk chunk = ChunkOf(StateBytes(values));
  // Odd values are not a read failure: the position still reaches 96, and each value is dealt with
  // on its own.
  EXPECT_EQ(plug.UnserializeParams(&chunk, 0), kStateBytes);
  // The plug is fresh, so the value that NaN leaves in place is the default.
  EXPECT_EQ(plug.GetParam(kPower)->Value(), plug.GetParam(kPower)->Default());
  EXPECT_EQ(plug.GetParam(kAttack)->Value(), plug.GetParam(kAttack)->Max());
  EXPECT_EQ(plug.GetParam(kAttackRatio)->Value(), plug.GetParam(kAttackRatio)->Min());
  EXPECT_EQ(plug.GetParam(kThreshold)->Value(), plug.GetParam(kThreshold)->Max());
  EXPECT_EQ(plug.GetParam(kSlope)->Value(), plug.GetParam(kSlope)->Default());
  EXPECT_EQ(plug.GetParam(kDryWet)->Value(), plug.GetParam(kDryWet)->Max());
}

TEST(Vst3State, LoadsValuesAndAnyNonZeroBypassWord) {
  const struct {
    int32_t word;
    bool bypassed;
  } cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}};
  for (const auto& c : cases) {
    TestPlug plug;
    host_test::RecordingEditor* editor = plug.AttachRecordingEditor();
    editor->shown.clear();
    std::vector<double> values = Defaults();
    values[kThreshold] = -45.5;
    std::vector<uint8_t> bytes = StateBytes(values);
    AppendInt32(bytes, c.word);
    EXPECT_TRUE(LoadVST3State(plug, bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(plug.IsBypassed(), c.bypassed) << c.word;
    EXPECT_EQ(plug.GetParam(kThreshold)->Value(), -45.5);
    // The count starts after the clear above, so it shows one editor update per parameter from the
    // load alone.
    EXPECT_EQ(editor->shown.size(), static_cast<size_t>(kNumParams)) << "editor refreshed";
  }
}

TEST(Vst3State, ShortStreamKeepsLiveValuesOfUndeliveredBytes) {
  const struct {
    int size;
    // Whole doubles only: 50 bytes give 6 values, and the 2 bytes left over must not disturb the
    // seventh. Unlike UnserializeParams on a short chunk, which zeroes that value, this load keeps
    // the live one.
    int loaded;  // parameters taken from the stream
    bool ok;
  } cases[] = {{0, 0, false},
               {7, 0, false},
               {8, 1, false},
               {50, 6, false},
               {kStateBytes, kNumParams, false},
               {kStateBytes + 3, kNumParams, false},
               {kVst3StateBytes, kNumParams, true},
               {200, kNumParams, true}};
  for (const auto& c : cases) {
    TestPlug plug;
    // The stream's bypass word is 0, so bypass goes off only if the word arrives whole. With 99
    // bytes all parameters load, yet the word is cut, so the plug stays bypassed and the load
    // answers false.
    plug.SetBypassed(true);
    std::vector<double> values;
    for (int i = 0; i < kNumParams; ++i) values.push_back(plug.GetParam(i)->Min());
    std::vector<uint8_t> bytes = StateBytes(values);
    AppendInt32(bytes, 0);
    // The buffer is 200 bytes in every case, so only the size argument tells the loader where the
    // stream ends. Bytes beyond 100 are ignored.
    bytes.resize(200, 0);
    plug.changed.clear();
    EXPECT_EQ(LoadVST3State(plug, bytes.data(), c.size), c.ok) << c.size;
    for (int i = 0; i < kNumParams; ++i) {
      const double expected = i < c.loaded ? plug.GetParam(i)->Min() : Defaults()[i];
      EXPECT_EQ(plug.GetParam(i)->Value(), expected) << c.size << " param " << i;
    }
    EXPECT_EQ(plug.IsBypassed(), !c.ok) << c.size;
    EXPECT_EQ(plug.changed.size(), static_cast<size_t>(kNumParams));
  }
  TestPlug plug;
  // A null pointer must be refused even with a plausible size.
  EXPECT_FALSE(LoadVST3State(plug, nullptr, kVst3StateBytes));
  EXPECT_FALSE(LoadVST3State(plug, nullptr, -5));
}

TEST(ProgramChunk, LoadsWithOrWithoutHeaderAndStoresIntoCurrentSlot) {
  std::vector<double> values = Defaults();
  values[kRelease] = 42;
  const std::vector<uint8_t> state = StateBytes(values);
  std::vector<uint8_t> with_header = {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00};
  with_header.insert(with_header.end(), state.begin(), state.end());
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int pos;
  } cases[] = {{"with header", with_header, 8 + kStateBytes}, {"without header", state, kStateBytes}};
  for (const auto& c : cases) {
    TestPlug plug;
    const IPlugChunk chunk = ChunkOf(c.bytes);
    EXPECT_EQ(LoadProgramChunk(plug, &chunk), c.pos) << c.what;
    EXPECT_EQ(plug.GetParam(kRelease)->Value(), 42) << c.what;
    double stored = 0;
    // A fresh plug has slot 0 current, so the program must be found there as well as in the live
    // parameters.
    plug.GetPreset(0)->data.GetDouble(&stored, kRelease * 8);
    EXPECT_EQ(stored, 42) << c.what;
  }
}

TEST(BankChunk, RoundTripKeepsJustChangedParameter) {
  TestPlug source;
  source.GetParam(kThreshold)->SetPlainValue(-33.3);
  IPlugChunk bank;
  // Only the live value was changed, so saving must bring the current slot up to date first;
  // otherwise the bank would carry slot 0's old threshold.
  ASSERT_TRUE(SaveBankChunk(source, &bank));

  TestPlug target;
  ASSERT_EQ(LoadBankChunk(target, &bank), FactoryBankBytes());
  EXPECT_EQ(target.GetParam(kThreshold)->Value(), -33.3);
  EXPECT_STREQ(target.PresetName(0), "Serial Shaper");
  EXPECT_STREQ(target.PresetName(1), "Parallel Shaper");
  double stored = 0;
  target.GetPreset(0)->data.GetDouble(&stored, kThreshold * 8);
  EXPECT_EQ(stored, -33.3);
  // Switching away and back keeps the change.
  EXPECT_TRUE(target.RecallPreset(1));
  // Slot 1 still has its factory threshold, so the change went into the current slot alone.
  EXPECT_EQ(target.GetParam(kThreshold)->Value(), host_test::PresetValues(1)[kThreshold]);
  EXPECT_TRUE(target.RecallPreset(0));
  EXPECT_EQ(target.GetParam(kThreshold)->Value(), -33.3);
}

TEST(BankChunk, StoresClampedValuesAndRecallsCurrentSlot) {
  TestPlug source;
  IPlugChunk bank;
  ASSERT_TRUE(SaveBankChunk(source, &bank));
  // Slot 0's Dry/Wet (last value of its state) becomes out of range.
  const int dry_wet_pos = 8 + SlotBytes(source.PresetName(0)) - kStateBytes + kDryWet * 8;
  const double wild = 9.0;
  // The offset is 8 + 114 - 96 + 88 = 114, the last eight bytes of slot 0's record, which ends at
  // 122.
  std::memcpy(bank.Data() + dry_wet_pos, &wild, 8);
  TestPlug target;
  // A value the bank does not hold. It must be gone after the load, which shows that the current
  // slot was recalled and not just stored.
  target.GetParam(kPower)->SetPlainValue(77);
  EXPECT_EQ(LoadBankChunk(target, &bank), FactoryBankBytes());
  double stored = 0;
  target.GetPreset(0)->data.GetDouble(&stored, kDryWet * 8);
  // The slot itself holds the clamped value, unlike AddPreset, which stores what it is given.
  EXPECT_EQ(stored, 1.0);
  EXPECT_EQ(target.GetParam(kDryWet)->Value(), 1.0);  // slot 0 recalled last
  EXPECT_EQ(target.GetParam(kPower)->Value(), target.GetParam(kPower)->Default());
}

TEST(BankChunk, OldVersionOrMissingHeaderIsReadAsProgram) {
  std::vector<double> values = Defaults();
  values[kMakeupGain] = 12;
  const std::vector<uint8_t> state = StateBytes(values);
  // The magic is present but the version is 0, below the 0x00010000 of a bank with slot records.
  // Both inputs therefore hold one parameter state, ending at 104 and 96 bytes.
  std::vector<uint8_t> old_header = {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x00, 0x00};
  old_header.insert(old_header.end(), state.begin(), state.end());
  for (const std::vector<uint8_t>& bytes : {old_header, state}) {
    TestPlug plug;
    const IPlugChunk chunk = ChunkOf(bytes);
    EXPECT_EQ(LoadBankChunk(plug, &chunk), static_cast<int>(bytes.size()));
    EXPECT_EQ(plug.GetParam(kMakeupGain)->Value(), 12);
    // A program carries no name, so the slot keeps its own.
    EXPECT_STREQ(plug.PresetName(0), "Serial Shaper");
  }
}

std::vector<uint8_t> BankHeader() { return {0x74, 0x66, 0x66, 0x70, 0x00, 0x00, 0x01, 0x00}; }

TEST(BankChunk, BadNameLengthStopsReadingAndKeepsSlots) {
  // Negative lengths, and lengths beyond the three bytes that follow. INT32_MAX added to the read
  // position would overflow an int, so a bounds check must not rely on that sum.
  const int32_t lengths[] = {-1, INT32_MIN, 1 << 30, INT32_MAX, 300};
  for (int32_t len : lengths) {
    TestPlug plug;
    std::vector<uint8_t> bytes = BankHeader();
    AppendInt32(bytes, len);
    bytes.insert(bytes.end(), {'a', 'b', 'c'});
    const IPlugChunk chunk = ChunkOf(bytes);
    EXPECT_EQ(LoadBankChunk(plug, &chunk), -1) << len;
    // The bad length is in the first record, so neither slot may change its name or lose its
    // state.
    EXPECT_STREQ(plug.PresetName(0), "Serial Shaper");
    EXPECT_STREQ(plug.PresetName(1), "Parallel Shaper");
    EXPECT_TRUE(plug.GetPreset(0)->initialized);
    ExpectSane(plug, "bad name length");
  }
}

TEST(BankChunk, LongNameIsCutToCapacity) {
  TestPlug plug;
  std::vector<uint8_t> bytes = BankHeader();
  const std::string name(1000, 'n');
  AppendInt32(bytes, static_cast<int32_t>(name.size()));
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back(1);
  const std::vector<uint8_t> state = StateBytes(Defaults());
  bytes.insert(bytes.end(), state.begin(), state.end());
  AppendInt32(bytes, 5);
  bytes.insert(bytes.end(), {'o', 't', 'h', 'e', 'r', 0});
  const IPlugChunk chunk = ChunkOf(bytes);
  // The position must advance by the full 1000 characters even though fewer are kept, or the flag,
  // the state and the second record would be read from inside the name. The total is 8 + 1101 + 10
  // = 1119 bytes.
  EXPECT_EQ(LoadBankChunk(plug, &chunk), static_cast<int>(bytes.size()));
  EXPECT_EQ(std::string(plug.PresetName(0)), std::string(kPresetNameCapacity - 1, 'n'));
  EXPECT_STREQ(plug.PresetName(1), "other");
  EXPECT_FALSE(plug.GetPreset(1)->initialized);
}

TEST(BankChunk, CutAtEveryLengthLoadsWithoutHarm) {
  TestPlug source;
  source.GetParam(kAttackRatio)->SetPlainValue(55);
  IPlugChunk bank;
  ASSERT_TRUE(SaveBankChunk(source, &bank));
  // Slot 0's record ends at byte 122. From that size on its change to 55 must survive, even while
  // the load still returns -1 because slot 1 is cut.
  const int slot0_end = 8 + SlotBytes(source.PresetName(0));
  for (int size = 0; size <= bank.Size(); ++size) {
    TestPlug plug;
    IPlugChunk cut;
    cut.Assign(bank.Data(), size);
    const int pos = LoadBankChunk(plug, &cut);
    if (size == bank.Size()) {
      EXPECT_EQ(pos, size);
    } else if (size >= 8) {
      // Below 8 bytes the header itself is incomplete, and the position is left unchecked.
      EXPECT_EQ(pos, -1) << size;
    }
    ExpectSane(plug, "cut bank");
    EXPECT_STREQ(plug.PresetName(0), "Serial Shaper") << size;
    EXPECT_STREQ(plug.PresetName(1), "Parallel Shaper") << size;
    // Slot 0 is recalled at the end: it holds the change only when complete.
    EXPECT_EQ(plug.GetParam(kAttackRatio)->Value(), size >= slot0_end ? 55 : 10) << size;
  }
}

TEST(Malformed, RandomBytesOfAnyLengthNeverBreakAnything) {
  // The fixed seed makes the generator give the same numbers on each run, so a failure can be
  // repeated.
  std::mt19937 rng(20261222);
  std::uniform_int_distribution<int> byte(0, 255);
  // Lengths below 120 are tried one by one, which covers the ends of the plain state (96), VST3
  // state (100) and program (104). Above that, steps of 7 are enough to reach into bank records.
  for (int size = 0; size < 400; size += (size < 120 ? 1 : 7)) {
    for (int round = 0; round < 4; ++round) {
      std::vector<uint8_t> bytes(static_cast<size_t>(size));
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(rng));
      // Half of the rounds start like a real bank so the deeper fields are reached.
      if (round % 2 == 1 && size >= 8) std::memcpy(bytes.data(), BankHeader().data(), 8);
      const IPlugChunk chunk = ChunkOf(bytes);
      // One plug takes all four loads in turn, so the later ones start from whatever the earlier
      // ones left behind.
      TestPlug plug;
      LoadBankChunk(plug, &chunk);
      ExpectSane(plug, "random bank");
      LoadProgramChunk(plug, &chunk);
      ExpectSane(plug, "random program");
      LoadVST3State(plug, bytes.data(), size);
      ExpectSane(plug, "random vst3 state");
      plug.LoadStateBytes(bytes.data(), size);
      ExpectSane(plug, "random state");
      // Measures the stored names, so one that lost its terminating zero or outgrew the capacity
      // would show.
      for (int i = 0; i < plug.NPresets(); ++i) EXPECT_LT(std::strlen(plug.PresetName(i)), kPresetNameCapacity);
      IPlugChunk again;
      EXPECT_TRUE(SaveBankChunk(plug, &again));
    }
  }
}

TEST(OfflineState, BytesRoundTrip) {
  TestPlug source;
  source.SetParameterValue(kSoftness, -3.5);
  // One value is set in plain units and one as a normalized position; the saved bytes hold plain
  // values for both.
  source.SetParameterNormalized(kAttack, 0.5);
  const std::vector<uint8_t> bytes = source.SaveStateBytes();
  // Twelve doubles and nothing else: no header and no bypass word.
  ASSERT_EQ(bytes.size(), 96u);
  TestPlug target;
  EXPECT_TRUE(target.LoadStateBytes(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_EQ(target.Values(), source.Values());
  // 40 bytes hold five whole values, so the load reports failure.
  EXPECT_FALSE(target.LoadStateBytes(bytes.data(), 40));
  EXPECT_FALSE(target.SetParameterValue(kNumParams, 1));
  EXPECT_FALSE(target.SetParameterValue(kPower, kNaN));
  // The refused calls above must leave the earlier value standing.
  EXPECT_EQ(target.GetParam(kSoftness)->Value(), -3.5);
}

}  // namespace
