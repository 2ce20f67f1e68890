// The gain trace's audio side: the ring hands over slices in order and drops
// the oldest when full; the publisher cuts the same slices whatever the
// block sizes and publishes only while an editor listens.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gui/GainTraceRing.h"
#include "kit/GainTracePublisher.h"

namespace {

// Pushes numbered slices straight into a small ring to show order and loss, then feeds a synthetic
// signal through a publisher and compares its slices with extremes computed from the samples.
// DrainAll is the reading side throughout and empties a ring into a vector. A publisher writes
// only while its ring is listening, so Publish switches that on before the first block and drains
// after each one.
GainSlice Numbered(int k) { return GainSlice{static_cast<float>(k), static_cast<float>(k) + 0.5f, 0.25f}; }

// Drain returns how many slices were overwritten before this reader reached them; a caller that
// cares passes lost.
template <typename Ring>
std::vector<GainSlice> DrainAll(Ring& ring, uint64_t* lost = nullptr) {
  std::vector<GainSlice> got;
  const uint64_t n = ring.Drain([&](const GainSlice& s) { got.push_back(s); });
  if (lost) *lost = n;
  return got;
}

TEST(GainTraceRing, HandsOverEverySliceOnceInOrder) {
  GainTraceRing<8> ring;
  EXPECT_TRUE(DrainAll(ring).empty());
  for (int k = 0; k < 5; ++k) ring.Push(Numbered(k));
  std::vector<GainSlice> got = DrainAll(ring);
  ASSERT_EQ(got.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(got[k].min_gain, k);
    EXPECT_EQ(got[k].max_gain, k + 0.5f);
    EXPECT_EQ(got[k].input_peak, 0.25f);
  }
  EXPECT_TRUE(DrainAll(ring).empty()) << "a slice read twice";
  // Round the end of the slots and on.
  for (int k = 5; k < 12; ++k) ring.Push(Numbered(k));
  // Twelve slices have now gone through 8 slots, but five were read in between, so the seven
  // unread ones fit and none is lost.
  got = DrainAll(ring);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got.front().min_gain, 5.0f);
  EXPECT_EQ(got.back().min_gain, 11.0f);
}

TEST(GainTraceRing, AFullRingLosesTheOldestAndTheReaderSkipsAhead) {
  struct Case {
    int pushed;
    // Equals pushed minus the 8 slots, and so also the number lost: 20 pushed leaves slices 12 to
    // 19.
    int first_kept;
  } cases[] = {{8, 0}, {9, 1}, {20, 12}, {1000, 992}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pushed);
    GainTraceRing<8> ring;
    for (int k = 0; k < c.pushed; ++k) ring.Push(Numbered(k));
    uint64_t lost = 0;
    const std::vector<GainSlice> got = DrainAll(ring, &lost);
    EXPECT_EQ(lost, static_cast<uint64_t>(c.first_kept));
    ASSERT_EQ(got.size(), static_cast<size_t>(c.pushed - c.first_kept));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].min_gain, c.first_kept + static_cast<float>(i));
  }
}

// Gains that tell samples apart: the extremes of a slice say which samples
// it covered.
struct Signal {
  std::vector<double> gain, input;
  explicit Signal(int n) : gain(n), input(n) {
    for (int i = 0; i < n; ++i) {
      // 1009 is prime, so the gains of 1009 samples in a row all differ, from 1.0 to 2.008. At the
      // largest index used, 44099 * 7919 is about 349 million, which still fits an int.
      gain[i] = 1.0 + 0.001 * ((i * 7919) % 1009);
      // Every third sample is twice as large and of opposite sign, so a slice's peak is often
      // negative and is found only through the absolute value.
      input[i] = std::sin(0.01 * i) * (i % 3 == 0 ? -1.0 : 0.5);
    }
  }
};

std::vector<GainSlice> Publish(const Signal& s, const std::vector<int>& blocks, double rate = 44100.0) {
  GainTracePublisher publisher;
  publisher.SetSampleRate(rate);
  publisher.Ring()->SetListening(true);
  std::vector<GainSlice> got;
  const int n = static_cast<int>(s.gain.size());
  // The block lengths repeat when the list runs out, and the last block is cut to the samples
  // left.
  for (int done = 0, k = 0; done < n; ++k) {
    const int len = std::min(blocks[k % blocks.size()], n - done);
    publisher.Publish(s.gain.data() + done, s.input.data() + done, len);
    done += len;
    // Drained as often as an editor would, so the ring never overflows.
    for (const GainSlice& slice : DrainAll(*publisher.Ring())) got.push_back(slice);
  }
  return got;
}

