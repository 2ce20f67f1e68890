// One non-finite input sample (an upstream glitch) costs one block: from
// the next block on both modules render exactly what an instance started
// afresh on the rest of the input renders.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/vst2/VstTestHost.h"
#include "tests/vst3/TestHost.h"

namespace {

constexpr int kBlock = 256;
constexpr int kBlocks = 12;
// Blocks 0 to 3 run clean first, so the instance has state to lose. The glitch falls in samples
// 1024 to 1279, and the remaining seven blocks, samples 1280 to 3071, are the ones compared.
constexpr int kGlitchBlock = 4;

struct Glitch {
  const char* name;
  double sample;
  int offset;  // within the glitch block
};

// The last row is finite on input but goes wrong inside: 1e200 squared is 1e400, past the largest
// double of about 1.8e308, so a check of the input samples alone would not catch it.
const Glitch kGlitches[] = {
    {"NaNAtTheBlockStart", std::numeric_limits<double>::quiet_NaN(), 0},
    {"NaNAtTheBlockEnd", std::numeric_limits<double>::quiet_NaN(), kBlock - 1},
    {"Infinity", std::numeric_limits<double>::infinity(), 100},
    {"MinusInfinity", -std::numeric_limits<double>::infinity(), 17},
    {"SquareOverflows", 1e200, 50},  // beyond float: 64-bit processing only
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const Glitch& glitch, std::ostream* os) { *os << glitch.name; }

std::string GlitchName(const ::testing::TestParamInfo<Glitch>& info) { return info.param.name; }

// Whether 32-bit processing can carry the glitch at all.
bool FitsAFloat(const Glitch& glitch) {
  // NaN and the infinities survive the conversion to float, so they pass. 1e200 is finite but
  // above the float maximum of about 3.4e38, and converting it would be undefined behaviour, so
  // the 32-bit runs skip it.
  return !std::isfinite(glitch.sample) || std::abs(glitch.sample) <= std::numeric_limits<float>::max();
}

std::vector<double> WithGlitch(const Glitch& glitch) {
  std::vector<double> input = testhost::Drums(kBlock * kBlocks);
  // The offset counts from the start of the glitch block: kBlock - 1 gives 4 * 256 + 255 = 1279,
  // its last sample. An offset of kBlock or more would spoil the first block that has to be clean.
  input[static_cast<size_t>(kGlitchBlock * kBlock + glitch.offset)] = glitch.sample;
  return input;
}

// Drops whole blocks from the front. With block 5 of a 3072-sample signal, 1280 samples go and
// 1792 remain, still a multiple of kBlock as the render loops need.
std::vector<double> From(const std::vector<double>& signal, int block) {
  return std::vector<double>(signal.begin() + block * kBlock, signal.end());
}

// Compares bit-for-bit equal values, without a tolerance, because any leftover state would show as
// a small difference. The size check comes first so that clean_start is never indexed past its
// end. The finiteness check is needed besides the equality, since two infinities compare equal. A
// failed ASSERT leaves only this helper, not the calling test.
void ExpectRecovered(const std::vector<double>& output, const std::vector<double>& clean_start) {
  const std::vector<double> after = From(output, kGlitchBlock + 1);
  ASSERT_EQ(after.size(), clean_start.size());
  for (size_t i = 0; i < after.size(); ++i) {
    ASSERT_TRUE(std::isfinite(after[i])) << "sample " << i << " after the glitch block";
    ASSERT_EQ(after[i], clean_start[i]) << "sample " << i << " after the glitch block";
  }
}

// ---- VST3 ----

class Vst3Recovery : public ::testing::TestWithParam<Glitch> {
 protected:
  // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
  // that returns an effect.
  testhost::Effect Start(int32_t sample_size) {
    testhost::Effect effect = testhost::CreateEffect(module, &host);
    EXPECT_TRUE(effect.processor);
    EXPECT_EQ(testhost::Prepare(effect, 44100.0, kBlock, sample_size), testhost::kResultOk);
    return effect;
  }
  // Deactivates before terminating, the order the VST3 life cycle asks for.
  static void Stop(testhost::Effect& effect) {
    effect.component->setActive(0);
    effect.component->terminate();
  }
  // In blocks of kBlock, at the given sample size.
  static std::vector<double> Render(testhost::Effect& effect, const std::vector<double>& in, int32_t sample_size) {
    if (sample_size == testhost::kSample64) return testhost::Render64(effect, in, kBlock);
    std::vector<double> result;
    for (size_t start = 0; start < in.size(); start += kBlock) {
      // The end iterator is start + kBlock without a clamp, so the input length must be a multiple
      // of kBlock; a shorter last block would read past the end.
      std::vector<float> piece(in.begin() + static_cast<long>(start), in.begin() + static_cast<long>(start + kBlock));
      std::vector<float> out;
      testhost::Process32(effect, piece, out);
      // Widening float to double is exact, so the 32-bit output can go through the same equality
      // check as the 64-bit output.
      result.insert(result.end(), out.begin(), out.end());
    }
    return result;
  }

