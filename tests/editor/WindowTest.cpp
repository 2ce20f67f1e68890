// The editor in a real X server: opened in a window of the test's own, its
// picture read back from the server and driven by synthetic input.

#include <cstdlib>
#include <string>

#include "EditorFixture.h"
#include "XTestSupport.h"
#include "platform/x11/IGraphicsLinux.h"

// Puts the fixture's editor into a real window. The test has an X connection of its own, and
// OpenWindow is handed just the parent's id, so whatever the test does to a window must reach the
// server before the editor can notice it. That is why XSync comes before Idle in the tests.
class EditorWindowTest : public EditorTest {
 protected:
  // The server is checked first, so a missing one is reported with its own error and not as a
  // failed cast or connection.
  void SetUp() override {
    XvfbServer* server = TestXServer();
    ASSERT_TRUE(server && server->Running()) << (server ? server->Error() : "no server");
    EditorTest::SetUp();
    linux_gui = dynamic_cast<IGraphicsLinux*>(gui);
    ASSERT_NE(linux_gui, nullptr);
    display = XOpenDisplay(server->Display().c_str());
    ASSERT_NE(display, nullptr);
    parent = HostWindow(display, 1261, 155);
  }
  // Runs even when SetUp stopped halfway, hence the null checks. The editor closes before its
  // parent goes, since destroying a window also destroys its children.
  void TearDown() override {
    if (linux_gui) linux_gui->CloseWindow();
    if (display) {
      XDestroyWindow(display, parent);
      XCloseDisplay(display);
    }
  }

  bool Open() {
    // A window id is a number, not a pointer; it is widened to pointer size and passed as the
    // opaque handle that OpenWindow takes.
    if (!linux_gui->OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)))) return false;
    linux_gui->Idle();
    return true;
  }

  std::vector<uint32_t> Screenshot(Window window, int width, int height) {
    return ::Screenshot(display, window, width, height);
  }
  std::vector<uint32_t> Offscreen() const {
    return OpaquePixels(gui->Pixels(), gui->Stride(), gui->Width(), gui->Height());
  }
  // The input comes from another process by way of the server, so Idle has to run afterwards for
  // the editor to act on it.
  void Xdotool(const std::string& args) {
    ASSERT_EQ(::Xdotool(args), 0) << args;
    linux_gui->Idle();
  }
  std::string Wid() const { return std::to_string(linux_gui->WindowId()); }
  void OpenEntryOverThreshold() {
    // The middle of Threshold's text rectangle: 542 + 39 and 119 + 10.
    Xdotool("mousemove --window " + Wid() + " 581 129 click 1");
    ASSERT_NE(linux_gui->EntryWindowId(), 0u);
  }

  IGraphicsLinux* linux_gui = nullptr;
  Display* display = nullptr;
  Window parent = 0;
};

TEST_F(EditorWindowTest, OpensAsAChildOfTheHostWindowAtItsSize) {
  ASSERT_TRUE(Open());
  EXPECT_TRUE(linux_gui->WindowIsOpen());
  EXPECT_GE(linux_gui->EventFd(), 0);
  EXPECT_EQ(Children(display, parent), std::vector<Window>{linux_gui->WindowId()});
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, linux_gui->WindowId(), &attributes));
  EXPECT_EQ(attributes.width, 1261);
  EXPECT_EQ(attributes.height, 155);
  // IsViewable requires every ancestor to be mapped too, so this covers the host window as well.
  EXPECT_EQ(attributes.map_state, IsViewable);
}

TEST_F(EditorWindowTest, TheWindowShowsTheOffscreenPicture) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(Mismatches(Screenshot(linux_gui->WindowId(), 1261, 155), Offscreen()), 0);
  // After a host change and a timer tick it still does.
  gui->ShowParameterValue(kThreshold, 0.8, true);
  gui->ShowParameterValue(kDryWet, 0.0, true);
  // ShowParameterValue by itself does not bring the window up to date; the timer tick does.
  linux_gui->OnTimer();
  EXPECT_EQ(Mismatches(Screenshot(linux_gui->WindowId(), 1261, 155), Offscreen()), 0);
}

TEST_F(EditorWindowTest, ASyntheticDragOnAKnobChangesItsParameter) {
  ASSERT_TRUE(Open());
  const double before = Normalized(kAttack);
  // The pointer climbs from 110 to 11, which is 99 pixels, as many as a text knob is high (40 to
  // 139), and that is worth a quarter of the range. It ends above the knob, so the drag must go on
  // outside the rectangle.
  Xdotool("mousemove --window " + Wid() + " 169 110 mousedown 1 mousemove --window " + Wid() +
          " 169 60 mousemove --window " + Wid() + " 169 11 mouseup 1");
  EXPECT_NEAR(Normalized(kAttack) - before, 0.25, 1e-12);
  ASSERT_FALSE(plug->calls.empty());
  EXPECT_EQ(plug->calls.front().kind, HostCall::kBegin);
  EXPECT_EQ(plug->calls.back().kind, HostCall::kEnd);
  // The drag has two moves after the press, and they must arrive as edits between the begin and
  // the end.
  EXPECT_GE(plug->Edits(), 2);
  // The redraw reaches the window.
  linux_gui->OnTimer();
  EXPECT_EQ(Mismatches(Screenshot(linux_gui->WindowId(), 1261, 155), Offscreen()), 0);
}

