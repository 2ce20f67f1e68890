// How long each process call takes while a host's GUI thread works on the
// same instance. An audio thread calls process with 64-frame blocks paced
// at 48 kHz (a deadline of 1.33 ms per call); the GUI thread has the editor
// open under X and either only runs its idle/redraw tick (idle), or also
// sets parameters, saves and loads states and programs and asks for texts
// without pause (busy); a third run has the GUI idle and the audio thread
// carrying a curve-parameter change in every 32nd block, each starting a
// gain-table rebuild (automation; the blocks with a change get a row of
// their own); the overload run has the GUI busy with every heap call of its
// slowed by 2 ms (a thread the scheduler keeps off the CPU in the middle of
// its work), more spinning threads than cores, and the audio thread at
// real-time priority where the machine allows it (Overload.h). Every run
// tells apart the calls that blocked (gave up the CPU themselves: waited in
// our code) from those the scheduler preempted.
//
//   realtime_bench [--seconds S] [--vst3 MODULE] [--vst2 MODULE] [--only vst3|vst2]
//                  [--scenario idle|busy|automation|overload]
//
// Defaults: 30 s per run, the modules of this build tree. Starts an Xvfb
// when DISPLAY is unset.

#include <X11/Xlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/realtime/Driver.h"
#include "bench/realtime/Overload.h"
#include "tests/editor/XvfbServer.h"

namespace realtime {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPeriod = std::chrono::nanoseconds(1333333);  // 64 frames at 48 kHz
constexpr auto kTickPeriod = std::chrono::milliseconds(40);  // the editor's 25 redraws a second

enum class Gui { kIdle, kBusy };

struct Scenario {
  const char* key;
  const char* name;
  Gui gui;
  bool automate;
  bool overload;
};
constexpr Scenario kScenarios[] = {
    {"idle", "editor idle", Gui::kIdle, false, false},
    {"busy", "editor busy", Gui::kBusy, false, false},
    {"automation", "idle, curve change every 32nd block", Gui::kIdle, true, false},
    {"overload", "overload, busy editor with slow heap", Gui::kBusy, false, true},
};
// Long enough apart for each change to start a rebuild of its own.
constexpr int kAutomationSpacing = 32;

struct Durations {
  std::vector<CallTime> all, with_change;
};

// The process calls: durations in microseconds; of the calls over 0.5 ms
// those that blocked, and the longest time a blocked call was off the CPU.
void Report(const char* module, const char* scenario, const std::vector<CallTime>& calls) {
  std::vector<double> us;
  long blocked_over = 0;
  double max_wait = 0.0;
  for (const CallTime& c : calls) {
    us.push_back(c.wall_us);
    if (!c.blocked) continue;
    if (c.wall_us > 500.0) ++blocked_over;
    max_wait = std::max(max_wait, c.off_cpu_us);
  }
  std::sort(us.begin(), us.end());
  const auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * us.size()))]; };
  const auto over = [&](double limit) { return us.end() - std::upper_bound(us.begin(), us.end(), limit); };
  std::printf("%-5s %-38s %7zu %9.1f %9.1f %9.1f %9.1f %7td %7td %9ld %9.1f\n", module, scenario, us.size(), at(0.5),
              at(0.99), at(0.999), us.back(), over(500.0), over(1333.3), blocked_over, max_wait);
  std::fflush(stdout);
}

