// The built VST3 module and the LV2 plug-in hold the same state bytes: a
// state moves from one to the other and back unchanged, and both then
// shape a signal to the same 32-bit samples.

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include <cstring>

#include "tests/lv2/LilvHost.h"
#include "tests/vst3/TestHost.h"

using namespace lv2test;

TEST(Lv2AndVst3, AStateMovesBetweenTheModulesUnchangedAndSoundsTheSame) {
  // Values no float holds, not bypassed.
  const double values[12] = {12.5,         3.25, 40.123456789, 55,   80,           -47.123456789012,
                             3.3333333333, -1.5, 0.2,          0.05, 4.4444444444, 0.8};
  std::vector<uint8_t> state(100, 0);
  std::memcpy(state.data(), values, sizeof values);

  testhost::Module module;
  ASSERT_EQ(module.error(), "");
  testhost::HostApplication application;
  testhost::Effect vst3 = testhost::CreateEffect(module, &application);
  ASSERT_TRUE(vst3.controller);
  ASSERT_EQ(testhost::Prepare(vst3, 48000, 512, vst3::kSample32), vst3::kResultOk);
  testhost::MemoryStream stream(state);
  ASSERT_EQ(vst3.controller->setState(&stream), vst3::kResultOk);
  const std::vector<uint8_t> from_vst3 = testhost::SaveState(vst3);
  ASSERT_EQ(from_vst3, state);

  LilvHost host;
  Instance lv2(host, 48000);
  ASSERT_EQ(lv2.RestoreBytes(from_vst3.data(), from_vst3.size(), host.Urids().Map(LV2_ATOM__Chunk)), LV2_STATE_SUCCESS);
  // The host writes each port's float, as a session restore does.
  for (int i = 0; i < 12; ++i) lv2.Control(kSymbols[i]) = static_cast<float>(values[i]);
  lv2.Activate();
  const std::vector<double> drums = testhost::Drums(8192, 48000);
  const std::vector<float> input(drums.begin(), drums.end());
  const std::vector<float> from_lv2 = lv2.Process(input, {512});
  EXPECT_EQ(lv2.StateBytes(), state);

  std::vector<float> from_vst3_audio, out;
  for (size_t at = 0; at < input.size(); at += 512) {
    const auto from = input.begin() + static_cast<long>(at);
    const std::vector<float> block(from, from + 512);
    ASSERT_EQ(testhost::Process32(vst3, block, out), vst3::kResultOk);
    from_vst3_audio.insert(from_vst3_audio.end(), out.begin(), out.end());
  }
  ASSERT_EQ(from_vst3_audio.size(), from_lv2.size());
  EXPECT_EQ(std::memcmp(from_vst3_audio.data(), from_lv2.data(), from_lv2.size() * sizeof(float)), 0);
  EXPECT_NE(std::memcmp(input.data(), from_lv2.data(), from_lv2.size() * sizeof(float)), 0);

  vst3.component->setActive(0);
  vst3.component->terminate();
}