// Dry/Wet starts at 1, so the first notch has to go down for a change to show. The point 1199, 79
// is the centre of its picture.
TEST_F(EditorWindowTest, TheWheelReachesTheKnob) {
  ASSERT_TRUE(Open());
  // Button 5 is one notch down, button 4 one up.
  Xdotool("mousemove --window " + Wid() + " 1199 79 click 5");
  EXPECT_NEAR(Normalized(kDryWet), 0.99, 1e-12);
  // The pointer is still over the knob. Two notches down and one up give 0.99 - 0.02 + 0.01 =
  // 0.98.
  Xdotool("click 5 click 5 click 4");
  EXPECT_NEAR(Normalized(kDryWet), 0.98, 1e-12);
}

TEST_F(EditorWindowTest, AClickInAValueStripOpensTheEntryBoxOverIt) {
  ASSERT_TRUE(Open());
  OpenEntryOverThreshold();
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, linux_gui->EntryWindowId(), &attributes));
  // The server reports x and y relative to the parent window, and they equal the corner of the
  // knob's text rectangle.
  EXPECT_EQ(attributes.x, 542);
  EXPECT_EQ(attributes.y, 119);
  EXPECT_EQ(attributes.width, 78);
  EXPECT_EQ(attributes.height, 20);
  EXPECT_EQ(attributes.map_state, IsViewable);
  // White, with the selected value in black behind white lettering.
  int white = 0, black = 0;
  for (uint32_t p : Screenshot(linux_gui->EntryWindowId(), 78, 20)) {
    white += p == 0xFFFFFF;
    black += p == 0x000000;
  }
  EXPECT_GT(white, 100);
  EXPECT_GT(black, 100);
  // The box drops the letters and keeps the rest. As the old value is selected, the typing
  // replaces it instead of adding to it.
  Xdotool("type --window " + std::to_string(linux_gui->EntryWindowId()) + " -- x-2.5a");
  EXPECT_EQ(gui->ValueEntry().Text(), "-2.5");
}

TEST_F(EditorWindowTest, TheEntryBoxEndsAsTheKeyOrTheFocusSays) {
  struct Case {
    const char* ending;
    double threshold;
  } cases[] = {{"Return", -25.0}, {"KP_Enter", -25.0}, {"focus", -25.0}, {"Escape", -30.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    // Each round starts again from -30, so a -25 left by the round before cannot pass for a new
    // entry, and Escape has a known value to keep.
    plug->SetParameterValue(kThreshold, -30.0);
    plug->RefreshEditor();
    ASSERT_TRUE(Open());
    OpenEntryOverThreshold();
    // The "--" ends xdotool's options; without it -25 would be read as one.
    Xdotool("type --window " + std::to_string(linux_gui->EntryWindowId()) + " -- -25");
    if (std::string(c.ending) == "focus") {
      // The host takes the keyboard focus.
      XSetInputFocus(display, parent, RevertToParent, CurrentTime);
      // Waits until the server has handled the focus change, so that its event is there for Idle
      // to find.
      XSync(display, False);
      linux_gui->Idle();
    } else {
      Xdotool(std::string("key ") + c.ending);
    }
    EXPECT_EQ(linux_gui->EntryWindowId(), 0u);
    EXPECT_NEAR(plug->GetParam(kThreshold)->Value(), c.threshold, 1e-9);
    linux_gui->CloseWindow();
  }
}

TEST_F(EditorWindowTest, OpensAndClosesRepeatedly) {
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(Open());
    linux_gui->CloseWindow();
    EXPECT_FALSE(linux_gui->WindowIsOpen());
    EXPECT_TRUE(Children(display, parent).empty());
    EXPECT_EQ(linux_gui->EventFd(), -1);
  }
  ASSERT_TRUE(Open());
  // Nothing has changed since the last draw, yet a new window must still receive the whole
  // picture.
  EXPECT_EQ(Mismatches(Screenshot(linux_gui->WindowId(), 1261, 155), Offscreen()), 0);
}

TEST_F(EditorWindowTest, SurvivesTheHostDestroyingItsWindowFirst) {
  ASSERT_TRUE(Open());
  // The editor's window dies with its parent, so the id the editor holds is stale from here on.
  // Xlib's default error handler ends the process on a request to such a window.
  XDestroyWindow(display, parent);
  XSync(display, False);
  // TearDown destroys `parent`, so it needs a window that exists.
  parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  linux_gui->Idle();
  linux_gui->CloseWindow();
  EXPECT_FALSE(linux_gui->WindowIsOpen());
}

TEST_F(EditorWindowTest, RefusesAParentThatIsNoWindow) {
  EXPECT_FALSE(linux_gui->OpenWindow(nullptr));
  EXPECT_FALSE(linux_gui->OpenWindow(reinterpret_cast<void*>(uintptr_t{0x7ffffff})));
  EXPECT_FALSE(linux_gui->WindowIsOpen());
}

TEST_F(EditorWindowTest, ThePlugInCanBeDestroyedWithTheEditorOpen) {
  ASSERT_TRUE(Open());
  // TearDown would otherwise call CloseWindow on a destroyed object.
  linux_gui = nullptr;  // goes with the plug-in
  plug.reset();
}
