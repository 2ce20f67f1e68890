// The built bundle in a lilv host of our own: processing in any block
// length equals the offline effect, state travels between instances with
// exact doubles, wrong states are refused, both presets load.

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "tests/effect/ShaperFixture.h"
#include "tests/lv2/LilvHost.h"

using namespace lv2test;

namespace {

// Names one parameter twice, by port symbol for the LV2 instance and by index for the offline
// effect, so that one list drives both sides of a comparison.
struct Setting {
  const char* symbol;
  int index;
  float value;  // exact in float, so the port carries the plain value unchanged
};

// Color and Slope rebuild the gain table; Threshold does not.
const std::vector<Setting> kThreeSettings = {{"color", 8, 0.25f}, {"slope", 6, 4.0f}, {"threshold", 5, -45.0f}};

// Narrowed to float once, so both sides of a comparison start from identical samples.
std::vector<float> Signal() {
  const std::vector<double> x = DrumLikeSignal(8820);
  return std::vector<float>(x.begin(), x.end());
}

// What ruvo-render --float computes: the offline effect, 32-bit samples.
std::vector<float> Reference(double rate, const std::vector<Setting>& settings, const std::vector<float>& input) {
  // The settings go in before the wait, so the gain table they call for is finished when the first
  // block is rendered.
  auto shaper = MakeOpenedShaper(rate, 512);
  for (const Setting& s : settings) shaper->SetParameterValue(s.index, s.value);
  shaper->WaitForBackgroundWork();
  return Render32(*shaper, input, 512);
}

// Only writes the port memory; the plug-in sees the values at its next run.
void Apply(Instance& fx, const std::vector<Setting>& settings) {
  for (const Setting& s : settings) fx.Control(s.symbol) = s.value;
}

// Compares bytes rather than values, which is stricter than ==: 0.0 and -0.0 differ here, while
// two NaNs with the same bits match. The size check comes first so that memcmp stays within both
// buffers.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// GoogleTest builds a fresh fixture for each test. Instances are locals of the test bodies, so
// they are gone before the host frees the world they came from.
class Lv2Host : public ::testing::Test {
 protected:
  LilvHost host;
  const std::vector<float> input = Signal();
};

}  // namespace

TEST_F(Lv2Host, PortsAreTheParametersInOrderThenEnabledFreewheelingAndMonoAudio) {
  // Twelve parameters, two switches and two audio ports make 16. The loop pins the parameter
  // indices to 0 through 11, since a port index in this order is also the parameter index.
  ASSERT_EQ(host.NumPorts(), 16u);
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(host.PortIndex(kSymbols[i]), i) << kSymbols[i];
  EXPECT_EQ(host.PortIndex("enabled"), 12u);
  EXPECT_EQ(host.PortIndex("freewheeling"), 13u);
  EXPECT_EQ(host.PortIndex("in"), 14u);
  EXPECT_EQ(host.PortIndex("out"), 15u);
}

// One way of cutting the signal into runs, with the sample rate and whether kThreeSettings are
// applied.
struct BlockCase {
  const char* name;
  double rate;
  int max_block;  // announced through the options feature; 0: none
  std::vector<uint32_t> blocks;
  bool settings;
};

// Makes GoogleTest print the case name in messages instead of a dump of the struct's bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class Lv2Blocks : public Lv2Host, public ::testing::WithParamInterface<BlockCase> {};

// The reference is rendered in blocks of 512 while the instance uses the case's sizes, so a result
// that depended on block length would show up. The final check guards against both sides merely
// passing the input through.
TEST_P(Lv2Blocks, OutputEqualsTheOfflineEffectBitForBit) {
  const BlockCase& c = GetParam();
  const std::vector<Setting> settings = c.settings ? kThreeSettings : std::vector<Setting>{};
  Instance fx(host, c.rate, c.max_block);
  ASSERT_TRUE(fx.Valid());
  Apply(fx, settings);
  fx.Activate();
  const std::vector<float> out = fx.Process(input, c.blocks);
  const std::vector<float> expected = Reference(c.rate, settings, input);
  EXPECT_TRUE(SameBits(out, expected));
  EXPECT_FALSE(SameBits(out, input));
}

