// Identity, host identification, channel configuration and the parameter
// routes of IPlugBase.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "TestPlug.h"

namespace {

using host_test::TestPlug;

// The order of the known names decides, not the position in the text: "live cubase" gives 3 and
// "Nuendo Live" gives 4, since both names are tried before live. The letters must be adjacent, so
// "l i v e" gives 0, the same answer as for an unknown or empty name.
TEST(IdentifyHost, FindsFirstKnownTextInListOrderCaseInsensitively) {
  const struct {
    const char* name;
    int id;
  } cases[] = {
      {"REAPER", 1},
      {"Reaper v7", 1},
      {"Live 11", 9},
      {"live cubase", 3},  // cubase is tested before live
      {"Nuendo Live", 4},
      {"Cubase Nuendo", 3},
      {"Ardour", 28},
      {"VST3PluginTestHost", 27},
      {"ProTools 2024", 2},
      {"Standalone", 24},
      {"Digital Performer", 23},
      {"FL Studio (Fruity Wrapper)", 7},
      {"Audition 3", 17},
      {"forte", 15},
      {"Unknown Host", 0},
      {"", 0},
      {"l i v e", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IPlugBase::IdentifyHost(c.name), c.id) << c.name;
  EXPECT_EQ(IPlugBase::IdentifyHost(nullptr), 0);
}

TEST(IdentifyHost, LooksOnlyAtFirst255CharactersOfAnyLength) {
  // With 254 fillers only the "l" falls inside the 255 characters, so nothing matches. With 251
  // fillers, 251 + 4 = 255 and the whole word still fits.
  std::string at_end(254, 'x');
  EXPECT_EQ(IPlugBase::IdentifyHost((at_end + "live").c_str()), 0);  // cut inside the word
  std::string fits(251, 'x');
  EXPECT_EQ(IPlugBase::IdentifyHost((fits + "live").c_str()), 9);
  const std::string huge(100000, 'R');
  EXPECT_EQ(IPlugBase::IdentifyHost(huge.c_str()), 0);
  std::string bytes;
  // Starts at 1 because a zero byte would end the C string. Values above 127 are negative where
  // char is signed, which the case-insensitive comparison has to cope with.
  for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  EXPECT_EQ(IPlugBase::IdentifyHost(bytes.c_str()), 0);
  // The literal is split because A is a hex digit: written in one piece, the escape \xfe would
  // swallow it.
  EXPECT_EQ(IPlugBase::IdentifyHost("\xff\xfe"
                                    "ARDOUR\x80"),
            28);
}

// Malformed text still yields pairs. A number that is missing or unreadable counts as 0, so "3"
// gives 3-0; a trailing space opens one more, empty pair; a number too large for int32 stops at
// INT32_MAX. Empty and null text both give one pair, so the list has an entry even then.
TEST(ChannelConfig, ParsesPairsSeparatedBySpaces) {
  const struct {
    const char* text;
    std::vector<std::pair<int, int>> pairs;
  } cases[] = {
      {"1-1", {{1, 1}}},
      {"1-1 2-2", {{1, 1}, {2, 2}}},
      {"0-2 2-2", {{0, 2}, {2, 2}}},
      {"", {{0, 0}}},
      {"x-1", {{0, 0}}},
      {"2-y", {{2, 0}}},
      {"3", {{3, 0}}},
      {"1-1 ", {{1, 1}, {0, 0}}},
      {"99999999999-1", {{INT32_MAX, 1}}},
  };
  for (const auto& c : cases) {
    const std::vector<IOConfig> got = IPlugBase::ParseChannelConfig(c.text);
    ASSERT_EQ(got.size(), c.pairs.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].inputs, c.pairs[i].first) << c.text;
      EXPECT_EQ(got[i].outputs, c.pairs[i].second) << c.text;
    }
  }
  EXPECT_EQ(IPlugBase::ParseChannelConfig(nullptr).size(), 1u);
}

