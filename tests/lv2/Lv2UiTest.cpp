// The UI module opened by our lilv host in a window of its own on the
// test's X server: it shows the editor's picture at the values the host
// reports, a drag writes the control port the plug-in then reads (with touch
// gestures), and a port event from the host moves the knob.

#include <filesystem>

#include "tests/lv2/Lv2UiFixture.h"

using namespace lv2test;

TEST_F(Lv2Ui, EmbedsInTheHostWindowShowingTheEditorAtTheHostsValues) {
  plugin.Control("attack") = 40.0f;
  plugin.Control("threshold") = -45.0f;
  plugin.Control("color") = 0.25f;
  plugin.Control("makeup_gain") = 6.0f;
  ASSERT_NE(Open(), nullptr);
  ASSERT_NE(idle, nullptr);
  SendAllPorts();
  EXPECT_EQ(Idle(), 0);
  ASSERT_NE(EditorWindow(), 0u);
  // For an X11 UI the widget is the window's ID carried in a pointer, not an address to follow.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(widget), EditorWindow());
  EXPECT_EQ(size, std::make_pair(kWidth, kHeight));
  const std::vector<uint32_t> expected =
      OffscreenAt({{kAttack, 40}, {kThreshold, -45}, {kColor, 0.25}, {kMakeupGain, 6}});
  // Makes sure the four values change the picture at all; otherwise a UI that ignored the port
  // events could still match.
  ASSERT_GT(Mismatches(expected, OffscreenAt({})), 0);
  EXPECT_EQ(Mismatches(Shown(), expected), 0);
  // Values coming from the host must not be echoed back as edits.
  EXPECT_TRUE(writes.empty());
  Close();
  EXPECT_TRUE(Children(display, parent).empty());
}

TEST_F(Lv2Ui, ADragWritesTheAttackPortInOneTouchGestureAndThePlugInReadsIt) {
  ASSERT_NE(Open(), nullptr);
  SendAllPorts();
  Idle();
  const double before = plugin.Control("attack");
  // A quarter of the knob's travel.
  ASSERT_EQ(Xdotool(AttackDrag()), 0);
  // The UI handles the mouse events in this call, so the writes can be checked only after it.
  Idle();
  ASSERT_FALSE(writes.empty());
  for (const Write& write : writes) EXPECT_EQ(write.port, 1u);
  RecordingShaper reference;
  IPlugParameter& attack = *reference.GetParam(kAttack);
  // The drag moves the knob in normalized travel, so the quarter is added there and converted
  // back. Adding a quarter of the plain range would be right only for a linear parameter.
  const float expected = static_cast<float>(attack.FromNormalized(attack.ToNormalized(before) + 0.25));
  EXPECT_NEAR(writes.back().value, expected, 1e-4f);
  // Exactly one grab and one release, however many values were written in between.
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_EQ(touches[0].port, 1u);
  EXPECT_TRUE(touches[0].grabbed);
  EXPECT_EQ(touches[1].port, 1u);
  EXPECT_FALSE(touches[1].grabbed);

  // The plug-in's next run takes the value the UI wrote.
  std::vector<float> silence(64, 0.0f);
  plugin.Process(silence, {64});
  const std::vector<uint8_t> state = plugin.StateBytes();
  double attack_now = 0;
  // Each parameter takes 8 bytes of the state, in order, so Attack, number 1, starts at byte 8.
  std::memcpy(&attack_now, state.data() + 8 * kAttack, 8);
  // Exact equality is right here: every float widens to a double without rounding.
  EXPECT_EQ(attack_now, static_cast<double>(writes.back().value));
}

TEST_F(Lv2Ui, APortEventFromTheHostMovesTheKnob) {
  ASSERT_NE(Open(), nullptr);
  SendAllPorts();
  Idle();
  // Both values are exact in float, so the offscreen picture made from doubles shows the same
  // numbers.
  PortEvent(1, 55.5f);
  PortEvent(11, 0.5f);
  Idle();
  EXPECT_EQ(Mismatches(Shown(), OffscreenAt({{kAttack, 55.5}, {kDryWet, 0.5}})), 0);
  EXPECT_TRUE(writes.empty());  // showing a value is no edit
  // Events for other ports or in other formats change nothing.
  PortEvent(12, 0.0f);
  PortEvent(99, 1.0f);
  // The size says 8 bytes where a float has 4. On a little-endian machine the first four bytes of
  // this double are zero, so a UI that ignored the size would turn Attack to 0 and change the
  // picture.
  const double big = 1e9;
  descriptor->port_event(ui, 1, sizeof big, 0, &big);
  Idle();
  EXPECT_EQ(Mismatches(Shown(), OffscreenAt({{kAttack, 55.5}, {kDryWet, 0.5}})), 0);
}

TEST_F(Lv2Ui, RunsOnTheHostsIdleCallsWithoutAThreadOfItsOwn) {
  // Linux lists one directory here for each thread of the process.
  auto threads = [] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  const size_t before = threads();
  ASSERT_NE(Open(), nullptr);
  SendAllPorts();
  Idle();
  const std::string w = std::to_string(EditorWindow());
  // Drags 30 pixels upwards inside the editor, from y 110 to y 80, so that the count also covers a
  // UI which has handled an edit.
  ASSERT_EQ(Xdotool("mousemove --window " + w + " 375 110 mousedown 1 mousemove --window " + w + " 375 80 mouseup 1"),
            0);
  Idle();
  EXPECT_FALSE(writes.empty());
  // Counted while the UI is still open, since a thread that ends on closing would otherwise be
  // missed.
  EXPECT_EQ(threads(), before);
}

TEST_F(Lv2Ui, WithoutAParentWindowTheUiIsRefused) { EXPECT_EQ(Open(false), nullptr); }

TEST_F(Lv2Ui, OpensAndClosesRepeatedly) {
  for (int i = 0; i < 10; ++i) {
    ASSERT_NE(Open(), nullptr);
    SendAllPorts();
    Idle();
    EXPECT_NE(EditorWindow(), 0u);
    Close();
    // Checked in each round, so a window left behind is found at once. The library stays loaded
    // throughout, so anything it keeps in static data also has to survive reopening.
    EXPECT_TRUE(Children(display, parent).empty());
  }
}
