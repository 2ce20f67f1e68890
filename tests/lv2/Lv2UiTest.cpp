// The UI module opened by our lilv host in a window of its own on the
// test's X server: it shows the editor's picture at the values the host
// reports, a drag writes the control port the plug-in then reads (with touch
// gestures), and a port event from the host moves the knob.

#include <dlfcn.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tests/editor/EditorFixture.h"
#include "tests/editor/HostWindowFixture.h"
#include "tests/lv2/LilvHost.h"

using namespace lv2test;

namespace {

// Size in pixels that the UI has to request from the host, and the area compared in each
// screenshot.
constexpr int kWidth = 1261;
constexpr int kHeight = 155;

// The editor drawn offscreen in this process with the given plain values:
// what the VST modules' editors show at them.
std::vector<uint32_t> OffscreenAt(const std::vector<std::pair<int, double>>& values) {
  // A new effect for each picture, so parameters not listed stay at their defaults and an empty
  // list gives the default picture.
  RecordingShaper plug;
  for (const auto& [index, value] : values) {
    plug.GetParam(index)->SetPlainValue(value);
    plug.GetGUI()->ShowParameterValue(index, value, false);
  }
  auto* gui = dynamic_cast<IGraphicsCairo*>(plug.GetGUI());
  // Has to come before the draw, so that the picture contains the values set above.
  gui->ApplyPendingValues();
  gui->DrawDirty();
  return OpaquePixels(gui->Pixels(), gui->Stride(), kWidth, kHeight);
}

// The UI's binary, found the way hosts find it: through the plug-in's UIs.
std::string UiBinaryPath(LilvHost& host) {
  // The collection and the parsed file name belong to the caller and are freed here; the UI and
  // its URI node belong to lilv and are not. With several UIs the last one's path would be
  // returned.
  LilvUIs* uis = lilv_plugin_get_uis(host.Plugin());
  std::string path;
  LILV_FOREACH(uis, i, uis) {
    const LilvUI* ui = lilv_uis_get(uis, i);
    char* file = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    path = file;
    lilv_free(file);
  }
  lilv_uis_free(uis);
  return path;
}

struct Write {
  uint32_t port;
  float value;
};
struct TouchCall {
  uint32_t port;
  bool grabbed;
};

// Plays the host for one UI and one plug-in instance. The UI's callbacks get a pointer to this
// fixture, record each call for the tests and pass port writes on to the plug-in, closing the loop
// from mouse to audio side.
class Lv2Ui : public HostSide {
 protected:
  void SetUp() override {
    HostSide::SetUp();
    // RTLD_NOW makes a missing symbol fail here and not in the middle of a test. RTLD_LOCAL keeps
    // the module's symbols out of global lookup, since this process also contains an editor for
    // the offscreen pictures.
    library = dlopen(UiBinaryPath(host).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    descriptor = entry(0);
    ASSERT_NE(descriptor, nullptr);
    // A null descriptor ends the list, so the module offers exactly one UI.
    EXPECT_EQ(entry(1), nullptr);
    ASSERT_TRUE(plugin.Valid());
    plugin.Activate();
  }
  void TearDown() override {
    // The order matters: cleanup runs code inside the library, so the UI closes before dlclose,
    // and the parent window goes last. This also runs when SetUp stopped early, hence the null
    // checks here and in Close.
    Close();
    if (library) dlclose(library);
    HostSide::TearDown();
  }

  // The host's side of the port protocol: writes reach the plug-in's ports.
  static void WritePort(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                        const void* buffer) {
    auto* self = static_cast<Lv2Ui*>(controller);
    // Format 0 means a single plain float; anything else is ignored and not recorded.
    if (format != 0 || size != sizeof(float)) return;
    float v;
    std::memcpy(&v, buffer, sizeof v);
    self->writes.push_back({port, v});
    // The plug-in sees the value at its next run, not at once.
    self->plugin.ControlAt(port) = v;
  }
  static void TouchPort(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
    static_cast<Lv2Ui*>(handle)->touches.push_back({port, grabbed});
  }
  static int Resize(LV2UI_Feature_Handle handle, int width, int height) {
    static_cast<Lv2Ui*>(handle)->size = {width, height};
    // Zero reports success to the UI.
    return 0;
  }

  // Fills the features and instantiates the UI, returning null if it refuses. The feature
  // structures are members because the UI may keep pointers to their data after this call, as it
  // needs the touch and resize callbacks later.
  LV2UI_Handle Open(bool with_parent = true) {
    parent_feature = {LV2_UI__parent, ParentHandle()};
    idle_feature = {LV2_UI__idleInterface, nullptr};
    touch = {this, TouchPort};
    touch_feature = {LV2_UI__touch, &touch};
    resize = {this, Resize};
    resize_feature = {LV2_UI__resize, &resize};
    // A null entry ends the list, so a missing parent can't be left as a gap. The idle feature
    // takes its place and appears twice.
    const LV2_Feature* features[] = {with_parent ? &parent_feature : &idle_feature, &idle_feature, &touch_feature,
                                     &resize_feature, nullptr};
    widget = nullptr;
    ui = descriptor->instantiate(descriptor, kPluginUri, RUVO_LV2_BUNDLE_PATH "/", WritePort, this, &widget, features);
    // Asked for only when there is a UI. The result is null if the UI has no idle interface, so
    // Idle may be called only after a successful Open.
    if (ui) idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    return ui;
  }
  // May be called twice: clearing the handle lets TearDown run it again after a test that has
  // closed the UI itself.
  void Close() {
    if (ui) descriptor->cleanup(ui);
    ui = nullptr;
  }
  // What a host does after instantiating: every control port's value.
  void SendAllPorts() {
    // Covers just the twelve parameters, ports 0 to 11; the enabled and freewheeling ports are not
    // sent.
    for (uint32_t p = 0; p < 12; ++p) PortEvent(p, plugin.ControlAt(p));
  }
  void PortEvent(uint32_t port, float value) { descriptor->port_event(ui, port, sizeof value, 0, &value); }
  int Idle() { return idle->idle(ui); }
  std::vector<uint32_t> Shown() { return Screenshot(display, EditorWindow(), kWidth, kHeight); }

  // Declared before the plug-in instance, which is constructed from it and so is also destroyed
  // before it.
  LilvHost host;
  Instance plugin{host, 44100};
  void* library = nullptr;
  const LV2UI_Descriptor* descriptor = nullptr;
  LV2UI_Handle ui = nullptr;
  LV2UI_Widget widget = nullptr;
  const LV2UI_Idle_Interface* idle = nullptr;
  LV2_Feature parent_feature{}, idle_feature{}, touch_feature{}, resize_feature{};
  LV2UI_Touch touch{};
  LV2UI_Resize resize{};
  std::vector<Write> writes;
  std::vector<TouchCall> touches;
  std::pair<int, int> size{0, 0};
};

}  // namespace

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
