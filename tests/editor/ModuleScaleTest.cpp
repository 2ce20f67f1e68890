// The editor through the VST3 and VST2 modules at the screen scale the test
// host sets: sized and drawn at it, resized when it changes while open, and
// knob drags measured in screen pixels.

#include <cmath>
#include <cstdlib>
#include <memory>

#include "EditorFixture.h"
#include "HostWindowFixture.h"
#include "Vst3ViewHost.h"
#include "XTestSupport.h"

#include <X11/Xatom.h>
#include "tests/vst2/VstTestHost.h"
#include "tests/vst3/TestHost.h"

namespace {

// Lengths round to the nearest pixel, halves away from zero: at 1.5 the 1261 x 155 editor is
// 1891.5 x 232.5, which becomes the 1892 x 233 the tests below expect.
int Scaled(int length, double scale) { return static_cast<int>(std::lround(length * scale)); }

// The editor at the defaults drawn in this process at a scale.
std::vector<uint32_t> OffscreenAt(double scale) {
  // The plug lives only for this call, so the pixels go back as a vector of their own. If there is
  // no cairo editor or it refuses the scale, the vector is empty.
  RecordingShaper plug;
  auto* gui = dynamic_cast<IGraphicsCairo*>(plug.GetGUI());
  if (!gui || !gui->SetScale(scale)) return {};
  gui->DrawDirty();
  return OpaquePixels(gui->Pixels(), gui->Stride(), gui->Width(), gui->Height());
}

// Takes the editor's unscaled size times scale, so the screenshot covers the same area as
// OffscreenAt at that scale and the two can be compared pixel by pixel.
std::vector<uint32_t> Shown(Display* display, Window window, double scale) {
  return Screenshot(display, window, Scaled(kEditorWidth, scale), Scaled(kEditorHeight, scale));
}

// Dragging the Attack knob's picture up by `pixels` screen pixels.
std::string AttackDragAt(Window window, double scale, int pixels) {
  const std::string w = std::to_string(window);
  // Only the grab point is scaled; the travel stays in screen pixels. At 1.5 the grab is at (254,
  // 165), and 148 pixels of travel pass y = 91 and end at y = 17, still inside the window.
  const int x = Scaled(169, scale), y = Scaled(110, scale);
  // The last move goes to y - pixels, not another half step, so an odd travel loses nothing to the
  // integer division.
  return "mousemove --window " + w + " " + std::to_string(x) + " " + std::to_string(y) +
         " mousedown 1 mousemove --window " + w + " " + std::to_string(x) + " " + std::to_string(y - pixels / 2) +
         " mousemove --window " + w + " " + std::to_string(x) + " " + std::to_string(y - pixels) + " mouseup 1";
}

using namespace vst3;

// Joins the X side (host window and connection) with the VST3 side (view, frame and effect). The
// view is open but not attached when a test starts, so each test can choose a scale before the
// window exists.
class Vst3ScaleTest : public HostSide, protected editortest::Vst3ViewHost {
 protected:
  void SetUp() override {
    HostSide::SetUp();
    // The host window must hold the largest scale tested, 2522 x 310, or screenshots would miss
    // part of the editor.
    GrowHostWindow();
    // OpenView answers an error text, and an empty one means success.
    ASSERT_EQ(OpenView(nullptr), "");
    void* obj = nullptr;
    // queryInterface hands out a counted reference, which TearDown gives back.
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid.data, &obj), kResultOk);
    scaler = static_cast<IPlugViewContentScaleSupport*>(obj);
  }
  void TearDown() override {
    // The reference is released before the view is closed. It is null when SetUp failed before the
    // query, since TearDown runs after a failed SetUp too.
    if (scaler) scaler->release();
    CloseView();
    HostSide::TearDown();
  }
  // ViewRect holds edges, so the size is the difference. It works before the view is attached,
  // which is how a host learns the size for its window.
  std::pair<int, int> ViewSize() {
    ViewRect r{};
    view->getSize(&r);
    return {r.right - r.left, r.bottom - r.top};
  }

  IPlugViewContentScaleSupport* scaler = nullptr;
};

