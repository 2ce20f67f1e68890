// State and presets in a lilv host of our own: the state is the VST3
// module's bytes, exact doubles survive hosts writing floats back, state
// moves between instances, wrong states are refused, both presets load.

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include <cmath>
#include <cstring>

#include "formats/vst3/Vst3State.h"
#include "tests/lv2/Lv2Fixture.h"

using namespace lv2test;

namespace {

// Lays out the doubles first and the 32-bit bypass word right after them, in native byte order: 12
// values give 12 * 8 + 4 = 100 bytes, with the word at offset 96.
std::vector<uint8_t> StateOf(const std::vector<double>& values, int32_t bypass) {
  std::vector<uint8_t> bytes(values.size() * 8 + 4);
  std::memcpy(bytes.data(), values.data(), values.size() * 8);
  std::memcpy(bytes.data() + values.size() * 8, &bypass, 4);
  return bytes;
}

// Defaults with values no float can hold.
const std::vector<double> kExactValues = {
    10, 10, 10, 10, 100, -45.123456789012345, 2.0000000001, -2, 0.1, 0.1, 1.2345678901234567, 0.5};

}  // namespace

TEST_F(Lv2Host, StateIsTheParameterStateAndBypassWord) {
  Instance fx(host, 44100);
  auto shaper = MakeOpenedShaper();
  IPlugChunk vst3;
  SaveVST3State(*shaper, &vst3);
  // Saved before activation and before any run, so this is the state of a newly made instance,
  // compared with a newly opened shaper.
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
  // The ports now hold rounded copies of the restored doubles. The run must see them as unmoved,
  // or the save below would return the rounded values.
  fx.Process(input, {64});
  EXPECT_EQ(fx.StateBytes(), state);
  // A port the user then moves wins.
  fx.Control("threshold") = -40.0f;
  fx.Process(input, {64});
  std::vector<double> moved = kExactValues;
  // Index 5 is the threshold, and -40 is exact as a float. The other eleven values must keep their
  // full precision although one port moved.
  moved[5] = -40.0;
  EXPECT_EQ(fx.StateBytes(), StateOf(moved, 0));
}

// The threshold port as a host may leave it between runs: each run applies
// a value that moved, never a NaN or a port left unconnected, and finds a
// reconnected port's value.
TEST_F(Lv2Host, AControlPortAppliesWhenItMovesNeverWhileItIsNaNOrUnconnected) {
  Instance fx(host, 44100);
  fx.Activate();
  const uint32_t port = host.PortIndex("threshold");
  // This reference stays good while the port is disconnected, because the instance keeps the
  // memory and only the plug-in's pointer changes.
  float& memory = fx.Control("threshold");
  const auto threshold = [&] {
    const std::vector<uint8_t> state = fx.StateBytes();
    double v = 0;
    // Reads the sixth double of the saved state, at byte 40, which is the value the plug-in really
    // applied.
    std::memcpy(&v, state.data() + 5 * 8, 8);
    return v;
  };
  const struct {
    const char* what;
    bool connected;
    float value;
    double applied;
  } steps[] = {{"moved", true, -40.0f, -40.0},          {"NaN", true, std::nanf(""), -40.0},
               {"unconnected", false, -50.0f, -40.0},   {"reconnected", true, -50.0f, -50.0},
               {"the same again", true, -50.0f, -50.0}, {"moved back", true, -40.0f, -40.0}};
  // The steps share one instance and build on each other: NaN and the disconnected port both leave
  // -40 in force, and the -50 already waiting in memory takes effect once the port is connected
  // again.
  for (const auto& step : steps) {
    memory = step.value;
    lilv_instance_connect_port(fx.Raw(), port, step.connected ? &memory : nullptr);
    fx.Process(input, {64});
    EXPECT_EQ(threshold(), step.applied) << step.what;
  }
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
  a.Process(input, {128});
  LilvState* saved = a.SaveState();
  ASSERT_NE(saved, nullptr);

  Instance b(host, 48000);
  // Restores before activation and before any run, so the state has to survive both.
  b.RestoreState(saved);
  lilv_state_free(saved);
  EXPECT_EQ(b.StateBytes(), exact);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b.Control(kSymbols[i]), a.Control(kSymbols[i])) << kSymbols[i];
  // The first instance has already processed audio. Reactivating it clears that history, so both
  // start the comparison from the same point.
  a.Deactivate();
  a.Activate();
  b.Activate();
  EXPECT_TRUE(SameBits(b.Process(input, {1, 64, 4097}), a.Process(input, {4097})));
  // lilv also wrote the rounded floats into the ports, and several runs have read them since; the
  // exact doubles must still be there.
  EXPECT_EQ(b.StateBytes(), exact);
}

