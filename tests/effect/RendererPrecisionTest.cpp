// ruvo-render's 32-bit processing (--float): what the effect reads of the
// file's samples.

#include "tests/effect/RendererFixture.h"

#include <cmath>
#include <cstring>

namespace {

using namespace render_test;
using RendererPrecisionTest = RendererFixture;

TEST_F(RendererPrecisionTest, InFloatProcessingSamplesBelowTheFloatRangeRenderAsZerosOfTheirSign) {
  // Samples a float keeps only as subnormals, or not at all, among hits:
  // the effect reads them as zeros, so the output is that of the zeros.
  const double tiny[] = {1e-40, -3e-42, 1e-310, -1e-310, 1.1e-38, -5e-45};
  std::vector<double> with_tiny = Hits(44100, 44100), with_zeros = with_tiny;
  for (size_t i = 0; i < with_tiny.size(); i += 97) {
    const double v = tiny[(i / 97) % std::size(tiny)];
    with_tiny[i] = v;
    with_zeros[i] = std::copysign(0.0, v);
  }
  WriteSound(dir / "tiny.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 44100, with_tiny);
  WriteSound(dir / "zeros.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 44100, with_zeros);
  for (const char* block : {"32", "4096"}) {
    SCOPED_TRACE(block);
    ASSERT_EQ(Run({"--float", "--block", block, "tiny.wav", "tiny-out.wav"}).status, 0);
    ASSERT_EQ(Run({"--float", "--block", block, "zeros.wav", "zeros-out.wav"}).status, 0);
    const Sound got = ReadSound(dir / "tiny-out.wav"), want = ReadSound(dir / "zeros-out.wav");
    ASSERT_EQ(got.samples.size(), want.samples.size());
    EXPECT_EQ(std::memcmp(got.samples.data(), want.samples.data(), got.samples.size() * sizeof(double)), 0);
  }
}

}  // namespace
