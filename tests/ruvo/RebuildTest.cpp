/*
 * Checks how a gain curve rebuilds its table on a worker thread while setters, audio blocks and
 * destruction go on around it. A setter starts a rebuild, and until that ends blocks are computed
 * directly from the curve instead of the table. To make the timing repeatable, a WorkerWatch
 * hooked into compute_gain stops the worker at a chosen table entry, the test acts while it is
 * held, and then opens the gate. The order matters: arm the watch, call the setter, wait until the
 * gate is reached, act, release, and only then wait for the rebuild.
 */
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ruvo/GainColoredCompressorFilter.h"
#include "tests/ruvo/Harness.h"
#include "tests/support/GainCurveProbes.h"

using RuvoTest::Signal;

namespace
{
  /// Holds the rebuild worker inside one curve evaluation until released.
  class Gate
  {
  public:
    // Waiting gives up the mutex, so the test thread can get in to see `reached` and later set
    // `open`. The gate works once: after release() it stays open, and a thread arriving late
    // passes straight through.
    void arrive_and_wait()
    {
      std::unique_lock lock(mutex);
      reached = true;
      changed.notify_all();
      changed.wait(lock, [this] { return open; });
    }

    void wait_until_reached()
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [this] { return reached; });
    }

    void release()
    {
      std::lock_guard lock(mutex);
      open = true;
      changed.notify_all();
    }

  private:
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool open = false;
  };

  /// Records the worker threads and stops the first worker that reaches the
  /// armed input at the gate. Evaluations on the owner's thread (direct mode)
  /// pass freely.
  class WorkerWatch
  {
  public:
    // The input must equal the table entry's input exactly. Entries lie at i / resolution and the
    // resolutions used here are powers of two, so a value such as 63.0 / 8 = 7.875 has no rounding
    // error.
    void arm(double input)
    {
      armed_input.store(input);
      armed.store(true);
    }

    void on_evaluate(double x)
    {
      if(std::this_thread::get_id() == owner)
      {
        return;
      }
      {
        std::lock_guard lock(mutex);
        workers.insert(std::this_thread::get_id());
      }
      // A worker held at the gate has not yet reached the decrement below, so it still counts as
      // evaluating. A second worker running meanwhile would raise most_at_once to 2.
      const int running = ++evaluating;
      int seen = most_at_once.load();
      // Raises the stored maximum without a lock. A failed exchange reloads `seen`, and the loop
      // ends once the stored value is at least `running`.
      while(running > seen && !most_at_once.compare_exchange_weak(seen, running))
      {
      }
      // The exchange runs only on a matching input and clears the flag, so one arm() stops one
      // evaluation and a restarted pass goes through the same entry freely.
      if(x == armed_input.load() && armed.exchange(false))
      {
        gate.arrive_and_wait();
      }
      if(x == last_input.load())
      {
        last_entry_done = true;
      }
      --evaluating;
    }

    std::size_t worker_count()
    {
      std::lock_guard lock(mutex);
      return workers.size();
    }

    Gate gate;
    std::atomic<int> most_at_once = 0;
    // Table inputs start at 0, so -1 matches none of them until a test sets a real one.
    std::atomic<double> last_input = -1;
    std::atomic<bool> last_entry_done = false;

  private:
    // The thread that constructs the watch, here the test's own; the watch must not be created on
    // another thread.
    const std::thread::id owner = std::this_thread::get_id();
    std::atomic<bool> armed = false;
    std::atomic<double> armed_input = 0;
    std::atomic<int> evaluating = 0;
    std::mutex mutex;
    std::set<std::thread::id> workers;
  };

  /// A curve whose rebuild worker is watched; it waits for the worker
  /// itself, before its own part goes.
  template<typename Curve>
  class Watched : public Curve
  {
  public:
    template<typename... Args>
    explicit Watched(WorkerWatch& watch, Args... args) : Curve(args...), watch(watch)
    {
    }

    // The worker calls the virtual compute_gain, which uses `watch`. Once this destructor has
    // finished, the override no longer applies, so waiting in the base class alone would come too
    // late.
    ~Watched() override { this->wait_for_rebuild(); }

    double compute_gain(double x) const override
    {
      watch.on_evaluate(x);
      return Curve::compute_gain(x);
    }

  private:
    WorkerWatch& watch;
  };

  using WatchedCurve = Watched<RuvoTest::LevelCurve>;
  using WatchedCompressor = Watched<RuvoTest::CompressorProbe>;

  // Entry i holds the curve at i / resolution: with level 5, ratio 3 and resolution 64, entry 64
  // must be 5 + 1 * 3 = 8. It reads the table without a lock, so call it only after
  // wait_for_rebuild().
  void expect_table_of_level(RuvoTest::LevelCurve& curve, double level, std::uint64_t resolution, double ratio = 1)
  {
    for(std::size_t i = 0; i < curve.gain_table.size(); ++i)
    {
      ASSERT_EQ(curve.gain_table[i], level + static_cast<double>(i) / static_cast<double>(resolution) * ratio)
          << "entry " << i;
    }
  }
}

