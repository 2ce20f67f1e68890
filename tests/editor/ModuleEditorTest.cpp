// The editor through each built module's binary interface, opened by a host
// of the test's own in a window of its own on the test's X server.

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "EditorFixture.h"
#include "HostWindowFixture.h"
#include "Vst3ViewHost.h"
#include "XTestSupport.h"
#include "tests/vst2/VstTestHost.h"
#include "tests/vst3/TestHost.h"

namespace {

// The editor's size in pixels. The captures below are indexed as y * kWidth + x, so the width is
// also their row length.
constexpr int kWidth = 1261;
constexpr int kHeight = 155;

// The editor at the defaults drawn in this process, without a window.
std::vector<uint32_t> OffscreenDefaults() {
  // These pixels are the reference for a module's window. The editor is attached only if the
  // effect does not have one already, and it must be drawn before its pixels are read. Without a
  // Cairo surface the result is empty.
  RecordingShaper plug;
  if (!plug.GetGUI()) plug.AttachEditor(MakeShaperEditor(&plug));
  auto* gui = dynamic_cast<IGraphicsCairo*>(plug.GetGUI());
  if (!gui) return {};
  gui->DrawDirty();
  return OpaquePixels(gui->Pixels(), gui->Stride(), kWidth, kHeight);
}

double AttackDefaultNormalized() {
  // The default comes from an effect in this process, so that a module's reported value is
  // compared with something other than itself.
  RecordingShaper plug;
  return plug.GetParam(kAttack)->DefaultNormalized();
}

// Audio in real time on a thread of its own, as a host's audio thread runs
// it, while the test's thread plays the host's UI thread.
class AudioThread {
 public:
  // block(k) processes the k-th block of 512 frames.
  explicit AudioThread(std::function<void(int)> block)
      : thread_([this, block = std::move(block)] {
          // The deadline moves on by a fixed step from the previous one, not from the time the
          // block finished. A block that runs late is followed by a shorter wait, so delays do not
          // add up.
          auto next = std::chrono::steady_clock::now();
          for (int k = 0; running_; ++k) {
            block(k);
            next += std::chrono::microseconds(11610);  // 512 frames at 44.1 kHz
            std::this_thread::sleep_until(next);
          }
        }) {}
  // Destroying a std::thread that is still joinable ends the program, so the thread is also
  // stopped when a failed assertion leaves the scope early.
  ~AudioThread() { Stop(); }
  // Waits for the current block and its sleep to finish. No block runs after this returns, and a
  // second call does nothing because the thread is no longer joinable.
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Declared before thread_, because members are initialised in this order and the new thread
  // reads the flag at once.
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// The host's UI thread for `ms`: a redraw tick every 40 ms.
void Ticks(const std::function<void()>& tick, int ms) {
  // For 400 ms this makes ten ticks with a pause after each. The tick after the loop picks up what
  // the audio thread did during the last pause.
  for (int t = 0; t < ms; t += 40) {
    tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  tick();
}

// Two captures 200 ms apart while audio runs differ only inside the gain
// trace (and do differ there); two while it is stopped are identical.
void ExpectOnlyTheTraceMovesAndOnlyWithAudio(Display* display, Window window, std::function<void(int)> block,
                                             const std::function<void()>& tick) {
  // Four captures are taken: a and b with audio running, c and d after it has stopped. The tick
  // runs on this thread throughout, while block runs on the audio thread.
  AudioThread audio(std::move(block));
  Ticks(tick, 400);
  const std::vector<uint32_t> a = Screenshot(display, window, kWidth, kHeight);
  Ticks(tick, 200);
  const std::vector<uint32_t> b = Screenshot(display, window, kWidth, kHeight);
  audio.Stop();
  // One tick after the stop draws what the last blocks left behind. Without it that would first
  // appear between c and d and count as movement.
  tick();
  const std::vector<uint32_t> c = Screenshot(display, window, kWidth, kHeight);
  Ticks(tick, 200);
  const std::vector<uint32_t> d = Screenshot(display, window, kWidth, kHeight);
  ASSERT_EQ(a.size(), b.size());
  int inside = 0, outside = 0;
  // Each differing pixel is counted once, inside or outside the trace's rectangle. The equal sizes
  // asserted above let one index serve both captures.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (a[y * kWidth + x] != b[y * kWidth + x]) ++(kGainTraceRect.Contains(x, y) ? inside : outside);
  EXPECT_GT(inside, 0) << "the trace did not move with audio running";
  EXPECT_EQ(outside, 0);
  // With audio stopped the whole picture is compared, the trace included.
  EXPECT_EQ(Mismatches(c, d), 0) << "the picture moved with audio stopped";
}

// ---- VST3 ----

using namespace vst3;
using editortest::TwoInterfaces;

// Joins the X window of HostSide with the VST3 side from Vst3ViewHost, which supplies the effect,
// the view and the frame that acts as the host's run loop.
class Vst3EditorTest : public HostSide, protected editortest::Vst3ViewHost {
 protected:
  void SetUp() override {
    HostSide::SetUp();
    // OpenView reports failure as a text, so an empty string means that the view is open.
    ASSERT_EQ(OpenView(&handler), "");
  }
  void TearDown() override {
    // The view goes first, while the host window and the display connection that HostSide closes
    // still exist.
    CloseView();
    HostSide::TearDown();
  }
  // xdotool only puts the input into the X server. The editor handles it when the frame is pumped,
  // so the effect of the input can be checked once this returns.
  void Input(const std::string& args) {
    ASSERT_EQ(Xdotool(args), 0) << args;
    frame.Pump();
  }

  testhost::RecordingHandler handler;
};

// Follows one attachment from the size query to removal. Attaching has to register a file
// descriptor handler and a 40 ms timer with the frame, and removal has to take back both and
// destroy the window.
TEST_F(Vst3EditorTest, AttachesInTheHostWindowOnTheHostsRunLoop) {
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
  ViewRect size{};
  ASSERT_EQ(view->getSize(&size), kResultTrue);
  EXPECT_EQ(size.right - size.left, kWidth);
  EXPECT_EQ(size.bottom - size.top, kHeight);

  ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_NE(frame.handler, nullptr);
  EXPECT_GE(frame.fd, 0);
  EXPECT_NE(frame.timer, nullptr);
  EXPECT_EQ(frame.interval, 40u);
  // The window is drawn from the run loop, so it has to be pumped once before the picture is
  // compared.
  frame.Pump();
  ASSERT_NE(EditorWindow(), 0u);
  EXPECT_EQ(Mismatches(Screenshot(display, EditorWindow(), kWidth, kHeight), OffscreenDefaults()), 0);

  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(frame.handler, nullptr);
  EXPECT_EQ(frame.timer, nullptr);
  // One for the event handler and one for the timer.
  EXPECT_EQ(frame.unregistered, 2);
  EXPECT_TRUE(Children(display, parent).empty());
}

// The drag goes from y = 110 through 60 to 11. That is 99 pixels up on a text knob, a quarter of
// the range. The host must see 'b', then one or more 'p', then 'e', with the final value in the
// last 'p'.
TEST_F(Vst3EditorTest, ADragOnAKnobReachesTheHostAsOneGesture) {
  ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
  frame.Pump();
  const double before = effect.controller->getParamNormalized(kAttack);
  EXPECT_NEAR(before, AttackDefaultNormalized(), 1e-12);
  handler.calls.clear();
  Input(AttackDrag());
  EXPECT_NEAR(effect.controller->getParamNormalized(kAttack) - before, 0.25, 1e-12);
  ASSERT_GE(handler.calls.size(), 3u);
  EXPECT_EQ(handler.calls.front().kind, 'b');
  EXPECT_EQ(handler.calls.front().id, static_cast<ParamID>(kAttack));
  EXPECT_EQ(handler.calls.back().kind, 'e');
  const testhost::HandlerCall& last_edit = handler.calls[handler.calls.size() - 2];
  EXPECT_EQ(last_edit.kind, 'p');
  EXPECT_NEAR(last_edit.value, before + 0.25, 1e-12);
  // The window shows the new position after the next tick.
  frame.Pump();
  // An editor in this process is set to the same value and drawn offscreen. Equal pixels show that
  // the module's window has followed the drag.
  RecordingShaper reference;
  if (!reference.GetGUI()) reference.AttachEditor(MakeShaperEditor(&reference));
  reference.SetParameterNormalized(kAttack, before + 0.25);
  reference.RefreshEditor();
  auto* gui = dynamic_cast<IGraphicsCairo*>(reference.GetGUI());
  gui->DrawDirty();
  EXPECT_EQ(Mismatches(Screenshot(display, EditorWindow(), kWidth, kHeight),
                       OpaquePixels(gui->Pixels(), gui->Stride(), kWidth, kHeight)),
            0);
  EXPECT_EQ(view->removed(), kResultOk);
}

// Processing must not draw by itself. The capture after the block still equals the one before it,
// and the change appears only once the frame is pumped.
TEST_F(Vst3EditorTest, AutomationInABlockShowsOnTheOpenEditorAtTheNextTick) {
  ASSERT_EQ(testhost::Prepare(effect, 44100.0, 64), kResultOk);
  ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
  frame.Pump();
  const std::vector<uint32_t> before = Screenshot(display, EditorWindow(), kWidth, kHeight);
  // The change arrives with a block, on the processing side; the window is
  // only drawn by the run loop's tick.
  testhost::ParameterChanges changes;
  changes.Add(kDryWet, 0, 0.0);
  // The block is silent, so the parameter change is the only thing in it meant to alter the
  // picture.
  std::vector<double> in(64, 0.0), out(64, 0.0);
  ASSERT_EQ(testhost::Process64(effect, in, out, &changes), kResultOk);
  EXPECT_EQ(Mismatches(Screenshot(display, EditorWindow(), kWidth, kHeight), before), 0);
  frame.Pump();
  const std::vector<uint32_t> after = Screenshot(display, EditorWindow(), kWidth, kHeight);
  int changed_inside = 0, changed_outside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool changed = before[y * kWidth + x] != after[y * kWidth + x];
      // The Dry/Wet knob's picture, 78 by 78 pixels from (1160, 40). A changed pixel elsewhere
      // means that something other than this knob was redrawn differently.
      const bool inside = x >= 1160 && x < 1238 && y >= 40 && y < 118;
      (inside ? changed_inside : changed_outside) += changed;
    }
  EXPECT_GT(changed_inside, 0);
  EXPECT_EQ(changed_outside, 0);
  EXPECT_EQ(view->removed(), kResultOk);
}

TEST_F(Vst3EditorTest, WithAudioRunningOnlyTheGainTraceMovesAndWithAudioStoppedNothingDoes) {
  ASSERT_EQ(testhost::Prepare(effect, 44100.0, 512, kSample64, kRealtime), kResultOk);
  ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
  frame.Pump();
  // 64 blocks of 512 frames, about 0.74 s at 44.1 kHz. The test runs longer than that, so k % 64
  // starts the signal again: block 65 takes frames 512 to 1023. The audio thread reads it by
  // reference, which works because the helper joins that thread before it returns.
  const std::vector<double> drums = testhost::Drums(512 * 64);
  ExpectOnlyTheTraceMovesAndOnlyWithAudio(
      display, EditorWindow(),
      [&](int k) {
        std::vector<double> in(drums.begin() + 512 * (k % 64), drums.begin() + 512 * (k % 64 + 1)), out(512);
        testhost::Process64(effect, in, out, nullptr, kRealtime);
      },
      [&] { frame.Pump(); });
  EXPECT_EQ(view->removed(), kResultOk);
}

TEST_F(Vst3EditorTest, AttachesAndRemovesRepeatedly) {
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
    frame.Pump();
    EXPECT_NE(EditorWindow(), 0u);
    ASSERT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(Children(display, parent).empty());
  }
  // Ten rounds with two registrations each.
  EXPECT_EQ(frame.unregistered, 20);
  // A count of 1 shows that the rounds left no extra reference to the frame behind.
  EXPECT_EQ(frame.refs, 1u);
}

// Releasing the view has to destroy the editor's window even though removed() was never called.
TEST_F(Vst3EditorTest, AViewReleasedWhileAttachedClosesItsWindow) {
  ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
  frame.Pump();
  ASSERT_NE(EditorWindow(), 0u);
  // A host that skips removed(): it still lets go of the run loop first.
  frame.unregisterEventHandler(frame.handler);
  frame.unregisterTimer(frame.timer);
  view->release();
  // The pointer is dead after the release, and clearing it keeps the teardown from using it.
  view = nullptr;
  EXPECT_TRUE(Children(display, parent).empty());
}

TEST_F(Vst3EditorTest, WithoutARunLoopTheEditorStillOpens) {
  // A frame that offers IPlugFrame and no run loop, so the view has nowhere to register its
  // handler and timer.
  class PlainFrame : public testhost::HostObject<IPlugFrame> {
   public:
    tresult resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
  } plain_frame;
  ASSERT_EQ(view->setFrame(&plain_frame), kResultTrue);
  ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_NE(EditorWindow(), 0u);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(Children(display, parent).empty());
  // The frame is a local object and the view lives until TearDown, so the view has to let go of it
  // here.
  view->setFrame(nullptr);
}

// A host with a context menu for parameters.
class MenuHandler : public TwoInterfaces<IComponentHandler, IComponentHandler3> {
 public:
  class Menu : public testhost::HostObject<IContextMenu> {
   public:
    int32 getItemCount() override { return 0; }
    tresult getItem(int32, Item&, IContextMenuTarget**) override { return kResultFalse; }
    tresult addItem(const Item&, IContextMenuTarget*) override { return kResultOk; }
    tresult removeItem(const Item&, IContextMenuTarget*) override { return kResultOk; }
    // Records where the menu was asked to open and shows nothing.
    tresult popup(UCoord x, UCoord y) override {
      popups.emplace_back(x, y);
      return kResultOk;
    }
    std::vector<std::pair<int, int>> popups;
  };

