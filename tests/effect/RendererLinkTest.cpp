// ruvo-render --link, run for real: one linked instance for all channels of
// a file. Identical channels give the mono render of that channel, every
// channel gets the same gain, a mono file renders as without --link, and
// pipes and batches give the bytes of a file render.

#include "tests/effect/RendererFixture.h"

namespace {

using namespace render_test;
using RendererLinkTest = RendererFixture;

constexpr int kDouble = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;

// Hits on channel `hit` alone (all channels for -1) over a quiet pad on
// every channel, interleaved.
std::vector<double> OneSidedHits(int channels, int hit, size_t frames = 30000) {
  const std::vector<double> hits = Hits(frames, 44100, 0.6);
  std::vector<double> x;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      x.push_back(0.02 * std::sin(0.031 * static_cast<double>(i) + c) + (hit < 0 || c == hit ? hits[i] : 0.0));
  return x;
}

// The largest difference between any two channels' gains (output over
// input) where every input is clear of zero.
double LargestGainDifference(const Sound& in, const Sound& out) {
  const int n = in.info.channels;
  double largest = 0;
  for (size_t f = 0; f < in.samples.size() / n; ++f) {
    double lo = 1e300, hi = -1e300;
    bool clear = true;
    for (int c = 0; c < n; ++c) {
      const double x = in.samples[f * n + c];
      clear = clear && std::fabs(x) > 1e-3;
      const double g = out.samples[f * n + c] / x;
      lo = std::min(lo, g);
      hi = std::max(hi, g);
    }
    if (clear) largest = std::max(largest, hi - lo);
  }
  return largest;
}

TEST_F(RendererLinkTest, EveryChannelGetsTheSameGainAndCopiesDoNot) {
  const char* setting[] = {"--set", "Slope=0.7", "--set", "Threshold=-38"};
  for (int channels : {2, 3}) {
    SCOPED_TRACE(channels);
    WriteSound(dir / "in.wav", kDouble, channels, 44100, OneSidedHits(channels, 0));
    std::vector<std::string> args = {"in.wav", "linked.wav", "--link"};
    args.insert(args.end(), std::begin(setting), std::end(setting));
    ASSERT_EQ(Run(args).status, 0);
    args = {"in.wav", "copies.wav"};
    args.insert(args.end(), std::begin(setting), std::end(setting));
    ASSERT_EQ(Run(args).status, 0);
    const Sound in = ReadSound(dir / "in.wav");
    EXPECT_LT(LargestGainDifference(in, ReadSound(dir / "linked.wav")), 1e-12);
    // Independent copies boost the hit side alone: well over 1 dB apart.
    EXPECT_GT(LargestGainDifference(in, ReadSound(dir / "copies.wav")), 0.2);
  }
}

TEST_F(RendererLinkTest, IdenticalChannelsGiveTheMonoRenderOfThatChannel) {
  const std::vector<double> mono = Hits(20000, 44100, 0.6);
  std::vector<double> stereo;
  for (double x : mono) stereo.insert(stereo.end(), {x, x});
  WriteSound(dir / "mono.wav", kDouble, 1, 44100, mono);
  WriteSound(dir / "dual.wav", kDouble, 2, 44100, stereo);
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, {"--float"}, {"--preset", "Parallel Shaper"}}) {
    std::vector<std::string> a = {"mono.wav", "mono-out.wav"}, b = {"dual.wav", "dual-out.wav", "--link"};
    a.insert(a.end(), extra.begin(), extra.end());
    b.insert(b.end(), extra.begin(), extra.end());
    ASSERT_EQ(Run(a).status, 0);
    ASSERT_EQ(Run(b).status, 0);
    const Sound one = ReadSound(dir / "mono-out.wav"), two = ReadSound(dir / "dual-out.wav");
    ASSERT_EQ(two.samples.size(), 2 * one.samples.size());
    for (size_t i = 0; i < one.samples.size(); ++i) {
      ASSERT_EQ(two.samples[2 * i], one.samples[i]) << "left, frame " << i << (extra.empty() ? "" : " " + extra[0]);
      ASSERT_EQ(two.samples[2 * i + 1], one.samples[i]) << "right, frame " << i;
    }
  }
}

TEST_F(RendererLinkTest, AMonoFileRendersAsWithoutLink) {
  MonoInput();
  ASSERT_EQ(Run({"in.wav", "plain.wav"}).status, 0);
  ASSERT_EQ(Run({"in.wav", "linked.wav", "--link"}).status, 0);
  EXPECT_TRUE(SameBytes(Slurp(dir / "linked.wav"), Slurp(dir / "plain.wav")));
}

TEST_F(RendererLinkTest, PipesBatchesAndBlockSizesGiveTheBytesOfAFileRender) {
  WriteSound(dir / "st.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, OneSidedHits(2, 1));
  WriteSound(dir / "other.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, OneSidedHits(2, 0));
  ASSERT_EQ(Run({"st.wav", "ref.wav", "--link"}).status, 0);
  ASSERT_EQ(Run({"other.wav", "other-ref.wav", "--link"}).status, 0);
  const std::string reference = Slurp(dir / "ref.wav");
  const std::vector<std::string> lines = {
      "cat st.wav | \"$RENDER\" --link - - > got.wav",
      "\"$RENDER\" --link --block 37 st.wav got.wav",
      "mkdir -p out && \"$RENDER\" --link --quiet --jobs 2 st.wav other.wav -o out && cp out/st.wav got.wav",
  };
  for (const std::string& line : lines) {
    fs::remove(dir / "got.wav");
    ASSERT_EQ(Shell(line + " 2> err.txt"), 0) << line << ": " << Slurp(dir / "err.txt");
    EXPECT_TRUE(SameBytes(Slurp(dir / "got.wav"), reference)) << line;
  }
  EXPECT_TRUE(SameBytes(Slurp(dir / "out" / "other.wav"), Slurp(dir / "other-ref.wav")));
  ASSERT_EQ(Run({"st.wav", "copies.wav"}).status, 0);
  EXPECT_NE(Slurp(dir / "copies.wav"), reference) << "--link must change a one-sided file";
}

}  // namespace
