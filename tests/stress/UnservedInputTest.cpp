// An input channel the host serves no buffer in a block reads silence: not
// the samples (or a NaN) that an earlier 32-bit block converted into its
// scratch buffer.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzHost.h"

namespace {

constexpr int kFrames = 256;

// The block the channel last converted: loud, with a NaN in it (the
// envelopes start afresh after it, so silence in gives silence out).
std::vector<float> EarlierBlock() {
  std::vector<float> block(kFrames, 0.9f);
  block[10] = std::numeric_limits<float>::quiet_NaN();
  return block;
}

// ---- VST3 ----

using namespace vst3;

enum class Unserved { kNoInputBus, kNullChannelArray, kNullChannel };

class Vst3UnservedInput : public ::testing::TestWithParam<Unserved> {};

TEST_P(Vst3UnservedInput, ReadsSilenceNotTheLastConvertedBlock) {
  testhost::Module module;
  ASSERT_EQ(module.error(), "");
  testhost::HostApplication host;
  testhost::Effect effect = testhost::CreateEffect(module, &host);
  ASSERT_TRUE(effect.processor);
  ASSERT_EQ(testhost::Prepare(effect, 44100.0, kFrames, kSample32), kResultOk);
  std::vector<float> out;
  ASSERT_EQ(fuzz::ProcessRealtime(effect, EarlierBlock(), out), kResultOk);

  std::vector<float> output(kFrames, 5.0f);
  float* out_ptr = output.data();
  float* no_channel = nullptr;
  AudioBusBuffers in_bus{};
  AudioBusBuffers out_bus{};
  in_bus.num_channels = out_bus.num_channels = 1;
  in_bus.channel_buffers32 = GetParam() == Unserved::kNullChannel ? &no_channel : nullptr;
  out_bus.channel_buffers32 = &out_ptr;
  ProcessData data{};
  data.process_mode = kRealtime;
  data.symbolic_sample_size = kSample32;
  data.num_samples = kFrames;
  data.num_inputs = GetParam() == Unserved::kNoInputBus ? 0 : 1;
  data.inputs = GetParam() == Unserved::kNoInputBus ? nullptr : &in_bus;
  data.num_outputs = 1;
  data.outputs = &out_bus;
  ASSERT_EQ(effect.processor->process(data), kResultOk);
  EXPECT_EQ(output, std::vector<float>(kFrames, 0.0f));
  effect.component->setActive(0);
  effect.component->terminate();
}

std::string UnservedName(const ::testing::TestParamInfo<Unserved>& info) {
  switch (info.param) {
    case Unserved::kNoInputBus:
      return "NoInputBus";
    case Unserved::kNullChannelArray:
      return "NullChannelArray";
    default:
      return "NullChannel";
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, Vst3UnservedInput,
                         ::testing::Values(Unserved::kNoInputBus, Unserved::kNullChannelArray, Unserved::kNullChannel),
                         UnservedName);

// ---- VST2 ----

TEST(Vst2UnservedInput, DisconnectedInputReadsSilenceNotTheLastConvertedBlock) {
  vst2test::LoadedModule module(vst2test::ModulePath());
  ASSERT_TRUE(module.Loaded()) << module.Error();
  vst2test::TestHost host;
  vst2test::Effect effect(host, module.EntryPoint());
  ASSERT_TRUE(effect);
  effect.Start(44100.0f, kFrames);
  effect.ProcessReplacing(EarlierBlock());

  // The host's arrangement leaves the input without channels.
  vst2::VstSpeakerArrangement none{}, mono{};
  none.type = vst2::kSpeakerArrEmpty;
  mono.type = vst2::kSpeakerArrMono;
  mono.numChannels = 1;
  effect.Dispatch(vst2::effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&none), &mono);
  EXPECT_EQ(effect.ProcessDouble(std::vector<double>(kFrames, 0.5)), std::vector<double>(kFrames, 0.0));
}

}  // namespace