  // The three edit calls share one counter, so a count of zero rules out even an unfinished
  // gesture.
  tresult beginEdit(ParamID) override {
    ++edits;
    return kResultOk;
  }
  tresult performEdit(ParamID, ParamValue) override {
    ++edits;
    return kResultOk;
  }
  tresult endEdit(ParamID) override {
    ++edits;
    return kResultOk;
  }
  tresult restartComponent(int32) override { return kResultOk; }
  // The caller receives a reference of its own and has to release it, hence the addRef. A null id
  // means that the menu is for no particular parameter and is recorded as -1.
  IContextMenu* createContextMenu(IPlugView* view, const ParamID* id) override {
    menu_view = view;
    menu_param = id ? static_cast<int>(*id) : -1;
    menu.addRef();
    return &menu;
  }

  int edits = 0;
  IPlugView* menu_view = nullptr;
  int menu_param = -1;
  Menu menu;
};

// The click at (581, 129) is in Threshold's value strip, where it would open the entry box if the
// host had no menu. The menu must get the same coordinates, along with the view and the parameter.
TEST_F(Vst3EditorTest, ARightClickOnAKnobOpensTheHostsMenuForItsParameter) {
  MenuHandler menu_host;
  ASSERT_EQ(effect.controller->setComponentHandler(&menu_host), kResultTrue);
  ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
  frame.Pump();
  const std::string w = std::to_string(EditorWindow());
  Input("mousemove --window " + w + " 581 129 click 3");
  EXPECT_EQ(menu_host.menu_param, static_cast<int>(kThreshold));
  EXPECT_EQ(menu_host.menu_view, view);
  ASSERT_EQ(menu_host.menu.popups.size(), 1u);
  EXPECT_EQ(menu_host.menu.popups[0], std::make_pair(581, 129));
  // Only the handler's own reference is left, so the editor has released the menu it was given.
  EXPECT_EQ(menu_host.menu.refs, 1u);
  // The click did not reach the knob: no entry box, nothing sent.
  EXPECT_TRUE(Children(display, EditorWindow()).empty());
  EXPECT_EQ(menu_host.edits, 0);
  EXPECT_EQ(view->removed(), kResultOk);
  // The recording handler goes back in before menu_host leaves scope, so that the controller does
  // not keep a pointer to a destroyed object.
  effect.controller->setComponentHandler(&handler);
}

TEST_F(Vst3EditorTest, WithoutAHostMenuARightClickInAValueStripOpensTheEntryBox) {
  ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
  frame.Pump();
  const std::string w = std::to_string(EditorWindow());
  Input("mousemove --window " + w + " 581 129 click 3");
  // The entry box is a window of its own inside the editor's, so one child means that it is open.
  EXPECT_EQ(Children(display, EditorWindow()).size(), 1u);
  EXPECT_EQ(view->removed(), kResultOk);
}

// ---- VST2 ----

class Vst2EditorTest : public HostSide {
 protected:
  // The order follows the dependencies: the window, then the loaded module, then an effect made
  // from its entry point, then its start.
  void SetUp() override {
    HostSide::SetUp();
    ASSERT_TRUE(module.Loaded()) << module.Error();
    fx = std::make_unique<vst2test::Effect>(host, module.EntryPoint());
    ASSERT_TRUE(*fx);
    fx->Start();
  }
  void TearDown() override {
    // The effect is destroyed before the host window, so an editor still open after a failed test
    // closes while its parent exists.
    fx.reset();
    HostSide::TearDown();
  }
  // A VST2 editor has no run loop from the host. The idle call is what makes it handle the waiting
  // input and draw.
  void Input(const std::string& args) {
    ASSERT_EQ(Xdotool(args), 0) << args;
    fx->Dispatch(vst2::effEditIdle);
  }