TEST(GainTracePublisher, SlicesAreTheSameWhateverTheHostsBlockSizes) {
  const Signal s(44100);
  // With one block for the whole signal the slices pile up before the first drain, so the ring
  // needs room for 220.
  const std::vector<GainSlice> reference = Publish(s, {44100});
  // 44100 / 220 rounds to 200 samples a slice.
  ASSERT_EQ(reference.size(), 220u);
  for (int k = 0; k < 220; ++k) {
    double lo = HUGE_VAL, hi = -HUGE_VAL, peak = 0.0;
    for (int i = 200 * k; i < 200 * (k + 1); ++i) {
      lo = std::min(lo, s.gain[i]);
      hi = std::max(hi, s.gain[i]);
      peak = std::max(peak, std::fabs(s.input[i]));
    }
    ASSERT_EQ(reference[k].min_gain, static_cast<float>(lo)) << k;
    ASSERT_EQ(reference[k].max_gain, static_cast<float>(hi)) << k;
    ASSERT_EQ(reference[k].input_peak, static_cast<float>(peak)) << k;
  }
  // 199 and 201 shift the block edge by one sample a slice, and 4096 puts about 20 slices into one
  // block.
  const std::vector<std::vector<int>> patterns = {{1}, {64}, {199}, {200}, {201}, {4096}, {7, 333, 1, 2048}};
  for (const auto& blocks : patterns) {
    SCOPED_TRACE(blocks.front());
    const std::vector<GainSlice> got = Publish(s, blocks);
    ASSERT_EQ(got.size(), reference.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].min_gain, reference[k].min_gain);
      EXPECT_EQ(got[k].max_gain, reference[k].max_gain);
      EXPECT_EQ(got[k].input_peak, reference[k].input_peak);
    }
  }
}

// One gain over several channels (the linked stereo effect): the slices keep
// that gain's extremes and take the loudest channel's peak, whichever
// channel it is in.
TEST(GainTracePublisher, ChannelsSharingOneGainShowTheLoudestChannelsPeak) {
  const Signal s(44100);
  // The second channel is louder in every other slice.
  std::vector<double> other(s.input.size());
  for (size_t i = 0; i < other.size(); ++i) other[i] = (i / 200) % 2 ? 3.0 * s.input[i] : 0.25 * s.input[i];
  const std::vector<GainSlice> mono = Publish(s, {512});
  GainTracePublisher publisher;
  publisher.SetSampleRate(44100);
  publisher.Ring()->SetListening(true);
  std::vector<GainSlice> got;
  for (size_t done = 0; done < s.gain.size(); done += 333) {
    const int64_t len = std::min<int64_t>(333, static_cast<int64_t>(s.gain.size() - done));
    const double* inputs[] = {s.input.data() + done, other.data() + done};
    publisher.Publish(s.gain.data() + done, inputs, 2, len);
    for (const GainSlice& slice : DrainAll(*publisher.Ring())) got.push_back(slice);
  }
  ASSERT_EQ(got.size(), mono.size());
  for (size_t k = 0; k < got.size(); ++k) {
    double peak = 0.0;
    for (size_t i = 200 * k; i < 200 * (k + 1); ++i)
      peak = std::max({peak, std::fabs(s.input[i]), std::fabs(other[i])});
    EXPECT_EQ(got[k].min_gain, mono[k].min_gain) << k;
    EXPECT_EQ(got[k].max_gain, mono[k].max_gain) << k;
    EXPECT_EQ(got[k].input_peak, static_cast<float>(peak)) << k;
  }
}

// A slice is the rate divided by 220, rounded, and an unfinished slice at the end is not
// published. At 48000 it is 218 samples, so 44100 samples give 202 slices.
TEST(GainTracePublisher, SliceLengthFollowsTheSampleRate) {
  struct Case {
    double rate;
    size_t slices_in_a_second_of_44100;
  } cases[] = {{44100, 220}, {48000, 44100 / 218}, {96000, 44100 / 436}, {8000, 44100 / 36}};
  const Signal s(44100);
  for (const Case& c : cases) EXPECT_EQ(Publish(s, {512}, c.rate).size(), c.slices_in_a_second_of_44100) << c.rate;
}

TEST(GainTracePublisher, PublishesNothingWhileNoEditorListensAndStartsAFreshSliceWhenOneOpens) {
  const Signal s(1000);
  GainTracePublisher publisher;
  publisher.SetSampleRate(44100);
  publisher.Publish(s.gain.data(), s.input.data(), 1000);
  EXPECT_EQ(publisher.Ring()->Written(), 0u);

  // Half a slice, then the editor closes and opens again: the next slice
  // covers only samples after the opening.
  publisher.Ring()->SetListening(true);
  publisher.Publish(s.gain.data(), s.input.data(), 100);
  publisher.Ring()->SetListening(false);
  publisher.Publish(s.gain.data() + 100, s.input.data() + 100, 100);
  publisher.Ring()->SetListening(true);
  // A kept half slice would also give a count of one here. The minimum tells the difference:
  // sample 0 has gain 1.0, lower than samples 200 to 399.
  publisher.Publish(s.gain.data() + 200, s.input.data() + 200, 200);
  const std::vector<GainSlice> got = DrainAll(*publisher.Ring());
  ASSERT_EQ(got.size(), 1u);
  double lo = HUGE_VAL;
  for (int i = 200; i < 400; ++i) lo = std::min(lo, s.gain[i]);
  EXPECT_EQ(got[0].min_gain, static_cast<float>(lo));
}

}  // namespace
