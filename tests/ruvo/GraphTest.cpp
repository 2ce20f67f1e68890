/*
 * Exercises a filter graph that pulls its data: a test wires probe filters together, calls process
 * on the last one, and that call asks the filters upstream for their blocks first. Each probe
 * notes what it was asked for and which past samples it could read, and the tests compare those
 * notes with ramps worked out by hand. A pending flag per filter decides who computes in a cycle,
 * so many tests check it along with the block counts. Sampling rates have to be in place early,
 * because connecting two filters compares their rates and processing needs a non-zero output rate.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo/ApplyGainFilter.h"
#include "ruvo/OutPointerFilter.h"
#include "ruvo/TypedBaseFilter.h"

namespace
{
  /// A filter that shows the cycle from inside: it counts its blocks,
  /// records the history it sees, and outputs the sum of its inputs, or a
  /// ramp 1, 2, 3 ... when it has none.
  class Probe : public Ruvo::TypedBaseFilter<double>
  {
  public:
    // The base constructor takes the port counts alone, so the delays are assigned in the body. A
    // delay is the number of past samples that process_impl reads in front of index 0 of a port.
    Probe(int inputs, int outputs, int input_delay = 0, int output_delay = 0) : TypedBaseFilter<double>(inputs, outputs)
    {
      this->input_delay = input_delay;
      this->output_delay = output_delay;
    }

    using TypedBaseFilter<double>::connections;
    using TypedBaseFilter<double>::pending;
    using TypedBaseFilter<double>::last_size;
    using TypedBaseFilter<double>::inputs;
    using TypedBaseFilter<double>::outputs;
    using TypedBaseFilter<double>::input_buffer_sizes;
    using TypedBaseFilter<double>::output_buffer_sizes;
    using TypedBaseFilter<double>::process_if_pending;

    // Counts the calls of process_impl, so a request that is refused, empty or served from the
    // block already held leaves it alone.
    int computed = 0;
    std::vector<std::int64_t> sizes;
    std::vector<std::vector<double>> input_history;   // port 0, k = input_delay ... 1
    std::vector<std::vector<double>> output_history;  // port 0, k = output_delay ... 1

    // Setting the input rate fills in the output rate just while that is still 0, so the second
    // call is what makes both equal on a probe that already had a rate.
    void rate(int hz)
    {
      set_input_sampling_rate(hz);
      set_output_sampling_rate(hz);
    }

  protected:
    // History is read at negative indexes of port 0, oldest sample first: with a delay of 3 the
    // entries come from indexes -3, -2 and -1. One entry is added per block, even an empty one
    // when the delay is 0, so entry n of a history belongs to computed block n.
    void process_impl(std::int64_t size) override
    {
      ++computed;
      sizes.push_back(size);
      if(input_port_count > 0)
      {
        input_history.emplace_back();
        for(int k = input_delay; k >= 1; --k)
        {
          input_history.back().push_back(inputs[0][-k]);
        }
      }
      if(output_port_count > 0)
      {
        output_history.emplace_back();
        for(int k = output_delay; k >= 1; --k)
        {
          output_history.back().push_back(outputs[0][-k]);
        }
      }
      for(int j = 0; j < output_port_count; ++j)
      {
        for(std::int64_t i = 0; i < size; ++i)
        {
          // Stays 0 where the input block has run out: going from 22050 to 44100 Hz, a block of 8
          // gets 4 input samples, and outputs 4 to 7 are 0.
          double value = 0;
          // With unequal rates the input block is shorter than the output block.
          for(int p = 0; p < input_port_count && i < input_block_size(size); ++p)
          {
            value += inputs[p][i];
          }
          // The ramp goes on across blocks: after a first block of 16, the next one starts at 16 +
          // 0 + 1 = 17. A sample's value thus tells its position in the whole run, which is how
          // the tests recognize history.
          outputs[j][i] = input_port_count > 0 ? value : static_cast<double>(produced + i + 1);
        }
      }
      // Advances after the loop over the ports, so that each output port carries the same ramp.
      produced += size;
    }

  private:
    // Survives reinitialize, which the probe does not override: a source that is reinitialized
    // goes on with its ramp instead of starting again at 1.
    std::int64_t produced = 0;
  };

  /// source feeds a and b, both feed sink: a diamond.
  struct Diamond
  {
    // Connections point to the upstream filters. Members are destroyed in reverse order, so with
    // the sink declared last no filter is left pointing to one already gone.
    Probe source{0, 1};
    Probe a{1, 1};
    Probe b{1, 1};
    Probe sink{2, 1};

    Diamond()
    {
      for(Probe* f : {&source, &a, &b, &sink})
      {
        // Comes before the connections: set_input_port throws when the two rates differ, and a
        // rate of 0 would make process throw later.
        f->rate(44100);
      }
      a.set_input_port(0, &source, 0);
      b.set_input_port(0, &source, 0);
      sink.set_input_port(0, &a, 0);
      sink.set_input_port(1, &b, 0);
    }
  };

  /// source → middle (input 1 still open) → sink.
  struct HalfConnected
  {
    // Connected to nothing here, but given its rate like the rest, so that a test can plug it into
    // the open input of middle.
    Probe source{0, 1};
    Probe other{0, 1};
    Probe middle{2, 1};
    Probe sink{1, 1};

    HalfConnected()
    {
      for(Probe* f : {&source, &other, &middle, &sink})
      {
        f->rate(44100);
      }
      middle.set_input_port(0, &source, 0);
      sink.set_input_port(0, &middle, 0);
    }
  };

  // Compares the whole message, not a part of it. An action that returns normally is recorded as a
  // failure and the test goes on; an exception of another type is not caught here and fails the
  // test.
  void expect_message(const std::function<void()>& action, const std::string& message)
  {
    try
    {
      action();
      ADD_FAILURE() << "expected std::runtime_error \"" << message << "\"";
    }
    catch(const std::runtime_error& e)
    {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// The sink reaches the source by two paths. The first request computes the block and clears the
// pending flag, so the second one in the same cycle is served from that block. If it computed
// again, the source would count 4 and the two branches would add different parts of the ramp.
TEST(GraphCycle, FilterWithTwoConsumersComputesOncePerProcess)
{
  Diamond graph;
  graph.sink.process(16);
  graph.sink.process(16);
  EXPECT_EQ(graph.source.computed, 2);
  EXPECT_EQ(graph.a.computed, 2);
  EXPECT_EQ(graph.b.computed, 2);
  EXPECT_EQ(graph.sink.computed, 2);
  // Both consumers read the same block: 2 × ramp of the second cycle.
  EXPECT_EQ(graph.sink.outputs[0][0], 2 * 17.0);
}

TEST(GraphCycle, ProcessZeroComputesNothingButLeavesGraphPending)
{
  Diamond graph;
  // Size 0 still marks the graph, and the filters stay marked because nothing is computed. The
  // next process finds the sink pending already and relies on these marks.
  graph.sink.process(0);
  for(Probe* f : {&graph.source, &graph.a, &graph.b, &graph.sink})
  {
    EXPECT_TRUE(f->pending);
    EXPECT_EQ(f->computed, 0);
  }
  graph.sink.process(8);
  for(Probe* f : {&graph.source, &graph.a, &graph.b, &graph.sink})
  {
    EXPECT_FALSE(f->pending);
    EXPECT_EQ(f->computed, 1);
    EXPECT_EQ(f->last_size, 8);
  }
}

TEST(GraphCycle, NegativeSizeComputesNothingAndKeepsHistory)
{
  Probe source(0, 1);
  Probe filter(1, 1, 0, 1);
  source.rate(44100);
  filter.rate(44100);
  filter.set_input_port(0, &source, 0);
  filter.process(4);
  // Must not move the history position either: the block after it has to see 4.0, the last sample
  // of the first block, as if this call had not been made.
  filter.process(-3);
  EXPECT_EQ(filter.computed, 1);
  filter.process(4);
  ASSERT_EQ(filter.output_history.size(), 2u);
  EXPECT_EQ(filter.output_history[1], std::vector<double>{4.0});
}

TEST(GraphConnections, RefusedConnectionsReportTheirError)
{
  struct Case
  {
    int input_port;
    int output_port;
    const char* message;
  };
  // The probe has two inputs and its upstream one output, so -1 and the first index past the end
  // are tried on both sides. In the last case both ports are wrong, which shows that the output
  // port is checked first.
  const Case cases[] = {
      {0, -1, "Output port does not exist for this filter"}, {0, 1, "Output port does not exist for this filter"},
      {-1, 0, "Input port doesn't exist for this filter"},   {2, 0, "Input port doesn't exist for this filter"},
      {5, 5, "Output port does not exist for this filter"},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "input " << c.input_port << " output " << c.output_port);
    Probe upstream(0, 1);
    Probe other(0, 1);
    Probe filter(2, 1);
    // Gives port 0 a connection that a refused call could damage. Both rates are still 0 and
    // therefore equal, so this one is accepted.
    filter.set_input_port(0, &other, 0);
    expect_message([&] { filter.set_input_port(c.input_port, &upstream, c.output_port); }, c.message);
    // A failed port check changes nothing.
    EXPECT_EQ(filter.connections[0].filter, &other);
    EXPECT_EQ(filter.connections[1].filter, nullptr);
  }
}

// A null upstream has no output ports, so it gets the same error as a port number out of range
// instead of being dereferenced.
TEST(GraphConnections, NullUpstreamIsRefusedAsMissingOutputPort)
{
  Probe filter(1, 1);
  expect_message([&] { filter.set_input_port(0, nullptr, 0); }, "Output port does not exist for this filter");
  EXPECT_EQ(filter.connections[0].filter, nullptr);
}

TEST(GraphConnections, RateMismatchThrowsButKeepsConnectionAndCapacity)
{
  // Input delay 1 from an upstream without history: the copy case, with storage of its own.
  Probe first(0, 1);
  Probe filter(1, 1, 1, 0);
  first.rate(44100);
  filter.rate(44100);
  filter.set_input_port(0, &first, 0);
  filter.process(8);
  // Makes sure the port really owns storage for 8 samples; otherwise the last check of this test
  // would have nothing to show.
  ASSERT_EQ(filter.input_buffer_sizes[0], 8);

  Probe faster(0, 1);
  faster.rate(48000);
  expect_message([&] { filter.set_input_port(0, &faster, 0); },
                 "Input sample rate from this filter must be equal to the output sample rate of the connected filter");
  // The connection is stored before the rates are compared, so after the exception the port
  // already points to the new filter. The input storage is reset later, on success, and therefore
  // still holds 8.
  EXPECT_EQ(filter.connections[0].filter, &faster);
  EXPECT_EQ(filter.connections[0].output_port, 0);
  EXPECT_EQ(filter.input_buffer_sizes[0], 8);
}

TEST(GraphConnections, SuccessfulConnectionRestartsInputHistory)
{
  Probe first(0, 1);
  Probe second(0, 1);
  Probe filter(1, 1, 1, 0);
  for(Probe* f : {&first, &second, &filter})
  {
    f->rate(44100);
  }
  filter.set_input_port(0, &first, 0);
  filter.process(8);
  filter.set_input_port(0, &second, 0);
  // A size of 0 marks the input storage as fresh. Without this reset the next block would see 8.0,
  // the last sample of the first upstream, in front of the data of the second.
  EXPECT_EQ(filter.input_buffer_sizes[0], 0);
  filter.process(8);
  EXPECT_EQ(filter.input_history.back(), std::vector<double>{0.0});
}

TEST(GraphRates, InputRateSetsOutputRateOnlyWhileItIsZero)
{
  Probe filter(1, 1);
  filter.set_input_sampling_rate(44100);
  EXPECT_EQ(filter.get_input_sampling_rate(), 44100);
  EXPECT_EQ(filter.get_output_sampling_rate(), 44100);
  // The output rate is 44100 by now, no longer 0, so it does not follow this change.
  filter.set_input_sampling_rate(48000);
  EXPECT_EQ(filter.get_input_sampling_rate(), 48000);
  EXPECT_EQ(filter.get_output_sampling_rate(), 44100);
  filter.set_output_sampling_rate(96000);
  EXPECT_EQ(filter.get_input_sampling_rate(), 48000);
  EXPECT_EQ(filter.get_output_sampling_rate(), 96000);
}

// The requested input size is size × input rate / output rate: 5 × 88200 / 44100 gives 10, and 7 ×
// 22050 / 44100 = 3.5 becomes 3. The size that reached the source shows the result.
TEST(GraphRates, RateRatioScalesTheRequestedInputBlock)
{
  struct Case
  {
    int input_rate;
    int output_rate;
    std::int64_t size;
    std::int64_t requested;
  };
  const Case cases[] = {
      {44100, 44100, 64, 64},
      {22050, 44100, 8, 4},
      {22050, 44100, 7, 3},  // truncates toward zero
      {88200, 44100, 5, 10},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.input_rate << "/" << c.output_rate << " size " << c.size);
    Probe source(0, 1);
    Probe filter(1, 1);
    source.rate(c.input_rate);
    // The two rates are set one by one because they differ. This happens before connecting, since
    // the input rate has to match the source's output rate.
    filter.set_input_sampling_rate(c.input_rate);
    filter.set_output_sampling_rate(c.output_rate);
    filter.set_input_port(0, &source, 0);
    filter.process(c.size);
    EXPECT_EQ(source.last_size, c.requested);
    EXPECT_EQ(filter.last_size, c.size);
  }
}

TEST(GraphFailures, ZeroOutputRateFailsBeforeAnythingIsComputed)
{
  Probe source(0, 1);
  Probe sink(1, 1);
  sink.set_input_port(0, &source, 0);  // all rates still 0
  // Set after connecting on purpose: with the source at 44100 and the sink at 0, the connection
  // itself would be refused. The sink's own rate stays 0, and that is what process reports before
  // it asks the source for anything.
  source.rate(44100);
  expect_message([&] { sink.process(8); },
                 "Output sampling rate is 0, must be non 0 to compute the needed size for filters processing");
  EXPECT_EQ(source.computed, 0);
  EXPECT_TRUE(sink.pending);
}

TEST(GraphFailures, ZeroOutputRateFailsEvenWhenAlreadyComputed)
{
  Probe filter(0, 1);
  // A new filter is not pending, so there is nothing to compute in the next call. It throws all
  // the same, which shows that the rate is checked before the pending flag.
  ASSERT_FALSE(filter.pending);
  expect_message([&] { filter.process_if_pending(8); },
                 "Output sampling rate is 0, must be non 0 to compute the needed size for filters processing");
  // Size 0 returns before the rate check.
  EXPECT_NO_THROW(filter.process_if_pending(0));
}

TEST(GraphFailures, MissingConnectionKeepsCompletedWorkAndResumesWherePending)
{
  HalfConnected graph;
  // Named references, not a structured binding: lambdas capture them.
  Probe& source = graph.source;
  Probe& other = graph.other;
  Probe& middle = graph.middle;
  Probe& sink = graph.sink;

  // Inputs are pulled in port order: the source on port 0 of middle computes its block, then the
  // open port 1 stops the walk. The source's work is kept, while middle and sink stay pending.
  expect_message([&] { sink.process(4); }, "Input port 1 is not connected");
  EXPECT_EQ(source.computed, 1);
  EXPECT_FALSE(source.pending);
  EXPECT_TRUE(middle.pending);
  EXPECT_TRUE(sink.pending);
  EXPECT_EQ(middle.computed, 0);

  middle.set_input_port(1, &other, 0);
  // The sink is still pending: no marking walk, so the source serves its block again.
  sink.process(4);
  EXPECT_EQ(source.computed, 1);
  EXPECT_EQ(other.computed, 1);
  EXPECT_EQ(middle.computed, 1);
  EXPECT_EQ(sink.computed, 1);
  // Ramp 1..4 from the first attempt plus 1..4 from other.
  EXPECT_EQ(sink.outputs[0][3], 8.0);

  // The successful call cleared the sink's pending flag, so this one starts a new cycle, marks the
  // graph again, and the source computes its second block.
  sink.process(4);
  EXPECT_EQ(source.computed, 2);
}

TEST(GraphFailures, PortNumberOfMissingConnectionIsWrittenInDecimal)
{
  Probe source(0, 1);
  Probe filter(12, 1);
  source.rate(44100);
  filter.rate(44100);
  // Connects ports 0 to 10 and leaves 11 open, the first open port being one with two digits.
  // Adding the number to the character '0' would work up to 9 but give ';' for 11.
  for(int i = 0; i < 11; ++i)
  {
    filter.set_input_port(i, &source, 0);
  }
  expect_message([&] { filter.process(1); }, "Input port 11 is not connected");
}

TEST(GraphFailures, UpstreamPortRemovedAfterConnectingIsReported)
{
  Probe source(0, 2);
  Probe filter(1, 1);
  source.rate(44100);
  filter.rate(44100);
  filter.set_input_port(0, &source, 1);
  // The connection still names port 1, which is now gone. The check made when connecting has
  // passed long ago, so process has to check again before it reads from that port.
  source.set_output_port_count(1);
  expect_message([&] { filter.process(4); }, "Output port does not exist for this filter");
}

TEST(GraphFailures, StorageBeyondTheAddressRangeIsAnAllocationFailure)
{
  // The first size is 2^61 - 1. With one history sample added it is 2^61 samples of 8 bytes, or
  // 2^64 bytes, which wraps to 0 in a 64-bit size. The second overflows the sample count itself as
  // soon as the history is added.
  const std::int64_t sizes[] = {std::numeric_limits<std::int64_t>::max() / 4, std::numeric_limits<std::int64_t>::max()};
  for(std::int64_t size : sizes)
  {
    Probe filter(0, 1, 0, 1);
    filter.rate(44100);
    EXPECT_THROW(filter.process(size), std::bad_alloc);
    EXPECT_TRUE(filter.pending);
    EXPECT_EQ(filter.computed, 0);
    // A failed allocation must leave the filter usable: still pending, with no block counted, and
    // able to compute a block of normal size.
    filter.process(4);
    EXPECT_EQ(filter.computed, 1);
  }
}

TEST(GraphHistory, OutputHistoryFollowsBlockSizesAndReinitialize)
{
  // Each step: block size, then the output history seen by that block.
  struct Step
  {
    std::int64_t size;
    bool reinitialize_before;
    double history;
  };
  // The history is the running total of the sizes before the block: 64, then 64 + 128 = 192, then
  // 224. The fifth block would see 256 but for the reinitialize, and the sixth sees 256 + 128 =
  // 384.
  const Step steps[] = {
      {64, false, 0.0},                                          // fresh storage starts at 0
      {128, false, 64.0},                                        // growth keeps the last sample of the 64-sample block
      {32, false, 192.0}, {32, false, 224.0}, {128, true, 0.0},  // reinitialize drops the history
      {16, false, 384.0},
  };
  Probe source(0, 1);
  Probe filter(1, 1, 0, 1);
  source.rate(44100);
  filter.rate(44100);
  filter.set_input_port(0, &source, 0);
  std::int64_t produced = 0;
  for(const Step& step : steps)
  {
    if(step.reinitialize_before)
    {
      filter.reinitialize();
      source.reinitialize();
    }
    filter.process(step.size);
    produced += step.size;
    SCOPED_TRACE(testing::Message() << "after " << produced << " samples");
    EXPECT_EQ(filter.output_history.back(), std::vector<double>{step.history});
    // Holds across the reinitialize too, because the probe's ramp goes on: the fifth block ends at
    // 384, not at 128.
    EXPECT_EQ(filter.outputs[0][step.size - 1], static_cast<double>(produced));
  }
}

TEST(GraphHistory, CopiedInputKeepsItsHistoryAcrossBlockSizes)
{
  // input_delay 3 from an upstream without history: the input is copied.
  const std::vector<std::int64_t> blocks = {64, 128, 1, 1, 2, 200, 5};
  Probe source(0, 1);
  Probe filter(1, 1, 3, 0);
  source.rate(44100);
  filter.rate(44100);
  filter.set_input_port(0, &source, 0);
  std::int64_t start = 0;
  // The blocks of one sample are shorter than the delay, so history has to be gathered over
  // several blocks. The block at 194 sees 192 from the block of 128, then 193 and 194 from the two
  // single samples.
  for(std::int64_t size : blocks)
  {
    filter.process(size);
    SCOPED_TRACE(testing::Message() << "block at " << start);
    // Different addresses prove the copy; were the input read in place, this test would not cover
    // the moving of copied history.
    EXPECT_NE(filter.inputs[0], source.outputs[0]);
    std::vector<double> expected;
    for(std::int64_t k = 3; k >= 1; --k)
    {
      // The ramp's sample at index start − k is start − k + 1; before the start: 0.
      expected.push_back(start - k >= 0 ? static_cast<double>(start - k + 1) : 0.0);
    }
    EXPECT_EQ(filter.input_history.back(), expected);
    EXPECT_EQ(filter.inputs[0][size - 1], static_cast<double>(start + size));
    start += size;
  }
}

TEST(GraphHistory, SizingAheadChangesNoHistoryAndNoOutput)
{
  // A copied input (delay 3) and an output with history (delay 1), sized
  // before the first block, after some blocks, or never: every block sees
  // the same histories and computes the same samples.
  const std::vector<std::int64_t> blocks = {64, 128, 1, 1, 2, 200, 5, 300};
  struct Case
  {
    const char* name;
    std::int64_t sized_before;  // index of the block before which the graph is sized, -1: never
    std::int64_t max_block;
  };
  // The middle case resizes storage that already holds history, which has to move along. In the
  // last case the blocks of 128, 200 and 300 exceed the 100 set aside, so the storage must still
  // grow while processing.
  const Case cases[] = {{"sized first", 0, 300}, {"sized after three blocks", 3, 300}, {"sized too small", 0, 100}};
  // Runs the same blocks on a fresh graph and returns what was seen: per block 3 input history
  // samples, 1 output history sample and the output itself. A null case never sizes ahead and
  // gives the reference.
  const auto run = [&](const Case* c)
  {
    Probe source(0, 1);
    Probe filter(1, 1, 3, 1);
    source.rate(44100);
    filter.rate(44100);
    filter.set_input_port(0, &source, 0);
    std::vector<double> seen;
    for(std::size_t b = 0; b < blocks.size(); ++b)
    {
      if(c != nullptr && static_cast<std::int64_t>(b) == c->sized_before)
      {
        filter.set_max_block_size(c->max_block);
        EXPECT_EQ(filter.input_buffer_sizes[0], c->max_block);
        EXPECT_EQ(filter.output_buffer_sizes[0], c->max_block);
      }
      filter.process(blocks[b]);
      seen.insert(seen.end(), filter.input_history.back().begin(), filter.input_history.back().end());
      seen.insert(seen.end(), filter.output_history.back().begin(), filter.output_history.back().end());
      seen.insert(seen.end(), filter.outputs[0], filter.outputs[0] + blocks[b]);
    }
    return seen;
  };
  const std::vector<double> unsized = run(nullptr);
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(&c), unsized);
  }
}

TEST(GraphHistory, SizingTooLargeThrowsAndTheNextSizingStillWorks)
{
  Probe source(0, 1);
  Probe filter(1, 1, 3, 1);
  source.rate(44100);
  filter.rate(44100);
  filter.set_input_port(0, &source, 0);
  EXPECT_THROW(filter.set_max_block_size(std::numeric_limits<std::int64_t>::max() / 2), std::bad_alloc);
  filter.set_max_block_size(64);
  // Sizing was called on the filter alone, so this shows that it reaches the upstream filters as
  // well. All three sizes are exactly 64, with nothing left of the refused request.
  EXPECT_EQ(source.output_buffer_sizes[0], 64);
  EXPECT_EQ(filter.input_buffer_sizes[0], 64);
  EXPECT_EQ(filter.output_buffer_sizes[0], 64);
}

TEST(GraphHistory, ReinitializeKeepsTheStorageAndRestartsTheHistory)
{
  Probe source(0, 1);
  Probe filter(1, 1, 3, 1);
  source.rate(44100);
  filter.rate(44100);
  filter.set_input_port(0, &source, 0);
  // Sizes the storage ahead so that neither block of 64 has to grow it; a pointer that changed
  // could then be blamed on reinitialize alone.
  filter.set_max_block_size(64);
  filter.process(64);
  const double* storage = filter.outputs[0];
  filter.reinitialize();
  source.reinitialize();
  filter.process(64);
  EXPECT_EQ(filter.outputs[0], storage);
  EXPECT_EQ(filter.input_buffer_sizes[0], 64);
  // Without the restart the second block would see 62, 63 and 64 here, and 64 as its output
  // history.
  EXPECT_EQ(filter.input_history.back(), (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(filter.output_history.back(), std::vector<double>{0.0});
}

TEST(GraphHistory, InputReadsUpstreamStorageWhenItKeepsEnoughHistory)
{
  Probe source(0, 2);
  Ruvo::ApplyGainFilter<double> gain(1);
  Probe filter(1, 1, 1, 0);
  source.rate(44100);
  // Sets the output rate too, as that is still 0, so the connection to the probe below finds equal
  // rates.
  gain.set_input_sampling_rate(44100);
  filter.rate(44100);
  gain.set_input_port(0, &source, 0);
  gain.set_input_port(1, &source, 1);
  filter.set_input_port(0, &gain, 0);
  filter.process(4);
  filter.process(4);
  // Ramp 1..8 on both ports, squared; history is the gain's last output.
  EXPECT_EQ(filter.input_history.back(), std::vector<double>{16.0});
  // The size stays 0 because no storage was needed for a copy: the probe reads the gain's output
  // in place, and the sample before the block is the 4 × 4 = 16 that the gain wrote last.
  EXPECT_EQ(filter.input_buffer_sizes[0], 0);
  EXPECT_EQ(filter.inputs[0][0], 25.0);
}

TEST(GraphPorts, ChangingPortCountsResetsOnlyWhenTheCountChanges)
{
  struct Case
  {
    int count;
    bool kept;
  };
  const Case cases[] = {{3, true}, {2, false}, {4, false}};
  for(const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "count " << c.count);
    Probe source(0, 1);
    Probe filter(3, 3, 1, 1);
    source.rate(44100);
    filter.rate(44100);
    for(int i = 0; i < 3; ++i)
    {
      filter.set_input_port(i, &source, 0);
    }
    filter.process(8);
    // Setting the count it already has changes nothing. Another count, smaller or larger, drops
    // the storage of all ports, while the connections of the ports that remain are kept and a new
    // port starts unconnected.
    filter.set_input_port_count(c.count);
    filter.set_output_port_count(c.count);
    EXPECT_EQ(filter.get_input_port_count(), c.count);
    EXPECT_EQ(filter.get_output_port_count(), c.count);
    for(int i = 0; i < c.count; ++i)
    {
      EXPECT_EQ(filter.connections[i].filter, i < 3 ? &source : nullptr);
      EXPECT_EQ(filter.input_buffer_sizes[i], c.kept ? 8 : 0);
      EXPECT_EQ(filter.output_buffer_sizes[i], c.kept ? 8 : 0);
      EXPECT_EQ(filter.outputs[i] == nullptr, !c.kept);
    }
  }
}

TEST(GraphFailures, RetryComputesFiltersThatHoldNoBlockOfTheRequestedSize)
{
  struct Case
  {
    const char* name;
    std::int64_t retry_size;
    bool reinitialize_source;
    int source_blocks;  // blocks the source has computed after the retry
  };
  // The failed attempt leaves the source with a block of 4 and no longer pending. The retry may
  // reuse that block just when it is still there and has the requested size; otherwise the source
  // has to compute although it is not marked.
  const Case cases[] = {
      {"same size: the source serves its block", 4, false, 1},
      {"larger retry: the source computes a new block", 8, false, 2},
      {"source reinitialized: it computes again", 4, true, 2},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    HalfConnected graph;
    Probe& source = graph.source;
    Probe& other = graph.other;
    Probe& middle = graph.middle;
    Probe& sink = graph.sink;
    EXPECT_THROW(sink.process(4), std::runtime_error);
    if(c.reinitialize_source)
    {
      source.reinitialize();
    }
    middle.set_input_port(1, &other, 0);
    sink.process(c.retry_size);
    EXPECT_EQ(source.computed, c.source_blocks);
    EXPECT_EQ(source.last_size, c.retry_size);
    // The failed attempt never got to this filter, as it was not connected then, so it computes
    // once whatever the source does.
    EXPECT_EQ(other.computed, 1);
    EXPECT_EQ(sink.last_size, c.retry_size);
  }
}