  // Declared first and so destroyed last, which keeps the module's code loaded until the effect
  // and the host are gone.
  vst2test::LoadedModule module{vst2test::ModulePath()};
  vst2test::TestHost host;
  std::unique_ptr<vst2test::Effect> fx;
};

TEST_F(Vst2EditorTest, OpensInTheHostWindowAndIdleCallsDrawIt) {
  // The whole flag word is compared, so a bit gained or lost fails the test.
  EXPECT_EQ(fx->record()->flags, 0x1019);
  vst2::ERect* rect = nullptr;
  // The plug-in hands back a pointer to its own rectangle, and this works before the editor is
  // opened.
  ASSERT_EQ(fx->Dispatch(vst2::effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->bottom, kHeight);
  EXPECT_EQ(rect->right, kWidth);
  ASSERT_EQ(fx->Dispatch(vst2::effEditOpen, 0, 0, ParentHandle()), 1);
  EXPECT_EQ(fx->Dispatch(vst2::effEditIdle), 0);
  ASSERT_NE(EditorWindow(), 0u);
  EXPECT_EQ(Mismatches(Screenshot(display, EditorWindow(), kWidth, kHeight), OffscreenDefaults()), 0);
  EXPECT_EQ(fx->Dispatch(vst2::effEditClose), 1);
  EXPECT_TRUE(Children(display, parent).empty());
}

// The same 99 pixel drag as in the VST3 test, here seen through the host callback. VST2 parameters
// are floats, hence the wider tolerance of 1e-6.
TEST_F(Vst2EditorTest, ADragOnAKnobIsAutomatedThroughTheHost) {
  ASSERT_EQ(fx->Dispatch(vst2::effEditOpen, 0, 0, ParentHandle()), 1);
  fx->Dispatch(vst2::effEditIdle);
  const float before = fx->Get(kAttack);
  host.ClearCalls();
  Input(AttackDrag());
  EXPECT_NEAR(fx->Get(kAttack) - before, 0.25f, 1e-6f);
  const auto begins = host.CallsWith(vst2::audioMasterBeginEdit);
  const auto edits = host.CallsWith(vst2::audioMasterAutomate);
  const auto ends = host.CallsWith(vst2::audioMasterEndEdit);
  ASSERT_EQ(begins.size(), 1u);
  ASSERT_EQ(ends.size(), 1u);
  // The drag makes two moves with the button held, so at least two automation calls are expected
  // between the single begin and end.
  ASSERT_GE(edits.size(), 2u);
  EXPECT_EQ(begins[0].index, kAttack);
  EXPECT_EQ(edits.back().index, kAttack);
  EXPECT_NEAR(edits.back().opt, before + 0.25f, 1e-6f);
  EXPECT_EQ(fx->Dispatch(vst2::effEditClose), 1);
}

TEST_F(Vst2EditorTest, WithAudioRunningOnlyTheGainTraceMovesAndWithAudioStoppedNothingDoes) {
  ASSERT_EQ(fx->Dispatch(vst2::effEditOpen, 0, 0, ParentHandle()), 1);
  fx->Dispatch(vst2::effEditIdle);
  const std::vector<float> clicks = vst2test::ClickSignal(512 * 64);
  ExpectOnlyTheTraceMovesAndOnlyWithAudio(
      display, EditorWindow(),
      [&](int k) {
        // The samples are widened to double for the 64-bit process call. As in the VST3 test, the
        // 64 blocks repeat for as long as the audio thread runs.
        std::vector<double> in(clicks.begin() + 512 * (k % 64), clicks.begin() + 512 * (k % 64 + 1));
        fx->ProcessDouble(in);
      },
      [&] { fx->Dispatch(vst2::effEditIdle); });
  EXPECT_EQ(fx->Dispatch(vst2::effEditClose), 1);
}

// Each round must leave the host window without children, so that the next open starts from an
// empty parent.
TEST_F(Vst2EditorTest, OpensAndClosesRepeatedlyAndClosesWithThePlugIn) {
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(fx->Dispatch(vst2::effEditOpen, 0, 0, ParentHandle()), 1);
    fx->Dispatch(vst2::effEditIdle);
    EXPECT_NE(EditorWindow(), 0u);
    ASSERT_EQ(fx->Dispatch(vst2::effEditClose), 1);
    EXPECT_TRUE(Children(display, parent).empty());
  }
  // Closing the plug-in with its editor open takes the window along.
  ASSERT_EQ(fx->Dispatch(vst2::effEditOpen, 0, 0, ParentHandle()), 1);
  // No close call comes before this. The teardown resets the pointer again, which does nothing
  // once it is empty.
  fx.reset();
  EXPECT_TRUE(Children(display, parent).empty());
}

}  // namespace
