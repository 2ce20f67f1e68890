// Three host threads at once on one instance of each module: an audio
// thread processing blocks (with automation in the VST3 parameter queues), a
// thread sending automation and editor-style changes, and a thread saving
// and loading states and recalling presets. Each thread runs a fixed number
// of iterations; a watchdog ends the run if they do not finish. What must
// hold does not depend on how the threads interleave: every output sample of
// finite input is finite, and every state saved during the run is in range
// and reloads to exactly itself.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/fuzz/FuzzHost.h"

namespace {

using fuzz::kParams;
constexpr int kFrames = 256;
// Iterations per thread: the audio thread's blocks, the automation and
// editor thread's changes, the state thread's save-and-load rounds.
constexpr int kBlocks = 2000;
constexpr int kEdits = 20000;
constexpr int kStates = 500;

// Runs the jobs on threads of their own, started together; aborts the whole
// program with a message when they are not all done within the timeout (a
// deadlock cannot be failed any other way).
void RunTogether(const std::vector<std::function<void()>>& jobs, std::chrono::seconds timeout) {
  std::mutex mutex;
  std::condition_variable done_changed;
  size_t done = 0;
  std::latch start(static_cast<std::ptrdiff_t>(jobs.size()));
  std::vector<std::thread> threads;
  for (const auto& job : jobs) {
    threads.emplace_back([&, job] {
      start.arrive_and_wait();
      job();
      std::lock_guard lock(mutex);
      ++done;
      done_changed.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    if (!done_changed.wait_for(lock, timeout, [&] { return done == jobs.size(); })) {
      std::fprintf(stderr, "watchdog: only %zu of %zu host threads finished within %lld s: deadlock\n", done,
                   jobs.size(), static_cast<long long>(timeout.count()));
      std::fflush(stderr);
      std::abort();
    }
  }
  for (auto& thread : threads) thread.join();
}

constexpr std::chrono::seconds kWatchdog{240};

// Plain values stored as 12 little-endian doubles: finite and in range.
void ExpectPlainValuesInRange(const uint8_t* bytes, size_t size, const char* what) {
  ASSERT_GE(size, kParams * sizeof(double)) << what;
  for (int i = 0; i < kParams; ++i) {
    double v;
    std::memcpy(&v, bytes + i * sizeof(double), sizeof v);
    EXPECT_TRUE(std::isfinite(v) && v >= fuzz::kRanges[i].minimum && v <= fuzz::kRanges[i].maximum)
        << what << ": parameter " << i << " = " << v;
  }
}

// ---- VST3 ----

using namespace vst3;
constexpr ParamID kPresetId = 0x70727374;
constexpr ParamID kBypassId = 0x62706173;

TEST(ConcurrencyStress, Vst3AudioAutomationEditorAndStateThreads) {
  testhost::Module module;
  ASSERT_EQ(module.error(), "");
  testhost::HostApplication host;
  testhost::Effect effect = testhost::CreateEffect(module, &host);
  ASSERT_TRUE(effect.processor && effect.controller);
  ASSERT_EQ(testhost::Prepare(effect, 48000.0, kFrames, kSample64, kRealtime), kResultOk);

  const std::vector<double> input = testhost::Drums(kFrames * 8, 48000.0);
  std::atomic<int> preset_request{-1};
  std::atomic<bool> finite{true};
  std::vector<std::vector<uint8_t>> saved;

  auto audio = [&] {
    for (int block = 0; block < kBlocks; ++block) {
      testhost::ParameterChanges changes;
      changes.Add(static_cast<ParamID>(block % kParams), 0, (block % 17) / 16.0);
      changes.Add(static_cast<ParamID>((block * 5) % kParams), 10, (block % 7) / 6.0);
      if (block % 50 == 25) changes.Add(kBypassId, 0, 1.0);
      if (block % 50 == 30) changes.Add(kBypassId, 0, 0.0);
      // The state thread asks for presets; the host sends them with the next block.
      const int preset = preset_request.exchange(-1);
      if (preset >= 0) changes.Add(kPresetId, 0, preset / 2.0);
      const std::vector<double> piece(input.begin() + (block % 8) * kFrames, input.begin() + (block % 8 + 1) * kFrames);
      std::vector<double> output;
      fuzz::ProcessRealtime(effect, piece, output, &changes);
      for (double y : output)
        if (!std::isfinite(y)) finite = false;
    }
  };
  auto editor = [&] {
    for (int i = 0; i < kEdits; ++i) {
      const ParamID id = static_cast<ParamID>((i * 7) % kParams);
      effect.controller->setParamNormalized(id, (i % 11) / 10.0);
      effect.controller->getParamNormalized(id);
      String128 text{};
      effect.controller->getParamStringByValue(id, (i % 5) / 4.0, text);
    }
  };
  auto states = [&] {
    for (int i = 0; i < kStates; ++i) {
      saved.push_back(testhost::SaveState(effect));
      testhost::MemoryStream stream(saved[static_cast<size_t>(i / 2)]);
      effect.controller->setState(&stream);
      if (i % 10 == 0) preset_request = (i / 10) % 2;
    }
  };
  RunTogether({audio, editor, states}, kWatchdog);

  EXPECT_TRUE(finite) << "a block of finite input gave a non-finite sample";
  ASSERT_EQ(saved.size(), static_cast<size_t>(kStates));
  for (size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint8_t>& state = saved[i];
    ASSERT_EQ(state.size(), kParams * sizeof(double) + sizeof(int32_t));
    ExpectPlainValuesInRange(state.data(), state.size(), "saved VST3 state");
    int32_t bypass;
    std::memcpy(&bypass, state.data() + kParams * sizeof(double), sizeof bypass);
    EXPECT_TRUE(bypass == 0 || bypass == 1) << bypass;
    testhost::MemoryStream stream(state);
    ASSERT_EQ(effect.controller->setState(&stream), kResultOk);
    EXPECT_EQ(testhost::SaveState(effect), state) << "a saved state reloads to another state";
  }
  effect.component->setActive(0);
  effect.component->terminate();
}

// ---- VST2 ----

TEST(ConcurrencyStress, Vst2AudioAutomationEditorAndStateThreads) {
  vst2test::LoadedModule module(vst2test::ModulePath());
  ASSERT_TRUE(module.Loaded()) << module.Error();
  vst2test::TestHost host;
  host.answers.process_level = vst2::kVstProcessLevelRealtime;
  vst2test::Effect effect(host, module.EntryPoint());
  ASSERT_TRUE(effect);
  effect.Start(48000.0f, kFrames);
  vst2::AEffect* record = effect.record();

  const std::vector<float> input = vst2test::ClickSignal(kFrames * 8);
  std::atomic<bool> finite{true};
  std::vector<std::vector<uint8_t>> programs;
  std::vector<std::vector<uint8_t>> banks;

  auto audio = [&] {
    std::vector<float> in32(kFrames), out32(kFrames);
    std::vector<double> in64(kFrames), out64(kFrames);
    float* ins32[] = {in32.data()};
    float* outs32[] = {out32.data()};
    double* ins64[] = {in64.data()};
    double* outs64[] = {out64.data()};
    for (int block = 0; block < kBlocks; ++block) {
      const auto first = input.begin() + (block % 8) * kFrames;
      std::copy(first, first + kFrames, in32.begin());
      std::copy(first, first + kFrames, in64.begin());
      if (block % 2 == 0) {
        record->processReplacing(record, ins32, outs32, kFrames);
        for (float y : out32)
          if (!std::isfinite(y)) finite = false;
      } else {
        record->processDoubleReplacing(record, ins64, outs64, kFrames);
        for (double y : out64)
          if (!std::isfinite(y)) finite = false;
      }
    }
  };
  auto automation = [&] {
    // Host automation through setParameter, and the editor-style text
    // entry a host offers.
    static const char* const kTexts[] = {"-25", "50", "0.3", "abc", "1e9"};
    for (int i = 0; i < kEdits; ++i) {
      record->setParameter(record, i % kParams, static_cast<float>(i % 13) / 12.0f);
      record->getParameter(record, (i * 3) % kParams);
      if (i % 10 == 0) effect.StringToParam((i / 10) % kParams, kTexts[(i / 10) % 5]);
    }
  };
  auto states = [&] {
    for (int i = 0; i < kStates; ++i) {
      programs.push_back(effect.GetChunk(false));
      banks.push_back(effect.GetChunk(true));
      effect.SetChunk(i % 3 == 0,
                      i % 3 == 0 ? banks[static_cast<size_t>(i / 2)] : programs[static_cast<size_t>(i / 2)]);
      if (i % 10 == 0) effect.Dispatch(vst2::effSetProgram, 0, (i / 10) % 2);
    }
  };
  RunTogether({audio, automation, states}, kWatchdog);

  EXPECT_TRUE(finite) << "a block of finite input gave a non-finite sample";
  ASSERT_EQ(programs.size(), static_cast<size_t>(kStates));
  for (size_t i = 0; i < programs.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(programs[i].size(), 8 + kParams * sizeof(double));
    ExpectPlainValuesInRange(programs[i].data() + 8, programs[i].size() - 8, "saved program");
    ASSERT_EQ(effect.SetChunk(false, programs[i]), 1);
    EXPECT_EQ(effect.GetChunk(false), programs[i]) << "a saved program reloads to another program";
    ASSERT_EQ(effect.SetChunk(true, banks[i]), 1);
    EXPECT_EQ(effect.GetChunk(true), banks[i]) << "a saved bank reloads to another bank";
  }
}

}  // namespace