// Each side takes its own maximum over the pairs: "1-2 2-1" gives 2 inputs and 2 outputs although
// no pair says 2-2.
TEST(ChannelConfig, MaximaGiveChannelCounts) {
  const struct {
    const char* text;
    int ins, outs;
  } cases[] = {{"1-1", 1, 1}, {"1-1 2-2", 2, 2}, {"1-2 2-1", 2, 2}, {"0-1", 0, 1}};
  for (const auto& c : cases) {
    TestPlug plug(c.text);
    EXPECT_EQ(plug.NInChannels(), c.ins) << c.text;
    EXPECT_EQ(plug.NOutChannels(), c.outs) << c.text;
  }
}

// Both numbers must match within the same pair. "1-1 2-2" refuses 1 in with 2 out, though each
// number occurs in it, while -1 in with 2 out matches through 2-2.
TEST(LegalIO, MatchesAnyPairWithMinusOneAsWildcard) {
  TestPlug mono("1-1");
  TestPlug both("1-1 2-2");
  const struct {
    TestPlug* plug;
    int in, out;
    bool legal;
  } cases[] = {
      {&mono, 1, 1, true},  {&mono, 1, -1, true}, {&mono, -1, 1, true}, {&mono, -1, -1, true},
      {&mono, 2, 2, false}, {&mono, 1, 2, false}, {&mono, 0, 1, false}, {&both, 2, 2, true},
      {&both, 1, 2, false}, {&both, -1, 2, true}, {&both, 2, 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.plug->LegalIO(c.in, c.out), c.legal) << c.in << "," << c.out;
}

TEST(Identity, HoldsConstructorValuesAndInitialState) {
  TestPlug plug;
  EXPECT_STREQ(plug.GetEffectName(), "RuvoTransientShaper");
  EXPECT_STREQ(plug.GetProductName(), "");
  EXPECT_STREQ(plug.GetMfrName(), "Harlwick");
  EXPECT_EQ(plug.GetUniqueID(), 0x52767473);
  EXPECT_EQ(plug.GetMfrID(), 0x4877636B);
  // One version in three forms: packed with the 1 in the upper 16 bits, as decimal 10000, and as
  // the text 1.0.0.
  EXPECT_EQ(plug.GetEffectVersion(), 0x00010000);
  EXPECT_EQ(plug.GetEffectVersionDecimal(), 10000);
  char version[16];
  plug.GetEffectVersionStr(version, sizeof version);
  EXPECT_STREQ(version, "1.0.0");
  EXPECT_EQ(plug.GetInterfaceKind(), kInterfaceOffline);
  // -1 means that no host has been identified yet, which differs from 0, the answer for a host
  // whose name is not known.
  EXPECT_EQ(plug.GetHost(), -1);
  EXPECT_EQ(plug.GetHostVersion(), 0);
  EXPECT_EQ(plug.GetSampleRate(), 44100.0);
  EXPECT_EQ(plug.GetBlockSize(), 0);
  EXPECT_EQ(plug.GetLatency(), 0);
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);
  EXPECT_FALSE(plug.IsBypassed());
  EXPECT_FALSE(plug.IsInst());
  EXPECT_FALSE(plug.DoesMIDI());
  EXPECT_FALSE(plug.DoesStateChunks());
  EXPECT_EQ(plug.NParams(), kNumParams);
  // Both neighbours of the valid range 0 to kNumParams - 1 give null instead of reading outside
  // the list.
  EXPECT_EQ(plug.GetParam(-1), nullptr);
  EXPECT_EQ(plug.GetParam(kNumParams), nullptr);
  plug.SetHostIdentity(IPlugBase::IdentifyHost("Ardour 7"), 0x00070000);
  EXPECT_EQ(plug.GetHost(), 28);
  EXPECT_EQ(plug.GetHostVersion(), 0x00070000);
}