// The sizes run from one sample to more than the whole signal; 100000 is cut to the input length
// by Process. The lambda turns the names into test name suffixes, so they must be unique and keep
// to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lv2Blocks,
    ::testing::Values(BlockCase{"Frame1At44k", 44100, 0, {1}, false}, BlockCase{"Frames64At44k", 44100, 0, {64}, true},
                      BlockCase{"Frames4097At48k", 48000, 0, {4097}, true},
                      BlockCase{"MixedAt48k", 48000, 0, {1, 64, 4097, 13}, true},
                      // Longer than the announced maximum: run in pieces.
                      BlockCase{"Frames4097OverMax64", 44100, 64, {4097}, true},
                      BlockCase{"WholeSignalInOneRun", 48000, 0, {100000}, false}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST_F(Lv2Host, FreeWheelingRunsNeverDependOnTheTableRebuild) {
  // A bounce changes Color (a table rebuild) half-way: the block after the
  // change is shaped by the finished table, as offline in the other modules.
  const size_t half = input.size() / 2;
  const std::vector<float> first(input.begin(), input.begin() + half), second(input.begin() + half, input.end());
  auto shaper = MakeOpenedShaper(44100, 512);
  std::vector<float> expected = Render32(*shaper, first, 512);
  // Changed between the two renders and then waited for, so the second half is computed entirely
  // with the new table.
  shaper->SetParameterValue(8, 0.25);
  shaper->WaitForBackgroundWork();
  const std::vector<float> rest = Render32(*shaper, second, 512);
  expected.insert(expected.end(), rest.begin(), rest.end());

  Instance fx(host, 44100);
  fx.Control("freewheeling") = 1.0f;
  fx.Activate();
  std::vector<float> out = fx.Process(first, {512});
  // Nothing waits on this side. The outputs can only match if the freewheeling run itself uses the
  // finished table from its first sample.
  fx.Control("color") = 0.25f;
  const std::vector<float> after = fx.Process(second, {512});
  out.insert(out.end(), after.begin(), after.end());
  EXPECT_TRUE(SameBits(out, expected));
}

// LV2 hosts may connect the same buffer to input and output. An effect that wrote a sample before
// it had read all the input it needs there would differ from the run with separate buffers.
TEST_F(Lv2Host, InPlaceProcessingEqualsSeparateBuffers) {
  Instance a(host, 44100), b(host, 44100);
  Apply(a, kThreeSettings);
  Apply(b, kThreeSettings);
  a.Activate();
  b.Activate();
  const std::vector<float> separate = a.Process(input, {300});
  std::vector<float> buffer = input;
  for (size_t at = 0; at < buffer.size(); at += 300) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(300, buffer.size() - at));
    // Both pointers are the same, so each block of 300 is overwritten with its own output.
    b.RunOn(buffer.data() + at, buffer.data() + at, n);
  }
  EXPECT_TRUE(SameBits(buffer, separate));
}

TEST_F(Lv2Host, MissingAndReconnectedBuffersKeepTheStreamGoing) {
  // The reference hears the signal, then silence where the input is missing,
  // and processes (and throws away) the block whose output is missing.
  std::vector<float> heard = input;
  // Samples 1000 to 1999 match the run below that has no input buffer.
  std::fill(heard.begin() + 1000, heard.begin() + 2000, 0.0f);
  Instance reference(host, 44100);
  reference.Activate();
  const std::vector<float> expected = reference.Process(heard, {500});

  Instance fx(host, 44100);
  fx.Activate();
  std::vector<float> out(input.size(), 0.0f), spare(500, 0.0f);
  fx.RunOn(input.data(), out.data(), 500);
  fx.RunOn(input.data() + 500, spare.data(), 500);  // another output buffer
  std::copy(spare.begin(), spare.end(), out.begin() + 500);
  fx.RunOn(nullptr, out.data() + 1000, 1000);  // no input: silence
  // The samples are still consumed, so the effect's history moves on by 500 and the following run
  // can match the reference.
  fx.RunOn(input.data() + 2000, nullptr, 500);  // no output
  fx.RunOn(input.data() + 2500, out.data() + 2500, static_cast<uint32_t>(input.size() - 2500));
  // Nothing was written for samples 2000 to 2499, so the expected ones are filled in and the
  // comparison judges only the rest.
  std::copy(expected.begin() + 2000, expected.begin() + 2500, out.begin() + 2000);
  EXPECT_TRUE(SameBits(out, expected));
}

