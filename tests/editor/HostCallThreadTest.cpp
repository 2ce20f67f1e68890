// A host's UI thread opens, ticks and closes the editor while its audio
// thread keeps processing. The editor's window work is held inside an X
// round trip by a stalling proxy in front of the test's server: every block,
// and the audio thread's parameter calls, must complete while it is stuck.

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Vst3ViewHost.h"
#include "XStallProxy.h"
#include "XTestSupport.h"
#include "tests/support/HeldCall.h"
#include "tests/vst2/VstTestHost.h"
#include "tests/vst3/TestHost.h"

namespace {

constexpr int kWidth = 1261;
constexpr int kHeight = 155;
constexpr int kBlocks = 100;
constexpr int kFrames = 64;
constexpr int kDryWet = 11;

// The host's window on the real server; the editor reaches the server only
// through the proxy, which DISPLAY names while the test runs.
class StalledEditor : public testing::Test {
 protected:
  void SetUp() override {
    XvfbServer* server = TestXServer();
    ASSERT_TRUE(server && server->Running()) << (server ? server->Error() : "no server");
    proxy = std::make_unique<XStallProxy>(server->Display());
    ASSERT_TRUE(proxy->Running());
    display = XOpenDisplay(server->Display().c_str());
    ASSERT_NE(display, nullptr);
    parent = HostWindow(display, kWidth, kHeight);
    setenv("DISPLAY", proxy->Display().c_str(), 1);
  }
  void TearDown() override {
    if (TestXServer()) setenv("DISPLAY", TestXServer()->Display().c_str(), 1);
    if (display) {
      XDestroyWindow(display, parent);
      XCloseDisplay(display);
    }
    proxy.reset();
  }
  void* ParentHandle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(parent)); }
  size_t EditorWindows() { return Children(display, parent).size(); }

  // Runs call on the UI thread with the proxy stalled and work on the audio
  // thread once the call is stuck.
  heldcall::Outcome WhileStuck(const std::function<void()>& call, const std::function<void()>& work) {
    proxy->Stall();
    return heldcall::RunWhileHeld(
        call, [this] { return proxy->WaitHeld(std::chrono::seconds(10)); }, [this] { proxy->Release(); }, work);
  }

  std::unique_ptr<XStallProxy> proxy;
  Display* display = nullptr;
  Window parent = 0;
};

// ---- VST2: every dispatcher call used to hold the instance lock ----

enum class Vst2Call { kEditOpen, kEditIdle, kEditClose };

struct Vst2Case {
  const char* name;
  Vst2Call call;
};
void PrintTo(const Vst2Case& c, std::ostream* os) { *os << c.name; }

class Vst2StalledEditor : public StalledEditor, public testing::WithParamInterface<Vst2Case> {
 protected:
  void SetUp() override {
    StalledEditor::SetUp();
    ASSERT_TRUE(module.Loaded()) << module.Error();
    host.answers.process_level = vst2::kVstProcessLevelRealtime;
    fx = std::make_unique<vst2test::Effect>(host, module.EntryPoint());
    ASSERT_TRUE(*fx);
    fx->Start(48000.0f, kFrames);
  }
  void TearDown() override {
    fx.reset();
    StalledEditor::TearDown();
  }
  // What a host's audio thread does: blocks, automation, parameter reads.
  void AudioThread() {
    vst2::AEffect* e = fx->record();
    std::vector<float> input = vst2test::ClickSignal(kFrames), output(kFrames);
    float* ins[] = {input.data()};
    float* outs[] = {output.data()};
    for (int block = 0; block < kBlocks; ++block) {
      e->setParameter(e, 11, static_cast<float>(block % 10) / 10.0f);
      e->processReplacing(e, ins, outs, kFrames);
      reads += e->getParameter(e, 11) >= 0.0f;
      ++blocks;
    }
  }

  vst2test::LoadedModule module{vst2test::ModulePath()};
  vst2test::TestHost host;
  std::unique_ptr<vst2test::Effect> fx;
  int blocks = 0;
  int reads = 0;
};