TEST_F(Lv2Host, BypassTravelsWithTheState) {
  Instance a(host, 44100);
  a.Control("enabled") = 0.0f;
  a.Activate();
  a.Process(input, {512});
  const std::vector<uint8_t> bypassed = a.StateBytes();
  ASSERT_EQ(bypassed.size(), 100u);
  // Byte 96 is the first after the twelve doubles, and the low byte of the bypass word on a
  // little-endian machine.
  EXPECT_EQ(bypassed[96], 1);
  LilvState* saved = a.SaveState();
  ASSERT_NE(saved, nullptr);

  Instance b(host, 44100);
  b.RestoreState(saved);
  lilv_state_free(saved);
  b.Activate();
  EXPECT_EQ(b.StateBytes(), bypassed);
  // The second instance's own "enabled" port was never set by the test, so the bypass can only
  // have come from the restored state.
  EXPECT_TRUE(SameBits(b.Process(input, {512}), input));
}

TEST_F(Lv2Host, WrongStatesAreRefusedAndChangeNothing) {
  Instance fx(host, 44100);
  const std::vector<uint8_t> before = fx.StateBytes();
  // Differs from a new instance in both its values and its bypass word, so even a partly applied
  // state would show.
  const std::vector<uint8_t> good = StateOf(kExactValues, 1);
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  const LV2_URID chunk = host.Urids().Map(LV2_ATOM__Chunk);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    LV2_URID type, key;
  };
  // Each case spoils one thing, the length, the type or the key, and leaves the rest valid. Key 0
  // makes RestoreBytes use the plug-in's own key.
  const std::vector<Case> cases = {
      {"empty", {}, chunk, 0},
      {"parameters without the bypass word", std::vector<uint8_t>(good.begin(), good.end() - 4), chunk, 0},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), chunk, 0},
      {"one byte long", longer, chunk, 0},
      {"a string", good, host.Urids().Map(LV2_ATOM__String), 0},
      {"an untyped value", good, 0, 0},
      {"another key", good, chunk, host.Urids().Map("https://harlwick.example/other")},
  };
  for (const Case& c : cases) {
    EXPECT_NE(fx.RestoreBytes(c.bytes.data(), c.bytes.size(), c.type, c.key), LV2_STATE_SUCCESS) << c.what;
    // All cases run on the same instance, so the state must still equal the first save after every
    // refusal before it.
    EXPECT_EQ(fx.StateBytes(), before) << c.what;
  }
}

TEST_F(Lv2Host, BothFactoryPresetsLoadWithTheirExactValues) {
  const std::map<std::string, std::string> presets = host.Presets();
  ASSERT_EQ(presets.size(), 2u);
  auto shaper = MakeOpenedShaper();
  for (int i = 0; i < shaper->NPresets(); ++i) {
    const std::string name = shaper->PresetName(i);
    ASSERT_EQ(presets.count(name), 1u) << name;
    LilvNode* uri = lilv_new_uri(host.World(), presets.at(name).c_str());
    LilvState* preset = lilv_state_new_from_world(host.World(), host.Urids().MapFeature(), uri);
    lilv_node_free(uri);
    ASSERT_NE(preset, nullptr) << name;

    Instance fx(host, 44100);
    // Set and run before the preset loads, so a preset that failed to replace this value would be
    // noticed.
    fx.Control("dry_wet") = 0.25f;  // whatever the user had
    fx.Activate();
    fx.Process(input, {64});
    fx.RestoreState(preset);
    lilv_state_free(preset);
    // Gives the plug-in a run with the preset's floats in its ports, which must not replace the
    // exact values just restored.
    fx.Process(input, {64});

    // Recalling the same preset in the shaper gives the expected state; the names must match the
    // labels in the bundle, as the lookup goes by name.
    shaper->RecallPreset(i);
    IPlugChunk expected;
    SaveVST3State(*shaper, &expected);
    EXPECT_EQ(fx.StateBytes(), std::vector<uint8_t>(expected.Data(), expected.Data() + expected.Size())) << name;
    for (int k = 0; k < 12; ++k)
      EXPECT_EQ(fx.Control(kSymbols[k]), static_cast<float>(shaper->GetParam(k)->Value())) << name << " " << k;
  }
}
