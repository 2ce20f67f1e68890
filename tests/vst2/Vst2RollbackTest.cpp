// A value a host sets from its audio thread while another thread loads a
// chunk that turns out to be refused: the refused chunk puts the old values
// back, but not over the host's value, which getParameter answers and the
// effect hears of at the next block. A plug-in of the test's own on the
// VST2 adapter holds the load at its start; the host drives the record.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "formats/vst2/RuvoPlugAdapter.h"
#include "tests/support/HeldCall.h"

using namespace vst2;

namespace {

constexpr int kFrames = 64;

intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

PlugIdentity Identity() {
  PlugIdentity id;
  id.effect_name = "Rollback Test";
  id.manufacturer_name = "Test";
  id.version = 0x00010000;
  id.unique_code = FourCC("Tst2");
  id.manufacturer_code = FourCC("Test");
  id.parameter_count = 2;
  id.channel_config = "1-1";
  id.preset_count = 2;
  return id;
}

// Waits at the gate when a load starts, once armed; records the value the
// effect was last told of.
class LoadingPlug : public IPlugVST {
 public:
  LoadingPlug() : IPlugVST(PlugInstanceInfo{&Host}, Identity()) {
    GetParam(0)->InitDouble("A", 0.5, 0.0, 1.0, 0.01);
    GetParam(1)->InitDouble("B", 0.5, 0.0, 1.0, 0.01);
    AddPreset("One", {0.1, 0.2});
    AddPreset("Two", {0.3, 0.4});
    FinishCreation();
  }
  int LoadState(const IPlugChunk* chunk, int pos) override {
    if (gate && armed.exchange(false)) gate->Pass();
    return IPlugVST::LoadState(chunk, pos);
  }
  void ParameterChanged(int index) override { heard[index] = GetParam(index)->Value(); }

  heldcall::Gate* gate = nullptr;
  std::atomic<bool> armed{false};
  std::atomic<double> heard[2] = {-1.0, -1.0};
};

void AppendInt32(std::vector<uint8_t>& b, int32_t v) {
  b.resize(b.size() + 4);
  std::memcpy(b.data() + b.size() - 4, &v, 4);
}
void AppendDouble(std::vector<uint8_t>& b, double v) {
  b.resize(b.size() + 8);
  std::memcpy(b.data() + b.size() - 8, &v, 8);
}

// Chunks cut short after the first value of the first state in them: the
// load writes parameter 0, then fails on parameter 1 and is refused.
std::vector<uint8_t> CutProgram() {
  std::vector<uint8_t> b;
  AppendInt32(b, kChunkMagic);
  AppendInt32(b, kChunkVersion);
  AppendDouble(b, 0.9);
  return b;
}
std::vector<uint8_t> CutBank() {
  std::vector<uint8_t> b;
  AppendInt32(b, kChunkMagic);
  AppendInt32(b, kChunkVersion);
  AppendInt32(b, 3);
  b.insert(b.end(), {'O', 'n', 'e', 1});  // the name and "initialised"
  AppendDouble(b, 0.9);
  return b;
}

struct Cut {
  const char* name;
  bool bank;
  std::vector<uint8_t> (*bytes)();
};
void PrintTo(const Cut& c, std::ostream* os) { *os << c.name; }

class Vst2Rollback : public testing::TestWithParam<Cut> {};

}  // namespace

TEST_P(Vst2Rollback, AHostValueSetDuringARefusedChunkSurvivesIt) {
  LoadingPlug* plug = new LoadingPlug;
  AEffect* fx = plug->GetEffect();
  auto dispatch = [fx](int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
    return fx->dispatcher(fx, op, index, value, ptr, opt);
  };
  dispatch(effOpen);
  dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  dispatch(effSetBlockSize, 0, kFrames);
  dispatch(effMainsChanged, 0, 1);
  const float before = fx->getParameter(fx, 1);

  heldcall::Gate gate;
  plug->gate = &gate;
  plug->armed = true;
  std::vector<uint8_t> chunk = GetParam().bytes();
  intptr_t answer = -1;
  float read_back = -1.0f;
  const heldcall::Outcome outcome = heldcall::RunWhileHeld(
      [&] {
        answer = dispatch(effSetChunk, GetParam().bank ? 0 : 1, static_cast<intptr_t>(chunk.size()), chunk.data());
      },
      [&] { return gate.WaitArrived(std::chrono::seconds(10)); }, [&] { gate.Open(); },
      [&] {
        fx->setParameter(fx, 1, 0.75f);
        read_back = fx->getParameter(fx, 1);
      });
  ASSERT_TRUE(outcome.held);
  EXPECT_TRUE(outcome.done_while_held);
  EXPECT_EQ(read_back, 0.75f);
  EXPECT_EQ(answer, 0) << "the cut chunk must be refused";
  ASSERT_NE(before, 0.75f);
  EXPECT_EQ(fx->getParameter(fx, 1), 0.75f) << "the refused chunk rolled the host's value back";
  EXPECT_EQ(fx->getParameter(fx, 0), 0.5f) << "the refused chunk's own value stayed";

  std::vector<float> in(kFrames, 0.25f), out(kFrames);
  float* ins[] = {in.data()};
  float* outs[] = {out.data()};
  fx->processReplacing(fx, ins, outs, kFrames);
  EXPECT_EQ(plug->heard[1].load(), plug->GetParam(1)->FromNormalized(0.75f)) << "the effect never heard of the value";
  dispatch(effMainsChanged, 0, 0);
  dispatch(effClose);
}

INSTANTIATE_TEST_SUITE_P(Chunks, Vst2Rollback,
                         testing::Values(Cut{"Program", false, &CutProgram}, Cut{"Bank", true, &CutBank}),
                         [](const auto& info) { return std::string(info.param.name); });
