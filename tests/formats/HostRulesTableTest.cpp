// One table of host input for every format's built module: a number typed
// as text, a sample rate and a block size are accepted or refused alike
// everywhere, with the answers each format gives. Where a format has no such
// call or cannot refuse, the table says what it does instead.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effect/RuvoTransientShaperDefinition.h"
#include "tests/lv2/LilvHost.h"
#include "tests/vst2/VstTestHost.h"
#include "tests/vst3/TestHost.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A module of each format, loaded once for the file.
class HostRulesTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vst3_module = new testhost::Module();
    vst2_module = new vst2test::LoadedModule(vst2test::ModulePath());
  }
  static void TearDownTestSuite() {
    delete vst3_module;
    delete vst2_module;
  }

  // VST3: the display text of the value getParamValueByString made, or ""
  // when it refused.
  std::string Vst3Accepts(const char* text) {
    testhost::Effect effect = testhost::CreateEffect(*vst3_module, &vst3_host);
    std::u16string wide = testhost::Wide(text);
    vst3::ParamValue normalized = -1;
    if (effect.controller->getParamValueByString(kThreshold, wide.data(), normalized) != vst3::kResultOk) return "";
    vst3::String128 shown{};
    effect.controller->getParamStringByValue(kThreshold, normalized, shown);
    return testhost::Text(shown);
  }

  // VST2: the display text after effString2Parameter, or "" when it
  // answered 0 (the value then stays as it was).
  std::string Vst2Accepts(const char* text) {
    vst2test::Effect e(vst2_host, vst2_module->EntryPoint());
    e.Start();
    const std::string before = e.ParamDisplay(kThreshold);
    if (e.StringToParam(kThreshold, text) != 1) {
      EXPECT_EQ(e.ParamDisplay(kThreshold), before) << "refused, yet changed: " << text;
      return "";
    }
    return e.ParamDisplay(kThreshold);
  }

  // VST2 answers 0 whatever it does with a rate or block size: a set-up it
  // takes resets the envelopes, so the next block sounds like a fresh start.
  template <class Change>
  bool Vst2Takes(Change&& change) {
    const std::vector<float> first(512, 0.5f), next(512, 0.25f);
    vst2test::Effect fresh(vst2_host, vst2_module->EntryPoint());
    fresh.Start(48000.0f, 512);
    vst2test::Effect e(vst2_host, vst2_module->EntryPoint());
    e.Start(48000.0f, 512);
    e.ProcessReplacing(first);
    change(e);
    return e.ProcessReplacing(next) != [&] {
      fresh.ProcessReplacing(first);
      return fresh.ProcessReplacing(next);
    }();
  }

  bool Vst3TakesSetup(double rate, int block) {
    testhost::Effect effect = testhost::CreateEffect(*vst3_module, &vst3_host);
    vst3::ProcessSetup setup{vst3::kOffline, vst3::kSample64, block, rate};
    return effect.processor->setupProcessing(setup) == vst3::kResultOk;
  }

  static testhost::Module* vst3_module;
  static vst2test::LoadedModule* vst2_module;
  testhost::HostApplication vst3_host;
  vst2test::TestHost vst2_host;
  lv2test::LilvHost lv2_host;
};

testhost::Module* HostRulesTable::vst3_module = nullptr;
vst2test::LoadedModule* HostRulesTable::vst2_module = nullptr;

// LV2 has no text call: its hosts read the number and write the port.
TEST_F(HostRulesTable, TextsGiveTheSameValueInVst2AndVst3) {
  const struct {
    const char* text;
    const char* shown;  // "" when refused
  } cases[] = {
      {"-45.5", "-45.5"},
      {"  -45.5", "-45.5"},
      {"\t\n-45.5", "-45.5"},
      {"+-45.5", "-45.5"},
      {"-45.5 dB", "-45.5"},
      {"-45,5", "-45.0"},
      {"-0x30", "-20.0"},
      {"-4.55e1", "-45.5"},
      {"-100", "-60.0"},
      {"5", "-20.0"},
      {"", ""},
      {"   ", ""},
      {"abc", ""},
      {"-", ""},
      {"+", ""},
      {"inf", ""},
      {"-inf", ""},
      {"nan", ""},
      {"1e999", ""},
      {"-1e999", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Vst3Accepts(c.text), c.shown) << "VST3 \"" << c.text << '"';
    EXPECT_EQ(Vst2Accepts(c.text), c.shown) << "VST2 \"" << c.text << '"';
  }
}

// Every rate here is a float, the type of the VST2 opcode's argument.
TEST_F(HostRulesTable, SampleRatesAreAcceptedAlike) {
  const struct {
    double rate;
    bool accepted;
  } cases[] = {
      {44100, true},        {48000.5, true},       {1, true},    {0.75, false}, {0, false},     {-44100, false},
      {2147483520.0, true}, {2147483648.0, false}, {3e9, false}, {kInf, false}, {-kInf, false}, {kNaN, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Vst3TakesSetup(c.rate, 512), c.accepted) << "VST3 " << c.rate;
    const float rate = static_cast<float>(c.rate);
    EXPECT_EQ(Vst2Takes([&](vst2test::Effect& e) { e.Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate); }),
              c.accepted)
        << "VST2 " << c.rate;
    // LV2 refuses by failing instantiation.
    EXPECT_EQ(lv2test::Instance(lv2_host, c.rate).Valid(), c.accepted) << "LV2 " << c.rate;
  }
}

TEST_F(HostRulesTable, BlockSizesAreAcceptedAlike) {
  const struct {
    int64_t frames;
    bool accepted;
  } cases[] = {
      {1, true}, {512, true}, {1 << 20, true}, {(1 << 20) + 1, false}, {0, false}, {-1, false}, {INT_MAX, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Vst3TakesSetup(44100, static_cast<int>(c.frames)), c.accepted) << "VST3 " << c.frames;
    EXPECT_EQ(Vst2Takes([&](vst2test::Effect& e) { e.Dispatch(vst2::effSetBlockSize, 0, c.frames); }), c.accepted)
        << "VST2 " << c.frames;
    // LV2 has no refusal for a length: the largest block it is told of is
    // only a hint, and longer runs go through in pieces.
    lv2test::Instance lv2(lv2_host, 44100, static_cast<int>(c.frames));
    ASSERT_TRUE(lv2.Valid()) << "LV2 " << c.frames;
    lv2.Activate();
    const std::vector<float> out = lv2.Process(std::vector<float>(3000, 0.25f), {3000});
    EXPECT_EQ(out.size(), 3000u) << "LV2 " << c.frames;
  }
}

}  // namespace