Durations Run(Driver& driver, const Scenario& scenario, unsigned long parent, Display* display,
              std::chrono::seconds length) {
  Durations durations;
  durations.all.reserve(static_cast<size_t>(length / kPeriod) + 16);
  durations.with_change.reserve(durations.all.capacity() / kAutomationSpacing + 16);
  std::atomic<bool> stop = false;
  driver.OpenEditor(parent);
  driver.Tick();
  std::optional<Spinners> spinners;
  if (scenario.overload) spinners.emplace();
  std::thread audio([&] {
    if (scenario.overload) {
      const std::string refused = RaiseToRealtime();
      std::printf("      overload: %d spinning threads; audio thread %s\n", spinners->Count(),
                  refused.empty() ? "at SCHED_FIFO" : ("at normal priority, SCHED_FIFO refused: " + refused).c_str());
    }
    CallClock clock;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int block = 0; !stop.load(std::memory_order_relaxed); ++block) {
      next.tv_nsec += kPeriod.count();
      if (next.tv_nsec >= 1000000000) {
        next.tv_nsec -= 1000000000;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      const bool change = scenario.automate && block % kAutomationSpacing == 0;
      clock.Start();
      driver.Process(block, change ? block / kAutomationSpacing : -1);
      const CallTime call = clock.Stop();
      durations.all.push_back(call);
      if (change) durations.with_change.push_back(call);
    }
  });
  const auto end = Clock::now() + length;
  auto next_tick = Clock::now() + kTickPeriod;
  std::optional<SlowHeapOnThisThread> slow_heap;
  if (scenario.overload) slow_heap.emplace();
  for (int step = 0; Clock::now() < end; ++step) {
    if (Clock::now() >= next_tick) {
      driver.Tick();
      XSync(display, False);
      next_tick += kTickPeriod;
    }
    if (scenario.gui == Gui::kBusy)
      driver.Busy(step);
    else
      std::this_thread::sleep_until(std::min(next_tick, end));
  }
  slow_heap.reset();
  stop = true;
  audio.join();
  spinners.reset();
  driver.CloseEditor();
  return durations;
}

struct Options {
  std::chrono::seconds length{30};
  std::string vst3 = RUVO_BENCH_VST3_MODULE;
  std::string vst2 = RUVO_BENCH_VST2_MODULE;
  std::string only;
  std::string scenario;
};

std::optional<Options> Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--seconds")
      options.length = std::chrono::seconds(std::max(1, std::atoi(value.c_str())));
    else if (flag == "--vst3")
      options.vst3 = value;
    else if (flag == "--vst2")
      options.vst2 = value;
    else if (flag == "--only")
      options.only = value;
    else if (flag == "--scenario")
      options.scenario = value;
    else
      return std::nullopt;
  }
  if (argc % 2 == 0) return std::nullopt;
  return options;
}

}  // namespace
}  // namespace realtime

int main(int argc, char** argv) {
  using namespace realtime;
  const std::optional<Options> options = Parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: %s [--seconds S] [--vst3 MODULE] [--vst2 MODULE] [--only vst3|vst2]"
                 " [--scenario idle|busy|automation|overload]\n",
                 argv[0]);
    return 2;
  }
  std::unique_ptr<XvfbServer> server;
  if (!std::getenv("DISPLAY")) {
    server = std::make_unique<XvfbServer>();
    if (!server->Running()) {
      std::fprintf(stderr, "no X server: %s\n", server->Error().c_str());
      return 1;
    }
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open display %s\n", std::getenv("DISPLAY"));
    return 1;
  }
  const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1261, 155, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);

  std::printf("process-call durations in microseconds, %lld s per run, %d-frame blocks paced at %.0f Hz\n",
              static_cast<long long>(options->length.count()), kFrames, kRate);
  std::printf("%-5s %-38s %7s %9s %9s %9s %9s %7s %7s %9s %9s\n", "", "", "calls", "median", "p99", "p99.9", "max",
              ">0.5ms", ">1.33ms", "blocked>.5", "max wait");
  int status = 0;
  for (const char* module : {"vst3", "vst2"}) {
    if (!options->only.empty() && options->only != module) continue;
    for (const Scenario& scenario : kScenarios) {
      if (!options->scenario.empty() && options->scenario != scenario.key) continue;
      try {
        std::unique_ptr<Driver> driver =
            std::string(module) == "vst3" ? MakeVst3Driver(options->vst3) : MakeVst2Driver(options->vst2);
        const Durations durations = Run(*driver, scenario, parent, display, options->length);
        Report(module, scenario.name, durations.all);
        if (scenario.automate) Report(module, "  the blocks carrying a change", durations.with_change);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", module, e.what());
        status = 1;
      }
    }
  }
  XDestroyWindow(display, parent);
  XCloseDisplay(display);
  return status;
}
