// The controller state a host stores: 100 bytes, parameters then the
// bypass word, and what a load does with streams that are short or fail.

#include <cstring>

#include "tests/vst3/Fixture.h"

using namespace testhost;

namespace {

using StateTest = EffectTest;

// Builds the expected bytes independently of the plug-in. A parameter's id is its index here, so
// Threshold, the -30 at index 5, starts at byte 40.
std::vector<uint8_t> DefaultState(int32_t bypass_word) {
  const double values[12] = {10, 10, 10, 10, 100, -30, 2, -2, 0, 0.1, 0, 1};
  std::vector<uint8_t> bytes(100);
  std::memcpy(bytes.data(), values, 96);
  std::memcpy(bytes.data() + 96, &bypass_word, 4);
  return bytes;
}

TEST_F(StateTest, DefaultStateIsTwelveDoublesAndABypassWord) {
  const std::vector<uint8_t> state = SaveState(effect);
  ASSERT_EQ(state.size(), 100u);
  // 10.0 as an IEEE 754 double is 0x4024000000000000, listed from its lowest byte. DefaultState
  // copies in host order, so this check is what pins the stored order to little-endian.
  const uint8_t ten[8] = {0, 0, 0, 0, 0, 0, 0x24, 0x40};
  EXPECT_EQ(std::memcmp(state.data(), ten, 8), 0);
  EXPECT_EQ(state, DefaultState(0));
}

TEST_F(StateTest, SaveAndLoadRoundTripsParametersAndBypass) {
  ASSERT_EQ(Prepare(effect, 48000.0, 256), kResultOk);
  ParameterChanges changes;
  changes.Add(kThreshold, 0, 0.3);
  changes.Add(0, 0, 0.7);
  changes.Add(kBypass, 0, 1.0);
  std::vector<double> in = Drums(256), out;
  ASSERT_EQ(Process64(effect, in, out, &changes), kResultOk);
  const std::vector<uint8_t> saved = SaveState(effect);
  ASSERT_EQ(saved.size(), 100u);
  int32_t word = 0;
  std::memcpy(&word, saved.data() + 96, 4);
  EXPECT_EQ(word, 1);

  Effect other = Another();
  MemoryStream stream(saved);
  ASSERT_EQ(other.controller->setState(&stream), kResultOk);
  // Comparing all the bytes also covers the parameters that are not read back one by one below.
  EXPECT_EQ(SaveState(other), saved);
  EXPECT_DOUBLE_EQ(other.controller->getParamNormalized(kThreshold), 0.3);
  EXPECT_DOUBLE_EQ(other.controller->getParamNormalized(0), 0.7);
  EXPECT_EQ(other.controller->getParamNormalized(kBypass), 1.0);
  // Loaded bypass is live: the next block passes the input through.
  ASSERT_EQ(Prepare(other, 48000.0, 256), kResultOk);  // setup clears bypass ...
  MemoryStream again(saved);
  ASSERT_EQ(other.controller->setState(&again), kResultOk);  // ... a load sets it again
  ASSERT_EQ(Process64(other, in, out), kResultOk);
  EXPECT_EQ(out, in);
  other.component->terminate();
}

TEST_F(StateTest, AnyNonZeroBypassWordBypasses) {
  // The 0 comes last, so it must clear the bypass that the word before it has set.
  for (int32_t word : {2, -1, 1, 0}) {
    MemoryStream stream(DefaultState(word));
    ASSERT_EQ(effect.controller->setState(&stream), kResultOk) << word;
    EXPECT_EQ(effect.controller->getParamNormalized(kBypass), word != 0 ? 1.0 : 0.0) << word;
  }
}

TEST_F(StateTest, LoadedValuesAreClampedIntoTheirRanges) {
  std::vector<uint8_t> bytes = DefaultState(0);
  const double too_low = -1000.0;
  // Overwrites one double in place; the load must still succeed and put the threshold at the
  // bottom of its range, which reads as 0.0.
  std::memcpy(bytes.data() + 8 * kThreshold, &too_low, 8);
  MemoryStream stream(bytes);
  ASSERT_EQ(effect.controller->setState(&stream), kResultOk);
  EXPECT_EQ(effect.controller->getParamNormalized(kThreshold), 0.0);
}

// A load that ends early returns kResultFalse yet keeps what arrived whole. With 96 bytes all
// twelve doubles are applied and just the bypass word is missing. With 44 bytes the threshold at
// 40 to 47 is only half there, so its live value stays.
TEST_F(StateTest, StreamsThatEndEarlyOrFail) {
  std::vector<uint8_t> bytes = DefaultState(1);
  const double threshold = -50.0;  // normalised 0.25
  std::memcpy(bytes.data() + 8 * kThreshold, &threshold, 8);
  struct Case {
    const char* what;
    // Bytes the stream hands out before it ends; -1 means no limit.
    int64_t deliver;
    bool fail;
    tresult expected;
    double threshold_after;
    double bypass_after;
  } cases[] = {
      {"whole state", -1, false, kResultOk, 0.25, 1.0},
      {"no bypass word", 96, false, kResultFalse, 0.25, 0.0},
      {"half a bypass word", 98, false, kResultFalse, 0.25, 0.0},
      {"ends inside the threshold", 44, false, kResultFalse, 0.6, 0.0},
      {"empty", 0, false, kResultFalse, 0.6, 0.0},
      {"read error", -1, true, kResultFalse, 0.6, 0.0},
  };
  for (const Case& c : cases) {
    Effect fresh = Another();
    // 0.6 is neither the default 0.75 nor the 0.25 in the stream, so the result tells a kept value
    // from a reset or a loaded one.
    fresh.controller->setParamNormalized(kThreshold, 0.6);
    MemoryStream stream(bytes);
    stream.deliver_limit = c.deliver;
    stream.fail_reads = c.fail;
    EXPECT_EQ(fresh.controller->setState(&stream), c.expected) << c.what;
    // Bytes the stream did not deliver keep the live values.
    EXPECT_DOUBLE_EQ(fresh.controller->getParamNormalized(kThreshold), c.threshold_after) << c.what;
    EXPECT_EQ(fresh.controller->getParamNormalized(kBypass), c.bypass_after) << c.what;
    // Even after a failed load the instance must still save a state of full length.
    EXPECT_EQ(SaveState(fresh).size(), 100u) << c.what;
    fresh.component->terminate();
  }
  EXPECT_EQ(effect.controller->setState(nullptr), kResultFalse);
  EXPECT_EQ(effect.controller->getState(nullptr), kResultFalse);
}

TEST_F(StateTest, AFailingWriteIsReported) {
  MemoryStream stream;
  stream.fail_writes = true;
  EXPECT_EQ(effect.controller->getState(&stream), kResultFalse);
}

TEST_F(StateTest, InitialisationRecallsTheFirstFactoryPreset) {
  effect.component->terminate();
  // Set between terminate and initialize, so the 1.0 read afterwards can only come from the preset
  // recall.
  effect.controller->setParamNormalized(kDryWet, 0.2);
  ASSERT_EQ(effect.component->initialize(&host), kResultOk);
  EXPECT_DOUBLE_EQ(effect.controller->getParamNormalized(kDryWet), 1.0);
  // A second initialise is refused but still recalls the preset.
  effect.controller->setParamNormalized(kDryWet, 0.2);
  EXPECT_EQ(effect.component->initialize(&host), kResultFalse);
  EXPECT_DOUBLE_EQ(effect.controller->getParamNormalized(kDryWet), 1.0);
}

// Some hosts reopen a session by loading each instance's state and then
// sending every parameter again as a queue point rounded to single
// precision (and setting the controller to it). That echo must change
// nothing: the instance renders as the load alone and keeps the exact values.
TEST_F(StateTest, AHostEchoingALoadedStateInSinglePrecisionChangesNothing) {
  // Values whose normalised positions are not floats.
  const double values[12] = {7.31, 12.345, 23.7, 41.3, 77.7, -38.123, 0.7, -2.61, 0.123, 0.137, 3.33, 0.91};
  std::vector<uint8_t> state = DefaultState(0);
  std::memcpy(state.data(), values, 96);
  const std::vector<double> in = Drums(2048);
  struct Case {
    const char* what;
    bool set_controller;  // setParamNormalized before the block, as hosts do
  };
  for (const Case& c : {Case{"queue points only", false}, Case{"controller and queue points", true}}) {
    Effect loaded = Another(), echoed = Another();
    for (Effect* e : {&loaded, &echoed}) {
      MemoryStream stream(state);
      ASSERT_EQ(e->controller->setState(&stream), kResultOk);
      ASSERT_EQ(Prepare(*e, 44100.0, 2048), kResultOk);
    }
    ParameterChanges echo;
    for (ParamID id = 0; id < 12; ++id) {
      const double rounded = static_cast<float>(echoed.controller->getParamNormalized(id));
      ASSERT_NE(rounded, echoed.controller->getParamNormalized(id)) << id;
      if (c.set_controller) echoed.controller->setParamNormalized(id, rounded);
      echo.Add(id, 0, rounded);
    }
    std::vector<double> reference, out;
    ASSERT_EQ(Process64(loaded, in, reference), kResultOk);
    ASSERT_EQ(Process64(echoed, in, out, &echo), kResultOk);
    EXPECT_EQ(out, reference) << c.what;
    EXPECT_EQ(SaveState(echoed), state) << c.what;
    loaded.component->terminate();
    echoed.component->terminate();
  }
}

// What is no echo still changes the parameter: a point that differs in
// single precision, and a point back at the applied value after the
// controller moved the parameter elsewhere.
TEST_F(StateTest, PointsThatAreNoEchoOfTheAppliedValueStillApply) {
  ASSERT_EQ(Prepare(effect, 44100.0, 256), kResultOk);
  const double applied = effect.controller->getParamNormalized(kThreshold);
  const std::vector<double> in = Drums(256);
  std::vector<double> out;

  ParameterChanges other;
  other.Add(kThreshold, 0, static_cast<float>(applied) + 0.25);
  ASSERT_EQ(Process64(effect, in, out, &other), kResultOk);
  EXPECT_EQ(effect.controller->getParamNormalized(kThreshold), static_cast<float>(applied) + 0.25);

  const double moved_to = effect.controller->getParamNormalized(kThreshold);
  effect.controller->setParamNormalized(kThreshold, 0.9);
  ParameterChanges back;
  back.Add(kThreshold, 0, static_cast<float>(moved_to));
  ASSERT_EQ(Process64(effect, in, out, &back), kResultOk);
  EXPECT_EQ(effect.controller->getParamNormalized(kThreshold), static_cast<float>(moved_to));
}

}  // namespace
