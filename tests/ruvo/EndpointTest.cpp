/*
 * Tests the filter that feeds a graph from a caller's array and the one that writes a graph's
 * result to a caller's array. A test connects source and sink, calls process() on the sink, which
 * pulls the blocks from the source, and then looks at the output array. Both ends keep their
 * position between calls, the source gives zeros once its array is used up, and the sink stops at
 * the end of its own. The filters work on the caller's memory, so the arrays must outlive their
 * use.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo/InPointerFilter.h"
#include "ruvo/OutPointerFilter.h"

namespace
{
  using Ruvo::InPointerFilter;
  using Ruvo::OutPointerFilter;

  std::vector<double> ramp(std::size_t n, double first)
  {
    std::vector<double> values(n);
    for(std::size_t i = 0; i < n; ++i)
    {
      values[i] = first + static_cast<double>(i);
    }
    return values;
  }

  /// Source → sink, both at 44.1 kHz; the sink collects channels × capacity samples.
  struct Pipe
  {
    InPointerFilter<double> source;
    std::vector<double> collected;
    // Declared after collected, because its constructor takes the address of that vector's
    // storage.
    OutPointerFilter<double> sink;

    // The interleaved flag concerns the source only; the sink is planar, so channel c starts at
    // index c * capacity. The -1 filler tells samples never written from zeros that were.
    Pipe(const double* array, int rows, std::int64_t columns, bool interleaved, int channels, std::int64_t capacity)
      : source(array, rows, columns, interleaved),
        collected(static_cast<std::size_t>(channels * capacity), -1.0),
        sink(collected.data(), channels, capacity, false)
    {
      source.set_output_sampling_rate(44100);
      sink.set_input_sampling_rate(44100);
      for(int c = 0; c < channels; ++c)
      {
        sink.set_input_port(c, &source, c);
      }
    }
  };
}

TEST(Endpoints, SourcePadsPastTheEndOfItsArrayWithZeros)
{
  const std::vector<double> input = ramp(64, 1.0);
  Pipe pipe(input.data(), 1, 64, false, 1, 200);
  pipe.sink.process(100);
  pipe.sink.process(100);
  // The first cycle runs out of input after sample 63, the second starts beyond the end.
  for(std::size_t i = 0; i < 200; ++i)
  {
    EXPECT_EQ(pipe.collected[i], i < 64 ? input[i] : 0.0) << i;
  }
}

TEST(Endpoints, SourceLayoutsSplitChannels)
{
  struct Case
  {
    const char* name;
    // Interleaved arrays have one row per frame and one column per channel, planar arrays one row
    // per channel.
    int rows;
    std::int64_t columns;
    bool interleaved;
    std::vector<double> array;
    std::vector<double> channel0;
    std::vector<double> channel1;
  };
  const Case cases[] = {
      {"interleaved frames", 3, 2, true, {1, 10, 2, 20, 3, 30}, {1, 2, 3, 0}, {10, 20, 30, 0}},
      {"planar channels", 2, 3, false, {1, 2, 3, 10, 20, 30}, {1, 2, 3, 0}, {10, 20, 30, 0}},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Pipe pipe(c.array.data(), c.rows, c.columns, c.interleaved, 2, 4);
    // One frame more than the array holds, so each channel ends in a zero.
    pipe.sink.process(4);
    EXPECT_EQ(std::vector<double>(pipe.collected.begin(), pipe.collected.begin() + 4), c.channel0);
    EXPECT_EQ(std::vector<double>(pipe.collected.begin() + 4, pipe.collected.end()), c.channel1);
  }
}

TEST(Endpoints, ConsecutiveCyclesStreamThroughTheArrays)
{
  const std::vector<double> input = ramp(64, 1.0);
  Pipe pipe(input.data(), 1, 64, false, 1, 64);
  pipe.sink.process(32);
  // Must go on at index 32 in both arrays; a restart would repeat 1 to 32.
  pipe.sink.process(32);
  EXPECT_EQ(pipe.collected, input);
}

TEST(Endpoints, SetPointerRestartsAtZeroAndKeepsLayout)
{
  const std::vector<double> first = {1, 10, 2, 20};
  const std::vector<double> second = {3, 30, 4, 40, 5, 50};
  Pipe pipe(first.data(), 2, 2, true, 2, 3);
  pipe.sink.process(3);
  // Only the array and its frame count change, from 2 to 3; the two interleaved channels stay as
  // constructed.
  pipe.source.set_pointer(second.data(), 3);
  // The first cycle filled the sink's 3 frames, so it needs a new start as well to write again.
  pipe.sink.set_pointer(pipe.collected.data(), 3);
  pipe.sink.process(3);
  EXPECT_EQ(pipe.collected, (std::vector<double>{3, 4, 5, 30, 40, 50}));
}

TEST(Endpoints, PlanarSinkWritesEachChannelIntoItsRun)
{
  std::vector<double> input = ramp(128, 1.0);
  Pipe pipe(input.data(), 2, 64, false, 2, 64);
  pipe.sink.process(64);
  EXPECT_EQ(pipe.collected, input);
}

TEST(Endpoints, InterleavedSinkWritesFrames)
{
  const std::vector<double> input = {1, 2, 3, 10, 20, 30};
  InPointerFilter<double> source(input.data(), 2, 3, false);
  std::vector<double> out(6, -1.0);
  // For an interleaved sink the sizes are frames, then channels; for a planar one they are
  // channels, then frames.
  OutPointerFilter<double> sink(out.data(), 3, 2, true);
  source.set_output_sampling_rate(44100);
  sink.set_input_sampling_rate(44100);
  sink.set_input_port(0, &source, 0);
  sink.set_input_port(1, &source, 1);
  sink.process(3);
  EXPECT_EQ(out, (std::vector<double>{1, 10, 2, 20, 3, 30}));
}

TEST(Endpoints, SinkNeverWritesPastItsArray)
{
  struct Case
  {
    bool interleaved;
  };
  for(const Case c : {Case{false}, Case{true}})
  {
    SCOPED_TRACE(c.interleaved ? "interleaved" : "planar");
    const std::vector<double> input = ramp(16, 1.0);
    InPointerFilter<double> source(input.data(), 1, 16, false);
    // Guards around a 5-sample window.
    std::vector<double> out(9, -1.0);
    // The window covers indices 2 to 6. Two blocks of 4 offer 8 samples, so the second block is
    // cut after its first one.
    OutPointerFilter<double> sink(out.data() + 2, c.interleaved ? 5 : 1, c.interleaved ? 1 : 5, c.interleaved);
    source.set_output_sampling_rate(44100);
    sink.set_input_sampling_rate(44100);
    sink.set_input_port(0, &source, 0);
    sink.process(4);
    sink.process(4);
    EXPECT_EQ(out, (std::vector<double>{-1, -1, 1, 2, 3, 4, 5, -1, -1}));
  }
}

TEST(Endpoints, NullSourceProducesZeros)
{
  Pipe pipe(nullptr, 1, 0, false, 1, 8);
  pipe.sink.process(8);
  EXPECT_EQ(pipe.collected, std::vector<double>(8, 0.0));
}

// Host channels live in separate arrays: each endpoint channel follows its
// own start, streams on over cycles, and stays within its size.
TEST(Endpoints, SeparateChannelArraysStreamThroughBothEndpoints)
{
  const std::vector<double> left = ramp(5, 1.0);
  const std::vector<double> right = ramp(5, 100.0);
  std::vector<double> out_left(7, -1.0);
  std::vector<double> out_right(7, -1.0);
  // Built without arrays: only the channel count of 2 is fixed here, and set_pointers supplies
  // arrays and length later.
  InPointerFilter<double> source(nullptr, 2, 0, false);
  OutPointerFilter<double> sink(nullptr, 2, 0, false);
  source.set_output_sampling_rate(44100);
  sink.set_input_sampling_rate(44100);
  sink.set_input_port(0, &source, 0);
  sink.set_input_port(1, &source, 1);
  const double* ins[] = {left.data(), right.data()};
  double* outs[] = {out_left.data(), out_right.data()};
  // The source may read 4 of its 5 samples and the sink may write 5 of its 7. Six samples are
  // processed, so the fifth output is a zero, not the 5 or 104 in the arrays, and the last two
  // keep their -1.
  source.set_pointers(ins, 4);
  sink.set_pointers(outs, 5);
  sink.process(3);
  sink.process(3);
  EXPECT_EQ(out_left, (std::vector<double>{1, 2, 3, 4, 0, -1, -1}));
  EXPECT_EQ(out_right, (std::vector<double>{100, 101, 102, 103, 0, -1, -1}));
}