TEST_F(Vst3ScaleTest, TheHostsScaleSizesAndDrawsTheViewAndAChangeWhileOpenResizesIt) {
  ASSERT_EQ(scaler->setContentScaleFactor(2.0f), kResultOk);
  // At 2.0 both sides double without rounding: 2 x 1261 = 2522 and 2 x 155 = 310.
  EXPECT_EQ(ViewSize(), std::make_pair(2522, 310));
  ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
  frame.Pump();
  EXPECT_TRUE(frame.resizes.empty());  // the host already knew the size
  EXPECT_EQ(EditorWindowSize(), std::make_pair(2522, 310));
  EXPECT_EQ(Mismatches(Shown(display, EditorWindow(), 2.0), OffscreenAt(2.0)), 0);

  // The value box over Threshold's text strip, at the screen's size.
  const std::string w = std::to_string(EditorWindow());
  // The click is in screen pixels: (1162, 258) at scale 2 is (581, 129) in the unscaled layout,
  // the centre of Threshold's text strip.
  ASSERT_EQ(Xdotool("mousemove --window " + w + " 1162 258 click 1"), 0);
  frame.Pump();
  const std::vector<Window> boxes = Children(display, EditorWindow());
  ASSERT_EQ(boxes.size(), 1u);
  XWindowAttributes box{};
  ASSERT_TRUE(XGetWindowAttributes(display, boxes[0], &box));
  // The unscaled strip is 78 x 20 at (542, 119), so twice that gives 1084, 238, 156 and 40. The
  // coordinates are relative to the editor window, the box's parent.
  EXPECT_EQ(std::vector<int>({box.x, box.y, box.width, box.height}), std::vector<int>({1084, 238, 156, 40}));
  // Escape has to take the box away before the scale changes, so that the screenshot further down
  // shows the bare editor.
  ASSERT_EQ(Xdotool("key Escape"), 0);
  frame.Pump();
  EXPECT_TRUE(Children(display, EditorWindow()).empty());

  // The host moves the window to a screen at 150 %.
  ASSERT_EQ(scaler->setContentScaleFactor(1.5f), kResultOk);
  // This time the view is open, so the host must be asked for the new size, and exactly once.
  ASSERT_EQ(frame.resizes.size(), 1u);
  EXPECT_EQ(frame.resizes[0].right - frame.resizes[0].left, 1892);
  EXPECT_EQ(frame.resizes[0].bottom - frame.resizes[0].top, 233);
  frame.Pump();
  EXPECT_EQ(EditorWindowSize(), std::make_pair(1892, 233));
  EXPECT_EQ(Mismatches(Shown(display, EditorWindow(), 1.5), OffscreenAt(1.5)), 0);

  // A knob's travel is its height on the screen times the gearing.
  const double before = effect.controller->getParamNormalized(kAttack);
  ASSERT_EQ(Xdotool(AttackDragAt(EditorWindow(), 1.5, 148)), 0);
  frame.Pump();
  // The picture and its text strip are 99 rows high, 148.5 on the screen at 1.5. With a gearing of
  // 4 the value rises by 148 / 148.5 / 4, about 0.249.
  EXPECT_NEAR(effect.controller->getParamNormalized(kAttack) - before, 148.0 / (99 * 1.5) / 4, 1e-12);

  // A factor the editor cannot show changes nothing.
  EXPECT_EQ(scaler->setContentScaleFactor(0.0f), kResultFalse);
  EXPECT_EQ(ViewSize(), std::make_pair(1892, 233));
  EXPECT_EQ(frame.resizes.size(), 1u);
  EXPECT_EQ(view->removed(), kResultOk);
}

// No factor is set here, so this pins the fallback: the unscaled size and no resize request to the
// host.
TEST_F(Vst3ScaleTest, WithoutAScaleTheViewIsTheOneToOneEditor) {
  EXPECT_EQ(ViewSize(), std::make_pair(kEditorWidth, kEditorHeight));
  ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
  frame.Pump();
  EXPECT_TRUE(frame.resizes.empty());
  EXPECT_EQ(Mismatches(Shown(display, EditorWindow(), 1.0), OffscreenAt(1.0)), 0);
  EXPECT_EQ(view->removed(), kResultOk);
}