// One instance has already processed the whole signal, the other none. Equal output after the
// second activation means no filter or envelope history was carried over.
TEST_F(Lv2Host, ActivationStartsFromAClearedHistory) {
  Instance fx(host, 44100), fresh(host, 44100);
  fx.Activate();
  fx.Process(input, {512});
  fx.Deactivate();
  fx.Activate();
  fresh.Activate();
  EXPECT_TRUE(SameBits(fx.Process(input, {512}), fresh.Process(input, {512})));
}

// The second run goes on in the same instance, so it also shows that the effect comes back after
// being switched off.
TEST_F(Lv2Host, EnabledOffPassesTheInputThrough) {
  Instance fx(host, 44100);
  fx.Activate();
  fx.Control("enabled") = 0.0f;
  EXPECT_TRUE(SameBits(fx.Process(input, {256}), input));
  fx.Control("enabled") = 1.0f;
  EXPECT_FALSE(SameBits(fx.Process(input, {256}), input));
}

TEST_F(Lv2Host, RateTheFiltersCannotRunAtIsRefused) {
  // Covers zero, a rate below one, a negative rate, NaN and a very large one. Each temporary
  // instance is destroyed at the end of its own check.
  for (double rate : {0.0, 0.5, -44100.0, std::nan(""), 4e9}) EXPECT_FALSE(Instance(host, rate).Valid()) << rate;
}

// The two instances also run in different block lengths, so this repeats the block independence
// check without any options. The empty bytes show that no state can be saved without a URID map.
TEST_F(Lv2Host, WithoutFeaturesItProcessesTheSameButHasNoState) {
  Instance bare(host, 48000, 0, true), mapped(host, 48000);
  ASSERT_TRUE(bare.Valid());
  Apply(bare, kThreeSettings);
  Apply(mapped, kThreeSettings);
  bare.Activate();
  mapped.Activate();
  EXPECT_TRUE(SameBits(bare.Process(input, {1, 64, 4097}), mapped.Process(input, {4097})));
  EXPECT_TRUE(bare.StateBytes().empty());
}

// ---- state ----

namespace {

// Lays out the doubles first and a 32-bit bypass word after them. Twelve values give 12 * 8 + 4 =
// 100 bytes, with the bypass word at offset 96.
std::vector<uint8_t> StateOf(const std::vector<double>& values, int32_t bypass) {
  std::vector<uint8_t> bytes(values.size() * 8 + 4);
  std::memcpy(bytes.data(), values.data(), values.size() * 8);
  std::memcpy(bytes.data() + values.size() * 8, &bypass, 4);
  return bytes;
}

// Defaults with values no float can hold.
const std::vector<double> kExactValues = {10, 10, 10, 10, 100, -45.123456789012345, 2.0000000001, -2, 0.1,
                                          0.1, 1.2345678901234567, 0.5};

}  // namespace

// The instance is neither activated nor run, so this is the state straight after instantiation,
// compared with that of an offline effect at its defaults.
TEST_F(Lv2Host, StateIsTheParameterStateAndBypassWord) {
  Instance fx(host, 44100);
  auto shaper = MakeOpenedShaper();
  IPlugChunk vst3;
  shaper->SaveVST3State(&vst3);
  const std::vector<uint8_t> bytes = fx.StateBytes();
  ASSERT_EQ(bytes.size(), 100u);
  EXPECT_EQ(bytes, std::vector<uint8_t>(vst3.Data(), vst3.Data() + vst3.Size()));
}

