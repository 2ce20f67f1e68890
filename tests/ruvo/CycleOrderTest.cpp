// process() on a sink runs a cached order of the graph while nothing about
// it changes; the recursive cycle (mark_pending, then process_if_pending) is
// the behaviour it must keep. Two copies of a graph go through the same
// changes, one driven each way, and must end every step alike.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo/TypedBaseFilter.h"

namespace
{
  /// Logs each block it computes. Outputs a count 1, 2, 3 ... without
  /// inputs, else the sum of its inputs; with an output delay it adds half
  /// its previous output, so a block computed twice or skipped shows.
  class Node : public Ruvo::TypedBaseFilter<double>
  {
  public:
    // The log is held by reference and must outlive the node. Both rates start at 44100, so a case
    // that wants unequal or zero rates sets them itself.
    Node(std::string name, std::vector<std::string>& log, int inputs, int outputs = 1, int output_delay = 0)
      : TypedBaseFilter<double>(inputs, outputs), name(std::move(name)), log(log)
    {
      // The parameter hides the inherited member of the same name, hence this->.
      this->output_delay = output_delay;
      rate(44100);
    }

    using TypedBaseFilter<double>::last_size;
    using TypedBaseFilter<double>::outputs;
    using TypedBaseFilter<double>::pending;

    void rate(int hz)
    {
      set_input_sampling_rate(hz);
      set_output_sampling_rate(hz);
    }

    /// The recursive cycle, step by step.
    void process_recursively(std::int64_t size)
    {
      mark_pending();
      process_if_pending(size);
    }

    const std::string name;
    // Makes the next block throw, once.
    bool fail_next = false;

  protected:
    void process_impl(std::int64_t size) override
    {
      if(fail_next)
      {
        // Cleared before the throw, so that only one block fails and a later cycle can resume. The
        // throw also comes before the log entry and the count, so a failed block leaves no trace
        // in either.
        fail_next = false;
        throw std::runtime_error(name + " failed");
      }
      log.push_back(name + " " + std::to_string(size));
      for(int j = 0; j < output_port_count; ++j)
      {
        for(std::int64_t i = 0; i < size; ++i)
        {
          // The count runs on across ports and blocks: with two ports and blocks of 8, port 0 gets
          // 1 to 8, port 1 gets 9 to 16, and the next block starts at 17. A repeated or skipped
          // block therefore shifts all later values.
          double value = input_port_count > 0 ? 0.0 : static_cast<double>(++count);
          // With unequal rates the input block can be shorter than the output block. Samples past
          // its end count as 0 instead of being read.
          for(int p = 0; p < input_port_count && i < input_block_size(size); ++p)
          {
            value += inputs[p][i];
          }
          // At i = 0 this reads the sample before the block, the last one of the previous block,
          // which the output delay of 1 keeps available. From a zero history, inputs 1, 2, 3 give
          // 1, 2.5, 4.25.
          outputs[j][i] = value + (output_delay > 0 ? 0.5 * outputs[j][i - 1] : 0.0);
        }
      }
    }

  private:
    // Shared by the nodes of a graph, so it records the order in which they ran and not just their
    // sizes.
    std::vector<std::string>& log;
    std::int64_t count = 0;
  };

  /// source → a (port 0, with history) and b (port 1) → mix → sink; a second
  /// sink reads the source too.
  struct Graph
  {
    // Declared before the nodes, which keep a reference to it: it is built first and destroyed
    // last.
    std::vector<std::string> log;
    Node source{"source", log, 0, 2};
    Node a{"a", log, 1, 1, 1};
    Node b{"b", log, 1};
    Node mix{"mix", log, 2};
    Node sink{"sink", log, 1};
    Node other_sink{"other sink", log, 1};

    // Two paths lead from the source to the mix. A source computed once per reader instead of once
    // per cycle would show as an extra log entry and a count that runs ahead.
    Graph()
    {
      a.set_input_port(0, &source, 0);
      b.set_input_port(0, &source, 1);
      mix.set_input_port(0, &a, 0);
      mix.set_input_port(1, &b, 0);
      sink.set_input_port(0, &mix, 0);
      other_sink.set_input_port(0, &source, 0);
    }

