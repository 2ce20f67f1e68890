#ifndef RUVO_TESTS_HARNESS_H
#define RUVO_TESTS_HARNESS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo/InPointerFilter.h"
#include "ruvo/OutPointerFilter.h"
#include "tests/ruvo/Signals.h"

namespace RuvoTest
{
  /// Feeds each input port of a filter from its own source and collects
  /// every output port in one sink, all at 44.1 kHz.
  class Harness
  {
  public:
    Harness(Ruvo::BaseFilter& filter, const std::vector<Signal>& inputs, std::int64_t length)
      : inputs(inputs),
        length(length),
        collected(static_cast<std::size_t>(filter.get_output_port_count() * length)),
        sink(collected.data(), filter.get_output_port_count(), length, false)
    {
      filter.set_input_sampling_rate(44100);
      filter.set_output_sampling_rate(44100);
      for(std::size_t i = 0; i < inputs.size(); ++i)
      {
        sources.push_back(std::make_unique<Ruvo::InPointerFilter<double>>(
            this->inputs[i].data(), 1, static_cast<std::int64_t>(this->inputs[i].size()), false));
        sources.back()->set_output_sampling_rate(44100);
        filter.set_input_port(static_cast<int>(i), sources.back().get(), 0);
      }
      sink.set_input_sampling_rate(44100);
      for(int j = 0; j < filter.get_output_port_count(); ++j)
      {
        sink.set_input_port(j, &filter, j);
      }
    }

    /// Processes consecutive blocks of the given sizes.
    void run(const std::vector<std::int64_t>& blocks)
    {
      for(std::int64_t size : blocks)
      {
        sink.process(size);
      }
    }

    /// Output port j over the whole length.
    Signal output(int j) const { return Signal(collected.begin() + j * length, collected.begin() + (j + 1) * length); }

  private:
    std::vector<Signal> inputs;
    std::int64_t length;
    Signal collected;
    std::vector<std::unique_ptr<Ruvo::InPointerFilter<double>>> sources;
    Ruvo::OutPointerFilter<double> sink;
  };

  /// Expects the action to refuse a value with std::out_of_range and this message.
  inline void expect_out_of_range(const std::function<void()>& action, const std::string& message)
  {
    try
    {
      action();
      ADD_FAILURE() << "accepted; expected \"" << message << "\"";
    }
    catch(const std::out_of_range& e)
    {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }

  /// Runs a one-in, one-out filter over the input in blocks.
  template<typename Filter>
  Signal run_blocks(Filter& filter, const Signal& input, const std::vector<std::int64_t>& blocks)
  {
    std::int64_t length = 0;
    for(std::int64_t size : blocks)
    {
      length += size;
    }
    Harness harness(filter, {input}, length);
    harness.run(blocks);
    return harness.output(0);
  }
}

#endif