TEST_F(Lv2Host, ExactDoublesSurviveTheHostWritingTheirFloatsBack) {
  Instance fx(host, 44100);
  fx.Activate();
  fx.Process(input, {64});
  const std::vector<uint8_t> state = StateOf(kExactValues, 0);
  ASSERT_EQ(fx.RestoreBytes(state.data(), state.size(), host.Urids().Map(LV2_ATOM__Chunk)), LV2_STATE_SUCCESS);
  // A host restoring a session also writes each port's float.
  for (int i = 0; i < 12; ++i) fx.Control(kSymbols[i]) = static_cast<float>(kExactValues[i]);
  // This run lets the plug-in read the ports. They hold rounded values, for example about
  // 1.23456788 for 1.2345678901234567, and taking them over would lose the exact doubles compared
  // next.
  fx.Process(input, {64});
  EXPECT_EQ(fx.StateBytes(), state);
  // A port the user then moves wins.
  fx.Control("threshold") = -40.0f;
  fx.Process(input, {64});
  // -40 is exact in float, so the expected state can be written down directly. The other eleven
  // values must keep their full precision although one port moved.
  std::vector<double> moved = kExactValues;
  moved[5] = -40.0;
  EXPECT_EQ(fx.StateBytes(), StateOf(moved, 0));
}

TEST_F(Lv2Host, SavedStateRestoresIntoASecondInstanceWithTheSameOutput) {
  Instance a(host, 48000);
  Apply(a, kThreeSettings);
  a.Activate();
  a.Process(input, {128});
  // Values no float can hold, and their floats in the ports, as after a
  // session restore.
  const std::vector<uint8_t> exact = StateOf(kExactValues, 0);
  ASSERT_EQ(a.RestoreBytes(exact.data(), exact.size(), host.Urids().Map(LV2_ATOM__Chunk)), LV2_STATE_SUCCESS);
  for (int i = 0; i < 12; ++i) a.Control(kSymbols[i]) = static_cast<float>(kExactValues[i]);
  // Runs once with the rounded floats in the ports, so the save below happens after the plug-in
  // has read them.
  a.Process(input, {128});
  LilvState* saved = a.SaveState();
  ASSERT_NE(saved, nullptr);

  Instance b(host, 48000);
  b.RestoreState(saved);
  lilv_state_free(saved);
  // Checked before any run, so the exact values must come from the restored property, not from the
  // port floats lilv also writes.
  EXPECT_EQ(b.StateBytes(), exact);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b.Control(kSymbols[i]), a.Control(kSymbols[i])) << kSymbols[i];
  // Clears the history left by the earlier runs, so both instances start the comparison from the
  // same point.
  a.Deactivate();
  a.Activate();
  b.Activate();
  EXPECT_TRUE(SameBits(b.Process(input, {1, 64, 4097}), a.Process(input, {4097})));
  // Checked again after processing, because the run reads the restored port floats and must not
  // replace the exact doubles with them.
  EXPECT_EQ(b.StateBytes(), exact);
}

TEST_F(Lv2Host, BypassTravelsWithTheState) {
  Instance a(host, 44100);
  a.Control("enabled") = 0.0f;
  a.Activate();
  // A run is needed before the save, since the plug-in learns of the changed enabled port by
  // reading it there.
  a.Process(input, {512});
  const std::vector<uint8_t> bypassed = a.StateBytes();
  ASSERT_EQ(bypassed.size(), 100u);
  // The twelve doubles fill bytes 0 to 95, so this is the first byte of the bypass word, which
  // holds the 1 on a little-endian machine.
  EXPECT_EQ(bypassed[96], 1);
  LilvState* saved = a.SaveState();
  ASSERT_NE(saved, nullptr);

  Instance b(host, 44100);
  b.RestoreState(saved);
  lilv_state_free(saved);
  b.Activate();
  EXPECT_EQ(b.StateBytes(), bypassed);
  // The second instance's enabled port is never set by hand; passing the input through follows
  // from the restored state alone.
  EXPECT_TRUE(SameBits(b.Process(input, {512}), input));
}