TEST(TableRebuild, RestartArrivingDuringTheLastEntryStillEndsWithNewValues)
{
  WorkerWatch watch;
  WatchedCurve curve(watch, 64, 8);
  watch.arm(63.0 / 8);  // past the worker's last restart check
  curve.set_level(1.0);
  watch.gate.wait_until_reached();
  EXPECT_TRUE(curve.is_rebuilding());
  curve.set_level(2.0);
  watch.gate.release();
  curve.wait_for_rebuild();

  EXPECT_FALSE(curve.is_rebuilding());
  expect_table_of_level(curve, 2.0, 8);
  EXPECT_EQ(watch.worker_count(), 1u);
  EXPECT_EQ(watch.most_at_once.load(), 1);
  // Table mode again: 0.3 reads the entry for 0.25.
  EXPECT_EQ(RuvoTest::run_blocks(curve, {0.3}, {1})[0], 2.25);
}

// Both setters arrive while the worker is held at entry 1000 of 4096. The entries already written
// belong to the old curve, so the whole table is checked against the final level and ratio.
TEST(TableRebuild, SetterDuringRebuildRestartsTheRunningTaskWithoutANewOne)
{
  WorkerWatch watch;
  WatchedCurve curve(watch, 4096, 64);
  watch.arm(1000.0 / 64);
  curve.set_level(1.0);
  watch.gate.wait_until_reached();
  curve.set_ratio(3.0);
  curve.set_level(5.0);
  EXPECT_TRUE(curve.is_rebuilding());
  watch.gate.release();
  curve.wait_for_rebuild();

  EXPECT_FALSE(curve.is_rebuilding());
  expect_table_of_level(curve, 5.0, 64, 3.0);
  EXPECT_EQ(watch.worker_count(), 1u);
  EXPECT_EQ(watch.most_at_once.load(), 1);
}

TEST(TableRebuild, BlocksDuringARebuildAreDirectNeverNaNAndMatchTheTableAtFixedEntries)
{
  WorkerWatch watch;
  WatchedCompressor filter(watch, 1, 262144, 64);
  filter.set_threshold(0.5);
  watch.arm(100.0 / 64);
  filter.set_ratio(4.0);  // the worker stops at entry 100
  watch.gate.wait_until_reached();

  const std::vector<double> inputs = RuvoTest::awkward_inputs();
  const auto size = static_cast<std::int64_t>(inputs.size());
  // The same inputs run twice: the first half while the worker is held, the second half after the
  // rebuild, so each input gives a direct and a table result.
  Signal twice = inputs;
  twice.insert(twice.end(), inputs.begin(), inputs.end());
  RuvoTest::Harness harness(filter, {twice}, 2 * size);
  // Checked after the harness is wired up and before the first block, so that block is known to
  // run in direct mode.
  EXPECT_TRUE(filter.is_rebuilding());
  harness.run({size});
  watch.gate.release();
  filter.wait_for_rebuild();
  EXPECT_FALSE(filter.is_rebuilding());
  harness.run({size});

  const Signal out = harness.output(0);
  for(std::int64_t i = 0; i < size; ++i)
  {
    SCOPED_TRACE(testing::Message() << "input " << inputs[i]);
    const double direct = out[i];
    const double table = out[size + i];
    // The curve is evaluated at the input divided by the threshold, and dividing by 0.5 doubles
    // it.
    const double v = 2 * inputs[i];
    EXPECT_FALSE(std::isnan(direct));
    if(RuvoTest::within_table(v, 262144, 64))
    {
      EXPECT_EQ(direct, filter.compute_gain(v));
    }
    else
    {
      // Outside the table both modes must give the same value. EXPECT_EQ would also fail here if
      // either one were NaN.
      EXPECT_EQ(direct, table);
    }
  }
}