TEST_F(Vst3ScaleTest, WithoutAHostScaleTheDesktopsIsTakenAndTheHostAskedForTheSize) {
  // The variable is set before attached() because the view takes up the desktop's scale there. The
  // host was told no factor, so one resize request must follow.
  setenv("GDK_SCALE", "2", 1);
  ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
  frame.Pump();
  ASSERT_EQ(frame.resizes.size(), 1u);
  EXPECT_EQ(frame.resizes[0].right - frame.resizes[0].left, 2522);
  EXPECT_EQ(EditorWindowSize(), std::make_pair(2522, 310));
  EXPECT_EQ(view->removed(), kResultOk);
  // GDK_SCALE has to be gone before the next attach, so that only the font resolution can supply
  // the scale.
  unsetenv("GDK_SCALE");
  // Without GDK_SCALE, the desktop's font resolution (144 dpi: 1.5).
  const Atom resources = XInternAtom(display, "RESOURCE_MANAGER", False);
  const char kDpi[] = "Xft.dpi:\t144\n";
  // The resource goes on the root window as 8-bit text without its terminating zero. 144 dpi
  // against the usual 96 gives 1.5.
  XChangeProperty(display, DefaultRootWindow(display), resources, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(kDpi), sizeof kDpi - 1);
  // XSync waits until the server has handled the property; the editor could otherwise attach
  // before it is there.
  XSync(display, False);
  ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
  // The property sits on the server's root window and would outlive this test, so it is removed as
  // soon as the view has attached.
  XDeleteProperty(display, DefaultRootWindow(display), resources);
  XSync(display, False);
  EXPECT_EQ(EditorWindowSize(), std::make_pair(1892, 233));
  // The same frame counts on: the first request came from the attach at 2, the second from this
  // one at 1.5.
  ASSERT_EQ(frame.resizes.size(), 2u);
  EXPECT_EQ(frame.resizes[1].right - frame.resizes[1].left, 1892);
  EXPECT_EQ(view->removed(), kResultOk);
  // A host's own scale wins over the desktop's.
  setenv("GDK_SCALE", "2", 1);
  // An explicit 1.0 has to count as a choice of the host, not as no scale set; otherwise GDK_SCALE
  // would double the window.
  ASSERT_EQ(scaler->setContentScaleFactor(1.0f), kResultOk);
  ASSERT_EQ(view->attached(ParentHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);
  unsetenv("GDK_SCALE");
  EXPECT_EQ(EditorWindowSize(), std::make_pair(kEditorWidth, kEditorHeight));
  EXPECT_EQ(view->removed(), kResultOk);
}

// The same host window with a VST2 effect in it. The effect is started but its editor is closed,
// so a test can set the scale before or after opening.
class Vst2ScaleTest : public HostSide {
 protected:
  void SetUp() override {
    HostSide::SetUp();
    GrowHostWindow();
    ASSERT_TRUE(module.Loaded()) << module.Error();
    fx = std::make_unique<vst2test::Effect>(host, module.EntryPoint());
    ASSERT_TRUE(*fx);
    fx->Start();
  }
  void TearDown() override {
    // The effect goes first, while the host window and the X connection still exist.
    fx.reset();
    HostSide::TearDown();
  }
  // The hosts' content-scale call.
  intptr_t SetScale(float scale) {
    // The factor travels in the call's float argument and the pointer stays null. The answer is 1
    // when the factor is taken and 0 when it is refused.
    return fx->Dispatch(vst2::effVendorSpecific, 0x50726553, 0x41654373, nullptr, scale);
  }
  std::pair<int, int> EditRect() {
    // The dispatcher writes a pointer to the rectangle into rect. If it leaves rect null, the size
    // reads as 0 x 0 and a comparison fails instead of crashing.
    vst2::ERect* rect = nullptr;
    fx->Dispatch(vst2::effEditGetRect, 0, 0, &rect);
    return rect ? std::make_pair(rect->right - rect->left, rect->bottom - rect->top) : std::make_pair(0, 0);
  }

  // Members are destroyed in reverse order, so the module declared first stays loaded until the
  // effect and the host are gone.
  vst2test::LoadedModule module{vst2test::ModulePath()};
  vst2test::TestHost host;
  std::unique_ptr<vst2test::Effect> fx;
};

TEST_F(Vst2ScaleTest, TheVendorScaleCallSizesTheEditorAndAsksTheHostToResizeAnOpenOne) {
  ASSERT_EQ(SetScale(2.0f), 1);
  EXPECT_EQ(EditRect(), std::make_pair(2522, 310));
  ASSERT_EQ(fx->Dispatch(vst2::effEditOpen, 0, 0, ParentHandle()), 1);
  fx->Dispatch(vst2::effEditIdle);
  // With the editor closed at the time of the scale call, the host reads the size through
  // effEditGetRect and must not be asked to resize.
  EXPECT_TRUE(host.CallsWith(vst2::audioMasterSizeWindow).empty());
  EXPECT_EQ(Mismatches(Shown(display, EditorWindow(), 2.0), OffscreenAt(2.0)), 0);

  ASSERT_EQ(SetScale(1.5f), 1);
  const auto sizes = host.CallsWith(vst2::audioMasterSizeWindow);
  ASSERT_EQ(sizes.size(), 1u);
  // audioMasterSizeWindow carries the width in index and the height in value.
  EXPECT_EQ(sizes[0].index, 1892);
  EXPECT_EQ(sizes[0].value, 233);
  EXPECT_EQ(EditRect(), std::make_pair(1892, 233));
  fx->Dispatch(vst2::effEditIdle);
  EXPECT_EQ(EditorWindowSize(), std::make_pair(1892, 233));
  EXPECT_EQ(Mismatches(Shown(display, EditorWindow(), 1.5), OffscreenAt(1.5)), 0);

  // A negative factor is refused and the editor keeps the size of the last good one.
  EXPECT_EQ(SetScale(-1.0f), 0);
  EXPECT_EQ(EditRect(), std::make_pair(1892, 233));
  EXPECT_EQ(fx->Dispatch(vst2::effEditClose), 1);
}

}  // namespace