TEST_F(Lv2Host, WrongStatesAreRefusedAndChangeNothing) {
  Instance fx(host, 44100);
  const std::vector<uint8_t> before = fx.StateBytes();
  // Differs from the defaults in both values and bypass word, so a wrongly accepted or
  // half-applied state would show in the bytes compared below.
  const std::vector<uint8_t> good = StateOf(kExactValues, 1);
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  const LV2_URID chunk = host.Urids().Map(LV2_ATOM__Chunk);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    LV2_URID type, key;
  };
  // The first four cases vary the length around the expected 100 bytes: 0, 96, 99 and 101. The
  // last three keep good bytes and change only the type or the key. A key of 0 means the plug-in's
  // own.
  const std::vector<Case> cases = {
      {"empty", {}, chunk, 0},
      {"parameters without the bypass word", std::vector<uint8_t>(good.begin(), good.end() - 4), chunk, 0},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), chunk, 0},
      {"one byte long", longer, chunk, 0},
      {"a string", good, host.Urids().Map(LV2_ATOM__String), 0},
      {"an untyped value", good, 0, 0},
      {"another key", good, chunk, host.Urids().Map("https://harlwick.example/other")},
  };
  // The same instance goes through all cases, so a change left behind by one would also fail the
  // later ones.
  for (const Case& c : cases) {
    EXPECT_NE(fx.RestoreBytes(c.bytes.data(), c.bytes.size(), c.type, c.key), LV2_STATE_SUCCESS) << c.what;
    EXPECT_EQ(fx.StateBytes(), before) << c.what;
  }
}

TEST_F(Lv2Host, BothFactoryPresetsLoadWithTheirExactValues) {
  const std::map<std::string, std::string> presets = host.Presets();
  ASSERT_EQ(presets.size(), 2u);
  auto shaper = MakeOpenedShaper();
  // Each name in the effect must appear among the bundle's labels. With the count of two checked
  // above, this ties the preset files to the built-in presets.
  for (int i = 0; i < shaper->NPresets(); ++i) {
    const std::string name = shaper->PresetName(i);
    ASSERT_EQ(presets.count(name), 1u) << name;
    LilvNode* uri = lilv_new_uri(host.World(), presets.at(name).c_str());
    // The same map as the instance's is used, so the URIDs in the loaded state mean the same to
    // the plug-in.
    LilvState* preset = lilv_state_new_from_world(host.World(), host.Urids().MapFeature(), uri);
    lilv_node_free(uri);
    ASSERT_NE(preset, nullptr) << name;

    Instance fx(host, 44100);
    fx.Control("dry_wet") = 0.25f;  // whatever the user had
    fx.Activate();
    fx.Process(input, {64});
    // By now the plug-in has run with a Dry/Wet of 0.25, so the preset has to replace a value
    // already in use.
    fx.RestoreState(preset);
    lilv_state_free(preset);
    // Lets the plug-in read the port values that the preset wrote, which must not disturb the
    // exact values from the property.
    fx.Process(input, {64});

    shaper->RecallPreset(i);
    IPlugChunk expected;
    shaper->SaveVST3State(&expected);
    EXPECT_EQ(fx.StateBytes(), std::vector<uint8_t>(expected.Data(), expected.Data() + expected.Size())) << name;
    // The ports must follow the preset too, rounded to float, or a host would go on showing the
    // old settings.
    for (int k = 0; k < 12; ++k)
      EXPECT_EQ(fx.Control(kSymbols[k]), static_cast<float>(shaper->GetParam(k)->Value())) << name << " " << k;
  }
}