TEST_P(Vst2StalledEditor, EveryBlockCompletesWhileTheEditorCallIsStuck) {
  const Vst2Call call = GetParam().call;
  if (call != Vst2Call::kEditOpen) {
    ASSERT_EQ(fx->Dispatch(vst2::effEditOpen, 0, 0, ParentHandle()), 1);
    fx->Dispatch(vst2::effEditIdle);
    // A value from the host marks a knob dirty, so the idle call redraws.
    fx->Set(kDryWet, 0.25f);
  }
  intptr_t answer = -1;
  const heldcall::Outcome outcome = WhileStuck(
      [&] {
        switch (call) {
          case Vst2Call::kEditOpen:
            answer = fx->Dispatch(vst2::effEditOpen, 0, 0, ParentHandle());
            break;
          case Vst2Call::kEditIdle:
            answer = fx->Dispatch(vst2::effEditIdle);
            break;
          case Vst2Call::kEditClose:
            answer = fx->Dispatch(vst2::effEditClose);
            break;
        }
      },
      [this] { AudioThread(); });

  ASSERT_TRUE(outcome.held) << "the call never reached the X server";
  EXPECT_TRUE(outcome.done_while_held) << "the audio thread waited for the editor";
  EXPECT_EQ(blocks, kBlocks);
  EXPECT_EQ(reads, kBlocks);
  // The call still did its work once the server answered.
  EXPECT_EQ(answer, call == Vst2Call::kEditIdle ? 0 : 1);
  EXPECT_EQ(EditorWindows(), call == Vst2Call::kEditClose ? 0u : 1u);
  if (call != Vst2Call::kEditClose) {
    EXPECT_EQ(fx->Dispatch(vst2::effEditClose), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(EditorOpcodes, Vst2StalledEditor,
                         testing::Values(Vst2Case{"EditOpenHeldCreatingTheWindow", Vst2Call::kEditOpen},
                                         Vst2Case{"EditIdleHeldRedrawing", Vst2Call::kEditIdle},
                                         Vst2Case{"EditCloseHeldDestroyingTheWindow", Vst2Call::kEditClose}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- VST3: the view and its run-loop tick ----

using namespace vst3;

enum class ViewCall { kAttached, kTimerTick, kRemoved };

struct ViewCase {
  const char* name;
  ViewCall call;
};
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class Vst3StalledEditor : public StalledEditor,
                          protected editortest::Vst3ViewHost,
                          public testing::WithParamInterface<ViewCase> {
 protected:
  void SetUp() override {
    StalledEditor::SetUp();
    ASSERT_EQ(OpenView(nullptr), "");
    ASSERT_EQ(testhost::Prepare(effect, 48000.0, kFrames, kSample64, kRealtime), kResultOk);
  }
  void TearDown() override {
    CloseView();
    StalledEditor::TearDown();
  }
  void AudioThread() {
    const std::vector<double> input = testhost::Drums(kFrames, 48000.0);
    for (int block = 0; block < kBlocks; ++block) {
      testhost::ParameterChanges changes;
      changes.Add(kDryWet, 0, (block % 10) / 10.0);
      std::vector<double> out;
      if (testhost::Process64(effect, input, out, &changes, kRealtime) == kResultOk) ++blocks;
    }
  }

  int blocks = 0;
};

TEST_P(Vst3StalledEditor, EveryBlockCompletesWhileTheViewCallIsStuck) {
  const ViewCall call = GetParam().call;
  if (call != ViewCall::kAttached) {
    ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
    frame.Pump();
    // Automation in a block marks a knob dirty, so the tick redraws.
    testhost::ParameterChanges changes;
    changes.Add(kDryWet, 0, 0.25);
    std::vector<double> in(kFrames, 0.0), out;
    ASSERT_EQ(testhost::Process64(effect, in, out, &changes, kRealtime), kResultOk);
  }
  tresult answer = kResultFalse;
  const heldcall::Outcome outcome = WhileStuck(
      [&] {
        switch (call) {
          case ViewCall::kAttached:
            answer = view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID);
            break;
          case ViewCall::kTimerTick:
            if (frame.timer) frame.timer->onTimer();
            answer = kResultOk;
            break;
          case ViewCall::kRemoved:
            answer = view->removed();
            break;
        }
      },
      [this] { AudioThread(); });

  ASSERT_TRUE(outcome.held) << "the call never reached the X server";
  EXPECT_TRUE(outcome.done_while_held) << "the audio thread waited for the editor";
  EXPECT_EQ(blocks, kBlocks);
  EXPECT_EQ(answer, call == ViewCall::kAttached ? kResultTrue : kResultOk);
  EXPECT_EQ(EditorWindows(), call == ViewCall::kRemoved ? 0u : 1u);
  if (call != ViewCall::kRemoved) {
    EXPECT_EQ(view->removed(), kResultOk);
  }
}

INSTANTIATE_TEST_SUITE_P(ViewCalls, Vst3StalledEditor,
                         testing::Values(ViewCase{"AttachedHeldCreatingTheWindow", ViewCall::kAttached},
                                         ViewCase{"RunLoopTickHeldRedrawing", ViewCall::kTimerTick},
                                         ViewCase{"RemovedHeldDestroyingTheWindow", ViewCall::kRemoved}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