TEST(Identity, CutsLongNamesToTheirCapacity) {
  PlugIdentity id = host_test::ShaperIdentity();
  // 500 characters are cut to 127, which together with the terminator makes 128 bytes.
  id.effect_name = std::string(500, 'e');
  IPlugBase plug(id, kInterfaceVST2);
  EXPECT_EQ(std::string(plug.GetEffectName()), std::string(127, 'e'));
  EXPECT_EQ(plug.GetInterfaceKind(), kInterfaceVST2);
}

TEST(Parameters, DefaultsMatchDisplayTexts) {
  TestPlug plug;
  // Listed in index order. The texts also pin the number of decimals, which differs between
  // parameters: "0.0" against "0.00".
  const char* expected[kNumParams] = {"10.0", "10.0", "10.0", "10.0", "100.0", "-30.0",
                                      "2.0",  "-2.0", "0.00", "0.10", "0.0",   "1.00"};
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(plug.GetParam(i)->DisplayText(), expected[i]) << i;
}

TEST(Parameters, EditorRouteSetsNotifiesThenChangesAndTellsTheHostWithoutTheLock) {
  struct Recorder : TestPlug {
    // Whether another thread could take the lock at this moment.
    bool LockIsFree() {
      bool free = false;
      // The attempt is made on another thread because the calling thread may hold the lock itself,
      // and trying it there would not tell whether others are shut out. The join makes the result
      // ready before it is read.
      std::thread([&] {
        free = state_lock.try_lock();
        if (free) state_lock.unlock();
      }).join();
      return free;
    }
    void NotifyHostOfEdit(int index, double n) override {
      log.push_back("notify " + std::to_string(index) + " " + std::to_string(n) + " " +
                    std::to_string(GetParam(index)->Value()) + (LockIsFree() ? " unlocked" : " locked"));
    }
    void ParameterChanged(int index) override {
      log.push_back("changed " + std::to_string(index) + (LockIsFree() ? " unlocked" : " locked"));
      // Passes the call on so that the base plug's own handling still takes place.
      TestPlug::ParameterChanged(index);
    }
    std::vector<std::string> log;
  } plug;
  // The notification already reads the plain value 25.75, so the parameter is set before the host
  // is told. The host is told with the lock free, so a host that reacts through another thread
  // needing the lock cannot deadlock; ParameterChanged follows with the lock held.
  plug.SetParameterFromEditor(kAttack, 0.5);
  ASSERT_EQ(plug.log.size(), 2u);
  EXPECT_EQ(plug.log[0], "notify 1 0.500000 25.750000 unlocked");
  EXPECT_EQ(plug.log[1], "changed 1 locked");
  // An index past either end and a NaN value are dropped whole: no notification, no change call,
  // and the value stays at 25.75.
  plug.SetParameterFromEditor(kNumParams, 0.5);
  plug.SetParameterFromEditor(-1, 0.5);
  plug.SetParameterFromEditor(kAttack, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(plug.log.size(), 2u);
  EXPECT_EQ(plug.GetParam(kAttack)->Value(), 25.75);
}

TEST(Parameters, ApplyAllParametersCallsEveryIndexAscending) {
  TestPlug plug;
  plug.changed.clear();
  plug.ApplyAllParameters();
  std::vector<int> expected;
  for (int i = 0; i < kNumParams; ++i) expected.push_back(i);
  EXPECT_EQ(plug.changed, expected);
}

TEST(Editor, AttachShowsNormalisedValuesAndRefreshShowsPlainOnes) {
  TestPlug plug;
  // -40 is the middle of this parameter's range, so the normalised 0.5 and the plain -40 differ
  // clearly and a mix-up of the two forms shows.
  plug.GetParam(kThreshold)->SetPlainValue(-40);
  host_test::RecordingEditor* editor = plug.AttachRecordingEditor();
  EXPECT_EQ(plug.GetGUI(), editor);
  EXPECT_EQ(editor->prepared, 1);
  ASSERT_EQ(editor->shown.size(), static_cast<size_t>(kNumParams));
  for (int i = 0; i < kNumParams; ++i) {
    EXPECT_EQ(editor->shown[i].index, i);
    EXPECT_TRUE(editor->shown[i].normalized);
    EXPECT_EQ(editor->shown[i].value, plug.GetParam(i)->NormalizedValue());
  }
  EXPECT_DOUBLE_EQ(editor->shown[kThreshold].value, 0.5);
  // Removes the entries made by attaching, so that the size check counts the refresh alone.
  editor->shown.clear();
  plug.RefreshEditor();
  ASSERT_EQ(editor->shown.size(), static_cast<size_t>(kNumParams));
  for (int i = 0; i < kNumParams; ++i) {
    EXPECT_EQ(editor->shown[i].index, i);
    EXPECT_FALSE(editor->shown[i].normalized);
    EXPECT_EQ(editor->shown[i].value, plug.GetParam(i)->Value());
  }
}

TEST(Editor, AttachingTheSameEditorAgainKeepsItAlive) {
  TestPlug plug;
  host_test::RecordingEditor* editor = plug.AttachRecordingEditor();
  // Attaching the pointer already held must not destroy the editor. The refresh below goes through
  // it to show that it still works, and attaching null afterwards leaves it in place.
  plug.AttachEditor(editor);
  EXPECT_EQ(plug.GetGUI(), editor);
  editor->shown.clear();
  plug.RefreshEditor();
  EXPECT_EQ(editor->shown.size(), static_cast<size_t>(kNumParams));
  plug.AttachEditor(nullptr);
  EXPECT_EQ(plug.GetGUI(), editor);
}

// Group numbers start at 1, with 0 for no group, while names are looked up from 0. "Gain"
// therefore has number 2 but name index 1, and index 2 is already past the end. A repeated name
// returns its first number and adds no group.
TEST(ParamGroups, NumberGroupsInOrderOfFirstUse) {
  TestPlug plug;
  EXPECT_EQ(plug.AddParamGroup(""), 0);
  EXPECT_EQ(plug.AddParamGroup(nullptr), 0);
  EXPECT_EQ(plug.AddParamGroup("Env"), 1);
  EXPECT_EQ(plug.AddParamGroup("Gain"), 2);
  EXPECT_EQ(plug.AddParamGroup("Env"), 1);
  EXPECT_EQ(plug.NParamGroups(), 2);
  EXPECT_STREQ(plug.GetParamGroupName(1), "Gain");
  EXPECT_EQ(plug.GetParamGroupName(2), nullptr);
}

TEST(BusLabels, StoredPerBusAndAbsentOtherwise) {
  TestPlug plug;
  plug.SetInputBusLabel(0, "Main Input");
  plug.SetOutputBusLabel(0, "Output");
  EXPECT_STREQ(plug.GetInputBusLabel(0), "Main Input");
  EXPECT_STREQ(plug.GetOutputBusLabel(0), "Output");
  EXPECT_EQ(plug.GetInputBusLabel(1), nullptr);
  EXPECT_EQ(plug.GetOutputBusLabel(-1), nullptr);
}

TEST(CopyText, NeverWritesPastDestination) {
  // The size counts the terminator: 4 bytes hold "abc" and 1 byte holds just the empty string. A
  // null source is copied as empty text.
  const struct {
    const char* src;
    size_t size;
    const char* expected;
  } cases[] = {{"abcdef", 4, "abc"}, {"abc", 4, "abc"}, {"", 4, ""}, {nullptr, 4, ""}, {"abc", 1, ""}};
  for (const auto& c : cases) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    CopyText(buffer, c.size, c.src);
    EXPECT_STREQ(buffer, c.expected);
    // The byte right after the allowed size must keep its filler. The largest size is 4, so this
    // index stays inside the 8-byte buffer.
    EXPECT_EQ(buffer[c.size], '#');
  }
  EXPECT_EQ(CopyText(nullptr, 4, "x"), 0u);
}

}  // namespace