TEST(TableRebuild, DestroyingDuringARebuildWaitsForTheWorker)
{
  WorkerWatch watch;
  auto* curve = new WatchedCurve(watch, 256, 8);
  watch.last_input = 255.0 / 8;
  watch.arm(10.0 / 8);
  curve->set_level(1.0);
  watch.gate.wait_until_reached();

  bool worker_done_when_delete_returned = false;
  std::thread destroyer(
      [&]
      {
        delete curve;
        worker_done_when_delete_returned = watch.last_entry_done.load();
      });
  // The worker is held at entry 10; wherever the destroyer is by now, its
  // delete may only return once the worker has written the last entry.
  watch.gate.release();
  destroyer.join();
  EXPECT_TRUE(worker_done_when_delete_returned);
  EXPECT_EQ(watch.most_at_once.load(), 1);
}

// Uses the plain filter with no gate, so the worker may be anywhere when the filter goes. There is
// nothing to assert: the test passes if all four rounds end without a crash or a hang.
TEST(TableRebuild, CompressorDestroyedRightAfterASetterWaitsForItsRebuild)
{
  for(int round = 0; round < 4; ++round)
  {
    auto filter = std::make_unique<Ruvo::GainColoredCompressorFilter<double>>(1, 262144, 64);
    filter->set_ratio(2.0 + round);
    filter->set_color(0.1);
    filter.reset();
  }
}

TEST(TableRebuild, InterleavedSettersAndBlocksAlwaysUseTheCurrentCurve)
{
  // Each block is either direct (level + v) or table mode with a table of
  // the current level (level + v rounded down to 1/8): never a stale table.
  RuvoTest::LevelCurve curve(4096, 8);
  // None of these is a multiple of 1/8, so the two modes give different results for each: 0.3
  // stays 0.3 directly but reads as 0.25 from the table.
  const Signal inputs = {0.3, 1.7, 100.9, 0.05};
  const auto size = static_cast<std::int64_t>(inputs.size());
  constexpr int rounds = 300;
  Signal all;
  for(int r = 0; r < rounds + 1; ++r)
  {
    all.insert(all.end(), inputs.begin(), inputs.end());
  }
  RuvoTest::Harness harness(curve, {all}, size * (rounds + 1));
  for(int r = 0; r < rounds; ++r)
  {
    // Every third block keeps the level before it, so block 5 still runs at level 4.
    if(r % 3 != 2)
    {
      curve.set_level(r);
    }
    harness.run({size});
  }
  curve.wait_for_rebuild();
  harness.run({size});

  const Signal out = harness.output(0);
  double level = 0;
  for(int r = 0; r <= rounds; ++r)
  {
    if(r < rounds && r % 3 != 2)
    {
      level = r;
    }
    bool direct = true;
    bool table = true;
    for(std::int64_t i = 0; i < size; ++i)
    {
      const double got = out[r * size + i];
      // Both flags must hold over the whole block, so a block that switches mode halfway fails as
      // well.
      direct = direct && got == level + inputs[i];
      table = table && got == level + std::floor(inputs[i] * 8) / 8;
    }
    EXPECT_TRUE(direct || table) << "block " << r;
    if(r == rounds)
    {
      // The last block runs after wait_for_rebuild(), so it must use the table; its level is 298,
      // the last one set.
      EXPECT_TRUE(table);
    }
  }
}