    /// What a step leaves behind: the blocks computed, the error, and each
    /// filter's flag, size and first output samples.
    std::string state(const std::string& error) const
    {
      std::ostringstream s;
      s << "error: " << error << "\nlog:";
      for(const std::string& entry : log)
      {
        s << " [" << entry << "]";
      }
      for(const Node* n : {&source, &a, &b, &mix, &sink, &other_sink})
      {
        s << "\n" << n->name << (n->pending ? " pending" : "") << " size " << n->last_size;
        // A port may have no storage yet, for example when the first cycle failed, so null outputs
        // end the list.
        for(int j = 0; j < n->get_output_port_count() && n->outputs[j] != nullptr; ++j)
        {
          // At most three samples are printed, and none if the last size is zero or negative.
          for(std::int64_t i = 0; i < std::min<std::int64_t>(n->last_size, 3); ++i)
          {
            s << " " << n->outputs[j][i];
          }
        }
      }
      return s.str();
    }
  };

  using Action = std::function<void(Graph&, bool cached)>;

  // The sink is given as a pointer to member, so one action can drive either copy of the graph.
  // The lambda captures by value because it outlives this call.
  Action run(std::int64_t size, Node Graph::*sink = &Graph::sink)
  {
    return [=](Graph& g, bool cached) { cached ? (g.*sink).process(size) : (g.*sink).process_recursively(size); };
  }

  // The cached flag is ignored: both copies must receive the very same change.
  Action change(std::function<void(Graph&)> f)
  {
    return [=](Graph& g, bool) { f(g); };
  }

  /// Applies the action and returns the state it leaves.
  std::string step(Graph& g, const Action& action, bool cached)
  {
    // Each state then lists only the blocks of its own step.
    g.log.clear();
    std::string error;
    try
    {
      action(g, cached);
    }
    catch(const std::exception& e)
    {
      // The message becomes part of the state, so both ways must fail alike, and the case goes on
      // with its next step after a failure.
      error = e.what();
    }
    return g.state(error);
  }
}

TEST(CycleOrder, EveryChangeBetweenCyclesEndsAsInTheRecursiveCycle)
{
  struct Case
  {
    const char* name;
    std::vector<Action> steps;
  };
  // Moves port 1 of the mix from b to the source. Node b still exists and stays connected to the
  // source, but the sink no longer depends on it.
  const Action rewire = change([](Graph& g) { g.mix.set_input_port(1, &g.source, 1); });
  const Case cases[] = {
      {"steady cycles of changing sizes", {run(8), run(8), run(3), run(16)}},
      {"sized ahead", {change([](Graph& g) { g.sink.set_max_block_size(32); }), run(8), run(8)}},
      {"rewired: b is no longer read", {run(8), rewire, run(8), run(8)}},
      {"sized ahead, then rewired", {change([](Graph& g) { g.sink.set_max_block_size(32); }), run(8), rewire, run(8)}},
      {"unequal rates on a", {run(8), change([](Graph& g) { g.a.set_input_sampling_rate(22050); }), run(8), run(8)}},
      {"rates equal again",
       {change([](Graph& g) { g.a.set_input_sampling_rate(22050); }), run(8),
        change([](Graph& g) { g.a.set_input_sampling_rate(44100); }), run(8), run(8)}},
      {"zero output rate upstream, then restored",
       {run(8), change([](Graph& g) { g.b.set_output_sampling_rate(0); }), run(8),
        change([](Graph& g) { g.b.set_output_sampling_rate(44100); }), run(8), run(8)}},
      {"both rates zero upstream", {run(8), change([](Graph& g) { g.b.rate(0); }), run(8)}},
      {"input port added, then connected",
       {run(8), change([](Graph& g) { g.mix.set_input_port_count(3); }), run(8),
        change([](Graph& g) { g.mix.set_input_port(2, &g.b, 0); }), run(8), run(8)}},
      {"upstream output port removed, then rewired",
       {run(8), change([](Graph& g) { g.source.set_output_port_count(1); }), run(8),
        change([](Graph& g) { g.b.set_input_port(0, &g.source, 0); }), run(8), run(8)}},
      {"failed block, then resumed", {run(8), change([](Graph& g) { g.b.fail_next = true; }), run(8), run(8), run(8)}},
      {"failed block, then a retry of another size",
       {run(8), change([](Graph& g) { g.mix.fail_next = true; }), run(8), run(16), run(16)}},
      {"failed first block of the sink", {change([](Graph& g) { g.sink.fail_next = true; }), run(4), run(4), run(4)}},
      {"empty and negative blocks", {run(8), run(0), run(8), run(-1), run(8)}},
      {"reinitialized filter", {run(8), change([](Graph& g) { g.a.reinitialize(); }), run(8)}},
      {"two sinks share the source", {run(8), run(8, &Graph::other_sink), run(8), run(4, &Graph::other_sink)}},
      {"the other sink moves the shared source's blocks",
       {run(8), run(8), change([](Graph& g) { g.other_sink.set_max_block_size(64); }), run(8), run(8)}},
      {"a longer block moves blocks within a cycle", {run(8), run(8), run(64), run(8), run(64)}},
      {"the other sink's failed cycle leaves the source pending",
       {run(8), change([](Graph& g) { g.source.fail_next = true; }), run(8, &Graph::other_sink), run(8), run(8),
        run(8, &Graph::other_sink)}},
  };
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Both copies live through the whole case, so flags, counts and history carry over from step
    // to step.
    Graph cached, recursive;
    for(std::size_t s = 0; s < c.steps.size(); ++s)
    {
      SCOPED_TRACE(testing::Message() << "step " << s);
      // The recursive copy supplies the expected state. Steps that only change the graph are
      // compared too, so the first failing step shows where the two part.
      const std::string expected = step(recursive, c.steps[s], false);
      EXPECT_EQ(step(cached, c.steps[s], true), expected);
    }
  }
}