  testhost::Module module;
  testhost::HostApplication host;
};

TEST_P(Vst3Recovery, OutputIsTheCleanStartRenderFromTheNextBlockOn) {
  const Glitch& glitch = GetParam();
  ASSERT_EQ(module.error(), "");
  for (int32_t size : {testhost::kSample64, testhost::kSample32}) {
    if (size == testhost::kSample32 && !FitsAFloat(glitch)) continue;
    SCOPED_TRACE(size == testhost::kSample64 ? "64-bit" : "32-bit");
    const std::vector<double> input = WithGlitch(glitch);
    testhost::Effect glitched = Start(size);
    const std::vector<double> output = Render(glitched, input, size);
    // The reference comes from a second instance that has never seen the glitch or the blocks
    // before it, so equality means that nothing of either remains in the first one.
    testhost::Effect fresh = Start(size);
    const std::vector<double> clean_start = Render(fresh, From(input, kGlitchBlock + 1), size);
    ExpectRecovered(output, clean_start);
    Stop(glitched);
    Stop(fresh);
  }
}

INSTANTIATE_TEST_SUITE_P(Glitches, Vst3Recovery, ::testing::ValuesIn(kGlitches), GlitchName);

// ---- VST2 ----

class Vst2Recovery : public ::testing::TestWithParam<Glitch> {
 protected:
  void SetUp() override { ASSERT_TRUE(module.Loaded()) << module.Error(); }

  // Each call builds its own instance, so the clean-start render cannot inherit state from the
  // glitched one. As in the VST3 loop, the input must be a whole number of blocks.
  std::vector<double> Render(const std::vector<double>& in, bool use64) {
    vst2test::Effect effect(host, module.EntryPoint());
    EXPECT_TRUE(effect);
    effect.Start(44100.0f, kBlock);
    std::vector<double> result;
    for (size_t start = 0; start < in.size(); start += kBlock) {
      const auto first = in.begin() + static_cast<long>(start);
      const auto last = first + kBlock;
      if (use64) {
        const std::vector<double> out = effect.ProcessDouble(std::vector<double>(first, last));
        result.insert(result.end(), out.begin(), out.end());
      } else {
        const std::vector<float> out = effect.ProcessReplacing(std::vector<float>(first, last));
        result.insert(result.end(), out.begin(), out.end());
      }
    }
    return result;
  }

  vst2test::LoadedModule module{vst2test::ModulePath()};
  vst2test::TestHost host;
};

TEST_P(Vst2Recovery, OutputIsTheCleanStartRenderFromTheNextBlockOn) {
  const Glitch& glitch = GetParam();
  for (bool use64 : {true, false}) {
    if (!use64 && !FitsAFloat(glitch)) continue;
    SCOPED_TRACE(use64 ? "processDoubleReplacing" : "processReplacing");
    const std::vector<double> input = WithGlitch(glitch);
    ExpectRecovered(Render(input, use64), Render(From(input, kGlitchBlock + 1), use64));
  }
}

INSTANTIATE_TEST_SUITE_P(Glitches, Vst2Recovery, ::testing::ValuesIn(kGlitches), GlitchName);

}  // namespace