TEST(CycleOrder, FiltersRewiredAwayMayBeDestroyedBeforeTheNextCycle)
{
  // Under the address sanitizer: the next cycle reads nothing of them.
  std::vector<std::string> log;
  // On the heap, so that they can be destroyed while the sink lives on.
  auto source = std::make_unique<Node>("old source", log, 0);
  auto middle = std::make_unique<Node>("old middle", log, 1);
  Node new_source("new source", log, 0);
  Node sink("sink", log, 1);
  middle->set_input_port(0, source.get(), 0);
  sink.set_input_port(0, middle.get(), 0);
  sink.process(4);
  // The sink must let go of the old middle before that is destroyed, and the middle goes before
  // the source it reads.
  sink.set_input_port(0, &new_source, 0);
  middle.reset();
  source.reset();
  log.clear();
  sink.process(4);
  EXPECT_EQ(log, (std::vector<std::string>{"new source 4", "sink 4"}));
  // The new source counts 1 to 4 in its first block, and the sink passes the last value on.
  EXPECT_EQ(sink.outputs[0][3], 4.0);
}

TEST(CycleOrder, OverriddenPreparationsRunInEveryCycle)
{
  // A filter may replace either preparation; the cycle must still call it.
  struct Counting : Node
  {
    Counting(std::vector<std::string>& log, bool inputs) : Node("counting", log, 1), counts_inputs(inputs) {}
    void prepare_inputs(std::int64_t size) override
    {
      // The bool adds 1 or 0, so each instance counts one of the two preparations. The base
      // version still has to run, or the block would not be prepared.
      calls += counts_inputs;
      Node::prepare_inputs(size);
    }
    void prepare_outputs(std::int64_t size) override
    {
      calls += !counts_inputs;
      Node::prepare_outputs(size);
    }
    bool counts_inputs;
    int calls = 0;
  };
  for(bool inputs : {true, false})
  {
    SCOPED_TRACE(inputs ? "inputs" : "outputs");
    std::vector<std::string> log;
    Node source("source", log, 0);
    Counting counting(log, inputs);
    Node sink("sink", log, 1);
    counting.set_input_port(0, &source, 0);
    sink.set_input_port(0, &counting, 0);
    // Sized ahead, the cycles need no growth, which leaves the override itself as the reason for
    // the calls.
    sink.set_max_block_size(8);
    for(int i = 0; i < 3; ++i)
    {
      sink.process(8);
    }
    // Exactly one call per cycle; connecting or sizing the graph must not add any.
    EXPECT_EQ(counting.calls, 3);
    // Three blocks of 8 bring the source's count to 24, and both filters after it pass it on
    // unchanged.
    EXPECT_EQ(sink.outputs[0][7], 24.0);
  }
}
